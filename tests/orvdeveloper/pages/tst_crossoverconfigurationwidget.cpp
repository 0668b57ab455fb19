// The "Crossover" page over the real preset manager on a temporary working
// project: what the crossover type shows and enables (on the page and in the
// FIR editors), the locks of target SPL and latency, the crossover controls
// on the input tabs, the target curves against scipy's Butterworth and
// Linkwitz-Riley responses, the copy into a stored preset (read back with
// sqlite3 and an independent reader of the stored XML), presets of other
// families, and pictures.
#include "accordeonwidget.h"
#include "cautiouscombobox.h"
#include "cautiousdoublespinbox.h"
#include "crossoverconfigurationwidget.h"
#include "crossovercontrol.h"
#include "crossoverfireditor.h"
#include "curveplotcurve.h"
#include "editorfixtures.h"
#include "eqeditor.h"
#include "guitest.h"
#include "orvcrossovertargets.h"
#include "orvpresetcontext.h"
#include "pagesetup.h"
#include "presetaddresses.h"
#include "presetdescription.h"
#include "scriptedprompter.h"
#include "storedpresets.h"
#include "stylesheet.h"
#include "targetfrplot.h"
#include "textfit.h"
#include "treeitem.h"
#include "uiscalefactor.h"
#include "zevexception.h"

#include <qwt_scale_widget.h>
#include "xovertypelistmodel.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

const TreeItemAddress xoverType{"device", "xover-type"};

TreeItemAddress fir(int output, const char *tag, int index = 0)
{
    return TreeItemAddress{outputAddress(output), "crossover-fir", 0, tag, index};
}

// A working project of the generic device type whose new preset (row 0) is
// the working preset, with stored presets by name.
struct Setup : PageSetup
{
    explicit Setup(int deviceType = 135, const QStringList &presets = {}, int outputs = 6)
        : PageSetup(deviceType, presets, outputs)
    {
    }
    // The maximal preset of the editor tests into the working preset, as a
    // preset switch loads one, with every crossover FIR on.
    void loadMaximal() const
    {
        load(EditorFixtures::maximalAmplifierPreset());
        for (int output = 0; output < working()->outputCount(); ++output)
            working()->setValue(TreeItemAddress{outputAddress(output), "crossover-fir", "active"}, true);
    }
    // The preset into the working preset, in the project's context (a copy
    // takes the source's context along).
    void load(std::unique_ptr<DevicePreset> preset) const
    {
        preset->setContext(working()->context());
        working()->copyFrom(*preset);
    }
};

// 'h' hidden, 'd' shown disabled, 'e' shown enabled; group boxes 'h',
// 'n' shown not checkable, 'c' checkable.
QChar stateOf(const QWidget *widget)
{
    if (!widget || widget->isHidden())
        return QLatin1Char('h');
    if (auto *box = qobject_cast<const QGroupBox *>(widget))
        return box->isCheckable() ? QLatin1Char('c') : QLatin1Char('n');
    return widget->isEnabled() ? QLatin1Char('e') : QLatin1Char('d');
}

int visibleCurves(const TargetFrPlot *plot)
{
    int n = 0;
    for (int output = 0; output < TargetFrPlot::curveCount; ++output)
        n += plot->curve(output)->isVisible() ? 1 : 0;
    return n;
}

// The widgets of the controls' layout of an input page, in order.
QList<QWidget *> placedControls(const QWidget *page)
{
    QList<QWidget *> widgets;
    auto *outer = qobject_cast<QVBoxLayout *>(page->layout());
    auto *inner = qobject_cast<QVBoxLayout *>(outer->itemAt(0)->layout());
    for (int i = 0; i < inner->count(); ++i)
        widgets << inner->itemAt(i)->widget();
    return widgets;
}

QString scriptPath(const char *relative)
{
    return QStringLiteral(SORVANE_SOURCE_DIR) + QLatin1Char('/') + QLatin1String(relative);
}

// The crossover responses of the cases by the independent scipy model of
// the algorithm tests: complex responses at the frequencies.
QJsonArray scipyResponses(const QJsonArray &cases)
{
    QProcess python;
    python.start(QStringLiteral(SORVANE_PYTHON3),
                 {scriptPath("tests/libquennet/algo/preset/data/crossover_reference.py")});
    if (!python.waitForStarted())
        return {};
    python.write(QJsonDocument(QJsonObject{{"cases", cases}}).toJson(QJsonDocument::Compact));
    python.closeWriteChannel();
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning() << "crossover_reference.py failed:" << python.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object().value("results").toArray();
}

struct Cut
{
    int characteristic; // position in "characteristic": 2 Butterworth, 3 Linkwitz-Riley
    int order;
    double frequency;
};

QJsonValue cutJson(const Cut &cut)
{
    return QJsonObject{{"kind", cut.characteristic == 3 ? "linkwitz-riley" : "butter"},
                       {"order", cut.order},
                       {"f", cut.frequency}};
}

struct Band
{
    bool lowPassOnly;
    Cut low;
    Cut high;
};

QJsonObject bandJson(const Band &band)
{
    return QJsonObject{{"low", band.lowPassOnly ? QJsonValue() : cutJson(band.low)}, {"high", cutJson(band.high)}};
}

void writeBand(DevicePreset *preset, int output, const Band &band)
{
    preset->setValue(fir(output, "low-pass-only"), band.lowPassOnly);
    const Cut cuts[2] = {band.low, band.high};
    for (int side = 0; side < 2; ++side) {
        preset->setValue(fir(output, "characteristic", side), cuts[side].characteristic);
        preset->setValue(fir(output, "order", side), cuts[side].order);
        preset->setValue(fir(output, "frequency", side), cuts[side].frequency);
    }
}

