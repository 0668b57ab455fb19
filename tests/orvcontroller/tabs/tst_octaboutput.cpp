// An output tab of a controller window on a user preset whose context (the
// live synchroniser's UserPresetContext) holds base presets made for each
// case, brought in as a resynchronisation brings them: the gain scale, the
// controls written at once, the limiter written only by "Submit" (with the
// upload of the whole user preset on a recorded device) and restored by
// "Cancel", the limiter box and amplifier rows following the output and
// user-amp, the crossover boxes bound to the base preset's special filters
// with their order lists, rebinding on a new base preset, the meters, and
// pictures under the application style sheet.

#include "builtinresources.h"
#include "delayeditor.h"
#include "devicedouble.h"
#include "frequencydoublespinbox.h"
#include "guitest.h"
#include "levelmeter.h"
#include "livesyncer.h"
#include "logcapture.h"
#include "monitoringdata.h"
#include "plotstyle.h"
#include "octaboutput.h"
#include "scalelevelmeter.h"
#include "spinboxtext.h"
#include "stylesheet.h"
#include "syncfixture.h"
#include "syncmanager.h"
#include "tabfixture.h"
#include "treeitemdescription.h"
#include "uipresetconnector.h"
#include "userpresetcontext.h"
#include "widgetresources.h"

#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableView>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace SyncFixture;
using namespace TabFixture;

namespace {

using Orders = QList<int>;

// One crossover filter of a base output.
struct Filter
{
    bool special;
    const char *type; // "High Pass" or "Low Pass"
    int maxOrder;     // 0: the filter has no max-order at all
    const char *characteristic;
    int order;
    double frequency;
};
using Filters = QVector<Filter>;

Filter highPass(int maxOrder = 8, const char *characteristic = "Butterworth", int order = 3, double frequency = 80)
{
    return {true, "High Pass", maxOrder, characteristic, order, frequency};
}
Filter lowPass(int maxOrder = 4, const char *characteristic = "Linkwitz-Riley", int order = 4,
               double frequency = 2500)
{
    return {true, "Low Pass", maxOrder, characteristic, order, frequency};
}
Filter notSpecial(Filter filter)
{
    filter.special = false;
    return filter;
}

// max-order as a hand-made preset may carry it: beyond the value list
// (2 ... 10) of every device description.
const TreeItemDescription &freeMaxOrder()
{
    static const TreeItemDescription description(S("Maximum Order"), S("max-order"), QMetaType::Int);
    return description;
}

void setMaxOrder(TreeItem *filter, int maxOrder)
{
    filter->removeChildren(S("max-order"));
    if (maxOrder <= 0)
        return;
    if (maxOrder <= 10 && maxOrder % 2 == 0) {
        filter->createChildWithTag(S("max-order"))->setValue(maxOrder);
        return;
    }
    auto *item = new TreeItem(&freeMaxOrder(), false);
    item->setValue(maxOrder);
    filter->attachChild(item);
}

// A base preset of two inputs and `outputs` outputs, each user-controllable
// with the given crossover filters; limiters configurable on the outputs
// the flags mark.
std::unique_ptr<DevicePreset> makeBase(const ORVDeviceConfigRepo &registry, const Filters &filters,
                                       int outputs = 6, const QVector<bool> &limiters = QVector<bool>(6, true))
{
    std::unique_ptr<DevicePreset> base = makePreset(registry, AmplifierType, 2, outputs);
    base->setName(S("Stage Base"));
    for (int k = 0; k < outputs; ++k) {
        TreeItem *out = base->item(output(k));
        out->setChildValue(S("is-special"), true);
        out->setChildValue(S("limiter-configurable"), limiters.value(k));
        out->setChildValue(S("gain"), -2.5 - k);
        setSpecialFlags(*base, output(k), "eq", QVector<bool>(3, true));
        out->setChildCount(S("filter"), filters.size());
        for (int f = 0; f < filters.size(); ++f) {
            const Filter &shape = filters.at(f);
            TreeItem *filter = out->children(S("filter")).at(f);
            filter->setChildValue(S("is-special"), shape.special);
            filter->setChildValue(S("filtertype"), S(shape.type));
            filter->setChildValue(S("characteristic"), S(shape.characteristic));
            filter->setChildValue(S("order"), shape.order);
            filter->setChildValue(S("frequency"), shape.frequency);
            filter->setChildValue(S("active"), f % 2 == 0);
            setMaxOrder(filter, shape.maxOrder);
        }
    }
    return base;
}

// An output tab on a recorded device with its synchronisation manager.
struct Rig : TabRig
{
    explicit Rig(const ORVDeviceConfigRepo &registry, int output = 0)
        : TabRig(registry)
        , registry(registry)
        , tab(user.get(), output)
    {
        tab.connectDevice(dev.device.get(), &manager);
    }

