// The input tab of a controller window on a user preset whose context (the
// live synchroniser's UserPresetContext) holds base presets made for each
// case, brought in as a resynchronisation brings them: the form, gain,
// delay and EQ edits typed and clicked into the preset (and queued as live
// commands), the band table limited by a stereo link partner, meters
// following the presets and fed by monitoring messages, pictures under the
// application style sheet, and the tick-only scale draw of its meter rows.

#include "builtinresources.h"
#include "delayeditor.h"
#include "eqmarker.h"
#include "device.h"
#include "guitest.h"
#include "levelmeter.h"
#include "livecmd.h"
#include "livesyncer.h"
#include "monitoringdata.h"
#include "nolabelscaledraw.h"
#include "ochelper.h"
#include "oceqgui.h"
#include "plotstyle.h"
#include "scaleimage.h"
#include "octabinput.h"
#include "orvmockdevice.h"
#include "orvmockdevicefactory.h"
#include "scalelevelmeter.h"
#include "sliderscaledraw.h"
#include "spinboxtext.h"
#include "stylesheet.h"
#include "syncfixture.h"
#include "syncmanager.h"
#include "tabfixture.h"
#include "transposingproxymodel.h"
#include "treeitem.h"
#include "userpresetcontext.h"
#include "userpresetsync.h"
#include "widgetresources.h"

#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QImage>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableView>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace SyncFixture;
using namespace TabFixture;

namespace {

// A vertical scale of the meters' range rendered into a transparent image.
QImage renderScale(QwtScaleDraw *draw)
{
    return ScaleImage::render(draw, OcHelper::scaleDiv(-60, 0, 10, 1, 0));
}

// How many columns of the image carry any painted pixel.
int paintedColumns(const QImage &image)
{
    int columns = 0;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                ++columns;
                break;
            }
        }
    }
    return columns;
}

using Counts = QVector<int>;
using Flags = QVector<bool>;
using Levels = QVector<double>;

// A base preset with one input per EQ count, releasing that many EQs, and
// `outputs` outputs the user controls.
std::unique_ptr<DevicePreset> makeBase(const ORVDeviceConfigRepo &registry, const Counts &eqs, int outputs = 6)
{
    std::unique_ptr<DevicePreset> base = makePreset(registry, AmplifierType, eqs.size(), outputs);
    base->setName(S("Stage Base"));
    for (int i = 0; i < eqs.size(); ++i) {
        base->item(input(i))->setChildValueIndex(S("inputtype"), Orv::InputAnalog1 + i % 2);
        setSpecialFlags(*base, input(i), "eq", Flags(eqs.at(i), true));
    }
    for (int k = 0; k < outputs; ++k)
        base->item(output(k))->setChildValue(S("is-special"), true);
    return base;
}

// Types text into a box as a user does: everything selected, typed over,
// confirmed with Return.
void typeInto(QAbstractSpinBox *box, const QString &text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// The input tab of a controller on a recorded device, with the window's
// synchronisation manager (and so its live synchroniser) on the user preset.
struct Rig : TabRig
{
    explicit Rig(const ORVDeviceConfigRepo &registry, int tabInput = 0)
        : TabRig(registry)
        , tab(user.get(), tabInput)
    {
        tab.connectDevice(dev.device.get());
    }

    template<typename T>
    T *widget(const QString &name) const
    {
        return namedChild<T>(&tab, name);
    }
    ScaleLevelMeter *levelMeter(int i) const { return widget<ScaleLevelMeter>(QStringLiteral("levelMeter%1").arg(i + 1)); }
    ScaleLevelMeter *outLevelMeter(int k) const
    {
        return widget<ScaleLevelMeter>(QStringLiteral("outLevelMeter%1").arg(k + 1));
    }
    QTableView *table() const { return widget<QTableView>(S("eqTableView")); }
    OcEqGui *plot() const { return widget<OcEqGui>(S("eqGui")); }
    // The widget in row `row` of band `band`'s column (row 0: the band
    // button, row 5: the reset button).
    template<typename T>
    T *cellWidget(int row, int band) const
    {
        return qobject_cast<T *>(table()->indexWidget(table()->model()->index(row, band)));
    }

    OcTabInput tab;
};

} // namespace