// Custom crossovers of a three-way speaker on "Analog 1" and a subwoofer on
// "Analog 2", every crossover FIR on.
void writeThreeWayAndSubwoofer(DevicePreset *working)
{
    working->setValue(xoverType, 4);
    working->setOutputCount(4);
    for (int output = 0; output < 4; ++output) {
        working->setValue(TreeItemAddress{outputAddress(output), "inputtype"},
                          int(output < 3 ? Orv::InputAnalog1 : Orv::InputAnalog2));
        working->setValue(fir(output, "active"), true);
    }
    writeBand(working, 0, {true, {3, 4, 20}, {3, 4, 250}});
    writeBand(working, 1, {false, {3, 4, 250}, {3, 4, 2500}});
    writeBand(working, 2, {false, {3, 4, 2500}, {2, 2, 20000}});
    writeBand(working, 3, {false, {2, 2, 30}, {3, 4, 120}});
}

// The largest gap in dB between the plot's curve and the reference, over the
// points where the reference lies above -120 dB; -1 when they do not match
// in size.
double largestGap(const TargetFrPlot *plot, int output, const QJsonObject &reference)
{
    const QwtSeriesData<QPointF> *data = plot->curve(output)->data();
    const QJsonArray re = reference.value("re").toArray();
    const QJsonArray im = reference.value("im").toArray();
    if (int(data->size()) != re.size() || re.size() != TargetFrPlot::gridSize)
        return -1;
    double gap = 0;
    for (int i = 0; i < re.size(); ++i) {
        const double db = 20 * std::log10(std::hypot(re.at(i).toDouble(), im.at(i).toDouble()));
        if (db > -120)
            gap = std::max(gap, std::abs(data->sample(i).y() - db));
    }
    return gap;
}

} // namespace

class TestCrossoverConfigurationWidget : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void controlsEndWithThePage_data();
    void controlsEndWithThePage();
    void typeCascade_data();
    void typeCascade();
    void lockButtonsDecideWhereTargetsAreEdited();
    void latencyEditWithDelaysLockedReachesEveryOutput();
    void warningFollowsMeasurements();
    void controlsOnInputTabs();
    void targetCurvesMatchScipy();
    void lockedDragDrawsEachTargetAsComputedAfresh();
    void curveVisibility();
    void labels();
    void copyTakesCrossoverSettings();
    void otherPresetTypesRefresh_data();
    void otherPresetTypesRefresh();
    void pictures_data();
    void pictures();
    void targetPlotShowsWhole_data();
    void targetPlotShowsWhole();
};

void TestCrossoverConfigurationWidget::form()
{
    Setup setup;
    CrossoverConfigurationWidget page(setup.project.manager());
    page.init();
    QCOMPARE(page.title(), QStringLiteral("Crossover"));
    QCOMPARE(page.copyButton()->text(), QStringLiteral("Copy Crossover to ..."));
    QVERIFY(page.outputTabWidget());
    QVERIFY(page.overlay());
    QCOMPARE(page.findChild<QGroupBox *>("crossoverControlBox")->title(), QStringLiteral("Crossover Control"));
    QCOMPARE(page.crossoverTypeBox()->model(), page.crossoverTypeModel());
    QCOMPARE(page.crossoverTypeModel()->stringList(),
             (QStringList{"Off", "FIR (no speaker compensation)", "FIR (with speaker compensation)", "IIR", "Custom"}));
    QCOMPARE(page.warningLabel()->toolTip(),
             QStringLiteral("For speaker compensation to work,\nplease choose a measurement for each output."));
    QVERIFY(!page.warningLabel()->pixmap(Qt::ReturnByValue).isNull());
    for (QPushButton *lock : {page.splLockButton(), page.latencyLockButton()}) {
        QVERIFY(lock->isCheckable());
        QCOMPARE(lock->width(), 24);
        QVERIFY(!lock->icon().isNull());
    }
    QCOMPARE(page.targetSplBox()->suffix(), QStringLiteral(" dB"));
    QCOMPARE(page.targetSplBox()->minimum(), 0.0);
    QCOMPARE(page.targetSplBox()->maximum(), 200.0);
    QCOMPARE(page.targetSplBox()->maximumWidth(), 100);
    QCOMPARE(page.targetLatencyBox()->suffix(), QStringLiteral(" ms"));
    QCOMPARE(page.targetLatencyBox()->decimals(), 1);
    QVERIFY(!page.targetLatencyBox()->keyboardTracking());
    for (int input = 0; input < 8; ++input) {
        QVERIFY(page.targetPlot(input));
        // 220 pixels at 96 dpi; the plot's fonts grow with the resolution.
        QCOMPARE(page.targetPlot(input)->height(), qRound(220 * page.logicalDpiY() / 96.0));
        auto *item = qobject_cast<AccordeonWidgetItem *>(page.targetPlot(input)->parentWidget());
        QVERIFY(item);
        QCOMPARE(item->header()->text(), QStringLiteral("Target Responses"));
        QVERIFY(page.accordion(input)->isAncestorOf(page.targetPlot(input)));
    }
    QVERIFY(!page.targetPlot(8));
    for (int output = 0; output < 6; ++output) {
        QWidget *container = page.outputContainer(output);
        QCOMPARE(page.firEditor(output)->outputIndex(), output);
        QVERIFY(container->isAncestorOf(page.firEditor(output)));
        auto *user = container->findChild<QCheckBox *>("userControllableBox");
        QCOMPARE(user->text(), QStringLiteral("User Controllable Crossover"));
        QCOMPARE(user->toolTip(), QStringLiteral("If checked, IIR filters for this output\nmay later be modified by the user"));
        auto *iir = container->findChild<QGroupBox *>("iirFilterBox");
        QCOMPARE(iir->title(), QStringLiteral("IIR Filter"));
        QVERIFY(iir->isAncestorOf(page.iirEditor(output)));
        QCOMPARE(page.iirEditor(output)->channelAddress(), outputAddress(output));
        QCOMPARE(page.iirEditor(output)->name(), QStringLiteral("IIR Filter"));
        QVERIFY(container->findChild<QPushButton *>("invertPhaseButton")->isCheckable());
    }
    QCOMPARE(page.outputTabWidget()->count(), setup.working()->outputCount());
}

