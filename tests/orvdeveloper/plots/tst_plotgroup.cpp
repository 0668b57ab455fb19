// The curve panel driven by a scripted simulation: its form, the start
// state, switching inputs, invalidations of shown and hidden keys, the
// dispatch of result formats to the four plots, the busy state, the extra
// curve, keys beyond the plotted channels, and the stored ranges.
#include "accordeonwidget.h"
#include "curvemath.h"
#include "curveplotcurve.h"
#include "eqplot.h"
#include "extendedbusyanimation.h"
#include "fakewindow.h"
#include "fircoeffplot.h"
#include "groupdelayplot.h"
#include "guitest.h"
#include "logcapture.h"
#include "measurementlistmodel.h"
#include "phaseplot.h"
#include "plotfixtures.h"
#include "plotgroup.h"
#include "phaseplotcontrol.h"
#include "plotgroupcontrol.h"
#include "projectsettings.h"
#include "realfft.h"
#include "scriptedsimulation.h"
#include "spkwriter.h"
#include "workingproject.h"

#include <qwt_scale_widget.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QWindow>

#include <sstream>

using PlotFixtures::curveXs;
using PlotFixtures::curveYs;
using PlotFixtures::inputCurve;
using PlotFixtures::outputCurve;
using Format = CurveCalculator::ResultFormat;

namespace {

// The keys that each input and each output has in this test. Their numbers, 4 and 5, come back in
// the counts of curves and check boxes below.
const QList<CurveType> inputTypes{CurveType::Sum, CurveType::MasterEq, CurveType::RoomEq, CurveType::Net};
const QList<CurveType> outputTypes{CurveType::Measurement, CurveType::Iir, CurveType::Fir, CurveType::NetFilter,
                                   CurveType::Net};

// A first-order low pass at `corner` Hz on the simulation's grid, scaled.
GridResult lowPass(double corner, double scale)
{
    // The values go into first and the frequencies into second. At f = corner a value is scale /
    // (1 + i), a magnitude of scale / 1.414 at -45 degrees, so corner and scale together make each
    // scripted curve recognisable.
    GridResult result;
    result.second = PlotFixtures::simulationGrid();
    for (double f : qAsConst(result.second))
        result.first.append(scale / std::complex<double>(1.0, f / corner));
    return result;
}

// 65 bins of 0.2 Pa with a phase that turns by bin.
SampledResult sampledCurve(float level = 0.2f)
{
    // The level is the same in every bin, so two curves made with different levels differ in
    // height but not in size. The phase reaches -0.05 * 64 = -3.2 rad in the last bin, just past
    // half a turn.
    const ZevAlgo::SamplingMetaData sampling(48000.0, 65);
    QVector<std::complex<float>> values;
    for (int i = 0; i < sampling.pointCount; ++i)
        values.append(std::polar(level, -0.05f * float(i)));
    return SampledResult(values, sampling);
}

std::shared_ptr<ZevAlgo::FirFilter> firFilter(int taps)
{
    // Makes decaying taps with a window that is 0 at both ends and rises towards 1 in the middle.
    // taps must be at least 2, as the window divides by taps - 1. Taps and window have different
    // shapes, so a plot that mixed them up would be noticed.
    const ZevAlgo::SamplingMetaData sampling(48000.0, 65);
    ZevAlgo::RealFft fft(sampling.pointCount);
    std::vector<float> coefficients(size_t(taps), 0.0f);
    std::vector<float> window(size_t(taps), 0.0f);
    for (int k = 0; k < taps; ++k) {
        coefficients[size_t(k)] = float(std::sin(0.7 * k) / (1 + k));
        window[size_t(k)] = float(0.5 - 0.5 * std::cos(2 * M_PI * k / (taps - 1)));
    }
    return std::make_shared<ZevAlgo::FirFilter>(sampling, coefficients, fft, window);
}

QByteArray spkBytes(float level)
{
    // The writer shares the stream with this function, which can therefore read the bytes after
    // writing. They are collected only after the flush.
    const SampledResult curve = sampledCurve(level);
    auto stream = std::make_shared<std::ostringstream>();
    SpkWriter writer(stream, curve.second, 1);
    writer.writeChannel(std::vector<std::complex<float>>(curve.first.cbegin(), curve.first.cend()));
    writer.flush();
    const std::string bytes = stream->str();
    // The size is passed along because the data is binary: without it, the array would end at the
    // first zero byte.
    return QByteArray(bytes.data(), int(bytes.size()));
}

bool isShownEverywhere(PlotGroup &group, const FullCurveId &id, bool shown)
{
    // Asks for less when shown is true than when it is false. A hidden key must have no visible
    // item in any plot. For a shown key, the main curve must be visible, while its other items,
    // such as the window of a filter without taps, may stay hidden. A plot without items for the
    // key passes either way, so this does not prove that a curve exists.
    for (PlotGroupPlot *plot : group.plots()) {
        for (QwtPlotItem *item : plot->items(id)) {
            if (item->isVisible() != shown && !(item != plot->curve(id) && shown))
                return false;
        }
    }
    return true;
}

} // namespace

// Each test scripts the simulation, builds a group on it and plays the calculators' part by
// completing or invalidating keys. init and cleanup give every test a new preset, project and
// simulation, so changes to the script do not leak. The group is a local variable of the test and
// is gone before cleanup deletes the objects it was built with.
class TestPlotGroup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void form();
    void startState();
    void startsCompleteWhenEverythingIs();
    void switchingInputs();
    void invalidations();
    void formatDispatch();
    void sampledResults();
    void sampledResultsConvertedOncePerChange();
    void unavailableFormats();
    void busyState();
    void busyPanelTakesNoInput();
    void routingChange();
    void unticking();
    void extraCurve();
    void keysBeyondThePlottedChannels();
    void headersFollowTheOutputs();
    void reloadSettings();