    // A resynchronisation as the device answers it (its working preset is
    // the base preset), after which changes travel.
    bool bringInSync(const DevicePreset &base)
    {
        const auto transfers = [this] { return dev.commands(V2DeviceCommandFactory::PresetTransferMsg); };
        const QByteArray image = registry.binaryConverter()->toBinary(base);
        dev.reportActivePreset(PresetPosition(0, false), 0);
        manager.liveSyncer()->resync();
        if (!QTest::qWaitFor([&] { return transfers().size() >= 1; }))
            return false;
        const int before = transfers().size();
        dev.answer(transfers().last(), QByteArray(), image);
        if (!QTest::qWaitFor([&] { return transfers().size() > before; }))
            return false;
        dev.answer(transfers().last(), QByteArray(), image);
        return manager.liveSyncer()->state() == LiveSyncer::InSync;
    }
    // user-amp as the context works it out from the device's type: type 134
    // has no built-in amplifier data, type 128 has.
    void setUserAmp(bool on)
    {
        FakeDevice device;
        device.setIdentity(S("Amp"), on ? 134 : 128);
        manager.liveSyncer()->context()->updateUserAmp(&device);
        QCOMPARE(manager.liveSyncer()->context()->userAmp(), on);
    }

    template<typename T>
    T *widget(const QString &name) const
    {
        return namedChild<T>(&tab, name);
    }
    template<typename T>
    T *widget(const char *name) const
    {
        return widget<T>(S(name));
    }
    QDoubleSpinBox *box(const char *name) const { return widget<QDoubleSpinBox>(name); }
    TreeItemAddress out(const char *path) const { return at(tab.outputAddress(), path); }
    QVariant value(const char *path) const { return user->value(out(path)); }

    const ORVDeviceConfigRepo &registry;
    OcTabOutput tab;
};

// The seven limiter fields, their elements below the output and a value
// within each element's range.
struct LimiterField
{
    const char *box;
    const char *path;
    double value;
};
const LimiterField limiterFields[] = {
    {"impedanceBox", "impedance", 6.4},
    {"ampGainBox", "extgain", 31.5},
    {"ampPowerBox", "maxw", 1200},
    {"peakThresholdBox", "peaklimiter/powerthreshold", 900},
    {"rMSThresholdBox", "rmslimiter/powerthreshold", 450},
    {"rMSReleaseBox", "rmslimiter/release-rate", 2.5},
    {"rMSTimeconstBox", "rmslimiter/timeconstant", 12},
};

Orders orders(const QComboBox *box)
{
    Orders list;
    for (int i = 0; i < box->count(); ++i) {
        list << box->itemData(i).toInt();
        if (box->itemText(i) != QString::number(list.last()))
            qWarning("item %d reads %s", i, qPrintable(box->itemText(i)));
    }
    return list;
}

Orders range(int from, int to, int step = 1)
{
    Orders list;
    for (int o = from; o <= to; o += step)
        list << o;
    return list;
}

} // namespace

Q_DECLARE_METATYPE(Filters)

class TestOcTabOutput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void formAndGainScale();
    void controlsWriteAtOnce();
    void gainTypedUnderCommaLocales_data();
    void gainTypedUnderCommaLocales();
    void limiterCancelRestores();
    void limiterSubmitWritesAllAndUploads();
    void limiterBoxAndAmplifierRows_data();
    void limiterBoxAndAmplifierRows();
    void beforeAnyBasePreset();
    void crossoverBindings_data();
    void crossoverBindings();
    void characteristicChangeRefillsOrders();
    void lookupsWithoutBasePreset();
    void rebindingOnNewBasePreset();
    void tabMadeAfterTheBasePreset();
    void metersFollowMonitoringAndBasePreset();
    void delayTextsClearTheButtons();
    void screenshots_data();
    void screenshots();

private:
    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
};

void TestOcTabOutput::initTestCase()
{
    initBuiltinDescriptions();
    initWidgetResources();
    // As the program starts: the EQ plot takes its markers from the style.
    setUpPlotStyle();
    m_registry = makeRegistry();
}

void TestOcTabOutput::cleanup()
{
    QLocale::setDefault(QLocale::c());
    qApp->setStyleSheet(QString());
}

