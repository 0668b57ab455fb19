// The main tab of a controller window on a user preset whose context (the
// live synchroniser's UserPresetContext) holds base presets made for each
// case, brought in as a resynchronisation brings them: input strips and
// their presence, gain binding, input type labels, stereo-link groups and
// the "Synchronise Inputs" question (a scripted prompter), output strips
// following "active" without a rebuild, output meter widgets following the
// base preset, monitoring messages as the simulated device builds them and
// as a device with fewer channels sends them, the developer's broken
// command, and pictures under the application style sheet.

#include "builtinresources.h"
#include "device.h"
#include "guitest.h"
#include "ledindicator.h"
#include "levelmeter.h"
#include "livecmd.h"
#include "monitoringdata.h"
#include "ocoutputmeterwidget.h"
#include "octabmain.h"
#include "orvmockdevice.h"
#include "orvmockdevicefactory.h"
#include "scalelevelmeter.h"
#include "scriptedprompter.h"
#include "stylecolours.h"
#include "stylesheet.h"
#include "syncfixture.h"
#include "syncmanager.h"
#include "tabfixture.h"
#include "userpresetcontext.h"
#include "userpresetsync.h"
#include "widgetresources.h"

#include <qwt_scale_widget.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace SyncFixture;
using namespace TabFixture;

namespace {

using Types = QVector<int>;
using Flags = QVector<bool>;
using Levels = QVector<double>;

// Lamps are compared with these as whole QColor values, so a lit lamp must show precisely this red
// and an unlit one precisely complementBlack. A change of either colour in the widget has to be
// repeated here.
const QColor red(255, 0, 0);
const QColor black(complementBlack);

// A base preset with one input per type and one output per flag, the
// output user-controllable (so active in the user preset) where it is set.
std::unique_ptr<DevicePreset> makeBase(const ORVDeviceConfigRepo &registry, const Types &types,
                                       const Flags &active = Flags(6, true),
                                       const QString &name = QStringLiteral("Stage Base"))
{
    // The lengths of the two lists decide the structure: {InputAnalog1, InputAnalog2} makes two
    // inputs, and leaving out the flags makes six outputs, all active. Tests that need fewer
    // outputs have to pass a shorter flag list.
    std::unique_ptr<DevicePreset> base = makePreset(registry, AmplifierType, types.size(), active.size());
    base->setName(name);
    // The type is set as a value index, so the Orv::Input... enumerators passed in have to match
    // the order of the "inputtype" choices.
    for (int i = 0; i < types.size(); ++i)
        base->item(input(i))->setChildValueIndex(S("inputtype"), types.at(i));
    for (int k = 0; k < active.size(); ++k)
        base->item(output(k))->setChildValue(S("is-special"), active.at(k));
    return base;
}

// Counts from 0, like input(), while the widgets and labels count from 1: inputGain(0) belongs to
// "gainBox1".
TreeItemAddress inputGain(int i)
{
    return at(input(i), "gain");
}

// What one output meter widget shows.
struct OutputShown
{
    // A fraction of the bar's range of -60 to 0 dB: -20 dB reads (-20 + 60) / 60, about 0.667, and
    // a level above full scale reads more than 1.
    double levelFraction = 0; // of the level meter's bar
    double reductionDb = 0;
    // A fraction as well, of the status record's third value over 255: 51 reads 0.2.
    double tempFraction = 0;
    QColor peakLamp;
    QColor rmsLamp;
};

// Collects everything through object names, which must match those given inside the meter widget:
// findChild returns null for an unknown name, and the result is used at once.
OutputShown outputShown(OcOutputMeterWidget *widget)
{
    OutputShown seen;
    seen.levelFraction = widget->findChild<ScaleLevelMeter *>(S("outLevelMeter"))->meter()->level();
    seen.reductionDb = shown(widget->findChild<ScaleLevelMeter *>(S("limiterMeter")));
    seen.tempFraction = widget->findChild<ScaleLevelMeter *>(S("tempMeter"))->meter()->level();
    seen.peakLamp = widget->findChild<LedIndicator *>(S("peakLimLed"))->brush.color();
    seen.rmsLamp = widget->findChild<LedIndicator *>(S("rmsLimLed"))->brush.color();
    return seen;
}

// A controller's main tab on a recorded device whose input selection is
// `userInput`, with its synchronisation manager and user preset.
struct Rig : TabRig
{
    // The input selection is written into the recorded device's extension items, so the tab can
    // learn it from the device and a test need not announce it.
    explicit Rig(const ORVDeviceConfigRepo &registry, bool developerMode = true,
                 quint8 userInput = Orv::UserInputAes)
        : TabRig(registry, extensionItems(userInput, 600, 0))
        , tab(user.get(), &manager, developerMode)
    {
        // The tab's constructor takes no device, so it is handed over here, before any
        // resynchronisation asks for the selected input.
        tab.setDevice(dev.device.get());
    }

    template<typename T>
    T *widget(const QString &name) const
    {
        return namedChild<T>(&tab, name);
    }
    // Takes 0 to 2. Link k joins inputs k and k + 1 counted from 0, so linkButton(1) is
    // "linkButton23", between In 2 and In 3.
    QPushButton *linkButton(int k) const
    {
        static const char *const names[] = {"linkButton12", "linkButton23", "linkButton34"};
        return widget<QPushButton>(S(names[k]));
    }
    // The order left, right, button matters to hiddenGroupKeepsItsRoom(), which finds a widget of
    // group k at index 3 * k onwards.
    QList<QWidget *> linkGroup(int k) const
    {
        return {widget<QWidget>(QStringLiteral("cl%1left").arg(k + 1)),
                widget<QWidget>(QStringLiteral("cl%1right").arg(k + 1)), linkButton(k)};
    }
    // The list order is the letter order in the strings compared with enabledStates(), one letter
    // per widget, so "EEEEEE" covers the whole strip. A widget added here lengthens every expected
    // string.
    QList<QWidget *> inputStrip(int i) const
    {
        const QString n = QString::number(i + 1);
        return {widget<QWidget>("gainBox" + n), widget<QWidget>("slider" + n), widget<QWidget>("scale" + n),
                widget<QWidget>("label" + n),   widget<QWidget>("typeLabel" + n), widget<QWidget>("levelMeter" + n)};
    }
    // The meter widget is left out on purpose of the strip: it follows the base preset's outputs,
    // while these five follow the user preset's "active".
    QList<QWidget *> outputStrip(int k) const
    {
        const QString n = QString::number(k + 1);
        return {widget<QWidget>("outGainBox" + n), widget<QWidget>("outSlider" + n), widget<QWidget>("outMute" + n),
                widget<QWidget>("outLabel" + n), widget<QWidget>("outScale" + n)};
    }
    OcOutputMeterWidget *meterWidget(int k) const
    {
        return widget<OcOutputMeterWidget>(QStringLiteral("outMeterWidget_%1").arg(k + 1));
    }
    ScaleLevelMeter *levelMeter(int i) const { return widget<ScaleLevelMeter>(QStringLiteral("levelMeter%1").arg(i + 1)); }
    QStringList typeTexts() const
    {
        QStringList texts;
        for (int i = 1; i <= 4; ++i)
            texts << widget<QLabel>(QStringLiteral("typeLabel%1").arg(i))->text();
        return texts;
    }
    // A label without the property gives an invalid QVariant, which toBool() reads as false, so a
    // label not yet filled counts as unmarked.
    Flags typeMarks() const
    {
        Flags marks;
        for (int i = 1; i <= 4; ++i)
            marks << widget<QLabel>(QStringLiteral("typeLabel%1").arg(i))->property("isUserChoice").toBool();
        return marks;
    }
    // Being a member of Rig, the tab is built after the user preset and manager in the base class
    // and destroyed before them, so the pointers it was given stay valid for its whole life.
    OcTabMain tab;
};

} // namespace