private:
    // Input 0 feeds outputs 0 and 2, input 1 outputs 1 and 2; every key of
    // both inputs has a calculator, none complete.
    void scriptRouting();
    std::unique_ptr<PlotGroup> makeGroup();

    // Shared by all tests and declared first, so it is destroyed after the presets made from it.
    std::unique_ptr<PresetDescription> m_description;
    std::unique_ptr<DevicePreset> m_preset;
    std::unique_ptr<WorkingProject> m_project;
    std::unique_ptr<ScriptedSimulation> m_simulation;
    FakeWindow m_window;
};

void TestPlotGroup::initTestCase()
{
    // Loaded once for the whole run, as the tests do not change it; the preset, which they may
    // change, is made anew for each.
    m_description = PlotFixtures::configDescription();
    registerFullCurveIdMetaType();
}

void TestPlotGroup::init()
{
    m_preset = std::make_unique<DevicePreset>(m_description.get());
    m_preset->setOutputCount(3);
    m_preset->setChildCount(deviceAddress(), QStringLiteral("input"), 2);
    for (int i = 0; i < 2; ++i)
        m_preset->setValue(TreeItemAddress{deviceAddress(), "input", i, "inputtype"}, i);
    m_project = std::make_unique<WorkingProject>();
    // A failed check in init makes QtTest skip the test itself, so no test runs on a project that
    // could not be opened.
    QVERIFY(m_project->isValid());
    // The simulation is built on the preset, so the preset needs its outputs and inputs first.
    m_simulation = std::make_unique<ScriptedSimulation>(m_preset.get());
    scriptRouting();
}

void TestPlotGroup::cleanup()
{
    // The reverse of the order in init: the simulation holds the preset's pointer and has to go
    // before it.
    m_simulation.reset();
    m_project.reset();
    m_preset.reset();
}

void TestPlotGroup::scriptRouting()
{
    ScriptedSimulation &s = *m_simulation;
    // Output 2 hangs on both inputs. That is what lets the test of switching inputs tell an output
    // key that stays from one that goes.
    s.routing = {{0, {0, 2}}, {1, {1, 2}}};
    for (int i = 0; i < 2; ++i) {
        for (CurveType type : inputTypes) {
            s.addCurve(inputCurve(type, i), {CurveCalculator::GridResponse});
            // Input 0 gets a corner of 1000 Hz and input 1 one of 2000 Hz, filters a scale of 1
            // and totals a scale of 2, so curves of the wrong input or kind do not match.
            s.curves[inputCurve(type, i)].grid = lowPass(1000 * (i + 1), isFilterCurve(inputCurve(type, i)) ? 1 : 2);
        }
    }
    for (int o = 0; o < 3; ++o) {
        s.names.insert(o, QStringLiteral("Out %1").arg(o + 1));
        // 2, 3 and 4 for outputs 0, 1 and 2: all different, so an automatic offset shows which
        // output it came from.
        s.targetDelays.insert(o, 2.0 + o);
        // The delay in front of the FIR filter, 0.001 s for output 0 up to 0.003 s for output 2.
        // At 48000 samples per second the last is 144 samples, the number expected in the log.
        s.firDelays.insert(o, UnitConverters::DelayTime{0.001 * (o + 1), 20, 48000});
        for (CurveType type : outputTypes)
            s.addCurve(outputCurve(type, o), {CurveCalculator::GridResponse});
        // Replaces the format given in the loop above: a measurement offers a sampled spectrum and
        // no response on the grid.
        s.curves[outputCurve(CurveType::Measurement, o)].formats = {CurveCalculator::SampledSpectrum};
        s.curves[outputCurve(CurveType::Measurement, o)].sampled = sampledCurve(0.1f * (o + 1));
        // The key was added in the loop above, so this refers to an existing entry.
        ScriptedSimulation::Curve &fir = s.curves[outputCurve(CurveType::Fir, o)];
        fir.formats = {CurveCalculator::GridResponse, CurveCalculator::FirFilterResult,
                       CurveCalculator::ResampledSpectrum};
        // 16, 24 and 32 taps for outputs 0, 1 and 2, so the length alone tells the filters apart.
        fir.fir = firFilter(16 + 8 * o);
        for (CurveType type : {CurveType::Iir, CurveType::Fir, CurveType::NetFilter, CurveType::Net})
            s.curves[outputCurve(type, o)].grid = lowPass(500 * (o + 1), type == CurveType::Net ? 1.5 : 1);
    }
}

std::unique_ptr<PlotGroup> TestPlotGroup::makeGroup()
{
    DbManager *db = m_project->db();
    auto group = std::make_unique<PlotGroup>(m_simulation.get(), db->projectSettings(),
                                             db->extraMeasurementListModel(), &m_window);
    // Only sized, not shown: tests that look at the visibility of widgets or send mouse events
    // have to show the group themselves.
    group->resize(1200, 800);
    return group;
}