void TestOcTabOutput::formAndGainScale()
{
    Rig rig(*m_registry, 2);
    QCOMPARE(rig.tab.objectName(), S("OcTabOutput"));
    QCOMPARE(rig.tab.windowTitle(), S("Form"));
    QCOMPARE(rig.widget<QGroupBox>("hiPassBox")->title(), S("High Pass"));
    QCOMPARE(rig.widget<QGroupBox>("loPassBox")->title(), S("Low Pass"));
    QCOMPARE(rig.widget<QPushButton>("submitLimiterButton")->text(), S("Submit"));
    QVERIFY(rig.widget<QPushButton>("submitLimiterButton")->isDefault());
    QCOMPARE(rig.widget<QPushButton>("cancelLimiterButton")->text(), S("Cancel"));
    QCOMPARE(rig.widget<QPushButton>("muteButton")->property("buttonstyle").toString(), S("mute"));
    QCOMPARE(rig.widget<QComboBox>("hiPassCharBox")->count(), 4);
    QCOMPARE(rig.widget<QComboBox>("loPassCharBox")->itemText(3), S("Linkwitz-Riley"));
    QCOMPARE(rig.box("gainBox")->minimum(), -80.0);
    QCOMPARE(rig.box("gainBox")->maximum(), 20.0);
    QCOMPARE(rig.tab.outputAddress(), output(2));

    // The gain scale: labels only at -80 and the heading 0 dB, medium ticks
    // every 10 dB, none minor, above the slider.
    auto *scale = rig.widget<QwtScaleWidget>("gainScale");
    const QwtScaleDiv div = scale->scaleDraw()->scaleDiv();
    QCOMPARE(div.lowerBound(), -80.0);
    QCOMPARE(div.upperBound(), 20.0);
    QCOMPARE(div.ticks(QwtScaleDiv::MajorTick), (QList<double>{-80, 0}));
    QCOMPARE(div.ticks(QwtScaleDiv::MediumTick), (QList<double>{-70, -60, -50, -40, -30, -20, -10, 10, 20}));
    QVERIFY(div.ticks(QwtScaleDiv::MinorTick).isEmpty());
    QCOMPARE(scale->alignment(), QwtScaleDraw::TopScale);
    QCOMPARE(scale->scaleDraw()->label(-80).text(), S("-80"));
    QVERIFY(scale->scaleDraw()->label(0).text().contains(S("0 dB")));
}

void TestOcTabOutput::controlsWriteAtOnce()
{
    Rig rig(*m_registry, 1);
    rig.resync(makeBase(*m_registry, {highPass(), lowPass()}));
    // The base preset's gain shows at once.
    QCOMPARE(rig.box("gainBox")->value(), -3.5);
    QCOMPARE(rig.widget<QSlider>("gainSlider")->value(), -35);

    auto *slider = rig.widget<QSlider>("gainSlider");
    slider->setValue(-73);
    QCOMPARE(rig.value("gain").toDouble(), -7.3);
    QCOMPARE(rig.box("gainBox")->value(), -7.3);
    slider->setValue(slider->minimum());
    QCOMPARE(rig.value("gain").toDouble(), -80.0);
    rig.box("gainBox")->setValue(20.0);
    QCOMPARE(rig.value("gain").toDouble(), 20.0);
    QCOMPARE(slider->value(), 200);

    auto *mute = rig.widget<QPushButton>("muteButton");
    mute->click();
    QVERIFY(rig.value("mute").toBool());
    QCOMPARE(mute->icon().pixmap(16, QIcon::Normal, QIcon::On).toImage(),
             QIcon(S(":/speakermute")).pixmap(16).toImage());
    rig.widget<QPushButton>("phaseInvertButton")->click();
    QVERIFY(rig.value("phase-inversion").toBool());
    QVERIFY(!rig.widget<QPushButton>("phaseInvertButton")->icon().isNull());

    auto *delay = rig.widget<DelayEditor>("delayEditor");
    delay->setValue(480);
    QCOMPARE(rig.value("post-fir-delay").toInt(), 480);
    // The output's own EQ bands reach the table.
    QCOMPARE(rig.widget<QTableView>("eqTableView")->model()->columnCount(), 3);
}

// The gain typed by a user with a decimal comma, into a box that writes
// while the user types: a dot stands for the comma ("-3.5" once sent
// -35 dB), and a text that could be read as thousands is refused, which
// leaves the gain it had before the typing (the base preset's -3.5 dB).
void TestOcTabOutput::gainTypedUnderCommaLocales_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("gain");
    for (const char *locale : {"de_DE", "fr_FR"}) {
        QTest::addRow("%s, -3.5", locale) << locale << "-3.5" << -3.5;
        QTest::addRow("%s, 2,5", locale) << locale << "2,5" << 2.5;
        QTest::addRow("%s, 0.9", locale) << locale << "0.9" << 0.9;
        QTest::addRow("%s, -20.000", locale) << locale << "-20.000" << -3.5;
    }
}

void TestOcTabOutput::gainTypedUnderCommaLocales()
{
    QFETCH(QString, locale);
    QFETCH(QString, typed);
    QFETCH(double, gain);
    QLocale::setDefault(QLocale(locale));
    Rig rig(*m_registry, 1);
    rig.resync(makeBase(*m_registry, {highPass(), lowPass()}));
    QDoubleSpinBox *box = rig.box("gainBox");
    QCOMPARE(box->value(), -3.5);
    QVERIFY(box->keyboardTracking());
    QVERIFY(GuiTest::showActive(&rig.tab));
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    box->selectAll();
    QTest::keyClicks(box, typed);
    QTest::keyClick(box, Qt::Key_Enter);
    QCOMPARE(box->value(), gain);
    QCOMPARE(rig.value("gain").toDouble(), gain);
}