// The macro specialises a Qt template, so it has to stand at global scope, after the unnamed
// namespace has closed.
Q_DECLARE_METATYPE(Types)
Q_DECLARE_METATYPE(Flags)
Q_DECLARE_METATYPE(Levels)

class TestOcTabMain : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test treats these two slots specially by name: the first runs once before all tests, the
    // second after each test and each data row. A slot named like a test with "_data" appended
    // supplies that test's rows.
    void initTestCase();
    void cleanup();

    void form();
    void brokenCommand_data();
    void brokenCommand();
    void inputStripsFollowPresence();
    void gainBinding();
    void inputTypeLabels_data();
    void inputTypeLabels();
    void typeLabelsFollowBasePresetAndInputSelection();
    void inputLabelsKeepApart();
    void basePresetName();
    void linkGroups_data();
    void linkGroups();
    void hiddenGroupKeepsItsRoom();
    void syncQuestion_data();
    void syncQuestion();
    void linkingWithoutQuestion();
    void outputStripsFollowActive();
    void outputMeterWidgetsFollowBasePreset();
    void monitoringFromSimulatedDevice();
    void monitoringWithFewerChannels_data();
    void monitoringWithFewerChannels();
    void lampsOfDisabledMeterWidgets();
    void screenshots_data();
    void screenshots();
    void syncQuestionScreenshot();

private:
    // Made once in initTestCase() and shared by all tests; each Rig only borrows it, so it has to
    // outlive them.
    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
};

void TestOcTabMain::initTestCase()
{
    // The resources are set up before the registry and before any tab is built, so that
    // descriptions, icons and the style sheet can be found.
    initBuiltinDescriptions();
    initWidgetResources();
    m_registry = makeRegistry();
}

void TestOcTabMain::cleanup()
{
    // The style sheet belongs to the application, not to a tab. Without this reset, a test that
    // loads it would change sizes and colours in the tests that run after it, also when that test
    // fails half-way.
    qApp->setStyleSheet(QString());
}

