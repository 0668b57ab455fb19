// The curve panel repaints what changed: after every step of a sequence of
// edits (new results of a few curves, a recomputation with the busy state,
// ticking, the phase offset, the stored ranges, a resize, a new FIR) the
// panel's picture equals the one with every curve drawn afresh, pixel for
// pixel, and the curves an edit did not touch keep what they drew.
#include "accordeonwidget.h"
#include "curvelayer.h"
#include "curveplotcurve.h"
#include "eqplot.h"
#include "fakewindow.h"
#include "fircoeffplot.h"
#include "groupdelayplot.h"
#include "guitest.h"
#include "measurementlistmodel.h"
#include "phaseplot.h"
#include "phaseplotcontrol.h"
#include "plotfixtures.h"
#include "plotgroup.h"
#include "plotgroupcontrol.h"
#include "projectsettings.h"
#include "realfft.h"
#include "scriptedsimulation.h"
#include "workingproject.h"

#include <QImage>

#include <cmath>

using PlotFixtures::inputCurve;
using PlotFixtures::outputCurve;

namespace {

constexpr int pointCount = 2048;

// A 48 kHz spectrum of 2048 bins: a wavy level around `base` dB with a
// delay's turning phase and a wobble in it, varied by `shift`.
SampledResult spectrum(double base, double shift)
{
    const ZevAlgo::SamplingMetaData sampling(48000.0, pointCount);
    QVector<std::complex<float>> values(pointCount);
    for (int i = 0; i < pointCount; ++i) {
        const double db = base + 5 * std::sin(i * 0.01 + shift) + 1.5 * std::sin(i * 0.13 + shift);
        const double phase = -0.03 * i * (1 + 0.1 * shift) + 0.8 * std::sin(i * 0.006 + shift);
        values[i] = std::polar(float(20e-6 * std::pow(10.0, db / 20)), float(phase));
    }
    return SampledResult(values, sampling);
}

std::shared_ptr<ZevAlgo::FirFilter> firFilter(int taps, double turn)
{
    const ZevAlgo::SamplingMetaData sampling(48000.0, pointCount);
    ZevAlgo::RealFft fft(sampling.pointCount);
    std::vector<float> coefficients(size_t(taps), 0.0f);
    std::vector<float> window(size_t(taps), 0.0f);
    for (int k = 0; k < taps; ++k) {
        coefficients[size_t(k)] = float(std::sin(turn * k) / (1 + k));
        window[size_t(k)] = float(0.5 - 0.5 * std::cos(2 * M_PI * k / (taps - 1)));
    }
    return std::make_shared<ZevAlgo::FirFilter>(sampling, coefficients, fft, window);
}

// The serial of every kept layer of the plot's curves, by curve (0: none).
QHash<const CurvePlotCurve *, quint64> keptLayers(PlotGroupPlot *plot)
{
    QHash<const CurvePlotCurve *, quint64> layers;
    const QwtPlotItemList curves = plot->itemList(QwtPlotItem::Rtti_PlotCurve);
    for (QwtPlotItem *item : curves) {
        if (const auto *curve = dynamic_cast<const CurvePlotCurve *>(item))
            layers.insert(curve, curve->keptLayer() ? curve->keptLayer()->serial() : 0);
    }
    return layers;
}

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject
{
public:
    void watch(QWidget *widget)
    {
        widget->installEventFilter(this);
        const QList<QWidget *> children = widget->findChildren<QWidget *>();
        for (QWidget *child : children)
            child->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted.append(watched->objectName().isEmpty() ? watched->metaObject()->className()
                                                           : watched->objectName());
        return false;
    }
    QStringList painted;
};

} // namespace

class TestPlotGroupRedraw : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void editsRepaintAsAFullRedraw();
    void anEditRedrawsOnlyItsCurves();
    void anEditRepaintsNeitherControlNorPicker();

private:
    std::unique_ptr<PlotGroup> makeShownGroup();
    // New results for the keys, as the simulation announces them.
    void deliver(const QList<FullCurveId> &ids, double shift);
    // The panel as painted now, and as painted with every curve drawn anew.
    QImage picture(PlotGroup &group);
    QImage redrawnPicture(PlotGroup &group);

    std::unique_ptr<PresetDescription> m_description;
    std::unique_ptr<DevicePreset> m_preset;
    std::unique_ptr<WorkingProject> m_project;
    std::unique_ptr<ScriptedSimulation> m_simulation;
    QList<FullCurveId> m_keys;
    FakeWindow m_window;
};

void TestPlotGroupRedraw::initTestCase()
{
    m_description = PlotFixtures::configDescription();
    registerFullCurveIdMetaType();
}