Q_DECLARE_METATYPE(Counts)
Q_DECLARE_METATYPE(Levels)

class TestOcTabInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void form();
    void gainScale();
    void meterRows();
    void gainEdits();
    void delayEdits();
    void delayTextsClearTheButtons_data();
    void delayTextsClearTheButtons();
    void eqEdits();
    void bandsLimitedByLinkPartner_data();
    void bandsLimitedByLinkPartner();
    void metersFollowThePresets();
    void monitoringFromSimulatedDevice();
    void monitoringLevels_data();
    void monitoringLevels();
    void editQueuedAsLiveChange();
    void screenshot();

    void noLabelScaleDrawLabels_data();
    void noLabelScaleDrawLabels();
    void noLabelScaleDrawPaintsTicksOnly();

private:
    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
};

void TestOcTabInput::initTestCase()
{
    initBuiltinDescriptions();
    initWidgetResources();
    setUpPlotStyle();
    m_registry = makeRegistry();
}

void TestOcTabInput::cleanup()
{
    qApp->setStyleSheet(QString());
}

void TestOcTabInput::form()
{
    Rig rig(*m_registry);
    QCOMPARE(rig.tab.objectName(), S("OcTabInput"));
    QCOMPARE(rig.tab.windowTitle(), S("Form"));
    const QList<QPair<const char *, const char *>> groups{
        {"groupBox_4", "Outputs"}, {"groupBox", "Gain"}, {"groupBox_2", "Inputs"}, {"groupBox_3", "Delay"}};
    for (const auto &group : groups)
        QCOMPARE(rig.widget<QGroupBox>(S(group.first))->title(), S(group.second));
    // At least 230 wide, and wide enough for its three boxes.
    auto *delayGroup = rig.widget<QGroupBox>(S("groupBox_3"));
    QCOMPARE(delayGroup->minimumWidth(), delayGroup->maximumWidth());
    QVERIFY(delayGroup->width() >= 230);
    QVERIFY(delayGroup->width() >= delayGroup->sizeHint().width());

    auto *slider = rig.widget<QSlider>(S("gainSlider"));
    QCOMPARE(slider->orientation(), Qt::Vertical);
    QCOMPARE(slider->minimum(), -800);
    QCOMPARE(slider->maximum(), 200);
    QCOMPARE(slider->singleStep(), 10);
    QCOMPARE(slider->pageStep(), 50);
    auto *box = rig.widget<QDoubleSpinBox>(S("gainBox"));
    QCOMPARE(box->minimum(), -80.0);
    QCOMPARE(box->maximum(), 20.0);
    QCOMPARE(box->decimals(), 1);
    QCOMPARE(box->suffix(), S(" dB"));
    QCOMPARE(box->buttonSymbols(), QAbstractSpinBox::NoButtons);

    // Samples, ms and mm, the unit boxes editable; no feet.
    auto *delay = rig.widget<DelayEditor>(S("delayEditor"));
    QVERIFY(delay->findChild<QSpinBox *>(S("delaySamplesBox"))->isVisibleTo(&rig.tab));
    for (const char *name : {"delayMsBox", "delayMmBox"}) {
        auto *unitBox = delay->findChild<QDoubleSpinBox *>(S(name));
        QVERIFY2(unitBox->isVisibleTo(&rig.tab), name);
        QVERIFY2(!unitBox->isReadOnly(), name);
    }
    QVERIFY(!delay->findChild<QDoubleSpinBox *>(S("delayFtBox"))->isVisibleTo(&rig.tab));

    QVERIFY(qobject_cast<TransposingProxyModel *>(rig.table()->model()));
    QCOMPARE(rig.table()->maximumHeight(), 182);
}