// Editing a limiter field writes nothing; "Cancel" shows the preset's value
// again and nothing goes to the device.
void TestOcTabOutput::limiterCancelRestores()
{
    Rig rig(*m_registry);
    QVERIFY(rig.bringInSync(*makeBase(*m_registry, {highPass(), lowPass()})));
    const double stored = rig.value("rmslimiter/powerthreshold").toDouble();
    auto *submit = rig.widget<QPushButton>("submitLimiterButton");
    auto *cancel = rig.widget<QPushButton>("cancelLimiterButton");
    QVERIFY(!submit->isEnabled());
    QVERIFY(!cancel->isEnabled());
    const int transfers = rig.dev.commands(V2DeviceCommandFactory::PresetTransferMsg).size();
    QSignalSpy changes(rig.user.get(), &DevicePreset::valueChanged);

    rig.box("rMSThresholdBox")->setValue(stored + 100);
    QVERIFY(rig.box("rMSThresholdBox")->property("dirty").toBool());
    QVERIFY(submit->isEnabled());
    QCOMPARE(rig.value("rmslimiter/powerthreshold").toDouble(), stored);
    cancel->click();
    QCOMPARE(rig.box("rMSThresholdBox")->value(), stored);
    QVERIFY(!rig.box("rMSThresholdBox")->property("dirty").toBool());
    QVERIFY(!submit->isEnabled());
    QCOMPARE(changes.count(), 0);
    QTest::qWait(LiveSyncer::batchInterval + 30);
    QCOMPARE(rig.dev.commands(V2DeviceCommandFactory::PresetTransferMsg).size(), transfers);
    QVERIFY(rig.dev.liveCommands().isEmpty());
}

// "Submit" writes the seven fields together and has the whole user preset
// uploaded; none of them travels as a live command.
void TestOcTabOutput::limiterSubmitWritesAllAndUploads()
{
    Rig rig(*m_registry, 3);
    QVERIFY(rig.bringInSync(*makeBase(*m_registry, {highPass(), lowPass()})));
    rig.setUserAmp(true);
    const int transfers = rig.dev.commands(V2DeviceCommandFactory::PresetTransferMsg).size();
    QSignalSpy changes(rig.user.get(), &DevicePreset::valueChanged);
    QSignalSpy submitted(rig.tab.connector(), &UiPresetConnector::submittedChangesToPreset);

    for (const LimiterField &field : limiterFields)
        rig.box(field.box)->setValue(field.value);
    QCOMPARE(changes.count(), 0);
    // What is written at once travels live; the limiter edits do not.
    rig.box("gainBox")->setValue(-4.0);
    QTRY_COMPARE(rig.dev.liveCommands().size(), 1);
    // -4 dB in the device's gain encoding (tenths of a dB above -80).
    QCOMPARE(recordTexts(liveRecords(rig.dev.liveCommands().first())),
             QStringList{S("/device[0]/output[3]/gain[0]=760")});
    rig.dev.answerAll(V2DeviceCommandFactory::LiveCommand);
    QTRY_COMPARE(rig.manager.liveSyncer()->state(), LiveSyncer::InSync);
    changes.clear();
    for (const LimiterField &field : limiterFields)
        QVERIFY2(std::abs(rig.value(field.path).toDouble() - field.value) > 1e-9, field.path);

    rig.widget<QPushButton>("submitLimiterButton")->click();
    QCOMPARE(submitted.count(), 1);
    QStringList written;
    for (const QList<QVariant> &change : changes)
        written << change.at(0).value<TreeItemAddress>().toString();
    QStringList expected;
    for (const LimiterField &field : limiterFields) {
        QVERIFY2(std::abs(rig.value(field.path).toDouble() - field.value) < 1e-9, field.path);
        expected << rig.out(field.path).toString();
    }
    written.sort();
    expected.sort();
    QCOMPARE(written, expected);

    QTRY_COMPARE(rig.dev.commands(V2DeviceCommandFactory::PresetTransferMsg).size(), transfers + 1);
    const DeviceCommand upload = rig.dev.commands(V2DeviceCommandFactory::PresetTransferMsg).last();
    QVERIFY(message(upload).hasBlockFlag());
    QCOMPARE(upload.payload(), rig.registry.binaryConverter()->toBinary(*rig.user));
    QCOMPARE(rig.manager.liveSyncer()->state(), LiveSyncer::Synchronizing);
    QTest::qWait(LiveSyncer::batchInterval + 30);
    QCOMPARE(rig.dev.liveCommands().size(), 1);
    QVERIFY(!rig.widget<QPushButton>("submitLimiterButton")->isEnabled());
}

void TestOcTabOutput::limiterBoxAndAmplifierRows_data()
{
    QTest::addColumn<bool>("limiterConfigurable");
    QTest::addColumn<bool>("userAmp");
    QTest::newRow("user amplifier") << true << true;
    QTest::newRow("built-in amplifier") << true << false;
    QTest::newRow("no limiter on the output") << false << true;
}