void TestPlotGroup::form()
{
    auto group = makeGroup();
    // The cast is checked right after, since everything below reads positions from the grid.
    auto *grid = qobject_cast<QGridLayout *>(group->layout());
    QVERIFY(grid);
    QCOMPARE(grid->contentsMargins(), QMargins(9, 0, 0, 0));
    QCOMPARE(grid->itemAtPosition(0, 0)->widget(), group->control());
    QCOMPARE(grid->itemAtPosition(1, 0)->widget(), group->extraCurvePicker());
    // The plots' column: a layout at row 0, column 1, over every row.
    int plotColumn = -1;
    // The column of plots is a nested layout without a name, so it is found by its content, the
    // accordion. Grid items that are widgets return no layout and are passed over.
    for (int i = 0; i < grid->count(); ++i) {
        QLayout *layout = grid->itemAt(i)->layout();
        if (layout && layout->indexOf(group->accordion()) >= 0)
            plotColumn = i;
    }
    QVERIFY(plotColumn >= 0);
    int row, column, rowSpan, columnSpan;
    grid->getItemPosition(plotColumn, &row, &column, &rowSpan, &columnSpan);
    QCOMPARE(row, 0);
    QCOMPARE(column, 1);
    QCOMPARE(rowSpan, grid->rowCount());
    QCOMPARE(columnSpan, 1);
    QCOMPARE(grid->itemAt(plotColumn)->layout()->contentsMargins(), QMargins(0, 0, 0, 0));

    QStringList titles;
    QList<bool> open;
    // Sections are matched to plots through their content, and the outer loop fixes the order, so
    // the result does not depend on the order in which findChildren returns them. A plot with no
    // section, or with two, would change the length of both lists.
    const QList<AccordeonWidgetItem *> sections = group->accordion()->findChildren<AccordeonWidgetItem *>();
    for (QWidget *plot : {static_cast<QWidget *>(group->amplitudePlot()), static_cast<QWidget *>(group->phasePlot()),
                          static_cast<QWidget *>(group->groupDelayPlot()),
                          static_cast<QWidget *>(group->firCoeffPlot())}) {
        for (AccordeonWidgetItem *section : sections) {
            if (section->content() == plot) {
                titles.append(section->header()->text());
                open.append(section->header()->isChecked());
            }
        }
    }
    QCOMPARE(titles, (QStringList{"Amplitude", "Phase", "Group Delay", "FIR Coeffs"}));
    // Amplitude and group delay start open, phase and FIR coefficients closed.
    QCOMPARE(open, (QList<bool>{true, false, true, false}));

    for (QwtPlot *plot : {static_cast<QwtPlot *>(group->amplitudePlot()), static_cast<QwtPlot *>(group->phasePlot()),
                          static_cast<QwtPlot *>(group->groupDelayPlot())}) {
        // Equal distances at both ends keep the frequency axes of the three plots aligned above
        // each other. The FIR plot is left out, as its axis shows time.
        int start = 0, end = 0;
        plot->axisWidget(QwtPlot::xBottom)->getMinBorderDist(start, end);
        QCOMPARE(start, 60);
        QCOMPARE(end, 50);
    }
    // Concerns the right axis of all four plots, including those that do not use it for curves.
    for (PlotGroupPlot *plot : group->plots())
        QCOMPARE(plot->axisWidget(QwtPlot::yRight)->margin(), 1);
    QVERIFY(group->amplitudePlot()->hasRightAxis());

    ExtendedBusyAnimation *busy = group->busyAnimation();
    QCOMPARE(busy->parentWidget(), group.get());
    QCOMPARE(busy->explanation(), QStringLiteral("Recomputing Graphs..."));
    QVERIFY(busy->styleSheet().startsWith(QStringLiteral("QWidget {background: rgba(51,43,31,180);")));

    // Every plot has a curve for every key the group may show: 8 inputs,
    // 6 outputs and the extra curve.
    QCOMPARE(PlotGroup::allCurveIds().size(), 8 * 4 + 6 * 5 + 1);
    for (PlotGroupPlot *plot : group->plots()) {
        for (const FullCurveId &id : PlotGroup::allCurveIds())
            QVERIFY2(plot->curve(id), qPrintable(id.toString()));
        // Output 6 and input 8 are the first channels past the limits, so these two checks pin
        // both upper bounds.
        QVERIFY(!plot->curve(outputCurve(CurveType::Net, 6)));
        QVERIFY(!plot->curve(inputCurve(CurveType::Net, 8)));
    }
}

void TestPlotGroup::startState()
{
    QSignalSpy completed(m_simulation.get(), &AbstractCurveSimulation::resultCompleted);
    auto group = makeGroup();
    QSignalSpy groupCompleted(group.get(), &PlotGroup::curveComputationCompleted);
    // The animation's isVisible is true only when its parents are visible too, so the group has to
    // be on screen for the checks below.
    group->show();

    // Only the input's "Total" is ticked, asked for, and awaited.
    const FullCurveId total = inputCurve(CurveType::Net, 0);
    QCOMPARE(group->control()->checkedCurves(), QSet<FullCurveId>{total});
    QCOMPARE(group->shownCurves(), QSet<FullCurveId>{total});
    QVERIFY(group->control()->checkBox(total)->isChecked());
    // Compared as sets, so the order of the requests and a repeated one do not matter here.
    QCOMPARE(QSet<FullCurveId>(m_simulation->triggered.cbegin(), m_simulation->triggered.cend()),
             QSet<FullCurveId>{total});
    QVERIFY(group->isBusy());
    QVERIFY(group->busyAnimation()->isVisible());
    QVERIFY(!group->isTakingInput());
    QVERIFY(!group->allCurvesAvailable());
    // The curve is switched on although it has no data yet; visibility follows the ticked keys and
    // not the arrival of results.
    QVERIFY(isShownEverywhere(*group, total, true));
    QVERIFY(isShownEverywhere(*group, outputCurve(CurveType::Net, 0), false));
    QVERIFY(!group->amplitudePlot()->curve(total)->isVisible() || group->amplitudePlot()->curve(total)->dataSize() == 0);

    // Completing the one awaited key is enough: the group draws it, ends the busy state and
    // announces this once.
    m_simulation->complete(total);
    QCOMPARE(groupCompleted.count(), 1);
    QVERIFY(!group->isBusy());
    QVERIFY(group->isTakingInput());
    QVERIFY(group->allCurvesAvailable());
    // The expected values come from the scripted response through the same conversion that the
    // group should use for a total: level and phase, not gain.
    const MagnitudePhaseCurves expected = responseToSplPhase(m_simulation->curves.value(total).grid);
    QCOMPARE(curveYs(group->amplitudePlot()->curve(total)), expected.levels);
    QCOMPARE(curveXs(group->amplitudePlot()->curve(total)), expected.frequencies);
    QVERIFY(group->amplitudePlot()->curve(total)->isVisible());
    QCOMPARE(group->amplitudePlot()->curve(total)->yAxis(), int(QwtPlot::yLeft));
}