// Labels on the major ticks only, mediums at the odd multiples of 5.
void TestOcTabInput::gainScale()
{
    Rig rig(*m_registry);
    const QwtScaleWidget *scale = rig.widget<QwtScaleWidget>(S("gainScale"));
    const QwtScaleDiv div = scale->scaleDraw()->scaleDiv();
    QList<double> majors;
    QList<double> mediums;
    for (int i = 0; i <= 10; ++i)
        majors << -80.0 + 10 * i;
    for (int i = 0; i < 10; ++i)
        mediums << -75.0 + 10 * i;
    QCOMPARE(div.ticks(QwtScaleDiv::MajorTick), majors);
    QCOMPARE(div.ticks(QwtScaleDiv::MediumTick), mediums);
    QVERIFY(div.ticks(QwtScaleDiv::MinorTick).isEmpty());
    QStringList labels;
    for (double value : majors)
        labels << scale->scaleDraw()->label(value).text();
    QCOMPARE(labels, (QStringList{"-80", "-70", "-60", "-50", "-40", "-30", "-20", "-10", "<h3>0 dB</h3>", "+10", "+20"}));
}

// Only the first meter of each row has labels and the wide width.
void TestOcTabInput::meterRows()
{
    Rig rig(*m_registry);
    for (bool outputs : {false, true}) {
        for (int i = 0; i < (outputs ? 6 : 4); ++i) {
            ScaleLevelMeter *meter = outputs ? rig.outLevelMeter(i) : rig.levelMeter(i);
            const QString name = meter->objectName();
            QCOMPARE(meter->rangeLow(), -60.0);
            QCOMPARE(meter->rangeHigh(), 0.0);
            QCOMPARE(meter->minimumWidth(), meter->maximumWidth());
            if (i == 0) {
                // 54, or wider where the labels need it.
                QVERIFY2(meter->width() >= 54, qPrintable(name));
                QVERIFY2(meter->width() >= meter->minimumSizeHint().width(), qPrintable(name));
            } else {
                QCOMPARE(meter->width(), 23);
            }
            const QwtScaleDraw *draw = meter->scale()->scaleDraw();
            QVERIFY2(bool(dynamic_cast<const OcHelper::SliderScaleDraw *>(draw)) == (i == 0), qPrintable(name));
            QVERIFY2(bool(dynamic_cast<const OcHelper::NoLabelScaleDraw *>(draw)) == (i > 0), qPrintable(name));
            QCOMPARE(draw->label(-10).text().isEmpty(), i > 0);
        }
    }
}

// On the tab of input 3 of four: typed and keyed gains reach input 3 only.
void TestOcTabInput::gainEdits()
{
    Rig rig(*m_registry, 2);
    rig.resync(makeBase(*m_registry, Counts(4, 2)));
    const TreeItemAddress gain = at(input(2), "gain");
    QVERIFY(GuiTest::showActive(&rig.tab));
    auto *slider = rig.widget<QSlider>(S("gainSlider"));
    auto *box = rig.widget<QDoubleSpinBox>(S("gainBox"));

    typeInto(box, S("-12.5"));
    QCOMPARE(rig.user->value(gain).toDouble(), -12.5);
    QCOMPARE(slider->value(), -125);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Up);
    QCOMPARE(rig.user->value(gain).toDouble(), -11.5);
    QTest::keyClick(slider, Qt::Key_PageUp);
    QCOMPARE(rig.user->value(gain).toDouble(), -6.5);
    QCOMPARE(box->value(), -6.5);
    QTest::keyClick(slider, Qt::Key_Home);
    QCOMPARE(rig.user->value(gain).toDouble(), -80.0);
    QTest::keyClick(slider, Qt::Key_End);
    QCOMPARE(rig.user->value(gain).toDouble(), 20.0);
    // A digit that would leave the slider's range is refused (the gain
    // element itself would take up to 50 dB).
    typeInto(box, S("35"));
    QCOMPARE(rig.user->value(gain).toDouble(), 3.0);
    typeInto(box, S("-95"));
    QCOMPARE(rig.user->value(gain).toDouble(), -9.0);

    // Truncated toward zero on the way to the slider, tenths on the way back.
    rig.user->setValue(gain, -7.35);
    QCOMPARE(slider->value(), -73);
    QCOMPARE(rig.user->value(gain).toDouble(), -7.35);
    rig.user->setValue(gain, 0.0);
    slider->setValue(-73);
    QCOMPARE(rig.user->value(gain).toDouble(), -7.3);
    for (int i : {0, 1, 3})
        QCOMPARE(rig.user->value(at(input(i), "gain")).toDouble(), 0.0);
}