void TestOcTabOutput::limiterBoxAndAmplifierRows()
{
    QFETCH(bool, limiterConfigurable);
    QFETCH(bool, userAmp);
    Rig rig(*m_registry, 1);
    QVERIFY(GuiTest::showActive(&rig.tab));
    rig.resync(makeBase(*m_registry, {highPass(), lowPass()}, 6, {true, limiterConfigurable, true}));
    // The amplifier rows follow the context's flag both ways.
    rig.setUserAmp(!userAmp);
    rig.setUserAmp(userAmp);

    QCOMPARE(rig.widget<QGroupBox>("limiterBox")->isVisible(), limiterConfigurable);
    if (!limiterConfigurable)
        return;
    QVERIFY(!rig.widget<QGroupBox>("limiterBox")->isCheckable());
    for (const char *name : {"ampGainBox", "ampPowerBox", "ampGainLabel", "ampPowerLabel"})
        QVERIFY2(rig.widget<QWidget>(name)->isVisible() == userAmp, name);
    for (const char *name : {"impedanceBox", "peakThresholdBox", "rMSThresholdBox", "rMSReleaseBox",
                             "rMSTimeconstBox", "label", "rMSReleaseLabel"})
        QVERIFY2(rig.widget<QWidget>(name)->isVisible(), name);
    // The ranges follow the elements.
    QCOMPARE(rig.box("impedanceBox")->maximum(), 655.0);
    QCOMPARE(rig.box("rMSThresholdBox")->minimum(), 1.0);
    QCOMPARE(rig.box("rMSThresholdBox")->maximum(), 65000.0);
    QCOMPARE(rig.box("rMSReleaseBox")->minimum(), 0.01);
}

void TestOcTabOutput::beforeAnyBasePreset()
{
    Rig rig(*m_registry);
    for (const char *prefix : {"hiPass", "loPass"}) {
        const QString name = S(prefix);
        auto *box = rig.widget<QGroupBox>(name + "Box");
        QVERIFY(!box->isEnabled());
        QVERIFY(!box->isChecked());
        QCOMPARE(rig.widget<QComboBox>(name + "OrderBox")->count(), 0);
    }
    QCOMPARE(rig.widget<FrequencyDoubleSpinBox>("hiPassFreqBox")->value(), 20.0);
    QCOMPARE(rig.widget<FrequencyDoubleSpinBox>("loPassFreqBox")->value(), 20000.0);
    QCOMPARE(rig.widget<FrequencyDoubleSpinBox>("loPassFreqBox")->text(), S("20 kHz"));
    QVERIFY(rig.tab.hiPassConnector()->baseAddress().isEmpty());
    QVERIFY(rig.tab.loPassConnector()->baseAddress().isEmpty());
}

void TestOcTabOutput::crossoverBindings_data()
{
    QTest::addColumn<Filters>("filters");
    QTest::addColumn<int>("high"); // user filter the high-pass box edits, -1 none
    QTest::addColumn<int>("low");
    QTest::addColumn<Orders>("highOrders");
    QTest::addColumn<Orders>("lowOrders");

    QTest::newRow("high, low") << Filters{highPass(), lowPass()} << 0 << 1 << range(1, 8) << Orders{2, 4};
    QTest::newRow("low, high") << Filters{lowPass(), highPass()} << 1 << 0 << range(1, 8) << Orders{2, 4};
    QTest::newRow("a non-special low pass between")
        << Filters{highPass(), notSpecial(lowPass(8)), lowPass()} << 0 << 1 << range(1, 8) << Orders{2, 4};
    QTest::newRow("a non-special high pass first")
        << Filters{notSpecial(highPass()), lowPass(), highPass(4)} << 1 << 0 << range(1, 4) << Orders{2, 4};
    QTest::newRow("two special high passes: the first")
        << Filters{highPass(6), highPass(2), lowPass()} << 0 << 2 << range(1, 6) << Orders{2, 4};
    QTest::newRow("no high pass") << Filters{lowPass(8)} << -1 << 0 << Orders{} << range(2, 8, 2);
    QTest::newRow("no low pass") << Filters{highPass()} << 0 << -1 << range(1, 8) << Orders{};
    QTest::newRow("only non-special filters")
        << Filters{notSpecial(highPass()), notSpecial(lowPass())} << -1 << -1 << Orders{} << Orders{};
    QTest::newRow("Bessel up to 10, Critical all")
        << Filters{highPass(10, "Bessel", 2), lowPass(6, "Critical", 5)} << 0 << 1 << range(1, 10) << range(1, 6);
    QTest::newRow("max-order 16")
        << Filters{highPass(16, "Bessel", 9), lowPass(16, "Linkwitz-Riley", 16)} << 0 << 1 << range(1, 10)
        << range(2, 16, 2);
    QTest::newRow("max-order 16, Butterworth")
        << Filters{highPass(16, "Butterworth", 15), lowPass(16, "Critical", 1)} << 0 << 1 << range(1, 16)
        << range(1, 16);
    QTest::newRow("a base filter without max-order")
        << Filters{highPass(0), lowPass()} << 0 << 1 << Orders{} << Orders{2, 4};
}