void TestPlotGroup::startsCompleteWhenEverythingIs()
{
    // Everything is complete before the group exists, so no signal can tell it. It has to ask the
    // simulation for the state of its keys and then draw without requesting anything.
    m_simulation->completeAllSilently();
    auto group = makeGroup();
    QVERIFY(group->allCurvesAvailable());
    QVERIFY(!group->isBusy());
    QVERIFY(group->isTakingInput());
    QVERIFY(m_simulation->triggered.isEmpty());
    QVERIFY(group->amplitudePlot()->curve(inputCurve(CurveType::Net, 0))->dataSize() > 0);
}

void TestPlotGroup::switchingInputs()
{
    m_simulation->completeAllSilently();
    auto group = makeGroup();
    PlotGroupControl *control = group->control();
    // Three cases for the switch: an input key that should move along, a key of output 2, which
    // both inputs feed, and a key of output 0, which input 1 does not feed.
    control->checkBox(inputCurve(CurveType::MasterEq, 0))->setChecked(true);
    control->checkBox(outputCurve(CurveType::Net, 2))->setChecked(true);
    control->checkBox(outputCurve(CurveType::Fir, 0))->setChecked(true);
    QSignalSpy groupCompleted(group.get(), &PlotGroup::curveComputationCompleted);

    control->inputSelector()->setCurrentIndex(1);
    QCOMPARE(control->currentInput(), 1);
    // Input curves move to the new input; output curves stay only where the
    // new input feeds the same output.
    const QSet<FullCurveId> expected{inputCurve(CurveType::Net, 1), inputCurve(CurveType::MasterEq, 1),
                                     outputCurve(CurveType::Net, 2)};
    QCOMPARE(control->checkedCurves(), expected);
    QCOMPARE(group->shownCurves(), expected);
    for (const FullCurveId &id : expected) {
        QVERIFY2(control->checkBox(id)->isChecked(), qPrintable(id.toString()));
        QVERIFY2(group->amplitudePlot()->curve(id)->isVisible(), qPrintable(id.toString()));
    }
    QVERIFY(isShownEverywhere(*group, outputCurve(CurveType::Fir, 0), false));
    QVERIFY(isShownEverywhere(*group, inputCurve(CurveType::MasterEq, 0), false));
    // The new input has no section for output 0, so the lookup returns null, while output 1 has
    // gained its boxes.
    QVERIFY(!control->checkBox(outputCurve(CurveType::Fir, 0)));
    QVERIFY(control->checkBox(outputCurve(CurveType::Fir, 1)));
    // Outputs 1 and 2, whose names count from one: the first header reads Out 2.
    QCOMPARE(control->headers().size(), 2);
    QVERIFY(control->headers().at(0)->text().endsWith(QStringLiteral("&nbsp;Out 2</h3>")));
    // Only a lower bound, as the switch may announce completion more than once.
    QVERIFY(groupCompleted.count() >= 1);
    QVERIFY(!group->isBusy());

    // The phase plot learns the latencies of the new input's outputs, and
    // later changes of them.
    group->phasePlot()->control()->automaticBox()->setChecked(true);
    // The input's total takes the smallest latency of the outputs below the output count, and
    // output 0 has the smallest, 2.0.
    QCOMPARE(group->phasePlot()->timeOffset(), 2.0);
    // Sent straight from the simulation's signal to test the connection: output 2 falls to 0.5,
    // below the 2.0 of output 0, and so sets the new offset.
    emit m_simulation->latencyChanged(2, 0.5);
    QCOMPARE(group->phasePlot()->timeOffset(), 0.5);
}

void TestPlotGroup::invalidations()
{
    m_simulation->completeAllSilently();
    auto group = makeGroup();
    // Shown because the visibility of the busy animation is checked below.
    group->show();
    LogCapture log;
    const FullCurveId hidden = outputCurve(CurveType::Net, 0);
    const FullCurveId shown = inputCurve(CurveType::Net, 0);

    // A hidden key neither computes nor makes the group busy.
    m_simulation->invalidate(hidden);
    m_simulation->complete(hidden);
    // The hidden key was invalidated and completed again, but neither step may lead to a request
    // or to data in the plot.
    QVERIFY(m_simulation->triggered.isEmpty());
    QVERIFY(!group->isBusy());
    QCOMPARE(group->amplitudePlot()->curve(hidden)->dataSize(), size_t(0));

    // A shown key is asked for again at once, and the group waits for it.
    QSignalSpy groupCompleted(group.get(), &PlotGroup::curveComputationCompleted);
    m_simulation->invalidate(shown);
    // Compared as a list, so a second request for the same key would fail.
    QCOMPARE(m_simulation->triggered, QList<FullCurveId>{shown});
    QCOMPARE(log.count(QStringLiteral("Triggering recomputation of ") + shown.toString()), 1);
    QVERIFY(group->isBusy());
    QVERIFY(group->busyAnimation()->isVisible());
    QVERIFY(!group->isTakingInput());
    // Becoming busy must not be taken for completion; the signal belongs to the moment when the
    // last curve is in.
    QCOMPARE(groupCompleted.count(), 0);

    // The result is changed before it is completed, so a group that kept the old curve or drew too
    // early would show the wrong levels.
    m_simulation->curves[shown].grid = lowPass(200, 3);
    m_simulation->complete(shown);
    QCOMPARE(groupCompleted.count(), 1);
    QVERIFY(!group->isBusy());
    QVERIFY(group->isTakingInput());
    QCOMPARE(curveYs(group->amplitudePlot()->curve(shown)),
             responseToSplPhase(m_simulation->curves.value(shown).grid).levels);
}