void TestOcTabMain::form()
{
    // No base preset is brought in here, so the checks see the tab as it is built, before any
    // synchronisation has touched it.
    Rig rig(*m_registry);
    QCOMPARE(rig.tab.objectName(), S("OcTabMain"));
    QCOMPARE(rig.tab.windowTitle(), S("Form"));
    QCOMPARE(rig.widget<QPushButton>("brokenButton")->text(), S("Broken Cmd"));
    QVERIFY(rig.widget<QLineEdit>("basePresetBox")->isReadOnly());
    QCOMPARE(rig.widget<QLabel>("label")->text(), S("Based on"));
    QCOMPARE(rig.typeTexts(), (QStringList{"User", "User", "User", "User"}));

    const QStringList sliders{"slider1", "slider2", "slider3", "slider4", "outSlider1", "outSlider6"};
    for (const QString &name : sliders) {
        const QSlider *slider = rig.widget<QSlider>(name);
        QVERIFY(slider);
        QCOMPARE(slider->orientation(), Qt::Vertical);
        // Sliders hold whole tenths of a dB: -800 to 200 stands for the boxes' -80.0 to 20.0 dB, a
        // single step of 10 is 1 dB and a page step of 50 is 5 dB.
        QCOMPARE(slider->minimum(), -800);
        QCOMPARE(slider->maximum(), 200);
        QCOMPARE(slider->singleStep(), 10);
        QCOMPARE(slider->pageStep(), 50);
    }
    QCOMPARE(rig.widget<QSlider>("slider4")->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    const QStringList boxes{"gainBox1", "gainBox4", "outGainBox1", "outGainBox6"};
    for (const QString &name : boxes) {
        const QDoubleSpinBox *box = rig.widget<QDoubleSpinBox>(name);
        QVERIFY(box);
        QCOMPARE(box->minimum(), -80.0);
        QCOMPARE(box->maximum(), 20.0);
        QCOMPARE(box->decimals(), 1);
        QCOMPARE(box->suffix(), S(" dB"));
        QCOMPARE(box->buttonSymbols(), QAbstractSpinBox::NoButtons);
    }
    for (int k = 0; k < 3; ++k) {
        QPushButton *button = rig.linkButton(k);
        QVERIFY(button->isCheckable());
        QVERIFY(button->text().isEmpty());
        // The property carries the link number counted from 0, the same number stereoLink() takes:
        // the button between In 2 and In 3 has 1.
        QCOMPARE(button->property("iLink").toInt(), k);
        QVERIFY(!button->icon().isNull());
        // Without this policy the layout would close the gap of a hidden button and shift the row;
        // hiddenGroupKeepsItsRoom() checks the effect.
        QVERIFY(button->sizePolicy().retainSizeWhenHidden());
    }
    QCOMPARE(rig.linkButton(1)->toolTip(), S("Link In 2 & 3"));
    for (int k = 0; k < 6; ++k) {
        const QString n = QString::number(k + 1);
        QPushButton *mute = rig.widget<QPushButton>("outMute" + n);
        QVERIFY(mute->isCheckable());
        QCOMPARE(mute->toolTip(), "Mute Out " + n);
        QCOMPARE(mute->property("buttonstyle").toString(), S("mute"));
        // Only the first button has a minimum width of its own; the others have 0 and differ from
        // it in nothing else checked here.
        QCOMPARE(mute->minimumSize(), QSize(k == 0 ? 26 : 0, 20));
        QCOMPARE(mute->maximumHeight(), 26);
        QVERIFY(!mute->icon().isNull());
        QCOMPARE(rig.widget<QLabel>("outLabel" + n)->text(), "Out " + n);
        QVERIFY(rig.meterWidget(k));
        // 90, or wider where the labels need it.
        QCOMPARE(rig.meterWidget(k)->minimumSizeHint().width(),
                 qMax(90, rig.meterWidget(k)->layout()->minimumSize().width()));
        // Without a base preset no output is active.
        QCOMPARE(enabledStates(rig.outputStrip(k)), S("ddddd"));
    }
}

void TestOcTabMain::brokenCommand_data()
{
    QTest::addColumn<bool>("developerMode");
    QTest::newRow("developer mode") << true;
    QTest::newRow("user mode") << false;
}

// Developers get "Broken Cmd", which sends one live record of 666 with the
// tags in the wrong order; without developer mode there is no button and
// no way to send it.
void TestOcTabMain::brokenCommand()
{
    QFETCH(bool, developerMode);
    Rig rig(*m_registry, developerMode);
    QPushButton *button = rig.widget<QPushButton>("brokenButton");
    // The tab is never shown in this test, so isVisible() would be false in both modes.
    // isVisibleTo() asks whether the button would appear if the tab were shown.
    QCOMPARE(button->isVisibleTo(&rig.tab), developerMode);
    QCOMPARE(button->icon().isNull(), false);

    // ignoreMessage() also fails the test if the warning does not come, so it may be registered
    // only in the mode that prints it.
    if (developerMode)
        QTest::ignoreMessage(QtWarningMsg, "Throwing a spanner in the works...");
    // click() works on a hidden button as long as it is enabled, so in user mode this checks that
    // a click from code sends nothing either, not merely that the button is out of sight.
    button->click();
    // Posted events run before the recorded commands are read. Otherwise a send that was queued
    // could be missed, and the user mode check would pass too early.
    QCoreApplication::processEvents();
    const QList<DeviceCommand> live = rig.dev.liveCommands();
    if (!developerMode) {
        QVERIFY(live.isEmpty());
        return;
    }
    QCOMPARE(live.size(), 1);
    const QByteArray records = liveRecords(live.first());
    // A single record is required before decoding, so that the value checked next is that of the
    // whole payload and not of the first of several records.
    QCOMPARE(records.size(), Orv::LiveCmd::size);
    QCOMPARE(int(Orv::LiveCmd::fromByteArray(records).value), 666);
}

void TestOcTabMain::inputStripsFollowPresence()
{
    Rig rig(*m_registry);
    // Before any base preset the user preset has its default structure.
    rig.resync(makeBase(*m_registry, {Orv::InputAnalog1, Orv::InputAnalog2}, Flags(3, true)));
    QCOMPARE(rig.user->childCount(deviceAddress(), S("input")), 2);
    // Strips 3 and 4 still exist with only two inputs present; they are disabled, not removed.
    QCOMPARE(enabledStates(rig.inputStrip(0)), S("EEEEEE"));
    QCOMPARE(enabledStates(rig.inputStrip(1)), S("EEEEEE"));
    QCOMPARE(enabledStates(rig.inputStrip(2)), S("dddddd"));
    QCOMPARE(enabledStates(rig.inputStrip(3)), S("dddddd"));

    // The second preset grows the same tab from two inputs to four, so strips that were disabled
    // have to come back to life, not just start out enabled.
    rig.resync(makeBase(*m_registry, Types(4, Orv::InputAes1), Flags(3, true)));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(enabledStates(rig.inputStrip(i)), S("EEEEEE"));
}

void TestOcTabMain::gainBinding()
{
    Rig rig(*m_registry);
    std::unique_ptr<DevicePreset> base = makeBase(*m_registry, Types(4, Orv::InputAnalog1));
    // The working preset starts as a copy of the base and then departs from it in two gains, so
    // the widgets can show -12.5 and -3.0 only if they take the working values, not the base's.
    std::unique_ptr<DevicePreset> working(base->clone());
    working->setValue(inputGain(1), -12.5);
    working->setValue(at(output(2), "gain"), -3.0);
    // Ownership of the base passes to the rig, so it must not be used here afterwards. The working
    // preset is only lent and stays owned by this test.
    rig.resync(std::move(base), working.get());
    // The values a resynchronisation brings show at once.
    QCOMPARE(rig.widget<QSlider>("slider2")->value(), -125);
    QCOMPARE(rig.widget<QDoubleSpinBox>("gainBox2")->value(), -12.5);
    QCOMPARE(rig.widget<QSlider>("outSlider3")->value(), -30);

    QSlider *slider = rig.widget<QSlider>("slider1");
    QDoubleSpinBox *box = rig.widget<QDoubleSpinBox>("gainBox1");
    // A value between two slider steps is cut toward zero on both sides of it: -7.35 dB gives -73
    // and 7.35 dB gives 73, where rounding half away from zero would give -74 and 74.
    rig.user->setValue(inputGain(0), -7.35);
    QCOMPARE(slider->value(), -73);
    rig.user->setValue(inputGain(0), 7.35);
    QCOMPARE(slider->value(), 73);
    // 2.3 has no exact binary form and lies just below its decimal value. The cut must not turn it
    // into 22, which is what would happen if the product by ten came out slightly under 23.
    rig.user->setValue(inputGain(0), 2.3);
    QCOMPARE(slider->value(), 23);

    // Now the other direction: the slider writes -73 / 10 to the preset, and the box follows the
    // preset. The slider must keep its value through this round trip, or dragging would stutter.
    slider->setValue(-73);
    QCOMPARE(rig.user->value(inputGain(0)).toDouble(), -7.3);
    QCOMPARE(box->value(), -7.3);
    // Goes to the ends of the range the way a key press does, through the slider's own action
    // handling, and must arrive in the preset as the full -80.0 and 20.0 dB.
    slider->triggerAction(QAbstractSlider::SliderToMinimum);
    QCOMPARE(rig.user->value(inputGain(0)).toDouble(), -80.0);
    slider->triggerAction(QAbstractSlider::SliderToMaximum);
    QCOMPARE(rig.user->value(inputGain(0)).toDouble(), 20.0);
    box->setValue(-80.0);
    QCOMPARE(slider->value(), -800);
    // The spin box itself limits what it is given, so -95 becomes -80.0.
    box->setValue(-95.0);
    QCOMPARE(box->value(), -80.0);

    // Outputs use the same scale as inputs: -415 on the slider is -41.5 dB in the preset and in
    // the box.
    QSlider *outSlider = rig.widget<QSlider>("outSlider1");
    outSlider->setValue(-415);
    QCOMPARE(rig.user->value(at(output(0), "gain")).toDouble(), -41.5);
    QCOMPARE(rig.widget<QDoubleSpinBox>("outGainBox1")->value(), -41.5);
}

void TestOcTabMain::inputTypeLabels_data()
{
    QTest::addColumn<Types>("types");
    QTest::addColumn<int>("userInput");
    QTest::addColumn<QStringList>("texts");
    // True where the label depends on the device's input selection, that is for the InputUser...
    // types; fixed types and absent inputs are false.
    QTest::addColumn<Flags>("marked");

    using namespace Orv;
    // Two types make two inputs, so strips 3 and 4 have nothing to name and read "n.a.", unmarked.
    QTest::newRow("device settings 1 and 2 on AES") << Types{InputUser1, InputUser2} << int(UserInputAes)
                                                     << QStringList{"AES 1", "AES 2", "n.a.", "n.a."}
                                                     << Flags{true, true, false, false};
    // On an ordinary selection the label is the selection's name followed by the channel or
    // channel sum of the type.
    QTest::newRow("every user type on Analog")
        << Types{InputUserSum, InputUser3, InputUser4, InputUserSum34} << int(UserInputAnalog)
        << QStringList{"Analog 1+2", "Analog 3", "Analog 4", "Analog 3+4"} << Flags(4, true);
    // The first pair reads as the pair's own channels, so InputUser1 is "Dante 1" and not "Dante
    // 1+2 1". InputUser3 lies outside the pair and falls back to the selection's full name plus
    // its number.
    QTest::newRow("Dante 1+2 names its own channels")
        << Types{InputUser1, InputUser2, InputUserSum, InputUser3} << int(UserInputDante12)
        << QStringList{"Dante 1", "Dante 2", "Dante 1+2", "Dante 1+2 3"} << Flags(4, true);
    // The first pair of user types is carried over to the selected Dante channels, 1 to 3 and 2 to
    // 4. InputUserSum34 is not part of that pair, so it keeps the full name and reads "Dante 3+4
    // 3+4".
    QTest::newRow("Dante 3+4 on the first pair")
        << Types{InputUser1, InputUser2, InputUserSum, InputUserSum34} << int(UserInputDante34)
        << QStringList{"Dante 3", "Dante 4", "Dante 3+4", "Dante 3+4 3+4"} << Flags(4, true);
    // User types 3 and 4 are not shortened to "Dante 3" and "Dante 4", although their numbers
    // match the selected pair.
    QTest::newRow("Dante 3+4 on the second pair")
        << Types{InputUser3, InputUser4} << int(UserInputDante34)
        << QStringList{"Dante 3+4 3", "Dante 3+4 4", "n.a.", "n.a."} << Flags{true, true, false, false};
    // "Off" stands alone, without a channel number, yet the labels stay marked, because the text
    // still comes from the device's selection.
    QTest::newRow("off for every user type")
        << Types{InputUser1, InputUserSum, InputUser4, InputUserSum34} << int(UserInputOff)
        << QStringList{"Off", "Off", "Off", "Off"} << Flags(4, true);
    // The AES selection must not show through here: each text comes from the type itself, and the
    // Ultimo types are called Dante.
    QTest::newRow("fixed types by their names, whatever the user input")
        << Types{InputAnalog1, InputAes2, InputUltimoSum34, InputOff} << int(UserInputAes)
        << QStringList{"Analog 1", "AES 2", "Dante 3+4", "Off"} << Flags(4, false);
    QTest::newRow("fixed and user types mixed")
        << Types{InputAnalog1, InputUser2, InputAnalogDrc} << int(UserInputAnalog)
        << QStringList{"Analog 1", "Analog 2", "Analog DRC", "n.a."} << Flags{false, true, false, false};
    // 9 stands outside the known selections. The name becomes "?", while the channel part and the
    // mark are kept.
    QTest::newRow("a user input the device does not know")
        << Types{InputUser1, InputUserSum} << 9 << QStringList{"? 1", "? 1+2", "n.a.", "n.a."}
        << Flags{true, true, false, false};
}

void TestOcTabMain::inputTypeLabels()
{
    QFETCH(Types, types);
    QFETCH(int, userInput);
    QFETCH(QStringList, texts);
    QFETCH(Flags, marked);

    Rig rig(*m_registry);
    rig.resync(makeBase(*m_registry, types));
    // The recorded device has AES selected and the labels already say so after the
    // resynchronisation. The direct call must replace them with the row's selection.
    rig.tab.updateInputTypeLabels(Orv::UserInputType(userInput));
    QCOMPARE(rig.typeTexts(), texts);
    QCOMPARE(rig.typeMarks(), marked);
}

// The labels read "User" until the first base preset or input selection;
// a new base preset takes the device's selected input; a value change of
// another tag leaves them as they are.
void TestOcTabMain::typeLabelsFollowBasePresetAndInputSelection()
{
    Rig rig(*m_registry, true, Orv::UserInputAes);
    // A value change alone must not trigger the labels, since without a base preset there are no
    // input types to name.
    rig.user->setValue(at(output(0), "gain"), -5.0);
    QCOMPARE(rig.typeTexts(), (QStringList{"User", "User", "User", "User"}));

    rig.resync(makeBase(*m_registry, {Orv::InputUser1, Orv::InputUser2}));
    QCOMPARE(rig.typeTexts(), (QStringList{"AES 1", "AES 2", "n.a.", "n.a."}));

    // Only the signal is sent; the recorded device still has AES selected. The labels therefore
    // have to use the selection the signal carries.
    emit rig.manager.userInputChanged(Orv::UserInputDante34);
    QCOMPARE(rig.typeTexts(), (QStringList{"Dante 3", "Dante 4", "n.a.", "n.a."}));

    // The base preset changes without announcing itself: nothing follows
    // until the next base preset or input selection.
    rig.manager.liveSyncer()->context()->basePreset()->item(input(0))->setChildValueIndex(S("inputtype"),
                                                                                        Orv::InputAnalog1);
    // A change of another tag on the user preset. If it refreshed the labels, the altered base
    // type would show up in the checks that follow.
    rig.user->setValue(inputGain(1), -3.0);
    QCOMPARE(rig.typeTexts(), (QStringList{"Dante 3", "Dante 4", "n.a.", "n.a."}));
    QCOMPARE(rig.typeMarks(), (Flags{true, true, false, false}));

    emit rig.manager.userInputChanged(Orv::UserInputAnalog);
    QCOMPARE(rig.typeTexts(), (QStringList{"Analog 1", "Analog 2", "n.a.", "n.a."}));
    // The texts alone cannot tell whether the base preset was read again, because InputUser1 on
    // Analog reads "Analog 1" too. The first mark turning false shows that the fixed type was
    // found.
    QCOMPARE(rig.typeMarks(), (Flags{false, true, false, false}));
}

// Along the row of input labels, a strip's type ("Analog 1", right-aligned)
// and the next strip's "In 2" (left-aligned) are an em apart on screen, or
// they read as one label. Measured on the rendered tab: the last inked column
// of the one and the first of the other.
void TestOcTabMain::inputLabelsKeepApart()
{
    qApp->setStyleSheet(loadStyleSheet());
    Rig rig(*m_registry, false, Orv::UserInputAnalog);
    rig.resync(makeBase(*m_registry, {Orv::InputAnalog1, Orv::InputAnalog2, Orv::InputAes1, Orv::InputAes2}));
    QCOMPARE(rig.typeTexts(), (QStringList{"Analog 1", "Analog 2", "AES 1", "AES 2"}));
    // At least 965 by 531, but larger if the styled tab asks for it, so that labels are not
    // squeezed by a window smaller than its content needs.
    rig.tab.resize(rig.tab.sizeHint().expandedTo(QSize(965, 531)));
    QVERIFY(GuiTest::showActive(&rig.tab));
    const QImage picture = rig.tab.grab().toImage();
    // The grabbed picture is in device pixels while widget geometry is in logical ones. At a ratio
    // of 2, logical column 50 is read at pixel 100.
    const qreal ratio = picture.devicePixelRatio();
    // The ink of a text: the pixels that differ from the colour most of its
    // row band shows.
    const auto inkColumns = [&picture, ratio](const QRect &area, const QRect &band) {
        // Both labels are measured against the background of their common band. Taken from one
        // label alone, a short wide text could outweigh its own background.
        QHash<QRgb, int> counts;
        for (int y = band.top(); y <= band.bottom(); ++y) {
            for (int x = band.left(); x <= band.right(); ++x)
                ++counts[picture.pixel(int(x * ratio), int(y * ratio))];
        }
        QRgb background = 0;
        // Starts below any possible count, so the first colour found is taken and background gets
        // a real value.
        int most = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > most) {
                most = it.value();
                background = it.key();
            }
        }
        QList<int> columns;
        for (int x = area.left(); x <= area.right(); ++x) {
            for (int y = area.top(); y <= area.bottom(); ++y) {
                // The comparison is exact, so the faint edge pixels of smoothed letters count as
                // ink and the measured gap errs on the narrow side.
                if (picture.pixel(int(x * ratio), int(y * ratio)) != background) {
                    columns << x;
                    break;
                }
            }
        }
        return columns;
    };
    // Four strips have three neighbouring pairs: typeLabel1 with label2, up to typeLabel3 with
    // label4.
    for (int i = 0; i < 3; ++i) {
        const auto *type = rig.widget<QLabel>(QStringLiteral("typeLabel%1").arg(i + 1));
        const auto *next = rig.widget<QLabel>(QStringLiteral("label%1").arg(i + 2));
        // Mapped into the tab's coordinates, which the picture shares; the labels' own positions
        // are relative to their parent widgets.
        const QRect typeRect(type->mapTo(&rig.tab, QPoint()), type->size());
        const QRect nextRect(next->mapTo(&rig.tab, QPoint()), next->size());
        const QRect band = typeRect.united(nextRect);
        const QList<int> typeInk = inkColumns(typeRect, band);
        const QList<int> nextInk = inkColumns(nextRect, band);
        // first() and last() below need at least one column, so a label that painted nothing fails
        // here with both texts named.
        QVERIFY2(!typeInk.isEmpty() && !nextInk.isEmpty(), qPrintable(type->text() + " / " + next->text()));
        // Counts the empty columns between the two: ink ending at column 100 and starting again at
        // 115 leaves 14.
        const int gap = nextInk.first() - typeInk.last() - 1;
        const int em = type->fontMetrics().horizontalAdvance(QLatin1Char('M'));
        QVERIFY2(gap >= em, qPrintable(QStringLiteral("\"%1\" and \"%2\" %3 px apart, less than an em of %4 px")
                                           .arg(type->text(), next->text())
                                           .arg(gap)
                                           .arg(em)));
    }
}