// Which user filter each box edits, its order list, and what the boxes show.
void TestOcTabOutput::crossoverBindings()
{
    QFETCH(Filters, filters);
    QFETCH(int, high);
    QFETCH(int, low);
    QFETCH(Orders, highOrders);
    QFETCH(Orders, lowOrders);

    Rig rig(*m_registry, 4);
    rig.resync(makeBase(*m_registry, filters));
    const QList<TreeItemAddress> patterns{at(output(4), "filter[-1]")};
    int lowIndex = -1;
    int highIndex = -1;
    findBaseCrossoverIndices(rig.user.get(), patterns, &lowIndex, &highIndex);
    QCOMPARE(highIndex, high);
    QCOMPARE(lowIndex, low);
    TreeItem *lowItem = nullptr;
    TreeItem *highItem = nullptr;
    findBaseCrossoverItems(rig.user.get(), patterns, &lowItem, &highItem);

    struct Side
    {
        const char *prefix;
        int index;
        Orders orders;
        UiPresetConnector *connector;
        TreeItem *baseItem;
        double unboundFrequency;
    };
    const Side sides[] = {
        {"hiPass", high, highOrders, rig.tab.hiPassConnector(), highItem, 20},
        {"loPass", low, lowOrders, rig.tab.loPassConnector(), lowItem, 20000},
    };
    for (const Side &side : sides) {
        const QString name = S(side.prefix);
        auto *group = rig.widget<QGroupBox>(name + "Box");
        auto *frequency = rig.widget<FrequencyDoubleSpinBox>(name + "FreqBox");
        auto *characteristic = rig.widget<QComboBox>(name + "CharBox");
        auto *order = rig.widget<QComboBox>(name + "OrderBox");
        QCOMPARE(orders(order), side.orders);
        QCOMPARE(group->isEnabled(), side.index >= 0);
        if (side.index < 0) {
            QVERIFY(!side.baseItem);
            QVERIFY(side.connector->baseAddress().isEmpty());
            QVERIFY(!group->isChecked());
            QCOMPARE(frequency->value(), side.unboundFrequency);
            continue;
        }
        const TreeItemAddress filter = output(4) + TreeItemAddress{S("filter"), side.index};
        QCOMPARE(side.connector->baseAddress(), filter);
        QVERIFY(side.baseItem);
        QVERIFY(side.baseItem->childValue(S("is-special")).toBool());
        // The boxes show the user filter (restored from the base preset).
        QCOMPARE(frequency->value(), rig.user->value(at(filter, "frequency")).toDouble());
        QCOMPARE(group->isChecked(), rig.user->value(at(filter, "active")).toBool());
        QCOMPARE(characteristic->currentIndex(), rig.user->value(at(filter, "characteristic")).toInt());
        const int stored = rig.user->value(at(filter, "order")).toInt();
        if (side.orders.contains(stored))
            QCOMPARE(order->currentData().toInt(), stored);
    }
}

// A characteristic chosen in its box writes it and refills the order list;
// the refill itself writes nothing, and the stored order stays current
// while it is still offered.
void TestOcTabOutput::characteristicChangeRefillsOrders()
{
    Rig rig(*m_registry);
    rig.resync(makeBase(*m_registry, {highPass(8, "Butterworth", 4), lowPass()}));
    auto *order = rig.widget<QComboBox>("hiPassOrderBox");
    auto *characteristic = rig.widget<QComboBox>("hiPassCharBox");
    QCOMPARE(order->currentData().toInt(), 4);
    const TreeItemAddress filter = rig.out("filter[0]");

    QSignalSpy changes(rig.user.get(), &DevicePreset::valueChanged);
    characteristic->setCurrentIndex(characteristic->findText(S("Linkwitz-Riley")));
    QCOMPARE(rig.user->value(at(filter, "characteristic")).toInt(), 3);
    QCOMPARE(orders(order), (Orders{2, 4, 6, 8}));
    QCOMPARE(order->currentData().toInt(), 4);
    QCOMPARE(changes.count(), 1);

    // Order 3 is not offered by Linkwitz-Riley (the preset's own rules
    // would not store it; a device may): the list shows its first item, and
    // refilling writes nothing.
    QVERIFY(rig.user->setValues({at(filter, "order")}, 3));
    changes.clear();
    rig.tab.updateOrderBoxes();
    QCOMPARE(orders(order), (Orders{2, 4, 6, 8}));
    QCOMPARE(order->currentIndex(), 0);
    QCOMPARE(rig.user->value(at(filter, "order")).toInt(), 3);
    QCOMPARE(changes.count(), 0);
    // Choosing an order writes the item's number, not its position.
    order->setCurrentIndex(2);
    QCOMPARE(rig.user->value(at(filter, "order")).toInt(), 6);
}

void TestOcTabOutput::lookupsWithoutBasePreset()
{
    std::unique_ptr<DevicePreset> user(m_registry->createPreset(UserType));
    UserPresetContext context;
    user->setContext(&context);
    int low = 7;
    int high = 9;
    findBaseCrossoverIndices(user.get(), {at(output(0), "filter[-1]")}, &low, &high);
    QCOMPARE(low, 7);
    QCOMPARE(high, 9);
    TreeItem *lowItem = nullptr;
    TreeItem *highItem = nullptr;
    findBaseCrossoverItems(user.get(), {at(output(0), "filter[-1]")}, &lowItem, &highItem);
    QVERIFY(!lowItem);
    QVERIFY(!highItem);

    QComboBox box;
    box.addItem(S("3"), 3);
    fillOrderBox(&box, nullptr, S("Butterworth"));
    QCOMPARE(box.count(), 0);
}