void TestPlotGroup::formatDispatch()
{
    m_simulation->completeAllSilently();
    auto group = makeGroup();
    // Output 2's filter offers three formats at once and its total only the grid response, so the
    // two together show which plot takes which format.
    const FullCurveId fir = outputCurve(CurveType::Fir, 2);
    const FullCurveId net = outputCurve(CurveType::Net, 2);
    LogCapture log;
    // Replaces the whole ticked set, including the input's total that is ticked at the start.
    group->control()->setCheckedCurves({fir, net});

    // Format 1 draws amplitude, phase and group delay: filter curves as gain
    // against the right axis, filled; totals as level against the left.
    const MagnitudePhaseCurves gain = responseToGainPhase(m_simulation->curves.value(fir).grid);
    const CurvePlotCurve *amplitude = group->amplitudePlot()->curve(fir);
    QCOMPARE(curveYs(amplitude), gain.levels);
    QCOMPARE(amplitude->yAxis(), int(QwtPlot::yRight));
    QVERIFY(amplitude->brush().style() != Qt::NoBrush);
    QCOMPARE(group->amplitudePlot()->curve(net)->yAxis(), int(QwtPlot::yLeft));
    QCOMPARE(curveYs(group->amplitudePlot()->curve(net)),
             responseToSplPhase(m_simulation->curves.value(net).grid).levels);
    QVERIFY(group->phasePlot()->hasStoredCurve(fir));
    // The pair holds the delays first and their frequencies second, hence the crossed use for x
    // and y below.
    const QPair<QVector<double>, QVector<double>> delays = groupDelayFromPhase(gain);
    QCOMPARE(curveXs(group->groupDelayPlot()->curve(fir)), delays.second);
    QCOMPARE(curveYs(group->groupDelayPlot()->curve(fir)), delays.first);

    // Format 2 draws the taps over time from the pre-FIR delay, in ms, with
    // their window; format 3 draws nothing.
    const std::shared_ptr<ZevAlgo::FirFilter> filter = m_simulation->curves.value(fir).fir;
    // 32, the number of taps scripted for output 2.
    const int n = int(filter->coefficients().size());
    QVector<double> x(n), taps(n), window(n);
    for (int k = 0; k < n; ++k) {
        // Starts at the 3 ms of delay scripted for output 2 and advances by 1/48 ms per tap, so
        // the last of the 32 taps lies at 3 + 31/48, about 3.65 ms.
        x[k] = k * (1.0 / 48000) * 1000 + 0.003 * 1000;
        taps[k] = filter->coefficients()[size_t(k)];
        window[k] = filter->window()[size_t(k)];
    }
    const CurvePlotCurve *coefficients = group->firCoeffPlot()->curve(fir);
    // Also protects the loop below from reading past the end of a shorter curve.
    QCOMPARE(curveXs(coefficients).size(), n);
    for (int k = 0; k < n; ++k)
        QVERIFY(qFuzzyCompare(curveXs(coefficients).at(k), x.at(k)));
    QCOMPARE(curveYs(coefficients), taps);
    QCOMPARE(curveYs(group->firCoeffPlot()->windowCurve(fir)), window);
    QVERIFY(group->firCoeffPlot()->windowCurve(fir)->isVisible());
    // A key without a FIR result leaves the coefficient plot empty.
    QCOMPARE(group->firCoeffPlot()->curve(net)->dataSize(), size_t(0));
    QCOMPARE(log.count(QStringLiteral("Show FIR coeffs ") + fir.toString() + QStringLiteral(" , coeffs: 32 , window: 32 , delay: 144 samples")), 1);
    // All results were complete beforehand, so ticking the keys only draws them.
    QVERIFY(m_simulation->triggered.isEmpty());
}

void TestPlotGroup::sampledResults()
{
    m_simulation->completeAllSilently();
    auto group = makeGroup();
    const FullCurveId measurement = outputCurve(CurveType::Measurement, 0);
    group->control()->setCheckedCurves({measurement});
    // Sampled results take their own conversion, and the group delay is derived from its phases
    // just as for a response on the grid.
    const MagnitudePhaseCurves expected = sampledToMagnitudePhase(m_simulation->curves.value(measurement).sampled);
    QCOMPARE(curveXs(group->amplitudePlot()->curve(measurement)), expected.frequencies);
    QCOMPARE(curveYs(group->amplitudePlot()->curve(measurement)), expected.levels);
    QCOMPARE(curveYs(group->groupDelayPlot()->curve(measurement)), groupDelayFromPhase(expected).first);
    // A measurement is a level and belongs to the left axis, not to the gain axis of the filters.
    QCOMPARE(group->amplitudePlot()->curve(measurement)->yAxis(), int(QwtPlot::yLeft));
}

// A result announced again unchanged leaves the curves alone; a changed one
// of the same size is shown, and a key shown again after hiding gets its
// curves back in every plot (the phase plot drops a hidden key's data).
void TestPlotGroup::sampledResultsConvertedOncePerChange()
{
    m_simulation->completeAllSilently();
    auto group = makeGroup();
    const FullCurveId measurement = outputCurve(CurveType::Measurement, 0);
    group->control()->setCheckedCurves({measurement});
    const CurvePlotCurve *amplitude = group->amplitudePlot()->curve(measurement);
    // Setting new samples gives a Qwt curve a new series object, so an unchanged pointer shows
    // that the repeated announcement did not set the samples again.
    const QwtSeriesData<QPointF> *series = amplitude->data();
    m_simulation->complete(measurement);
    QCOMPARE(amplitude->data(), series);

    // The level goes from 0.1 to 0.3 with the same 65 bins, so comparing sizes would miss the
    // change; the values themselves have to count.
    m_simulation->curves[measurement].sampled = sampledCurve(0.3f);
    m_simulation->complete(measurement);
    const MagnitudePhaseCurves expected = sampledToMagnitudePhase(m_simulation->curves.value(measurement).sampled);
    QCOMPARE(curveYs(amplitude), expected.levels);
    QCOMPARE(curveYs(group->groupDelayPlot()->curve(measurement)), groupDelayFromPhase(expected).first);

    const QVector<double> phases = curveYs(group->phasePlot()->curve(measurement));
    QVERIFY(!phases.isEmpty());
    // Hiding makes the phase plot drop its data, while the result in the simulation is unchanged.
    // A group that skips unchanged results must still deliver this one again.
    group->control()->setCheckedCurves({});
    group->control()->setCheckedCurves({measurement});
    // Redrawn from what the phase plot holds of it, the curve stays.
    group->phasePlot()->onPhaseOffsetChanged(0.0);
    QVERIFY(group->phasePlot()->curve(measurement)->isVisible());
    QCOMPARE(curveYs(group->phasePlot()->curve(measurement)), phases);
    QCOMPARE(curveYs(amplitude), expected.levels);
}