void TestOcTabMain::basePresetName()
{
    Rig rig(*m_registry);
    QLineEdit *box = rig.widget<QLineEdit>("basePresetBox");
    rig.resync(makeBase(*m_registry, Types(2, Orv::InputAnalog1), Flags(2, true), S("Stage Base")));
    QCOMPARE(box->text(), S("Stage Base"));
    // A second preset with the same structure shows that the name is refreshed even when nothing
    // else about the preset changed.
    rig.resync(makeBase(*m_registry, Types(2, Orv::InputAnalog1), Flags(2, true), S("Club Night")));
    QCOMPARE(box->text(), S("Club Night"));
}

void TestOcTabMain::linkGroups_data()
{
    QTest::addColumn<Types>("types");
    // Flag k stands for the group between inputs k and k + 1. It is set when the two are channels
    // 1 and 2, or 3 and 4, of the same source, in that order.
    QTest::addColumn<Flags>("shown");

    using namespace Orv;
    // The middle group compares Analog 2 with AES 1: different sources, so it is hidden while its
    // neighbours show.
    QTest::newRow("Analog 1 2, AES 1 2") << Types{InputAnalog1, InputAnalog2, InputAes1, InputAes2}
                                         << Flags{true, false, true};
    QTest::newRow("Analog 2 1: the order counts") << Types{InputAnalog2, InputAnalog1, InputAes1, InputAes2}
                                                  << Flags{false, false, true};
    // Groups 2 and 3 would need inputs that do not exist, which counts as no pair.
    QTest::newRow("two inputs") << Types{InputUser1, InputUser2} << Flags{true, false, false};
    QTest::newRow("both Dante pairs") << Types{InputUltimo1, InputUltimo2, InputUltimo3, InputUltimo4}
                                      << Flags{true, false, true};
    QTest::newRow("Dante 3 4 in the middle") << Types{InputUltimo1, InputUltimo3, InputUltimo4, InputAnalog1}
                                             << Flags{false, true, false};
    QTest::newRow("device settings 3 4, Analog 3 4") << Types{InputUser3, InputUser4, InputAnalog3, InputAnalog4}
                                                     << Flags{true, false, true};
    QTest::newRow("AES 3 4 in the middle") << Types{InputOff, InputAes3, InputAes4, InputOff}
                                           << Flags{false, true, false};
    // Only User 3 and 4 in the middle are a pair. User 2 with 3 crosses the pairs, and User 4 with
    // 1 does not follow on.
    QTest::newRow("device settings 2 and 3 are no pair") << Types{InputUser2, InputUser3, InputUser4, InputUser1}
                                                         << Flags{false, true, false};
    QTest::newRow("sums do not link") << Types{InputUserSum, InputAnalogSum, InputAesSum, InputUltimoSum12}
                                      << Flags{false, false, false};
    // The last group has a third input but no fourth, so it must be hidden without reading past
    // the end of the list.
    QTest::newRow("three inputs, pair at the end") << Types{InputOff, InputAnalog1, InputAnalog2}
                                                   << Flags{false, true, false};
}