// A new base preset moves both connectors onto the filters it marks special,
// refills the order lists and reloads every box of the tab; edits then
// reach the new filters.
void TestOcTabOutput::rebindingOnNewBasePreset()
{
    Rig rig(*m_registry, 1);
    rig.resync(makeBase(*m_registry, {highPass(8), lowPass(4, "Linkwitz-Riley", 4, 3000)}));
    QCOMPARE(rig.tab.loPassConnector()->baseAddress(), rig.out("filter[1]"));
    QCOMPARE(rig.widget<FrequencyDoubleSpinBox>("loPassFreqBox")->value(), 3000.0);

    std::unique_ptr<DevicePreset> next =
        makeBase(*m_registry, {notSpecial(highPass()), lowPass(6, "Butterworth", 5, 1800), highPass(2, "Bessel", 1, 120)});
    next->item(output(1))->setChildValue(S("gain"), -11.0);
    rig.resync(std::move(next));
    QCOMPARE(rig.tab.loPassConnector()->baseAddress(), rig.out("filter[0]"));
    QCOMPARE(rig.tab.hiPassConnector()->baseAddress(), rig.out("filter[1]"));
    QCOMPARE(rig.widget<FrequencyDoubleSpinBox>("loPassFreqBox")->value(), 1800.0);
    QCOMPARE(rig.widget<FrequencyDoubleSpinBox>("hiPassFreqBox")->value(), 120.0);
    QCOMPARE(orders(rig.widget<QComboBox>("loPassOrderBox")), range(1, 6));
    QCOMPARE(rig.widget<QComboBox>("loPassOrderBox")->currentData().toInt(), 5);
    QCOMPARE(orders(rig.widget<QComboBox>("hiPassOrderBox")), (Orders{1, 2}));
    QCOMPARE(rig.box("gainBox")->value(), -11.0);

    rig.widget<FrequencyDoubleSpinBox>("loPassFreqBox")->setValue(2200);
    QCOMPARE(rig.value("filter[0]/frequency").toDouble(), 2200.0);
    QCOMPARE(rig.value("filter[1]/frequency").toDouble(), 120.0);

    // A base preset without a low pass: the box lets go of its filter.
    LogCapture log;
    rig.resync(makeBase(*m_registry, {highPass(4, "Butterworth", 2, 90)}));
    auto *loPass = rig.widget<QGroupBox>("loPassBox");
    QVERIFY(!loPass->isEnabled());
    QVERIFY(!loPass->isChecked());
    QCOMPARE(rig.widget<FrequencyDoubleSpinBox>("loPassFreqBox")->value(), 20000.0);
    QCOMPARE(rig.widget<FrequencyDoubleSpinBox>("loPassFreqBox")->text(), S("20 kHz"));
    QCOMPARE(rig.tab.hiPassConnector()->baseAddress(), rig.out("filter[0]"));
    QCOMPARE(rig.value("filter[0]/frequency").toDouble(), 90.0);
    // Resetting the unbound box tried to write nowhere.
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(S("loPass")), qPrintable(line));
}

// A tab made on a preset that already has its base preset shows its values
// and binds its filters at once.
void TestOcTabOutput::tabMadeAfterTheBasePreset()
{
    Rig rig(*m_registry, 2);
    rig.resync(makeBase(*m_registry, {lowPass(8, "Butterworth", 5, 1200), highPass(4, "Bessel", 2, 60)}));
    rig.user->setValue(at(output(2), "mute"), true);
    rig.user->setValue(at(output(2), "post-fir-delay"), 96);
    OcTabOutput late(rig.user.get(), 2);
    const auto find = [&late](const char *name) { return late.findChild<QWidget *>(S(name)); };
    QCOMPARE(qobject_cast<QDoubleSpinBox *>(find("gainBox"))->value(), -4.5);
    QVERIFY(qobject_cast<QPushButton *>(find("muteButton"))->isChecked());
    QCOMPARE(qobject_cast<DelayEditor *>(find("delayEditor"))->value(), 96.0);
    QCOMPARE(late.loPassConnector()->baseAddress(), at(output(2), "filter[0]"));
    QCOMPARE(late.hiPassConnector()->baseAddress(), at(output(2), "filter[1]"));
    QCOMPARE(qobject_cast<QDoubleSpinBox *>(find("loPassFreqBox"))->value(), 1200.0);
    QCOMPARE(qobject_cast<QComboBox *>(find("loPassOrderBox"))->currentData().toInt(), 5);
    QCOMPARE(qobject_cast<QComboBox *>(find("hiPassCharBox"))->currentText(), S("Bessel"));
    QVERIFY(qobject_cast<QGroupBox *>(find("limiterBox"))->isVisibleTo(&late));
}