// The page's controls join it when it is first filled, which a designer
// window does only for the pages the user opens.
void TestCrossoverConfigurationWidget::controlsEndWithThePage_data()
{
    QTest::addColumn<bool>("filled");
    QTest::newRow("filled") << true;
    QTest::newRow("never filled") << false;
}

void TestCrossoverConfigurationWidget::controlsEndWithThePage()
{
    QFETCH(bool, filled);
    Setup setup;
    auto page = std::make_unique<CrossoverConfigurationWidget>(setup.project.manager());
    if (filled)
        page->init();
    const QList<QPointer<QWidget>> controls{page->crossoverTypeBox(), page->warningLabel(),   page->latencyLabel(),
                                            page->splLabel(),         page->targetSplBox(),   page->splLockButton(),
                                            page->targetLatencyBox(), page->latencyLockButton()};
    page.reset();
    for (const QPointer<QWidget> &control : controls)
        QVERIFY(control.isNull());
}

void TestCrossoverConfigurationWidget::typeCascade_data()
{
    QTest::addColumn<int>("type");
    // SPL lock, latency lock, target SPL box, target latency box, SPL label,
    // latency label, input tabs, crossover control 0, "User Controllable
    // Crossover", "IIR Filter", "Invert Phase", output 0's FIR editor, its
    // target latency and target SPL boxes, warning.
    QTest::addColumn<QString>("states");
    QTest::addColumn<int>("curvesOnFirstInput");
    QTest::newRow("Off") << 0 << "hhhhhhhhhhehhhh" << 0;
    QTest::newRow("FIR without compensation") << 1 << "hhheheenhhenhhh" << 6;
    QTest::newRow("FIR with compensation") << 2 << "hheeeeenhhenhhe" << 6;
    QTest::newRow("IIR") << 3 << "hhhhhhhhenehhhh" << 0;
    // From "FIR without compensation", which locks SPL and latency.
    QTest::newRow("Custom") << 4 << "eeeeeeenenecddh" << 6;
}

void TestCrossoverConfigurationWidget::typeCascade()
{
    QFETCH(int, type);
    QFETCH(QString, states);
    Setup setup;
    setup.loadMaximal();
    CrossoverConfigurationWidget page(setup.project.manager());
    page.init();
    // The user's choice, through the rules.
    if (type == 4)
        page.crossoverTypeBox()->setCurrentIndex(1);
    page.crossoverTypeBox()->setCurrentIndex(type);
    QCOMPARE(setup.working()->value(xoverType).toInt(), type);

    QWidget *container = page.outputContainer(0);
    CrossoverFirEditor *editor = page.firEditor(0);
    const QList<const QWidget *> widgets{
        page.splLockButton(),
        page.latencyLockButton(),
        page.targetSplBox(),
        page.targetLatencyBox(),
        page.splLabel(),
        page.latencyLabel(),
        page.inputTabWidget(),
        page.crossoverControl(0),
        container->findChild<QCheckBox *>("userControllableBox"),
        container->findChild<QGroupBox *>("iirFilterBox"),
        container->findChild<QPushButton *>("invertPhaseButton"),
        editor,
        editor->findChild<QWidget *>("allowLatencyDoubleSpinBox"),
        editor->findChild<QWidget *>("targetSPLBox"),
        page.warningLabel(),
    };
    QString actual;
    for (const QWidget *widget : widgets) {
        QVERIFY(widget);
        actual += stateOf(widget);
    }
    QCOMPARE(actual, states);
    // Every crossover control alike; every output's widgets as output 0's.
    for (int lock = 1; lock < 5; ++lock)
        QCOMPARE(stateOf(page.crossoverControl(lock)), states.at(7));
    for (int output = 1; output < 6; ++output) {
        QCOMPARE(stateOf(page.outputContainer(output)->findChild<QGroupBox *>("iirFilterBox")), states.at(9));
        QCOMPARE(stateOf(page.firEditor(output)), states.at(11));
    }
    QTEST(visibleCurves(page.targetPlot(0)), "curvesOnFirstInput");
}

void TestCrossoverConfigurationWidget::lockButtonsDecideWhereTargetsAreEdited()
{
    Setup setup;
    setup.loadMaximal();
    CrossoverConfigurationWidget page(setup.project.manager());
    page.init();
    QWidget *editorSpl = page.firEditor(2)->findChild<QWidget *>("targetSPLBox");
    QVERIFY(page.splLockButton()->isChecked());
    QVERIFY(page.targetSplBox()->isEnabled());
    QVERIFY(!editorSpl->isEnabled());

    page.splLockButton()->setChecked(false);
    QVERIFY(!setup.working()->value(TreeItemAddress{"device", "spl-locked"}).toBool());
    QVERIFY(!page.targetSplBox()->isEnabled());
    QVERIFY(editorSpl->isEnabled());

    // And from the preset.
    setup.working()->setValue(TreeItemAddress{"device", "delay-locked"}, false);
    QVERIFY(!page.latencyLockButton()->isChecked());
    QVERIFY(!page.targetLatencyBox()->isEnabled());
    QVERIFY(page.firEditor(2)->findChild<QWidget *>("allowLatencyDoubleSpinBox")->isEnabled());
}