void TestOcTabMain::linkGroups()
{
    QFETCH(Types, types);
    QFETCH(Flags, shown);
    Rig rig(*m_registry);
    rig.resync(makeBase(*m_registry, types));
    for (int k = 0; k < 3; ++k) {
        for (QWidget *widget : rig.linkGroup(k)) {
            // The tab is not on screen, so isVisible() would be false throughout. isHidden()
            // reports whether the widget itself was hidden, and must be the opposite of the flag.
            QVERIFY2(widget->isHidden() != shown.at(k), qPrintable(widget->objectName()));
            if (shown.at(k))
                QVERIFY2(widget->isEnabled(), qPrintable(widget->objectName()));
        }
    }
}

// Hiding a group leaves every widget of the row where it was.
void TestOcTabMain::hiddenGroupKeepsItsRoom()
{
    Rig rig(*m_registry);
    rig.tab.resize(965, 531);
    // The tab has to be really shown, since only then does the layout give its widgets their final
    // geometry.
    QVERIFY(GuiTest::showActive(&rig.tab));
    const auto geometries = [&rig] {
        QList<QRect> rects;
        for (int k = 0; k < 3; ++k) {
            for (QWidget *widget : rig.linkGroup(k))
                rects << widget->geometry();
        }
        return rects;
    };
    using namespace Orv;
    rig.resync(makeBase(*m_registry, {InputAnalog1, InputAnalog2, InputAes1, InputAes2}));
    QVERIFY(!rig.linkButton(0)->isHidden() && rig.linkButton(1)->isHidden() && !rig.linkButton(2)->isHidden());
    // Hiding and showing widgets only posts a layout request. It has to run before the geometry is
    // read, or the old positions would be compared.
    QCoreApplication::processEvents();
    const QList<QRect> outerShown = geometries();
    for (const QRect &rect : outerShown)
        QVERIFY(rect.width() >= 20 && rect.height() > 0);
    // Each group contributes three rectangles, left, right and button, so index 2 is the first
    // group's button, 3 the second group's left part, 5 its button and 6 the third group's left
    // part. The groups must not overlap, even though the middle one is hidden.
    QVERIFY(outerShown.at(2).right() < outerShown.at(3).left() && outerShown.at(5).right() < outerShown.at(6).left());

    // The opposite pattern, middle shown and outer groups hidden, has to give the very same nine
    // rectangles.
    rig.resync(makeBase(*m_registry, {InputOff, InputAes1, InputAes2, InputOff}));
    QVERIFY(rig.linkButton(0)->isHidden() && !rig.linkButton(1)->isHidden() && rig.linkButton(2)->isHidden());
    QCoreApplication::processEvents();
    QCOMPARE(geometries(), outerShown);

    rig.resync(makeBase(*m_registry, Types(4, InputOff)));
    QCoreApplication::processEvents();
    QCOMPARE(geometries(), outerShown);
}

void TestOcTabMain::syncQuestion_data()
{
    QTest::addColumn<int>("link");
    QTest::addColumn<QString>("press"); // a button text, "Cancel", or empty: the box is closed
    // Counts inputs from 0 while the button texts count from 1: "Sync Input 3->2" has 2 here.
    QTest::addColumn<int>("copiedFrom"); // the input (0-based) both now have the settings of; -1: none
    QTest::addColumn<bool>("linked");

    QTest::newRow("In 1 & 2: 1->2") << 0 << "Sync Input 1->2" << 0 << true;
    QTest::newRow("In 1 & 2: 2->1") << 0 << "Sync Input 2->1" << 1 << true;
    QTest::newRow("In 1 & 2: Cancel releases the link") << 0 << "Cancel" << -1 << false;
    QTest::newRow("In 1 & 2: closing counts as Cancel") << 0 << "" << -1 << false;
    QTest::newRow("In 2 & 3: 3->2 copies input 3 to input 2") << 1 << "Sync Input 3->2" << 2 << true;
    QTest::newRow("In 2 & 3: 2->3") << 1 << "Sync Input 2->3" << 1 << true;
    QTest::newRow("In 3 & 4: 3->4") << 2 << "Sync Input 3->4" << 2 << true;
    QTest::newRow("In 3 & 4: Cancel") << 2 << "Cancel" << -1 << false;
}