void TestOcTabInput::delayEdits()
{
    Rig rig(*m_registry, 1);
    rig.resync(makeBase(*m_registry, Counts(4, 2)));
    const TreeItemAddress delay = at(input(1), "delay");
    QVERIFY(GuiTest::showActive(&rig.tab));
    auto *editor = rig.widget<DelayEditor>(S("delayEditor"));
    auto *samples = editor->findChild<QSpinBox *>(S("delaySamplesBox"));
    auto *ms = editor->findChild<QDoubleSpinBox *>(S("delayMsBox"));
    auto *mm = editor->findChild<QDoubleSpinBox *>(S("delayMmBox"));
    // The range follows the delay element: 0 to 65534 samples (the box
    // reaches one above).
    QCOMPARE(samples->minimum(), 0);
    QCOMPARE(samples->maximum(), 65535);

    typeInto(samples, S("101"));
    QCOMPARE(rig.user->value(delay).toInt(), 100);
    QCOMPARE(ms->value(), 2.08);
    // A millisecond at 48 kHz.
    typeInto(ms, S("1"));
    QCOMPARE(rig.user->value(delay).toInt(), 48);
    QCOMPARE(samples->value(), 48);
    // 343.2 mm of sound travel (343.2 m/s at 20 degrees) take 48 samples.
    typeInto(mm, S("686"));
    const int fromMm = rig.user->value(delay).toInt();
    QVERIFY2(fromMm == 94 || fromMm == 96, qPrintable(QString::number(fromMm)));

    rig.user->setValue(delay, 480);
    QCOMPARE(samples->value(), 480);
    QCOMPARE(ms->value(), 10.0);
    QCOMPARE(rig.user->value(at(input(0), "delay")).toInt(), 0);
}

void TestOcTabInput::delayTextsClearTheButtons_data()
{
    QTest::addColumn<bool>("sheetFirst");
    QTest::addColumn<int>("samples");
    QTest::newRow("sheet first, 240 samples (1718 mm)") << true << 240;
    QTest::newRow("sheet first, the longest delay") << true << 65534;
    QTest::newRow("sheet later, 240 samples (1718 mm)") << false << 240;
    QTest::newRow("sheet later, the longest delay") << false << 65534;
}

// The window's style sheet may arrive before the tab is built (the
// screenshots) or after it (the controller window under the manager's).
void TestOcTabInput::delayTextsClearTheButtons()
{
    QFETCH(bool, sheetFirst);
    QFETCH(int, samples);
    if (sheetFirst)
        qApp->setStyleSheet(loadStyleSheet());
    Rig rig(*m_registry, 0);
    std::unique_ptr<DevicePreset> base = makeBase(*m_registry, Counts(4, 2));
    std::unique_ptr<DevicePreset> working(base->clone());
    working->setValue(at(input(0), "delay"), samples);
    rig.resync(std::move(base), working.get());
    rig.tab.resize(rig.tab.sizeHint().expandedTo(QSize(1024, 640)));
    QVERIFY(GuiTest::showActive(&rig.tab));
    if (!sheetFirst)
        qApp->setStyleSheet(loadStyleSheet());
    // The boxes show the value without the focus's selection.
    rig.tab.setFocus();
    QApplication::processEvents();
    auto *editor = rig.widget<DelayEditor>(S("delayEditor"));
    QCOMPARE(editor->findChild<QSpinBox *>(S("delaySamplesBox"))->value(), samples);
    QStringList clipped;
    for (QAbstractSpinBox *box : editor->findChildren<QAbstractSpinBox *>()) {
        if (box->isVisible())
            clipped << GuiTest::spinBoxTextCut(box);
    }
    clipped.removeAll(QString());
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
}