// Input 0 feeds outputs 0 to 2; every key of input 0 answers a sampled
// spectrum, the FIR keys their filter too.
void TestPlotGroupRedraw::init()
{
    m_preset = std::make_unique<DevicePreset>(m_description.get());
    m_preset->setOutputCount(3);
    m_project = std::make_unique<WorkingProject>();
    QVERIFY(m_project->isValid());
    m_simulation = std::make_unique<ScriptedSimulation>(m_preset.get());
    ScriptedSimulation &s = *m_simulation;
    s.routing = {{0, {0, 1, 2}}};
    m_keys.clear();
    for (CurveType type : {CurveType::Sum, CurveType::MasterEq, CurveType::RoomEq, CurveType::Net})
        m_keys.append(inputCurve(type));
    for (int o = 0; o < 3; ++o) {
        s.names.insert(o, QStringLiteral("Out %1").arg(o + 1));
        s.targetDelays.insert(o, 1.0 + o);
        s.firDelays.insert(o, UnitConverters::DelayTime{0.001 * (o + 1), 20, 48000});
        for (CurveType type :
             {CurveType::Measurement, CurveType::Iir, CurveType::Fir, CurveType::NetFilter, CurveType::Net})
            m_keys.append(outputCurve(type, o));
    }
    for (const FullCurveId &id : qAsConst(m_keys)) {
        s.addCurve(id, {CurveCalculator::SampledSpectrum});
        // Filter curves are drawn in dB against the gain axis.
        s.curves[id].sampled =
            spectrum(isFilterCurve(id) ? -4.0 + 3 * id.channelIndex : 86 + 3 * id.channelIndex, 0.3 * m_keys.indexOf(id));
        s.curves[id].complete = true;
    }
    for (int o = 0; o < 3; ++o) {
        ScriptedSimulation::Curve &fir = s.curves[outputCurve(CurveType::Fir, o)];
        fir.formats = {CurveCalculator::SampledSpectrum, CurveCalculator::FirFilterResult};
        fir.fir = firFilter(32 + 16 * o, 0.5 + 0.1 * o);
    }
}

void TestPlotGroupRedraw::cleanup()
{
    m_simulation.reset();
    m_project.reset();
    m_preset.reset();
}

std::unique_ptr<PlotGroup> TestPlotGroupRedraw::makeShownGroup()
{
    DbManager *db = m_project->db();
    auto group = std::make_unique<PlotGroup>(m_simulation.get(), db->projectSettings(),
                                             db->extraMeasurementListModel(), &m_window);
    // Every section open, so that all four plots paint.
    for (PlotGroupPlot *plot : group->plots())
        group->accordion()->setExpanded(plot, true);
    group->control()->setCheckedCurves(QSet<FullCurveId>(m_keys.cbegin(), m_keys.cend()));
    group->resize(1400, 1300);
    group->show();
    return group;
}

void TestPlotGroupRedraw::deliver(const QList<FullCurveId> &ids, double shift)
{
    for (const FullCurveId &id : ids) {
        m_simulation->curves[id].sampled = spectrum(isFilterCurve(id) ? shift : 90 + shift, shift);
        m_simulation->complete(id);
    }
}

QImage TestPlotGroupRedraw::picture(PlotGroup &group)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    return group.grab().toImage();
}

QImage TestPlotGroupRedraw::redrawnPicture(PlotGroup &group)
{
    for (PlotGroupPlot *plot : group.plots()) {
        plot->setCurveLayersKept(false);
        plot->setCurveLayersKept(true);
    }
    return picture(group);
}