void TestOcTabMain::syncQuestion()
{
    QFETCH(int, link);
    QFETCH(QString, press);
    QFETCH(int, copiedFrom);
    QFETCH(bool, linked);

    Rig rig(*m_registry);
    // Everything is off except the pair under test, because the link button is shown only between
    // two inputs that belong together. For link 1 the list is Off, Analog 1, Analog 2, Off.
    Types types(4, Orv::InputOff);
    types[link] = Orv::InputAnalog1;
    types[link + 1] = Orv::InputAnalog2;
    rig.resync(makeBase(*m_registry, types));
    QVERIFY(!rig.linkButton(link)->isHidden());
    // Four different gains, so the value found afterwards tells which input it was copied from, or
    // that nothing was copied.
    const double gains[4] = {-6.0, -12.0, -1.5, -20.0};
    for (int i = 0; i < 4; ++i)
        rig.user->setValue(inputGain(i), gains[i]);
    // A second setting that differs, set on the later input only. It shows that the copy takes
    // more than the gain.
    rig.user->setValue(at(input(link + 1), "mute"), true);

    // The answer is queued before the click, because the question is asked and answered inside
    // click(), and the checks right after it rely on that.
    ScriptedPrompter prompts;
    if (press.isEmpty())
        prompts.closeNext();
    else if (press == QLatin1String("Cancel"))
        prompts.pressNext(QMessageBox::Cancel);
    else
        prompts.pressNext(press);
    rig.linkButton(link)->click();

    QCOMPARE(prompts.messages().size(), 1);
    const ScriptedPrompter::Message &message = prompts.messages().first();
    QCOMPARE(message.icon, QMessageBox::Question);
    QCOMPARE(message.title, S("Synchronise Inputs"));
    QCOMPARE(message.text, QStringLiteral("Some values on Inputs %1 and %2 differ. Do you want to...")
                               .arg(link + 1)
                               .arg(link + 2));
    QCOMPARE(message.buttons, (QStringList{QStringLiteral("Sync Input %1->%2").arg(link + 1).arg(link + 2),
                                           QStringLiteral("Sync Input %1->%2").arg(link + 2).arg(link + 1),
                                           S("Cancel")}));
    QVERIFY(message.hasParent);
    QCOMPARE(message.answer, press);

    // The click has already toggled the checkable button, so after Cancel both the preset and the
    // button have to be brought back to unlinked.
    QCOMPARE(rig.user->value(stereoLink(link)).toBool(), linked);
    QCOMPARE(rig.linkButton(link)->isChecked(), linked);
    const double first = rig.user->value(inputGain(link)).toDouble();
    const double second = rig.user->value(inputGain(link + 1)).toDouble();
    const bool firstMute = rig.user->value(at(input(link), "mute")).toBool();
    if (copiedFrom < 0) {
        QCOMPARE(first, gains[link]);
        QCOMPARE(second, gains[link + 1]);
        QVERIFY(!firstMute);
    } else {
        // For link 1 and "Sync Input 3->2", copiedFrom is 2: inputs 2 and 3 both end at -1.5 dB.
        // As 2 equals link + 1, the mute set on input 3 must have come along; for "2->3" it must
        // have been overwritten with unmuted.
        QCOMPARE(first, gains[copiedFrom]);
        QCOMPARE(second, gains[copiedFrom]);
        QCOMPARE(firstMute, copiedFrom == link + 1);
        // Covers the settings not looked at one by one above: after the copy the pair must count
        // as equal throughout.
        QVERIFY(!Orv::linkedInputsDiffer(rig.user.get(), link));
    }
    // The other inputs are left alone.
    for (int i = 0; i < 4; ++i) {
        if (i != link && i != link + 1)
            QCOMPARE(rig.user->value(inputGain(i)).toDouble(), gains[i]);
    }
}

// Linking equal inputs, and switching any link off, asks nothing and
// copies nothing.
void TestOcTabMain::linkingWithoutQuestion()
{
    Rig rig(*m_registry);
    rig.resync(makeBase(*m_registry, {Orv::InputAes1, Orv::InputAes2, Orv::InputAes1, Orv::InputAes2}));
    // No answer is queued: the prompter is here only to record, and its list must still be empty
    // after each click.
    ScriptedPrompter prompts;
    rig.user->setValue(inputGain(0), -4.0);
    rig.user->setValue(inputGain(1), -4.0);
    rig.linkButton(0)->click();
    QVERIFY(prompts.messages().isEmpty());
    QVERIFY(rig.user->value(stereoLink(0)).toBool());

    rig.linkButton(0)->click();
    QVERIFY(prompts.messages().isEmpty());
    QVERIFY(!rig.user->value(stereoLink(0)).toBool());

    // A link the preset set while the inputs differ, switched off.
    rig.user->setValue(inputGain(2), -1.0);
    rig.user->setValue(inputGain(3), -9.0);
    // Set in the preset, not by a click. The button follows, but no question may appear even
    // though the two inputs differ.
    rig.user->setValue(stereoLink(2), true);
    QVERIFY(rig.linkButton(2)->isChecked());
    QVERIFY(Orv::linkedInputsDiffer(rig.user.get(), 2));
    rig.linkButton(2)->click();
    QVERIFY(prompts.messages().isEmpty());
    QVERIFY(!rig.user->value(stereoLink(2)).toBool());
    // The two gains stay apart after unlinking, so neither the link set from the preset nor its
    // release copied anything.
    QCOMPARE(rig.user->value(inputGain(2)).toDouble(), -1.0);
    QCOMPARE(rig.user->value(inputGain(3)).toDouble(), -9.0);
}

// An output's strip is usable exactly while its "active" is true, and
// follows a change of it with the same widgets.
void TestOcTabMain::outputStripsFollowActive()
{
    Rig rig(*m_registry);
    rig.resync(makeBase(*m_registry, Types(4, Orv::InputAnalog1), Flags{true, false, true, true, true, true}));
    QCOMPARE(enabledStates(rig.outputStrip(0)), S("EEEEE"));
    QCOMPARE(enabledStates(rig.outputStrip(1)), S("ddddd"));
    // The widget pointers and the number of widgets are kept to prove afterwards that the strip
    // was switched in place. A rebuild could show the same states with new widgets.
    const QList<QWidget *> strip = rig.outputStrip(1);
    const int children = rig.tab.findChildren<QWidget *>().size();

    // A change of "active" is a change of value only. If structureChanged came as well, listeners
    // would rebuild and the check for unchanged widgets would lose its ground.
    QSignalSpy structure(rig.user.get(), &DevicePreset::structureChanged);
    rig.user->setValue(at(output(1), "active"), true);
    QCOMPARE(enabledStates(rig.outputStrip(1)), S("EEEEE"));
    QCOMPARE(rig.outputStrip(1), strip);
    QCOMPARE(rig.tab.findChildren<QWidget *>().size(), children);
    QCOMPARE(structure.count(), 0);

    rig.user->setValue(at(output(1), "active"), false);
    QCOMPARE(enabledStates(rig.outputStrip(1)), S("ddddd"));

    // The mute button is pressed in exactly while the preset says muted.
    QPushButton *mute = rig.widget<QPushButton>("outMute1");
    // Both directions are tried: the click has to reach the preset, and a change in the preset has
    // to release the button.
    mute->click();
    QVERIFY(rig.user->value(at(output(0), "mute")).toBool());
    rig.user->setValue(at(output(0), "mute"), false);
    QVERIFY(!mute->isChecked());
}