void TestPlotGroup::unavailableFormats()
{
    // A key offering format 4 is never complete for the group: it is asked
    // for again and drawn nowhere.
    m_simulation->completeAllSilently();
    const FullCurveId odd = outputCurve(CurveType::Net, 0);
    // Changed before the group is built, so the group meets this format from its first look at the
    // key.
    m_simulation->curves[odd].formats = {CurveCalculator::NoResultFormat};
    auto group = makeGroup();
    QSignalSpy groupCompleted(group.get(), &PlotGroup::curveComputationCompleted);
    LogCapture log;
    group->control()->setCheckedCurves({odd});
    QCOMPARE(m_simulation->triggered, QList<FullCurveId>{odd});
    QCOMPARE(log.count(odd.toString() + QStringLiteral(" is not complete. Trigger recomputation.")), 1);
    QVERIFY(group->isBusy());
    // Nothing usable was offered, so the curve stays empty and the group stays busy with no
    // announcement.
    QCOMPARE(group->amplitudePlot()->curve(odd)->dataSize(), size_t(0));
    QCOMPARE(groupCompleted.count(), 0);

    // Format 3 alone draws nothing and still counts as complete.
    m_simulation->curves[odd].formats = {CurveCalculator::ResampledSpectrum};
    m_simulation->complete(odd);
    QCOMPARE(group->amplitudePlot()->curve(odd)->dataSize(), size_t(0));
    QCOMPARE(groupCompleted.count(), 1);
    QVERIFY(!group->isBusy());
}

void TestPlotGroup::busyState()
{
    auto group = makeGroup();
    group->show();
    const FullCurveId total = inputCurve(CurveType::Net, 0);
    const FullCurveId fir = outputCurve(CurveType::Fir, 0);
    // Ends the wait for the total ticked at the start, so that only the two curves added below
    // count. The spy is created after it and starts from zero.
    m_simulation->complete(total);
    QVERIFY(!group->isBusy());
    QSignalSpy groupCompleted(group.get(), &PlotGroup::curveComputationCompleted);

    // Two missing curves: the group stays busy until the last one is in.
    group->control()->checkBox(fir)->setChecked(true);
    group->control()->checkBox(outputCurve(CurveType::Iir, 2))->setChecked(true);
    QVERIFY(group->isBusy());
    // One of two is in: no announcement yet. The second one ends the wait, with a single signal
    // for both.
    m_simulation->complete(fir);
    QVERIFY(group->isBusy());
    QCOMPARE(groupCompleted.count(), 0);
    m_simulation->complete(outputCurve(CurveType::Iir, 2));
    QVERIFY(!group->isBusy());
    QCOMPARE(groupCompleted.count(), 1);
    QVERIFY(group->allCurvesAvailable());

    // A shown key without a calculator is never available.
    m_simulation->curves.remove(fir);
    QVERIFY(!group->allCurvesAvailable());
}

// While curves are missing the panel drops input as a disabled one would:
// clicks, keys and the wheel change nothing, and a press made before ends
// with its release. It stays enabled (disabling repaints every widget) and
// takes input again once complete.
void TestPlotGroup::busyPanelTakesNoInput()
{
    m_simulation->completeAllSilently();
    auto group = makeGroup();
    group->show();
    // Mouse events go to the native window, which exists and can take them only once the group is
    // on screen.
    QVERIFY(QTest::qWaitForWindowExposed(group.get()));
    QWindow *window = group->windowHandle();
    // Events sent to the window need positions in the group's coordinates, so each widget's centre
    // is mapped to them.
    const auto centreOf = [&group](QWidget *widget) { return widget->mapTo(group.get(), widget->rect().center()); };
    const FullCurveId total = inputCurve(CurveType::Net, 0);
    QCheckBox *firBox = group->control()->checkBox(outputCurve(CurveType::Fir, 0));
    QCheckBox *netBox = group->control()->checkBox(outputCurve(CurveType::Net, 0));
    QComboBox *inputs = group->control()->inputSelector();
    QCOMPARE(inputs->count(), 2);
    QCOMPARE(inputs->currentIndex(), 0);

    // The press comes before the group gets busy and the release after. If the release were
    // dropped as well, the box would stay pressed down; instead it has to pop up and toggle.
    QTest::mousePress(window, Qt::LeftButton, {}, centreOf(netBox));
    QVERIFY(netBox->isDown());
    m_simulation->invalidate(total);
    QVERIFY(group->isBusy());
    QVERIFY(!group->isTakingInput());
    // A disabled group would also refuse input, so this check tells the two ways apart.
    QVERIFY(group->isEnabled());
    QTest::mouseRelease(window, Qt::LeftButton, {}, centreOf(netBox));
    QVERIFY(!netBox->isDown());
    QVERIFY(netBox->isChecked());

    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(firBox));
    QVERIFY(!firBox->isChecked());
    QTest::mouseDClick(window, Qt::LeftButton, {}, centreOf(firBox));
    QVERIFY(!firBox->isChecked());
    inputs->setFocus();
    QTest::keyClick(inputs, Qt::Key_Down);
    // One notch downwards, which would move a combo box that takes input to its next entry.
    QWheelEvent wheel(QPointF(inputs->rect().center()), QPointF(inputs->mapToGlobal(inputs->rect().center())),
                      QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(inputs, &wheel);
    // Checked once after the key and the wheel: either of them getting through would have selected
    // entry 1.
    QCOMPARE(inputs->currentIndex(), 0);
    QVERIFY(group->isBusy());

    m_simulation->complete(total);
    QVERIFY(!group->isBusy());
    QVERIFY(group->isTakingInput());
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(firBox));
    QVERIFY(firBox->isChecked());
    // The same key that was dropped before now moves the selector, which shows that the earlier
    // attempt failed because of the busy state and not because of the way the event was sent.
    QTest::keyClick(inputs, Qt::Key_Down);
    QCOMPARE(inputs->currentIndex(), 1);
}