// A click switches a band, a key steps its gain, a marker drag moves it:
// all of it lands in the tab's input.
void TestOcTabInput::eqEdits()
{
    Rig rig(*m_registry, 1);
    rig.resync(makeBase(*m_registry, {2, 4, 2, 2}));
    rig.tab.resize(1024, 768);
    QVERIFY(GuiTest::showActive(&rig.tab));
    rig.table()->viewport()->repaint();
    QCOMPARE(rig.table()->model()->columnCount(), 4);

    const bool wasActive = rig.user->value(at(input(1), "eq[2]/active")).toBool();
    auto *button = rig.cellWidget<QPushButton>(0, 2);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(rig.user->value(at(input(1), "eq[2]/active")).toBool(), !wasActive);
    QCOMPARE(rig.user->value(at(input(0), "eq[1]/active")).toBool(), false);

    // The gain row of band 2: the editor opens on a click and commits each step.
    const double gain = rig.user->value(at(input(1), "eq[1]/gain")).toDouble();
    const QModelIndex gainCell = rig.table()->model()->index(3, 1);
    QTest::mouseClick(rig.table()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      rig.table()->visualRect(gainCell).center());
    auto *editor = qobject_cast<QDoubleSpinBox *>(rig.table()->indexWidget(gainCell));
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Up);
    QVERIFY(rig.user->value(at(input(1), "eq[1]/gain")).toDouble() > gain);
    QCOMPARE(rig.user->value(at(input(1), "eq[1]/gain")).toDouble(), editor->value());
}

void TestOcTabInput::bandsLimitedByLinkPartner_data()
{
    QTest::addColumn<int>("tabInput");
    QTest::addColumn<Counts>("eqs");   // released per input of the base preset
    QTest::addColumn<int>("link");     // the stereo link switched on
    QTest::addColumn<int>("editable"); // bands the tab's table lets the user change

    QTest::newRow("no link") << 0 << Counts{6, 3, 4, 4} << -1 << 6;
    QTest::newRow("linked to a smaller right partner") << 0 << Counts{6, 3, 4, 4} << 0 << 3;
    QTest::newRow("linked to a larger left partner") << 1 << Counts{6, 3, 4, 4} << 0 << 3;
    QTest::newRow("linked to a smaller left partner") << 3 << Counts{6, 3, 2, 5} << 2 << 2;
    QTest::newRow("a link of other inputs") << 3 << Counts{6, 3, 2, 5} << 0 << 5;
}