void TestCrossoverConfigurationWidget::latencyEditWithDelaysLockedReachesEveryOutput()
{
    Setup setup;
    setup.loadMaximal();
    CrossoverConfigurationWidget page(setup.project.manager());
    page.init();
    DevicePreset *working = setup.working();
    QVERIFY(working->value(TreeItemAddress{"device", "delay-locked"}).toBool());
    const double before = working->value(fir(3, "target-delay")).toDouble();
    const double latency = before + 2.5;
    page.targetLatencyBox()->setValue(latency);
    for (int output = 0; output < 6; ++output) {
        QCOMPARE(working->value(fir(output, "target-delay")).toDouble(), latency);
        auto *box = page.firEditor(output)->findChild<QDoubleSpinBox *>("allowLatencyDoubleSpinBox");
        QCOMPARE(box->value(), latency);
    }
    // The SPL likewise.
    page.targetSplBox()->setValue(97.5);
    for (int output = 0; output < 6; ++output)
        QCOMPARE(working->value(fir(output, "target-spl")).toDouble(), 97.5);

    // Unlocked, the per-output values part.
    page.latencyLockButton()->setChecked(false);
    working->setValue(fir(3, "target-delay"), before);
    QCOMPARE(working->value(fir(0, "target-delay")).toDouble(), latency);
    QCOMPARE(page.targetLatencyBox()->value(), latency);
}

void TestCrossoverConfigurationWidget::warningFollowsMeasurements()
{
    Setup setup;
    setup.loadMaximal();
    CrossoverConfigurationWidget page(setup.project.manager());
    page.init();
    DevicePreset *working = setup.working();
    const int outputs = working->outputCount();
    // The measurement-id rule checks the context's measurements: set the
    // items directly as a stored preset may hold them.
    for (int output = 0; output < outputs; ++output)
        working->item(TreeItemAddress{outputAddress(output), "measurement-id"})->setValue(5);
    page.crossoverTypeBox()->setCurrentIndex(2);
    QVERIFY(page.warningLabel()->isHidden());
    working->item(TreeItemAddress{outputAddress(4), "measurement-id"})->setValue(0);
    QVERIFY(!page.warningLabel()->isHidden());
    working->item(TreeItemAddress{outputAddress(4), "measurement-id"})->setValue(3);
    QVERIFY(page.warningLabel()->isHidden());
    working->item(TreeItemAddress{outputAddress(0), "measurement-id"})->setValue(0);
    QVERIFY(!page.warningLabel()->isHidden());
    page.crossoverTypeBox()->setCurrentIndex(1);
    QVERIFY(page.warningLabel()->isHidden());
}

void TestCrossoverConfigurationWidget::controlsOnInputTabs()
{
    Setup setup;
    setup.loadMaximal();
    CrossoverConfigurationWidget page(setup.project.manager());
    page.init();
    page.resize(600, 900);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTabWidget *tabs = page.inputTabWidget();
    QCOMPARE(tabs->count(), 8);
    const QStringList titles{"Device Setting 1", "Device Setting 2", "Analog 1", "Analog 2",
                             "AES 1",            "AES 2",            "Dante 1",  "Dante 2"};
    for (int input = 0; input < 8; ++input)
        QCOMPARE(tabs->tabText(input), titles.at(input));
    QList<QWidget *> all;
    for (int lock = 0; lock < 5; ++lock)
        all << page.crossoverControl(lock);

    // Every lock joins outputs fed by the sum of the user inputs: the
    // controls fit both user inputs, on whichever tab is current.
    QSignalSpy changed(&page, &CrossoverConfigurationWidget::currentInputChanged);
    QCOMPARE(page.currentInput(), 0);
    QCOMPARE(placedControls(page.inputPage(0)), all);
    for (QWidget *control : all)
        QVERIFY(control->isVisible());
    tabs->setCurrentIndex(1);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(page.currentInput(), 1);
    QCOMPARE(placedControls(page.inputPage(1)), all);
    QVERIFY(placedControls(page.inputPage(0)).isEmpty());
    for (QWidget *control : all)
        QVERIFY(control->isVisible());
    tabs->setCurrentIndex(2);
    QVERIFY(placedControls(page.inputPage(2)).isEmpty());
    for (QWidget *control : all)
        QVERIFY(!control->isVisible());

    // Lock 3's lower output now takes "Analog 1" (no rules: the tree as a
    // stored preset may hold it): only that control fits "Analog 1", and
    // "Analog 1+2" fits neither tab of the single inputs' sum.
    setup.working()->item(TreeItemAddress{outputAddress(3), "inputtype"})->setValueIndex(Orv::InputAnalog1);
    QCOMPARE(page.currentInput(), 2);
    QCOMPARE(placedControls(page.inputPage(2)), (QList<QWidget *>{all.at(3)}));
    QVERIFY(all.at(3)->isVisible());
    tabs->setCurrentIndex(0);
    QCOMPARE(placedControls(page.inputPage(0)), (QList<QWidget *>{all.at(0), all.at(1), all.at(2), all.at(4)}));
    QVERIFY(!all.at(3)->isVisible());
    // "Analog 1" takes the controls of "Analog 1+2" too, "Analog 1+2" only
    // its own.
    setup.working()->item(TreeItemAddress{inputAddress(3), "inputtype"})->setValueIndex(Orv::InputAnalogSum);
    setup.working()->item(TreeItemAddress{outputAddress(3), "inputtype"})->setValueIndex(Orv::InputAnalogSum);
    tabs->setCurrentIndex(2);
    QCOMPARE(placedControls(page.inputPage(2)), (QList<QWidget *>{all.at(3)}));
    tabs->setCurrentIndex(3);
    QCOMPARE(tabs->tabText(3), QStringLiteral("Analog 1+2"));
    QCOMPARE(placedControls(page.inputPage(3)), (QList<QWidget *>{all.at(3)}));
    QVERIFY(placedControls(page.inputPage(2)).isEmpty());
    setup.working()->item(TreeItemAddress{outputAddress(3), "inputtype"})->setValueIndex(Orv::InputAnalog1);
    QCOMPARE(page.currentInput(), 3);
    QVERIFY(placedControls(page.inputPage(3)).isEmpty());
    QVERIFY(!all.at(3)->isVisible());
}