void TestPlotGroup::routingChange()
{
    m_simulation->completeAllSilently();
    auto group = makeGroup();
    QSignalSpy groupCompleted(group.get(), &PlotGroup::curveComputationCompleted);

    // Nothing shown and nothing busy, yet a rebuild says that every curve is
    // available.
    group->control()->setCheckedCurves({});
    QCOMPARE(groupCompleted.count(), 0);
    emit m_simulation->routingChanged();
    QCOMPARE(groupCompleted.count(), 1);

    group->control()->checkBox(outputCurve(CurveType::Net, 0))->setChecked(true);
    group->control()->checkBox(inputCurve(CurveType::RoomEq, 0))->setChecked(true);
    // Ticking the two complete curves may already have announced completion, so the count starts
    // anew before the routing changes.
    groupCompleted.clear();

    // Input 0 now feeds output 1 only, and the preset has no input EQs.
    m_simulation->routing[0] = {1};
    // Takes away the boxes of the EQ and net filter keys: of the nine boxes an input with one
    // output otherwise has, four are left.
    m_simulation->eq = false;
    emit m_simulation->routingChanged();
    QStringList texts;
    for (QCheckBox *box : group->control()->checkBoxes())
        texts.append(box->text());
    // The input's total comes first, followed by the three boxes of output 1.
    QCOMPARE(texts, (QStringList{"Total", "Total", "FIR + Delay", "Measurement"}));
    // The input's room EQ stays among the ticked keys without a box, as the
    // input curves move with the input; the output key is gone.
    QVERIFY(group->control()->checkedCurves().contains(inputCurve(CurveType::RoomEq, 0)));
    QVERIFY(!group->control()->checkedCurves().contains(outputCurve(CurveType::Net, 0)));
    // The rebuild must end complete although a ticked key has lost its box.
    QVERIFY(groupCompleted.count() > 0);
    QVERIFY(!group->isBusy());
}

void TestPlotGroup::unticking()
{
    m_simulation->completeAllSilently();
    auto group = makeGroup();
    const FullCurveId fir = outputCurve(CurveType::Fir, 0);
    QCheckBox *box = group->control()->checkBox(fir);
    box->setChecked(true);
    // The helper accepts a hidden window curve for a shown key, so the window is checked
    // separately on the next line.
    QVERIFY(isShownEverywhere(*group, fir, true));
    QVERIFY(group->firCoeffPlot()->windowCurve(fir)->isVisible());
    box->setChecked(false);
    QVERIFY(isShownEverywhere(*group, fir, false));
    QVERIFY(!group->firCoeffPlot()->windowCurve(fir)->isVisible());
    // Unticking also frees the phase plot's copy, so ticking the key again depends on a new
    // delivery from the group.
    QVERIFY(!group->phasePlot()->hasStoredCurve(fir));
    QVERIFY(!group->shownCurves().contains(fir));
}

void TestPlotGroup::extraCurve()
{
    MeasurementListModel *extras = m_project->db()->extraMeasurementListModel();
    // The project is new for each test, so this is the measurement the picker can offer. It is
    // added and the model refreshed before the group is built on that model.
    QVERIFY(extras->insertMeasurement(QStringLiteral("Reference"), spkBytes(0.5f), 0.0, 2.83));
    extras->refresh();
    m_simulation->completeAllSilently();
    auto group = makeGroup();
    ExtraCurvePicker *picker = group->extraCurvePicker();
    const FullCurveId key = picker->curveId();
    // The box is private to the picker and is reached by its object name; renaming it there breaks
    // this test.
    auto *pickerBox = picker->findChild<QCheckBox *>(QStringLiteral("checkBox"));
    QVERIFY(pickerBox);
    QVERIFY(!picker->isCurveShown());

    // Switched on, it is drawn at once.
    pickerBox->setChecked(true);
    QVERIFY(picker->isCurveShown());
    QVERIFY(group->amplitudePlot()->curve(key)->isVisible());

    // Only the picker's curve shown: available, though it has no calculator.
    group->control()->setCheckedCurves({});
    QCOMPARE(group->shownCurves(), QSet<FullCurveId>{key});
    QVERIFY(group->allCurvesAvailable());
    // The picker holds the sampled curve itself, so the group takes it from there and converts it
    // like any other measurement.
    const MagnitudePhaseCurves expected = sampledToMagnitudePhase(picker->curve());
    QCOMPARE(curveYs(group->amplitudePlot()->curve(key)), expected.levels);
    QVERIFY(group->amplitudePlot()->curve(key)->isVisible());
    QVERIFY(group->groupDelayPlot()->curve(key)->isVisible());

    // Switched off, it stays hidden in every plot, also after a further
    // curveChanged.
    pickerBox->setChecked(false);
    // Sent by hand, as a change of the measurement would send it. The group has to look at whether
    // the curve is switched on and must not show it just because its data changed.
    emit picker->curveChanged();
    for (PlotGroupPlot *plot : group->plots())
        QVERIFY(!plot->curve(key)->isVisible() || plot->curve(key)->dataSize() == 0);
    QVERIFY(!group->amplitudePlot()->curve(key)->isVisible());
    // A later change of the ticked keys recomputes the shown set, which must not bring the extra
    // curve back.
    group->control()->setCheckedCurves({inputCurve(CurveType::Net, 0)});
    QCOMPARE(group->shownCurves(), QSet<FullCurveId>{inputCurve(CurveType::Net, 0)});
    for (PlotGroupPlot *plot : group->plots())
        QVERIFY(!plot->curve(key)->isVisible());
    // The extra key has no calculator, so at no point may the group ask the simulation for it.
    QVERIFY(m_simulation->triggered.isEmpty());
}