// Meter widgets follow the base preset's outputs, not the user preset's.
void TestOcTabMain::outputMeterWidgetsFollowBasePreset()
{
    Rig rig(*m_registry);
    rig.resync(makeBase(*m_registry, Types(2, Orv::InputAnalog1), Flags(4, true)));
    // The user preset now has two outputs more than the base. Output 5 is made active, so its
    // strip is usable while its meter widget stays disabled, which tells the two rules apart.
    rig.user->setOutputCount(6);
    rig.user->setValue(at(output(4), "active"), true);
    for (int k = 0; k < 6; ++k)
        QVERIFY2(rig.meterWidget(k)->isEnabled() == (k < 4), qPrintable(QString::number(k)));
    QCOMPARE(enabledStates(rig.outputStrip(4)), S("EEEEE"));
}

// A message as the simulated device sends it (4 inputs, 6 outputs with
// status records) on a tab whose base preset has all six outputs.
void TestOcTabMain::monitoringFromSimulatedDevice()
{
    Rig rig(*m_registry);
    rig.resync(makeBase(*m_registry, Types(4, Orv::InputAnalog1)));
    OrvMockDeviceFactory factory(m_registry.get());
    factory.setDeviceTypeId(deviceType);
    std::unique_ptr<OrvMockDevice> simulated(factory.build());
    QVERIFY(simulated);
    // The level index belongs to the class, not to one device, so a message made earlier would
    // shift the table entries. The reset must come before monitoringMessage().
    OrvMockDevice::resetLevelIndex();
    rig.monitor(simulated->monitoringMessage());

    // The device walks its level table from entry 1: inputs take entries
    // 1-4, outputs 5-10 (unscaled without a working preset); the peak
    // limiter factor is 1/level above full scale, the RMS factor 1, the
    // third value trunc(50 * level + 100).
    const float *table = OrvMockDevice::levelTable;
    for (int i = 0; i < 4; ++i) {
        // The decibels are worked out in float and then widened. Computed in double, the last
        // digits would differ by more than the comparison allows.
        const double dB = 20.0f * std::log10(table[1 + i]);
        QCOMPARE(rig.levelMeter(i)->meter()->level(), (dB + 60.0) / 60.0);
    }
    for (int k = 0; k < 6; ++k) {
        const float level = table[5 + k];
        // For a level of 1.5 the factor is 1 / 1.5, about 0.667, which shows as a reduction of
        // about -3.5 dB.
        const float peak = level > 1.0f ? 1.0f / level : 1.0f;
        const OutputShown seen = outputShown(rig.meterWidget(k));
        const QString row = QStringLiteral("output %1").arg(k + 1);
        // The output level is computed in double and may differ by no more than 1e-12. The
        // reduction on the next line goes through float, hence its wider limit.
        QVERIFY2(std::abs(seen.levelFraction - (20 * std::log10(double(level)) + 60) / 60) < 1e-12, qPrintable(row));
        QVERIFY2(std::abs(seen.reductionDb - double(20.0f * std::log10(peak))) < 1e-6, qPrintable(row));
        // For a level of 1.5: 50 * 1.5 + 100 = 175, so the third meter stands at 175 / 255, about
        // 0.69. The truncation matters because the record holds whole numbers.
        QCOMPARE(seen.tempFraction, std::trunc(50.0 * level + 100.0) / 255.0);
        // The lamp lights below 0.99 rather than below 1, so a factor a hair under 1 leaves it
        // black.
        QCOMPARE(seen.peakLamp, peak < 0.99f ? red : black);
        QCOMPARE(seen.rmsLamp, black);
    }
    // The table puts 1.5 on output 3: its peak limiter lamp lights.
    QCOMPARE(outputShown(rig.meterWidget(2)).peakLamp, red);
}

void TestOcTabMain::monitoringWithFewerChannels_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<Levels>("inputDb"); // what each input meter shows
    QTest::addColumn<Levels>("outputLevels"); // fraction of each output level meter
    QTest::addColumn<Flags>("peakLamps");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Taken from 0.1f in float, as the meters receive it; a plain -20.0 would be off in the last
    // digits.
    const double minus20 = double(20.0f * std::log10(0.1f));
    const double fullScale = 1.0;
    // Channels the message does not have drop to the bottom of the scale, -60 dB or a fraction of
    // 0. Output 3 reaches the same end by its value, since 0.001 is -60 dB; 0.1 is -20 dB and
    // gives 40 / 60.
    QTest::newRow("two inputs, three outputs, no status")
        << monitoringBytes({1.0f, 0.1f}, {1.0f, 0.1f, 0.001f}) << Levels{0.0, minus20, -60.0, -60.0}
        << Levels{fullScale, 40.0 / 60, 0.0, 0.0, 0.0, 0.0} << Flags(6, false);
    QTest::newRow("six outputs without status")
        << monitoringBytes({0.1f, 0.1f, 0.1f, 0.1f}, QVector<float>(6, 1.0f))
        << Levels(4, minus20) << Levels(6, fullScale) << Flags(6, false);
    // Having no inputs in the message puts all four input meters at the bottom. Only the first
    // status has a peak factor below 1, so only that lamp lights.
    QTest::newRow("status of two outputs, the others neutral")
        << monitoringBytes({}, {1.0f, 1.0f}, {status(0.5f, 1.0f, 0), status(1.0f, 1.0f, 0)})
        << Levels(4, -60.0) << Levels{fullScale, fullScale, 0.0, 0.0, 0.0, 0.0}
        << Flags{true, false, false, false, false, false};
    // The message does carry levels of 1.0, but its last argument makes it invalid, so none of
    // them may reach a meter.
    QTest::newRow("an invalid message counts as no channels")
        << monitoringBytes({1.0f}, {1.0f}, {}, 0) << Levels(4, -60.0) << Levels(6, 0.0)
        << Flags(6, false);
    // The meters ignore a level that is not a number (a fresh meter stays
    // empty); a factor that is not a number lights nothing.
    QTest::newRow("not a number")
        << monitoringBytes({float(nan)}, {float(nan)}, {status(float(nan), float(nan), 0)})
        << Levels(4, -60.0) << Levels(6, 0.0) << Flags(6, false);
}