void TestCrossoverConfigurationWidget::targetCurvesMatchScipy()
{
    Setup setup;
    DevicePreset *working = setup.working();
    working->setValue(xoverType, 4);
    working->setOutputCount(3);
    // One input feeds the three outputs: the rules join them by two locks.
    for (int output = 0; output < 3; ++output)
        working->setValue(TreeItemAddress{outputAddress(output), "inputtype"}, int(Orv::InputAnalog1));
    CrossoverConfigurationWidget page(setup.project.manager());
    page.init();
    // No lock ties the edges here, no EQ shapes the targets.
    const int locks = working->childCount(deviceAddress(), QStringLiteral("xover-lock"));
    for (int k = 0; k < locks; ++k) {
        for (const char *flag : {"frequency-locked", "order-locked", "characteristic-locked", "overlap-active"})
            working->setValue(TreeItemAddress{"device", "xover-lock", k, flag}, false);
    }
    for (int output = 0; output < 3; ++output)
        working->setChildCount(TreeItemAddress{outputAddress(output), "crossover-fir"}, QStringLiteral("eq"), 0);

    const QList<Band> bands{
        {true, {2, 2, 20}, {2, 4, 300}},
        {false, {2, 4, 300}, {3, 4, 2500}},
        {false, {3, 4, 2500}, {2, 3, 16000}},
    };
    for (int output = 0; output < 3; ++output)
        writeBand(working, output, bands.at(output));

    QJsonArray freqs;
    for (double f : page.targetPlot(0)->frequencies())
        freqs.append(f);
    QJsonArray cases;
    for (const Band &band : bands)
        cases.append(QJsonObject{{"fs", 48000.0}, {"freqs", freqs}, {"own", bandJson(band)}});
    // Overlap compensation of the lock between outputs 0 and 1 (if the
    // default preset has it), ratio 0.3: output 1 gets output 0 as its lower
    // neighbour with 0.3, output 0 output 1 as its upper one with 0.7.
    const TreeItemAddress lock0{"device", "xover-lock", 0};
    const bool overlap = locks > 0 && working->value(lock0 + TreeItemAddress{"output-map", 0}).toInt() == 0
                         && working->value(lock0 + TreeItemAddress{"output-map", 1}).toInt() == 1;
    if (overlap) {
        working->setValue(lock0 + TreeItemAddress{"overlap-ratio"}, 0.3);
        working->setValue(lock0 + TreeItemAddress{"overlap-active"}, true);
        QJsonObject upper = cases.at(0).toObject();
        upper.insert("upper", QJsonObject{{"band", bandJson(bands.at(1))}, {"ratio", 0.7}});
        cases.append(upper);
        QJsonObject lower = cases.at(1).toObject();
        lower.insert("lower", QJsonObject{{"band", bandJson(bands.at(0))}, {"ratio", 0.3}});
        cases.append(lower);
    }
    const QJsonArray results = scipyResponses(cases);
    QCOMPARE(results.size(), cases.size());
    // The page computes the curves of an edit's writes together, next time
    // the event loop runs.
    QCoreApplication::processEvents();

    for (int input = 0; input < 8; ++input) {
        const TargetFrPlot *plot = page.targetPlot(input);
        if (overlap) {
            QVERIFY2(largestGap(plot, 0, results.at(3).toObject()) < 0.01, qPrintable(QString::number(input)));
            QVERIFY(largestGap(plot, 1, results.at(4).toObject()) < 0.01);
            QVERIFY(largestGap(plot, 1, results.at(1).toObject()) > 0.1);
        } else {
            QVERIFY(largestGap(plot, 0, results.at(0).toObject()) < 0.01);
            QVERIFY(largestGap(plot, 1, results.at(1).toObject()) < 0.01);
        }
        const double gap = largestGap(plot, 2, results.at(2).toObject());
        QVERIFY2(gap >= 0 && gap < 0.01, qPrintable(QString::number(gap)));
    }
    QVERIFY2(overlap, "the default preset's lock 0 joins outputs 0 and 1");

    // Output 0's edge moves output 1's target too, through the overlap.
    const double atCrossover = page.targetPlot(3)->curve(1)->data()->sample(200).y();
    working->setValue(fir(0, "frequency", 1), 350.0);
    QCoreApplication::processEvents();
    QVERIFY(std::abs(page.targetPlot(3)->curve(1)->data()->sample(200).y() - atCrossover) > 0.1);
    working->setValue(fir(0, "frequency", 1), 300.0);
    QCoreApplication::processEvents();
    QVERIFY(largestGap(page.targetPlot(3), 1, results.at(4).toObject()) < 0.01);

    // Switched off again, the plain bands come back.
    working->setValue(lock0 + TreeItemAddress{"overlap-active"}, false);
    QCoreApplication::processEvents();
    QVERIFY(largestGap(page.targetPlot(5), 0, results.at(0).toObject()) < 0.01);
    QVERIFY(largestGap(page.targetPlot(5), 1, results.at(1).toObject()) < 0.01);
}