void TestOcTabInput::bandsLimitedByLinkPartner()
{
    QFETCH(int, tabInput);
    QFETCH(Counts, eqs);
    QFETCH(int, link);
    QFETCH(int, editable);

    Rig rig(*m_registry, tabInput);
    rig.resync(makeBase(*m_registry, eqs));
    rig.tab.resize(1024, 768);
    QVERIFY(GuiTest::showActive(&rig.tab));
    if (link >= 0)
        rig.user->setValue(stereoLink(link), true);
    rig.table()->viewport()->repaint();

    const int bands = eqs.at(tabInput);
    QCOMPARE(rig.table()->model()->columnCount(), bands);
    for (int band = 0; band < bands; ++band) {
        const QString where = QStringLiteral("band %1").arg(band + 1);
        const bool expected = band < editable;
        QVERIFY2(rig.cellWidget<QPushButton>(0, band)->isEnabled() == expected, qPrintable(where));
        QVERIFY2(rig.cellWidget<QPushButton>(5, band)->isEnabled() == expected, qPrintable(where));
        const Qt::ItemFlags gainFlags = rig.table()->model()->index(1, band).flags();
        QVERIFY2(gainFlags.testFlag(Qt::ItemIsEnabled) == expected, qPrintable(where));
    }
    // Unlinked, every band is the tab's again.
    if (link >= 0)
        rig.user->setValue(stereoLink(link), false);
    rig.table()->viewport()->repaint();
    for (int band = 0; band < bands; ++band)
        QVERIFY(rig.cellWidget<QPushButton>(0, band)->isEnabled());
}

// Input meters follow the user preset's inputs, output meters the base
// preset's outputs; before any base preset only the inputs the user preset
// was made with count.
void TestOcTabInput::metersFollowThePresets()
{
    Rig rig(*m_registry);
    QCOMPARE(enabledStates(rig.tab.findChildren<ScaleLevelMeter *>(QRegularExpression(S("^outLevelMeter")))),
             S("dddddd"));
    rig.resync(makeBase(*m_registry, Counts(2, 2), 4));
    const QList<ScaleLevelMeter *> inputs{rig.levelMeter(0), rig.levelMeter(1), rig.levelMeter(2), rig.levelMeter(3)};
    QList<ScaleLevelMeter *> outputs;
    for (int k = 0; k < 6; ++k)
        outputs << rig.outLevelMeter(k);
    QCOMPARE(enabledStates(inputs), S("EEdd"));
    QCOMPARE(enabledStates(outputs), S("EEEEdd"));

    rig.resync(makeBase(*m_registry, Counts(4, 2), 6));
    QCOMPARE(enabledStates(inputs), S("EEEE"));
    QCOMPARE(enabledStates(outputs), S("EEEEEE"));
    rig.resync(makeBase(*m_registry, Counts(3, 2), 1));
    QCOMPARE(enabledStates(inputs), S("EEEd"));
    QCOMPARE(enabledStates(outputs), S("Eddddd"));
}

// A message as the simulated device sends it: four inputs, six outputs.
void TestOcTabInput::monitoringFromSimulatedDevice()
{
    Rig rig(*m_registry, 3);
    rig.resync(makeBase(*m_registry, Counts(4, 2)));
    OrvMockDeviceFactory factory(m_registry.get());
    factory.setDeviceTypeId(deviceType);
    std::unique_ptr<OrvMockDevice> simulated(factory.build());
    QVERIFY(simulated);
    OrvMockDevice::resetLevelIndex();
    rig.monitor(simulated->monitoringMessage());

    // The device walks its level table from entry 1: inputs take entries
    // 1-4, outputs 5-10.
    const float *table = OrvMockDevice::levelTable;
    for (int i = 0; i < 10; ++i) {
        ScaleLevelMeter *meter = i < 4 ? rig.levelMeter(i) : rig.outLevelMeter(i - 4);
        const double dB = 20.0f * std::log10(table[1 + i]);
        QVERIFY2(std::abs(meter->meter()->level() - (dB + 60.0) / 60.0) < 1e-12, qPrintable(meter->objectName()));
    }
}