void TestOcTabMain::monitoringWithFewerChannels()
{
    QFETCH(QByteArray, message);
    QFETCH(Levels, inputDb);
    QFETCH(Levels, outputLevels);
    QFETCH(Flags, peakLamps);

    Rig rig(*m_registry);
    rig.resync(makeBase(*m_registry, Types(4, Orv::InputAnalog1)));
    rig.monitor(message);
    for (int i = 0; i < 4; ++i)
        QVERIFY2(std::abs(shown(rig.levelMeter(i)) - inputDb.at(i)) < 1e-9,
                 qPrintable(QStringLiteral("input %1 shows %2 dB").arg(i + 1).arg(shown(rig.levelMeter(i)))));
    for (int k = 0; k < 6; ++k) {
        const OutputShown seen = outputShown(rig.meterWidget(k));
        const QString row = QStringLiteral("output %1").arg(k + 1);
        // The levels arrive as floats, so the fractions only agree to about seven digits.
        QVERIFY2(std::abs(seen.levelFraction - outputLevels.at(k)) < 1e-7, qPrintable(row));
        QCOMPARE(seen.peakLamp, peakLamps.at(k) ? red : black);
        QCOMPARE(seen.rmsLamp, black);
        // Outputs whose peak lamp is expected dark have no reduction in any row, either from a
        // status of 1.0 or because there is none, so both remaining meters must be at rest.
        if (!peakLamps.at(k)) {
            // The neutral status: no reduction, third meter empty.
            QCOMPARE(seen.reductionDb, 0.0);
            QCOMPARE(seen.tempFraction, 0.0);
        }
    }
}

// A base preset with four outputs: widgets 5 and 6 are disabled, their
// meters move but their lamps stay black.
void TestOcTabMain::lampsOfDisabledMeterWidgets()
{
    Rig rig(*m_registry);
    rig.resync(makeBase(*m_registry, Types(4, Orv::InputAnalog1), Flags(4, true)));
    // Level and status are sent for all six outputs, two more than the base preset has, so a dark
    // lamp on the last two cannot be due to missing data.
    rig.monitor(monitoringBytes({}, QVector<float>(6, 0.1f), QVector<tOutputStatus>(6, status(0.5f, 0.5f, 51))));
    for (int k = 0; k < 6; ++k) {
        const OutputShown seen = outputShown(rig.meterWidget(k));
        const QString row = QStringLiteral("output %1").arg(k + 1);
        QVERIFY2(std::abs(seen.levelFraction - 40.0 / 60) < 1e-7, qPrintable(row));
        // The shown reduction combines both limiters by multiplying their factors: 0.5 * 0.5 =
        // 0.25, about -12 dB.
        QVERIFY2(std::abs(seen.reductionDb - double(20.0f * std::log10(0.25f))) < 1e-6, qPrintable(row));
        // The third status value is 51, and 51 / 255 is 0.2.
        QCOMPARE(seen.tempFraction, 0.2);
        // Both factors are far below the lamp limit, so outputs 1 to 4 light red; on 5 and 6 only
        // the disabled state keeps the lamps black.
        QCOMPARE(seen.peakLamp, k < 4 ? red : black);
        QCOMPARE(seen.rmsLamp, k < 4 ? red : black);
    }
}

void TestOcTabMain::screenshots_data()
{
    QTest::addColumn<bool>("developerMode");
    QTest::newRow("developer mode") << true;
    QTest::newRow("user mode") << false;
}

// Four inputs (link 2-3 hidden, 1-2 linked), six outputs (output 5
// inactive), meters fed with lamps red and black.
void TestOcTabMain::screenshots()
{
    QFETCH(bool, developerMode);
    qApp->setStyleSheet(loadStyleSheet());
    Rig rig(*m_registry, developerMode, Orv::UserInputAes);
    using namespace Orv;
    // User 1 and 2 and Analog 1 and 2 are pairs, but User 2 next to Analog 1 is not, which hides
    // the middle group. The fifth flag makes output 5 inactive.
    std::unique_ptr<DevicePreset> base = makeBase(*m_registry, {InputUser1, InputUser2, InputAnalog1, InputAnalog2},
                                                  Flags{true, true, true, true, false, true});
    std::unique_ptr<DevicePreset> working(base->clone());
    const double inputGains[4] = {-6.0, -6.0, -18.5, 4.0};
    const double outputGains[6] = {0.0, -3.5, -12.0, -24.0, -80.0, 10.0};
    for (int i = 0; i < 4; ++i)
        working->setValue(inputGain(i), inputGains[i]);
    for (int k = 0; k < 6; ++k)
        working->setValue(at(output(k), "gain"), outputGains[k]);
    working->setValue(at(output(3), "mute"), true);
    rig.resync(std::move(base), working.get());
    // The link is set directly in the preset, so no question can open and block the test. Inputs 1
    // and 2 share a gain of -6.0, which makes the linked picture consistent.
    rig.user->setValue(stereoLink(0), true);

    rig.tab.resize(rig.tab.sizeHint().expandedTo(QSize(965, 531)));
    QVERIFY(GuiTest::showActive(&rig.tab));
    QVector<tOutputStatus> statuses;
    // The mix gives lamps of both colours: output 3 has a peak factor of 0.8 and lights, output 1
    // has 1.0 and stays black.
    statuses << status(1.0f, 1.0f, 120) << status(1.0f, 0.7f, 160) << status(0.8f, 0.6f, 240)
             << status(1.0f, 1.0f, 30) << status(1.0f, 1.0f, 0) << status(0.95f, 1.0f, 90);
    rig.monitor(monitoringBytes({0.9f, 0.85f, 0.05f, 0.3f}, {0.9f, 0.5f, 1.2f, 0.02f, 0.0f, 0.7f}, statuses));
    QCOMPARE(outputShown(rig.meterWidget(2)).peakLamp, red);
    QCOMPARE(outputShown(rig.meterWidget(0)).peakLamp, black);
    const QString name = developerMode ? S("octabmain_developer") : S("octabmain_user");
    // An empty result means that no picture was written.
    QVERIFY(!GuiTest::saveScreenshot(&rig.tab, name).isEmpty());
}

// The question as the program's own prompter shows it over the tab.
void TestOcTabMain::syncQuestionScreenshot()
{
    qApp->setStyleSheet(loadStyleSheet());
    Rig rig(*m_registry);
    rig.resync(makeBase(*m_registry, {Orv::InputAnalog1, Orv::InputAnalog2, Orv::InputAes1, Orv::InputAes2}));
    // Only input 3 is changed, so inputs 3 and 4 differ and linking them has to ask.
    rig.user->setValue(inputGain(2), -3.0);
    QVERIFY(GuiTest::showActive(&rig.tab));

    QStringList buttons;
    bool saved = false;
    // The real message box runs its own event loop inside click(), so the test stands still while
    // it is open. A timer is what can still act on the box from within that loop.
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // The box may not be up yet at the first ticks. Once the picture is taken, saved keeps
        // later ticks from listing the buttons again while the box is closing.
        if (!box || !box->isVisible() || saved)
            return;
        saved = !GuiTest::saveScreenshot(box, S("octabmain_sync_question")).isEmpty();
        for (QAbstractButton *button : box->buttons())
            buttons << button->text();
        for (QAbstractButton *button : box->buttons()) {
            // Cancel is found by its role, not its text. The click is queued so that this handler
            // returns before the box starts to close.
            if (box->buttonRole(button) == QMessageBox::RejectRole)
                QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
        }
    });
    poll.start(10);
    // Returns only after the timer's handler has dismissed the box, so the poll can be stopped
    // right after it.
    rig.linkButton(2)->click();
    poll.stop();
    QVERIFY(saved);
    // The order of buttons in a message box depends on the platform's style, so the texts are
    // compared sorted.
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"Cancel", "Sync Input 3->4", "Sync Input 4->3"}));
    // Dismissing the question has to leave inputs 3 and 4 unlinked, just as with the scripted
    // prompter.
    QVERIFY(!rig.user->value(stereoLink(2)).toBool());
}

SORVANE_GUITEST_MAIN(TestOcTabMain)

#include "tst_octabmain.moc"