void TestCrossoverConfigurationWidget::lockedDragDrawsEachTargetAsComputedAfresh()
{
    // The page keeps section responses between the steps of a drag; what it
    // draws must be what a plot computes from the targets afresh, to the bit.
    Setup setup;
    setup.loadMaximal();
    DevicePreset *working = setup.working();
    CrossoverConfigurationWidget page(setup.project.manager());
    page.init();
    QCoreApplication::processEvents();
    auto *box = page.crossoverControl(2)->findChild<QDoubleSpinBox *>(QStringLiteral("frequencyDoubleSpinBox"));
    QVERIFY(box);
    const double start = box->value();
    TargetFrPlot fresh;
    const auto compareAll = [&](const QString &when) {
        for (int output = 0; output < working->outputCount(); ++output) {
            const ZevAlgo::ChannelCrossoverTarget target = Orv::crossoverTargetForOutput(working, output);
            fresh.setCurveFromFilter(output, &target);
            const QwtSeriesData<QPointF> *expected = fresh.curve(output)->data();
            for (int input = 0; input < 8; ++input) {
                const QwtSeriesData<QPointF> *shown = page.targetPlot(input)->curve(output)->data();
                QVERIFY2(shown->size() == expected->size(), qPrintable(when));
                for (size_t i = 0; i < shown->size(); ++i) {
                    if (shown->sample(i) != expected->sample(i)) {
                        QFAIL(qPrintable(QStringLiteral("%1, plot %2, output %3, point %4: %5 dB against %6 dB")
                                             .arg(when)
                                             .arg(input)
                                             .arg(output)
                                             .arg(i)
                                             .arg(shown->sample(i).y(), 0, 'g', 17)
                                             .arg(expected->sample(i).y(), 0, 'g', 17)));
                    }
                }
            }
        }
    };
    compareAll(QStringLiteral("before the drag"));
    for (int step = 0; step < 40; ++step) {
        step < 25 ? box->stepUp() : box->stepDown();
        QCoreApplication::processEvents();
        if (step % 8 == 0 || step == 39)
            compareAll(QStringLiteral("step %1").arg(step));
    }
    QVERIFY(box->value() > start);
    // The lock moved both outputs' edges.
    QCOMPARE(working->value(fir(2, "frequency", 1)).toDouble(), box->value());
    QCOMPARE(working->value(fir(3, "frequency", 0)).toDouble(), box->value());
}

void TestCrossoverConfigurationWidget::curveVisibility()
{
    Setup setup;
    setup.loadMaximal();
    CrossoverConfigurationWidget page(setup.project.manager());
    page.init();
    DevicePreset *working = setup.working();
    // Outputs take the users' sum: both user inputs see all six, the others none.
    QCOMPARE(visibleCurves(page.targetPlot(0)), 6);
    QCOMPARE(visibleCurves(page.targetPlot(1)), 6);
    for (int input = 2; input < 8; ++input)
        QCOMPARE(visibleCurves(page.targetPlot(input)), 0);

    // An output whose crossover FIR is off leaves every plot.
    working->setValue(fir(2, "active"), false);
    for (int input : {0, 1}) {
        for (int output = 0; output < 6; ++output)
            QCOMPARE(page.targetPlot(input)->curve(output)->isVisible(), output != 2);
    }
    working->setValue(fir(2, "active"), true);
    QCOMPARE(visibleCurves(page.targetPlot(0)), 6);

    // The plot's own switch hides one curve and keeps the others.
    TargetFrPlot *plot = page.targetPlot(1);
    const QVector<double> y4 = [plot] {
        QVector<double> y;
        for (size_t i = 0; i < plot->curve(4)->data()->size(); ++i)
            y << plot->curve(4)->data()->sample(i).y();
        return y;
    }();
    plot->setCurveVisible(false, 3);
    for (int output = 0; output < 6; ++output)
        QCOMPARE(plot->curve(output)->isVisible(), output != 3);
    QCOMPARE(int(plot->curve(4)->data()->size()), y4.size());
    QCOMPARE(plot->curve(4)->data()->sample(10).y(), y4.at(10));
    QCOMPARE(visibleCurves(page.targetPlot(0)), 6);

    // An input of "Analog 1" sees an output of "Analog 1+2".
    working->item(TreeItemAddress{outputAddress(5), "inputtype"})->setValueIndex(Orv::InputAnalogSum);
    for (int output = 0; output < 6; ++output)
        QCOMPARE(page.targetPlot(2)->curve(output)->isVisible(), output == 5);
    QCOMPARE(visibleCurves(page.targetPlot(0)), 5);
}

void TestCrossoverConfigurationWidget::labels()
{
    Setup setup;
    CrossoverConfigurationWidget page(setup.project.manager());
    page.init();
    QCOMPARE(page.latencyLabel()->text(), QStringLiteral("Target Latency (w/o 2.54 ms system)"));
    QCOMPARE(page.latencyLabel()->toolTip(), QStringLiteral("Target Latency excluding 2.54 ms system latency from Analog In"));
    QCOMPARE(page.targetLatencyBox()->toolTip(), QStringLiteral("+ 2.54 ms system latency from Analog In"));
    QCOMPARE(page.splLabel()->text(), QStringLiteral("Target SPL @ 0 dBu analog/-22.9 dBFS digital"));

    // The WMBR type: its own preset type, a reference level of 0 (no "-0.0").
    setup.project.manager()->setCurrentDeviceTypeId(64);
    QCOMPARE(setup.working()->presetTypeId(), 6401);
    QCOMPARE(page.latencyLabel()->text(), QStringLiteral("Target Latency"));
    QCOMPARE(page.latencyLabel()->toolTip(), QStringLiteral("Target Latency (not including system latency)"));
    QCOMPARE(page.targetLatencyBox()->toolTip(), QStringLiteral("+ system latency"));
    QCOMPARE(page.splLabel()->text(), QStringLiteral("Target SPL @ 0 dBu analog/0.0 dBFS digital"));
    setup.project.manager()->setCurrentDeviceTypeId(134);
    QCOMPARE(page.splLabel()->text(), QStringLiteral("Target SPL @ 0 dBu analog/-28.5 dBFS digital"));

    // A context without amplifier data: the analog reference only.
    setup.project.manager()->setCurrentDeviceTypeId(135);
    EditorFixtures::attachProjectContext(setup.working());
    page.refreshFromPreset();
    QCOMPARE(page.splLabel()->text(), QStringLiteral("Target SPL @ 0 dBu analog"));
    QCOMPARE(page.latencyLabel()->text(), QStringLiteral("Target Latency (w/o 2.54 ms system)"));
}