void TestOcTabInput::monitoringLevels_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<Levels>("inputDb");  // what each input meter shows
    QTest::addColumn<Levels>("outputDb"); // what each output meter shows

    const double minus20 = double(20.0f * std::log10(0.1f));
    const double minus6 = double(20.0f * std::log10(0.5f));
    QTest::newRow("two inputs, no outputs") << monitoringBytes({1.0f, 0.1f}, {}) << Levels{0.0, minus20, -60.0, -60.0}
                                            << Levels(6, -60.0);
    QTest::newRow("all channels") << monitoringBytes({0.5f, 0.1f, 1.0f, 0.5f}, {0.1f, 0.5f, 1.0f, 0.1f, 0.5f, 1.0f})
                                  << Levels{minus6, minus20, 0.0, minus6}
                                  << Levels{minus20, minus6, 0.0, minus20, minus6, 0.0};
    // Silence (minus infinity) and levels below the range empty the bar.
    const double plus6 = double(20.0f * std::log10(2.0f));
    QTest::newRow("over and silent") << monitoringBytes({2.0f, 0.0f}, {0.0f, 2.0f, 1e-4f})
                                     << Levels{plus6, -60.0, -60.0, -60.0} << Levels{-60.0, plus6, -60.0, -60.0, -60.0, -60.0};
    // A level that is not a number goes to the meter, which ignores it (a
    // fresh meter stays empty); its neighbours show theirs.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QTest::newRow("not a number") << monitoringBytes({nan, 1.0f}, {1.0f, nan}) << Levels{-60.0, 0.0, -60.0, -60.0}
                                  << Levels{0.0, -60.0, -60.0, -60.0, -60.0, -60.0};
    QTest::newRow("an invalid message counts as no channels")
        << QByteArray::fromHex("00010100") + QByteArray(8, '\x3f') << Levels(4, -60.0) << Levels(6, -60.0);
}

void TestOcTabInput::monitoringLevels()
{
    QFETCH(QByteArray, message);
    QFETCH(Levels, inputDb);
    QFETCH(Levels, outputDb);

    Rig rig(*m_registry);
    rig.resync(makeBase(*m_registry, Counts(4, 2)));
    rig.monitor(message);
    for (int i = 0; i < 10; ++i) {
        ScaleLevelMeter *meter = i < 4 ? rig.levelMeter(i) : rig.outLevelMeter(i - 4);
        const double expected = i < 4 ? inputDb.at(i) : outputDb.at(i - 4);
        QVERIFY2(std::abs(shown(meter) - expected) < 1e-9,
                 qPrintable(QStringLiteral("%1 shows %2 dB").arg(meter->objectName()).arg(shown(meter))));
    }
}

// A gain keyed on the slider goes to the device as a live command.
void TestOcTabInput::editQueuedAsLiveChange()
{
    Rig rig(*m_registry, 1);
    const std::unique_ptr<DevicePreset> base = makeBasePreset(*m_registry);
    const QByteArray image = m_registry->binaryConverter()->toBinary(*base);
    rig.dev.reportActivePreset(PresetPosition(0, false), 0);
    rig.manager.resyncPreset();
    for (int read = 0; read < 2; ++read) {
        QTRY_VERIFY(!rig.dev.unanswered(V2DeviceCommandFactory::PresetTransferMsg, true).isEmpty());
        rig.dev.answer(rig.dev.unanswered(V2DeviceCommandFactory::PresetTransferMsg, true).first(), QByteArray(), image);
    }
    QCOMPARE(rig.manager.liveSyncer()->state(), LiveSyncer::InSync);
    const int sent = rig.dev.liveCommands().size();
    QVERIFY(GuiTest::showActive(&rig.tab));
    auto *slider = rig.widget<QSlider>(S("gainSlider"));
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_PageDown);
    const TreeItemAddress gain = at(input(1), "gain");
    QCOMPARE(rig.manager.liveSyncer()->dirtyAddresses(), QList<TreeItemAddress>{gain});
    QTRY_COMPARE(rig.dev.liveCommands().size(), sent + 1);
    const QStringList records = recordTexts(liveRecords(rig.dev.liveCommands().last()));
    QCOMPARE(records.size(), 1);
    QVERIFY2(records.first().startsWith(gain.toString() + QLatin1Char('=')), qPrintable(records.first()));
}