void TestPlotGroup::keysBeyondThePlottedChannels()
{
    // Outputs 6 and 7 and input 8 have no curves: they get no section, are
    // never shown, and no plot is asked about them.
    m_simulation->routing[0] = {0, 6, 7};
    // These outputs have names and calculators like the others, so it is the group's limit that
    // keeps them out and not a gap in the script.
    for (int o : {6, 7}) {
        m_simulation->names.insert(o, QStringLiteral("Out %1").arg(o + 1));
        for (CurveType type : outputTypes)
            m_simulation->addCurve(outputCurve(type, o), {CurveCalculator::GridResponse});
    }
    m_simulation->completeAllSilently();
    // Starts before the group is built, so that complaints of the plots during construction are
    // caught too.
    LogCapture log;
    auto group = makeGroup();
    QCOMPARE(group->control()->headers().size(), 1);
    // The four boxes of input 0 and the five of output 0; outputs 6 and 7 add none.
    QCOMPARE(group->control()->checkBoxes().size(), 4 + 5);
    group->control()->setCheckedCurves({outputCurve(CurveType::Net, 6), inputCurve(CurveType::Net, 8),
                                        inputCurve(CurveType::Net, 0)});
    // Keys that cannot be plotted are filtered out even when they are ticked from code, without a
    // box.
    QCOMPARE(group->shownCurves(), QSet<FullCurveId>{inputCurve(CurveType::Net, 0)});
    // A change of such a key must not lead to a request, as nobody would see the result.
    m_simulation->invalidate(outputCurve(CurveType::Net, 6));
    m_simulation->complete(outputCurve(CurveType::Net, 6));
    QVERIFY(m_simulation->triggered.isEmpty());
    QVERIFY(group->allCurvesAvailable());
    QVERIFY2(log.count(QStringLiteral("EqPlot")) + log.count(QStringLiteral("PhasePlot"))
                     + log.count(QStringLiteral("GroupDelayPlot")) + log.count(QStringLiteral("FirCoeffPlot"))
                 == 0,
             qPrintable(log.lines().join('\n')));

    // The limits from both sides: outputs 0 to 5 and inputs 0 to 7 have curves, and a negative
    // channel is refused.
    QVERIFY(PlotGroup::isPlottable(outputCurve(CurveType::Net, 5)));
    QVERIFY(!PlotGroup::isPlottable(outputCurve(CurveType::Net, 6)));
    QVERIFY(PlotGroup::isPlottable(inputCurve(CurveType::Net, 7)));
    QVERIFY(!PlotGroup::isPlottable(inputCurve(CurveType::Net, 8)));
    QVERIFY(!PlotGroup::isPlottable(inputCurve(CurveType::Net, -1)));
}

void TestPlotGroup::headersFollowTheOutputs()
{
    m_simulation->completeAllSilently();
    auto group = makeGroup();
    // The pointers are kept across the update below, so the labels have to be changed in place.
    // Rebuilding the list there would leave this test with deleted labels.
    const QList<QLabel *> headers = group->control()->headers();
    // Input 0 feeds outputs 0 and 2, so the second header belongs to output 2, named Out 3.
    QCOMPARE(headers.size(), 2);
    QVERIFY(headers.at(1)->text().contains(QStringLiteral("speaker32.png")));
    QCOMPARE(headers.at(1)->toolTip(), QStringLiteral("Select curves to be shown for Out 3"));
    m_simulation->muted[2] = true;
    m_simulation->names[2] = QStringLiteral("Tweeter");
    // Changing the script sends no signal, so the update is called directly. It has to fetch both
    // name and mute state again.
    group->updateCurveList();
    QVERIFY(headers.at(1)->text().contains(QStringLiteral("speakermute32.png")));
    QVERIFY(headers.at(1)->text().endsWith(QStringLiteral("&nbsp;Tweeter</h3>")));
    QCOMPARE(headers.at(1)->toolTip(), QStringLiteral("Tweeter is muted"));
    QCOMPARE(headers.at(1)->styleSheet(), QStringLiteral("color: #056a8c;"));
}

void TestPlotGroup::reloadSettings()
{
    m_simulation->completeAllSilently();
    auto group = makeGroup();
    ProjectSettings *settings = m_project->db()->projectSettings();
    // The lower limit that applies while the project has no stored range; it makes sure that the
    // 40 below really comes from the settings.
    QCOMPARE(group->amplitudePlot()->axisInterval(QwtPlot::yLeft).minValue(), 60.0);
    // Another project's stored ranges arrive with the project.
    settings->set(QStringLiteral("spl_range_lo"), 40.0);
    settings->set(QStringLiteral("spl_range_hi"), 110.0);
    settings->set(QStringLiteral("group_delay_range_lo"), -2.0);
    settings->set(QStringLiteral("group_delay_range_hi"), 30.0);
    // Writing the settings does not move the axes by itself in this test; the plots read them
    // again on this call.
    group->reloadSettings();
    QCOMPARE(group->amplitudePlot()->axisInterval(QwtPlot::yLeft).minValue(), 40.0);
    QCOMPARE(group->amplitudePlot()->axisInterval(QwtPlot::yLeft).maxValue(), 110.0);
    QCOMPARE(group->groupDelayPlot()->axisInterval(QwtPlot::yLeft).maxValue(), 30.0);
    // Reloading changes the ranges but must leave the curves' data in place.
    QVERIFY(group->amplitudePlot()->curve(inputCurve(CurveType::Net, 0))->dataSize() > 0);
}

SORVANE_GUITEST_MAIN(TestPlotGroup)
#include "tst_plotgroup.moc"