void TestCrossoverConfigurationWidget::copyTakesCrossoverSettings()
{
    // The target has the source's structure (outputs, locks, filters), the
    // bystander six outputs without crossover locks.
    Setup setup(135, {});
    setup.project.addPreset(QStringLiteral("Target"), 6, [](DevicePreset *preset) {
        std::unique_ptr<DevicePreset> maximal = EditorFixtures::maximalAmplifierPreset();
        maximal->setContext(preset->context());
        preset->copyFrom(*maximal);
        preset->setValue(xoverType, 1);
    });
    setup.project.addPreset(QStringLiteral("Bystander"), 6);
    setup.loadMaximal();
    DevicePreset *working = setup.working();
    CrossoverConfigurationWidget page(setup.project.manager());
    page.init();
    // Values the copy takes and one it keeps (the target's measurement).
    writeBand(working, 1, {false, {3, 4, 410}, {2, 6, 3300}});
    working->setValue(fir(4, "taps"), working->value(fir(4, "taps")).toInt() / 2);
    working->setValue(TreeItemAddress{outputAddress(1), "phase-inversion"}, true);
    working->setValue(TreeItemAddress{"device", "xover-lock", 2, "order-locked"}, false);
    working->setValue(TreeItemAddress{"device", "spl-locked"}, false);

    const QString path = setup.project.path();
    const QList<QByteArray> storedBefore = StoredPresets::storedXml(path);
    const QJsonObject before = StoredPresets::fields(path).at(1).toObject();
    QSignalSpy smudged(setup.project.manager(), &PresetManager::projectSmudged);
    emit page.copyMenu()->aboutToShow();
    const QList<QAction *> actions = page.copyMenu()->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions.first()->text(), QStringLiteral("Target"));
    QVERIFY(actions.first()->isEnabled());
    ScriptedPrompter prompts;
    actions.first()->trigger();
    QVERIFY2(prompts.messages().isEmpty(), qPrintable(prompts.messages().value(0).text));
    QCOMPARE(smudged.size(), 1);

    // sqlite3 sees exactly the target's row changed.
    const QList<QByteArray> storedAfter = StoredPresets::storedXml(path);
    QCOMPARE(storedAfter.size(), storedBefore.size());
    QCOMPARE(StoredPresets::changedRows(storedBefore, storedAfter), QList<int>{1});

    const QJsonArray fields = StoredPresets::fields(path, working);
    QCOMPARE(fields.size(), 4);
    const QJsonObject after = fields.at(1).toObject();
    const QJsonObject source = fields.at(3).toObject();
    for (const char *copied : {"xover-type", "spl-locked", "delay-locked"})
        QCOMPARE(after.value(copied), source.value(copied));
    QVERIFY(after.value("xover-type") != before.value("xover-type"));
    QCOMPARE(after.value("locks"), source.value("locks"));
    QVERIFY(after.value("locks") != before.value("locks"));
    const QJsonArray crossoverAfter = after.value("crossover").toArray();
    const QJsonArray crossoverSource = source.value("crossover").toArray();
    const QJsonArray crossoverBefore = before.value("crossover").toArray();
    QCOMPARE(crossoverAfter.size(), 6);
    for (int output = 0; output < 6; ++output) {
        QJsonObject a = crossoverAfter.at(output).toObject();
        QJsonObject s = crossoverSource.at(output).toObject();
        // The measurement stays the target's.
        QCOMPARE(a.take("measurement-id"), crossoverBefore.at(output).toObject().value("measurement-id"));
        s.remove("measurement-id");
        QCOMPARE(a, s);
    }
    QCOMPARE(crossoverAfter.at(1).toObject().value("frequency").toArray().at(0).toString().toDouble(), 410.0);
    QCOMPARE(crossoverAfter.at(2).toObject().value("filters").toArray().size(), 3);
    QVERIFY(crossoverAfter.at(2).toObject().value("filters") != crossoverBefore.at(2).toObject().value("filters"));
    // The rest of the preset is the target's.
    QCOMPARE(after.value("outputs"), before.value("outputs"));

    // A preset without the source's crossover locks cannot take the copy:
    // the user is told, the row stays as it was.
    prompts.pressNext(QMessageBox::Ok);
    emit page.copyMenu()->aboutToShow();
    page.copyMenu()->actions().at(1)->trigger();
    QCOMPARE(prompts.messages().size(), 1);
    QCOMPARE(prompts.messages().first().title, QStringLiteral("Copy Failed"));
    QCOMPARE(StoredPresets::storedXml(path), storedAfter);
}

void TestCrossoverConfigurationWidget::otherPresetTypesRefresh_data()
{
    PageFixture::addOtherPresetTypeRows(false);
}

void TestCrossoverConfigurationWidget::otherPresetTypesRefresh()
{
    QFETCH(int, presetType);
    Setup setup;
    setup.loadMaximal();
    CrossoverConfigurationWidget page(setup.project.manager());
    page.init();
    try {
        setup.load(EditorFixtures::defaultPreset(presetType));
        // And value changes on that preset take the watch's paths.
        for (int output = 0; output < setup.working()->outputCount(); ++output) {
            if (setup.working()->hasItem(fir(output, "frequency", 1)))
                setup.working()->setValue(fir(output, "frequency", 1), 1234.0);
        }
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
    const int outputs = qMin(setup.working()->outputCount(), 6);
    QCOMPARE(page.outputTabWidget()->count(), outputs);
    const int inputs = setup.working()->childCount(deviceAddress(), QStringLiteral("input"));
    QCOMPARE(page.inputTabWidget()->count(), qMin(inputs, 8));
    const PresetDescription *description = setup.working()->description();
    QCOMPARE(page.crossoverTypeModel()->allTypesSelectable(),
             description->maxChildren(QStringLiteral("output"), QStringLiteral("filter")) > 0);
    // Curves only of outputs with a crossover FIR; the others stay empty
    // or as the maximal preset left them, and none is shown without one.
    for (int output = 0; output < outputs; ++output) {
        if (!setup.working()->hasItem(TreeItemAddress{outputAddress(output), "crossover-fir"})) {
            for (int input = 0; input < 8; ++input)
                QVERIFY(!page.targetPlot(input)->curve(output)->isVisible());
        }
    }
}

void TestCrossoverConfigurationWidget::pictures_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("custom") << "crossover-page-custom";
    QTest::newRow("fir") << "crossover-page-fir";
}