void TestOcTabOutput::metersFollowMonitoringAndBasePreset()
{
    Rig rig(*m_registry, 5);
    QList<ScaleLevelMeter *> meters;
    for (int m = 1; m <= 6; ++m)
        meters << rig.tab.findChild<ScaleLevelMeter *>(QStringLiteral("outLevelMeter%1").arg(m));
    // 54, or wider where the labels need it.
    QCOMPARE(meters.at(0)->width(), qMax(54, meters.at(0)->minimumSizeHint().width()));
    QCOMPARE(meters.at(3)->width(), 23);
    for (ScaleLevelMeter *meter : meters)
        QVERIFY(!meter->isEnabled());
    rig.resync(makeBase(*m_registry, {highPass(), lowPass()}, 4));
    for (int m = 0; m < 6; ++m)
        QCOMPARE(meters.at(m)->isEnabled(), m < 4);

    rig.monitor(monitoringBytes({}, {1.0f, 0.1f, 0.001f}));
    const double expected[] = {0.0, double(20.0f * std::log10(0.1f)), -60.0};
    for (int m = 0; m < 3; ++m) {
        const double shown = -60 + 60 * meters.at(m)->meter()->level();
        QVERIFY2(std::abs(shown - expected[m]) < 1e-6, qPrintable(QString::number(shown)));
    }
    for (int m = 3; m < 6; ++m)
        QCOMPARE(meters.at(m)->meter()->level(), 0.0);
    // The first meter carries the labels, the others only ticks.
    QVERIFY(!meters.at(0)->scale()->scaleDraw()->label(-30).text().isEmpty());
    QVERIFY(meters.at(1)->scale()->scaleDraw()->label(-30).text().isEmpty());
}

// The longest delay of each box in full in a tab squeezed to its minimum,
// with the window's style sheet given after the tab is shown, as the
// controller window gets it.
void TestOcTabOutput::delayTextsClearTheButtons()
{
    Rig rig(*m_registry, 1);
    rig.resync(makeBase(*m_registry, {highPass(), lowPass()}));
    auto *editor = rig.widget<DelayEditor>("delayEditor");
    auto *samples = editor->findChild<QSpinBox *>(S("delaySamplesBox"));
    editor->setValue(samples->maximum() - 1);
    rig.tab.resize(rig.tab.sizeHint().expandedTo(QSize(1220, 738)));
    QVERIFY(GuiTest::showActive(&rig.tab));
    qApp->setStyleSheet(loadStyleSheet());
    // Squeezed to the least the tab allows.
    rig.tab.resize(rig.tab.minimumSizeHint().expandedTo(QSize(1, 738)));
    rig.tab.setFocus();
    QApplication::processEvents();
    QCOMPARE(samples->value(), samples->maximum() - 1);
    QStringList cut;
    for (QAbstractSpinBox *box : editor->findChildren<QAbstractSpinBox *>()) {
        if (box->isVisible())
            cut << GuiTest::spinBoxTextCut(box);
    }
    cut.removeAll(QString());
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
}

void TestOcTabOutput::screenshots_data()
{
    QTest::addColumn<bool>("userAmp");
    QTest::addColumn<bool>("withLowPass");
    QTest::newRow("octaboutput_useramp") << true << true;
    QTest::newRow("octaboutput_builtinamp") << false << true;
    QTest::newRow("octaboutput_nolowpass") << true << false;
}

void TestOcTabOutput::screenshots()
{
    QFETCH(bool, userAmp);
    QFETCH(bool, withLowPass);
    qApp->setStyleSheet(loadStyleSheet());
    Rig rig(*m_registry, 1);
    Filters filters{highPass(8, "Butterworth", 4, 90)};
    if (withLowPass)
        filters << lowPass(8, "Linkwitz-Riley", 4, 2400);
    std::unique_ptr<DevicePreset> base = makeBase(*m_registry, filters);
    TreeItem *out = base->item(output(1));
    const double gains[] = {4.0, -6.0, 2.5};
    const double frequencies[] = {120.0, 500.0, 1500.0};
    for (int row = 0; row < 3; ++row) {
        TreeItem *eq = out->children(S("eq")).at(row);
        eq->setChildValue(S("frequency"), frequencies[row]);
        eq->setChildValue(S("gain"), gains[row]);
        eq->setChildValue(S("active"), true);
    }
    for (TreeItem *filter : out->children(S("filter")))
        filter->setChildValue(S("active"), true);
    rig.resync(std::move(base));
    rig.setUserAmp(userAmp);
    rig.box("rMSThresholdBox")->setValue(rig.box("rMSThresholdBox")->value() + 50);

    rig.tab.resize(rig.tab.sizeHint().expandedTo(QSize(1220, 738)));
    QVERIFY(GuiTest::showActive(&rig.tab));
    rig.monitor(monitoringBytes({}, {0.9f, 0.5f, 0.2f, 0.05f, 0.01f, 0.7f}));
    // In the sheet's font the "0 dB" heading needs more than the bare width.
    const ScaleLevelMeter *first = rig.tab.findChild<ScaleLevelMeter *>(S("outLevelMeter1"));
    QVERIFY(first->width() >= first->minimumSizeHint().width());
    QVERIFY(!GuiTest::saveScreenshot(&rig.tab, S(QTest::currentDataTag())).isEmpty());
}

SORVANE_GUITEST_MAIN(TestOcTabOutput)

#include "tst_octaboutput.moc"