void TestPlotGroupRedraw::editsRepaintAsAFullRedraw()
{
    auto group = makeShownGroup();
    const auto phaseControl = group->phasePlot()->control();

    const QList<std::pair<QString, std::function<void()>>> steps{
        {QStringLiteral("shown"), [] {}},
        {QStringLiteral("crossover edit of output 1"),
         [this] {
             deliver({outputCurve(CurveType::Fir, 1), outputCurve(CurveType::NetFilter, 1),
                      outputCurve(CurveType::Net, 1), inputCurve(CurveType::Sum), inputCurve(CurveType::Net)},
                     1.7);
         }},
        {QStringLiteral("recomputed while busy"),
         [this] {
             m_simulation->invalidate(outputCurve(CurveType::Net, 0));
             m_simulation->invalidate(outputCurve(CurveType::Fir, 0));
             m_simulation->curves[outputCurve(CurveType::Fir, 0)].fir = firFilter(48, 0.9);
             deliver({outputCurve(CurveType::Net, 0), outputCurve(CurveType::Fir, 0)}, -2.3);
         }},
        {QStringLiteral("untick"),
         [&group, this] {
             QSet<FullCurveId> ticked = group->control()->checkedCurves();
             ticked.remove(outputCurve(CurveType::Measurement, 2));
             ticked.remove(outputCurve(CurveType::Fir, 2));
             group->control()->setCheckedCurves(ticked);
         }},
        {QStringLiteral("phase offset"), [phaseControl] { phaseControl->setPhaseOffset(0.7); }},
        {QStringLiteral("level range"),
         [&group] {
             group->amplitudePlot()->setAxisScale(QwtPlot::yLeft, 70, 120);
             group->amplitudePlot()->replot();
         }},
        {QStringLiteral("group delay range"),
         [&group] {
             group->groupDelayPlot()->setAxisScale(QwtPlot::yLeft, -1, 6);
             group->groupDelayPlot()->replot();
         }},
        {QStringLiteral("resize"), [&group] { group->resize(1300, 1250); }},
        {QStringLiteral("tick again"),
         [&group, this] { group->control()->setCheckedCurves(QSet<FullCurveId>(m_keys.cbegin(), m_keys.cend())); }},
        {QStringLiteral("same results again"), [this] { deliver({inputCurve(CurveType::MasterEq)}, 0.0); }},
        {QStringLiteral("section closed and opened"),
         [&group] {
             group->accordion()->setExpanded(group->phasePlot(), false);
             QCoreApplication::processEvents();
             group->accordion()->setExpanded(group->phasePlot(), true);
         }},
    };
    for (const auto &step : steps) {
        step.second();
        const QImage painted = picture(*group);
        const QImage redrawn = redrawnPicture(*group);
        QVERIFY2(painted == redrawn, qPrintable(step.first));
    }
    QVERIFY(!GuiTest::saveScreenshot(group.get(), QStringLiteral("plotgroupredraw_after_edits")).isEmpty());
}

// One output's edit redraws its curves and the input's sum and total;
// every other shown curve keeps its layer in every plot.
void TestPlotGroupRedraw::anEditRedrawsOnlyItsCurves()
{
    auto group = makeShownGroup();
    picture(*group);
    QHash<PlotGroupPlot *, QHash<const CurvePlotCurve *, quint64>> before;
    for (PlotGroupPlot *plot : group->plots())
        before.insert(plot, keptLayers(plot));

    const QList<FullCurveId> edited{outputCurve(CurveType::Fir, 1), outputCurve(CurveType::NetFilter, 1),
                                    outputCurve(CurveType::Net, 1), inputCurve(CurveType::Sum),
                                    inputCurve(CurveType::Net)};
    deliver(edited, 2.5);
    picture(*group);

    for (PlotGroupPlot *plot : group->plots()) {
        const bool firPlot = plot == group->firCoeffPlot();
        for (const FullCurveId &id : qAsConst(m_keys)) {
            // The FIR plot shows the taps of the FIR keys, which a completed
            // key hands over again.
            if (firPlot && id.curveType != CurveType::Fir)
                continue;
            const CurvePlotCurve *curve = plot->curve(id);
            const quint64 was = before.value(plot).value(curve);
            const quint64 now = keptLayers(plot).value(curve);
            const bool remade = firPlot ? id == outputCurve(CurveType::Fir, 1) : edited.contains(id);
            QVERIFY2(now, qPrintable(id.toString()));
            QVERIFY2((now != was) == remade,
                     qPrintable(QStringLiteral("%1 on %2").arg(id.toString(), plot->metaObject()->className())));
        }
    }
}

// A recomputation (busy in between) repaints the changed canvases and the
// place of the busy animation, not the curve list or the extra-curve picker
// beside them: the panel takes no input meanwhile but is not disabled, which
// would repaint every widget.
void TestPlotGroupRedraw::anEditRepaintsNeitherControlNorPicker()
{
    auto group = makeShownGroup();
    picture(*group);
    // Painted as a window system asks, not grabbed: a grab paints everything.
    const auto settle = [] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    };
    // The headers' pictures, loaded at their first paint, ask for another.
    settle();
    settle();
    auto counter = std::make_unique<PaintCounter>();
    counter->watch(group->control());
    counter->watch(group->extraCurvePicker());

    const QList<FullCurveId> edited{outputCurve(CurveType::Fir, 1), outputCurve(CurveType::Net, 1),
                                    inputCurve(CurveType::Net)};
    for (const FullCurveId &id : edited)
        m_simulation->invalidate(id);
    QVERIFY(group->isBusy());
    settle();
    deliver(edited, 3.1);
    QVERIFY(!group->isBusy());
    settle();
    QVERIFY2(counter->painted.isEmpty(), qPrintable(counter->painted.join(QLatin1Char(' '))));
    counter.reset();
    QCOMPARE(picture(*group), redrawnPicture(*group));
}

SORVANE_GUITEST_MAIN(TestPlotGroupRedraw)
#include "tst_plotgroupredraw.moc"