void TestCrossoverConfigurationWidget::pictures()
{
    QFETCH(QString, name);
    const bool custom = name.endsWith(QLatin1String("custom"));
    Setup setup;
    DevicePreset *working = setup.working();
    writeThreeWayAndSubwoofer(working);
    // As the crossover controls are meant to be used: every edge locked.
    for (int k = 0; k < working->childCount(deviceAddress(), QStringLiteral("xover-lock")); ++k) {
        for (const char *flag : {"frequency-locked", "order-locked", "characteristic-locked"})
            working->setValue(TreeItemAddress{"device", "xover-lock", k, flag}, true);
    }
    working->setValue(TreeItemAddress{"device", "spl-locked"}, true);
    working->setValue(TreeItemAddress{"device", "delay-locked"}, true);
    CrossoverConfigurationWidget page(setup.project.manager());
    page.setStyleSheet(loadStyleSheet());
    const double s = uiScaleFactor(&page);
    page.resize(qRound(410 * s), qRound(690 * s));
    page.init();
    if (!custom)
        page.crossoverTypeBox()->setCurrentIndex(2);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(page.inputTabWidget()->count(), 2);
    QCOMPARE(page.warningLabel()->isVisible(), !custom);
    QCOMPARE(visibleCurves(page.targetPlot(0)), 3);
    QCOMPARE(visibleCurves(page.targetPlot(1)), 1);
    QVERIFY(page.targetPlot(0)->isVisible());
    if (custom) {
        // The plot, below the two crossover controls.
        page.scrollArea()->ensureWidgetVisible(page.targetPlot(0), 0, 0);
        QCoreApplication::processEvents();
    }
    QVERIFY(!GuiTest::saveScreenshot(&page, name).isEmpty());
}

void TestCrossoverConfigurationWidget::targetPlotShowsWhole_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<bool>("oneOutput");
    QTest::newRow("three-way and subwoofer, 96 dpi") << 96 << false;
    QTest::newRow("three-way and subwoofer, 120 dpi") << 120 << false;
    QTest::newRow("one output, 96 dpi") << 96 << true;
    QTest::newRow("one output, 120 dpi") << 120 << true;
}

// An input's open target plot, scrolled into view on a page of 410 x 690
// (scaled) under the program's sheet, shows whole: its bottom scale with the
// "frequency [Hz]" title is cut neither by the plot nor by the section, the
// accordion, the input tabs or the page's scroll area, and the canvas keeps
// its share of the plot as the scales grow with the resolution. The same
// where the plot is alone on its input tab: a device type with one output
// (no crossover controls above the plot), its crossover set to FIR with
// speaker compensation as the user sets it. The text-fit check, which
// counts what an ancestor cuts off, finds nothing cut on the page. A process
// keeps the screen resolution it started with: a row for another one runs
// this test in a child process on a screen of that resolution.
void TestCrossoverConfigurationWidget::targetPlotShowsWhole()
{
    QFETCH(int, dpi);
    QFETCH(bool, oneOutput);
    QString failure;
    if (GuiTest::ranAtResolution(dpi, &failure)) {
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        return;
    }

    // "ORV 500-1", whose new preset has one output.
    Setup setup(oneOutput ? 0x8C : 135);
    if (oneOutput)
        QCOMPARE(setup.working()->outputCount(), 1);
    else
        writeThreeWayAndSubwoofer(setup.working());
    CrossoverConfigurationWidget page(setup.project.manager());
    page.setStyleSheet(loadStyleSheet());
    const double s = uiScaleFactor(&page);
    page.resize(qRound(410 * s), qRound(690 * s));
    page.init();
    if (oneOutput) {
        page.crossoverTypeBox()->setCurrentIndex(2);
        emit page.crossoverTypeBox()->activated(2);
        QCOMPARE(setup.working()->value(xoverType).toInt(), 2);
    }
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    TargetFrPlot *plot = page.targetPlot(0);
    page.scrollArea()->ensureWidgetVisible(plot, 0, 0);
    QCoreApplication::processEvents();

    QStringList clipped;
    for (const GuiTest::ClippedText &text : GuiTest::TextFitCheck().clippedTexts(&page))
        clipped << text.toString();
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
    const QwtScaleWidget *scale = plot->axisWidget(QwtPlot::xBottom);
    QCOMPARE(scale->title().text(), QStringLiteral("frequency [Hz]"));
    // The labels and the title fit the scale's height ...
    QVERIFY2(scale->height() >= scale->minimumSizeHint().height(),
             qPrintable(QStringLiteral("%1 < %2").arg(scale->height()).arg(scale->minimumSizeHint().height())));
    // ... and every ancestor up to the scroll area's viewport shows all of it.
    QCOMPARE(scale->visibleRegion(), QRegion(scale->rect()));
    const QWidget *canvas = plot->canvas();
    QCOMPARE(canvas->visibleRegion(), QRegion(canvas->rect()));
    // Two thirds of the plot's 220 pixels at 96 dpi, at this resolution.
    QVERIFY2(canvas->height() >= qRound(2.0 / 3.0 * 220 * dpi / 96),
             qPrintable(QStringLiteral("canvas %1 of %2").arg(canvas->height()).arg(plot->height())));
    QVERIFY(!GuiTest::saveScreenshot(&page, QStringLiteral("crossover-page-target-plot-%1%2dpi")
                                                .arg(oneOutput ? QStringLiteral("one-output-") : QString())
                                                .arg(dpi))
                 .isEmpty());
}

SORVANE_GUITEST_MAIN(TestCrossoverConfigurationWidget)

#include "tst_crossoverconfigurationwidget.moc"