// Input 1 linked to an input of fewer bands, band 3 highlighted, meters fed.
void TestOcTabInput::screenshot()
{
    qApp->setStyleSheet(loadStyleSheet());
    Rig rig(*m_registry, 0);
    std::unique_ptr<DevicePreset> base = makeBase(*m_registry, {6, 4, 4, 4});
    std::unique_ptr<DevicePreset> working(base->clone());
    const double gains[6] = {4.5, -3.0, 2.0, -6.0, 3.0, -1.5};
    const double frequencies[6] = {60, 180, 700, 2500, 6000, 12000};
    for (int band = 0; band < 6; ++band) {
        TreeItem *eq = working->item(input(0))->children(S("eq")).at(band);
        eq->setChildValueIndex(S("eqtype"), 4);
        eq->setChildValue(S("frequency"), frequencies[band]);
        eq->setChildValue(S("gain"), gains[band]);
        eq->setChildValue(S("quality"), 1.4);
        eq->setChildValue(S("active"), band != 1);
    }
    working->setValue(at(input(0), "gain"), -4.5);
    working->setValue(at(input(0), "delay"), 240);
    rig.resync(std::move(base), working.get());
    rig.user->setValue(stereoLink(0), true);

    rig.tab.resize(rig.tab.sizeHint().expandedTo(QSize(1024, 640)));
    QVERIFY(GuiTest::showActive(&rig.tab));
    // The pointer over band 3's column highlights its marker; the marker
    // hovered in turn frames the column.
    QTest::mouseMove(rig.table()->viewport(), rig.table()->visualRect(rig.table()->model()->index(2, 2)).center());
    QTRY_COMPARE(rig.plot()->highlightedMarker(), 2);
    emit rig.plot()->eqHovered(2);
    rig.monitor(monitoringBytes({0.6f, 0.55f, 0.05f, 0.3f}, {0.9f, 0.5f, 1.2f, 0.02f, 0.0f, 0.7f}));
    rig.table()->viewport()->repaint();
    QVERIFY(!rig.cellWidget<QPushButton>(0, 4)->isEnabled());
    QVERIFY(rig.plot()->markers().at(2)->isVisible());
    QVERIFY(!GuiTest::saveScreenshot(&rig.tab, S("octabinput_linked_highlighted")).isEmpty());
}


void TestOcTabInput::noLabelScaleDrawLabels_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("major") << -60.0;
    QTest::newRow("positive") << 10.0;
    QTest::newRow("fraction") << -12.5;
}

void TestOcTabInput::noLabelScaleDrawLabels()
{
    QFETCH(double, value);
    const OcHelper::NoLabelScaleDraw draw;
    QVERIFY(draw.label(value).isEmpty());
}

// A plain scale draw paints labels beside its ticks and a backbone down the
// scale; the tick-only draw keeps to the ticks' few columns.
void TestOcTabInput::noLabelScaleDrawPaintsTicksOnly()
{
    const QImage plain = renderScale(new QwtScaleDraw);
    const QImage ticks = renderScale(new OcHelper::NoLabelScaleDraw);
    QVERIFY2(ScaleImage::longestVerticalRun(plain) > 250, qPrintable(QString::number(ScaleImage::longestVerticalRun(plain))));
    QVERIFY2(ScaleImage::longestVerticalRun(ticks) < 10, qPrintable(QString::number(ScaleImage::longestVerticalRun(ticks))));
    const int tickLength = int(QwtScaleDraw().maxTickLength()) + 1;
    QVERIFY2(paintedColumns(plain) > tickLength + 5, qPrintable(QString::number(paintedColumns(plain))));
    QVERIFY2(paintedColumns(ticks) > 0, "no ticks painted");
    QVERIFY2(paintedColumns(ticks) <= tickLength, qPrintable(QString::number(paintedColumns(ticks))));
}

SORVANE_GUITEST_MAIN(TestOcTabInput)

#include "tst_octabinput.moc"
