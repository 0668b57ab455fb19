/*
 * Drives a LimiterEditor panel with real key and mouse input and compares what its boxes show with
 * what lands in the DevicePreset behind it. A test calls setUp() to build the characteristic, the
 * preset and the panel, often seeds preset values, and then calls bindBandEditors(), which loads
 * the panel. A QSignalSpy on the preset's valueChanged tells a plain load from a write. Figures
 * for power, voltage and level mostly come from a Python script, so the expected numbers do not
 * rest on the editor's own arithmetic. The objects built by setUp() are shared members and are
 * torn down in the order panel, preset, characteristic.
 */
#include "amplifiercharacteristic.h"
#include "cautiouscombobox.h"
#include "cautiousdoublespinbox.h"
#include "devicepreset.h"
#include "editorfixtures.h"
#include "editortestsupport.h"
#include "limitereditor.h"
#include "limiterthresholdcomponent.h"
#include "orvdeviceconfigrepo.h"
#include "orvdevicemodels.h"
#include "peaklimitereditor.h"
#include "pythontool.h"
#include "rmslimitereditor.h"
#include "treeitem.h"
#include "uipresetconnector.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QSignalSpy>

#include <memory>

using namespace EditorFixtures;

namespace {

// Device types of the three amplifier kinds: built-in power data, data the
// user enters, no amplifier channels at all.
constexpr int builtInAmplifier = 136;
constexpr int userAmplifier = 134;
constexpr int noAmplifier = 135;
// A device type of no model: no channels and a voltage factor of 1.
constexpr int unknownDeviceType = 200;

// Appends a single tag to the output's address. Elements deeper down, such as the flags inside a
// limiter band, are addressed from outputAddress() with a longer TreeItemAddress instead.
TreeItemAddress at(int output, const char *tag)
{
    return outputAddress(output) + TreeItemAddress{tag};
}

// Runs the level checker over the cases, one answer per case.
QStringList expectedFigures(const QStringList &cases)
{
    // The cases go to the script as one text with a case on each line, so a test with several
    // cases starts Python once. Callers pick answers by position, which requires exactly one
    // answer line for each case, in the same order.
    const QByteArray output = runPython({QStringLiteral(SORVANE_TEST_DATA_DIR "/limiterlevels.py")},
                                        cases.join(QLatin1Char('\n')).toUtf8() + '\n');
    // Trimming before the split keeps the final newline from adding an empty last entry. If the
    // script prints nothing, the list holds one empty string, and the comparison with a shown
    // figure fails instead of reading past the end.
    return QString::fromUtf8(output).trimmed().split(QLatin1Char('\n'));
}

// Levels and voltages are compared as text with two decimals, the precision of the DAC out box, so
// differences further down do not count.
QString twoDecimals(double value)
{
    return QString::number(value, 'f', 2);
}

} // namespace

// Holds one panel with its preset and characteristic at a time. Each test function builds them
// anew through setUp(), since the device type, the output and the preset are fixed when the panel
// is constructed.
class TestLimiterEditor : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the tests through these private slots. initTestCase() runs once before them,
    // cleanup() after each test function and after each data row, and a slot ending in _data fills
    // the table for the slot of the same name without that ending.
    void initTestCase();
    void cleanup();

    void form();
    void amplifierKinds_data();
    void amplifierKinds();
    void levelsAgreeWithTheChecker_data();
    void levelsAgreeWithTheChecker();
    void typedImpedanceOnBuiltInAmplifier();
    void typedValuesOfAUserAmplifier();
    void typedDacLevelWithoutChannels_data();
    void typedDacLevelWithoutChannels();
    void limiterTypeCascade_data();
    void limiterTypeCascade();
    void outsideChangesNeverWriteBack();
    void controllerWarning();
    void impedanceOnFirstLoad_data();
    void impedanceOnFirstLoad();
    void outputBeyondTheAmplifierChannels();
    void lowerVirtualOutputLoadsOnlyTheBands();
    void vt3FirExportPreset();
    void presetWithoutLimitersStaysUnloaded();
    void otherPresetTypesThrowNothing_data();
    void otherPresetTypesThrowNothing();
    void presetOrPanelGoesFirst();
    void screenshots();

private:
    // The maximal preset in a project of the device type (mode 0), and a
    // panel for the output in a shown host form 410 wide.
    void setUp(int deviceType, int output = 1, std::unique_ptr<DevicePreset> preset = nullptr);
    // Finds a child widget or layout of the panel by object name. It never returns null: a wrong
    // name or type ends the program through qFatal(), so callers use the result unchecked.
    template <typename T = QWidget>
    T *part(const char *name) const;
    QDoubleSpinBox *box(const char *name) const { return part<QDoubleSpinBox>(name); }
    QList<LimiterThresholdComponent *> thresholds() const;
    void pickLimiterType(int type);

    // Members are destroyed in reverse order of declaration, so the host with the panel goes
    // before the preset and the preset before the characteristic. Keep this order, because the
    // panel holds pointers to the other two.
    std::unique_ptr<AmplifierCharacteristic> m_characteristic;
    std::unique_ptr<DevicePreset> m_preset;
    std::unique_ptr<QWidget> m_host;
    // Not owned here: the panel lives inside m_host and dies with it, so whoever resets m_host
    // must also clear this pointer.
    LimiterEditor *m_editor = nullptr;
};

void TestLimiterEditor::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariant, which needs the type known to the
    // meta-object system. typedImpedanceOnBuiltInAmplifier() reads the written addresses back out
    // of those variants.
    qRegisterMetaType<TreeItemAddress>();
}

void TestLimiterEditor::cleanup()
{
    // Deletes the panel first, while the preset and the characteristic it was given still exist.
    // Repeated calls do no harm, because resetting an empty pointer does nothing; tests that loop
    // over several setups rely on that.
    m_host.reset();
    m_editor = nullptr;
    m_preset.reset();
    m_characteristic.reset();
}

// Leaves the panel constructed but not loaded. Tests seed preset values after this call and then
// run bindBandEditors() themselves, so that they can watch the load. Without a preset argument the
// maximal amplifier preset is used.
void TestLimiterEditor::setUp(int deviceType, int output, std::unique_ptr<DevicePreset> preset)
{
    m_characteristic = std::make_unique<AmplifierCharacteristic>(&registry());
    // The device type is set before the panel is built, so the panel meets a characteristic that
    // already describes the amplifier.
    m_characteristic->setDeviceType(deviceType, 0);
    m_preset = preset ? std::move(preset) : maximalAmplifierPreset();
    attachProjectContext(m_preset.get(), deviceType, m_characteristic.get());
    m_editor = new LimiterEditor(m_characteristic.get(), m_preset.get(), output);
    m_host.reset(EditorTest::makeHostForm(m_editor, 410));
}

template <typename T>
T *TestLimiterEditor::part(const char *name) const
{
    T *found = m_editor->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no part %s", name);
    return found;
}

QList<LimiterThresholdComponent *> TestLimiterEditor::thresholds() const
{
    // Peak before RMS and LF before HF, the same order in which limiterTypeCascade() lists its
    // bands and visibility digits.
    return {m_editor->peakLFGroup()->thresholdBox(), m_editor->peakHFGroup()->thresholdBox(),
            m_editor->rmsLFGroup()->thresholdBox(), m_editor->rmsHFGroup()->thresholdBox()};
}

// By the first letter of the item, which selects it at once: arrow keys
// would pass through the types in between, each one adapting the preset.
void TestLimiterEditor::pickLimiterType(int type)
{
    // The type is an index from 0 to 3 into the items Simple, 2 Band, Custom, Off, whose first
    // letters all differ; type 1 presses '2', for example. The host window must be active already,
    // or the selector gets no focus. A failing check in here returns from this helper only, not
    // from the calling test.
    auto *selector = part<QComboBox>("limiterTypeSelector");
    selector->setFocus();
    QTRY_VERIFY(selector->hasFocus());
    const char initials[] = {'S', '2', 'C', 'O'};
    QTest::keyClick(selector, initials[type]);
    QCOMPARE(selector->currentIndex(), type);
}

void TestLimiterEditor::form()
{
    // No bindBandEditors() here: what follows is the state the constructor alone leaves behind.
    setUp(builtInAmplifier);
    QCOMPARE(m_editor->objectName(), QStringLiteral("LimiterEditor"));
    QCOMPARE(m_editor->windowTitle(), QStringLiteral("Form"));
    QCOMPARE(m_editor->layout()->contentsMargins(), QMargins());

    auto *form = part<QFormLayout>("formLayout_2");
    QCOMPARE(form->sizeConstraint(), QLayout::SetMinimumSize);
    struct Row
    {
        const char *label;
        const char *labelText;
        const char *field;
        const char *suffix;
        int decimals;
        bool buddy;
    };
    const Row rows[] = {
        {"speakerImpedanceLabel", "Speaker Impedance", "speakerImpedanceDoubleSpinBox", " Ohm", 1, true},
        {"amplifierGainLabel", "Amplifier Gain", "amplifierGainDoubleSpinBox", " dB", 1, true},
        {"maximumPowerLabel", "Power", "maximumPowerDoubleSpinBox", " W", 0, true},
        {"preampVoltageLabel", "DAC out (effective)", "dacOutBox", " dBu", 2, false},
        {"totalGainAnalogInLabel", "Total Gain (from analog in)", "totalGainAnalogInDoubleSpinBox", " dB", 1, false},
    };
    // Comes before the loop because itemAt() returns null for a row that does not exist, and the
    // loop uses the result directly.
    QCOMPARE(form->rowCount(), 5);
    for (int i = 0; i < 5; ++i) {
        const Row &row = rows[i];
        auto *label = qobject_cast<QLabel *>(form->itemAt(i, QFormLayout::LabelRole)->widget());
        auto *field = qobject_cast<QDoubleSpinBox *>(form->itemAt(i, QFormLayout::FieldRole)->widget());
        QVERIFY(label && field);
        QCOMPARE(label->objectName(), QLatin1String(row.label));
        QCOMPARE(label->text(), QLatin1String(row.labelText));
        QCOMPARE(field->objectName(), QLatin1String(row.field));
        QCOMPARE(field->suffix(), QLatin1String(row.suffix));
        QCOMPARE(field->decimals(), row.decimals);
        QCOMPARE(label->buddy() == field, row.buddy);
        // Until the first load only the impedance can be edited.
        QCOMPARE(field->isReadOnly(), i > 0);
        QCOMPARE(field->buttonSymbols() == QAbstractSpinBox::NoButtons, i > 0);
    }
    QVERIFY(qobject_cast<CautiousDoubleSpinBox *>(box("dacOutBox")));
    QVERIFY(!qobject_cast<CautiousDoubleSpinBox *>(box("totalGainAnalogInDoubleSpinBox")));
    QCOMPARE(box("dacOutBox")->minimum(), -35.0);
    QCOMPARE(box("dacOutBox")->maximum(), 49.0);
    QCOMPARE(box("maximumPowerDoubleSpinBox")->maximum(), 65000.0);
    QCOMPARE(box("totalGainAnalogInDoubleSpinBox")->minimum(), -999.0);
    QCOMPARE(part("speakerImpedanceLabel")->minimumWidth(), 120);
    QCOMPARE(part("widget")->minimumSize(), QSize(100, 100));

    auto *selector = part<QComboBox>("limiterTypeSelector");
    QVERIFY(qobject_cast<CautiousComboBox *>(selector));
    QStringList items;
    for (int i = 0; i < selector->count(); ++i)
        items << selector->itemText(i);
    QCOMPARE(items, QStringList({"Simple", "2 Band", "Custom", "Off"}));
    // Index 2, "Custom", is the selection before any load. Later tests take this index, together
    // with boxes still at 0, as the sign that no output values were loaded.
    QCOMPARE(selector->currentIndex(), 2);
    QCOMPARE(part<QCheckBox>("userControllableBox")->text(), QStringLiteral("User Controllable Limiter"));
    auto *warning = part<QLabel>("controllerWarning");
    QVERIFY(warning->text().isEmpty());
    // The warning is a picture without text, so an empty text is right only together with a
    // pixmap. ReturnByValue picks the overload that returns a pixmap object, null if none is set,
    // rather than a pointer.
    QVERIFY(!warning->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(warning->toolTip(), QStringLiteral("Setting has no effect unless\noutput is user controllable, too"));

    const QStringList titles{m_editor->peakLFGroup()->title(), m_editor->peakHFGroup()->title(),
                             m_editor->rmsLFGroup()->title(), m_editor->rmsHFGroup()->title()};
    QCOMPARE(titles, QStringList({"Peak (LF Limiter Band)", "Peak (HF Limiter Band)", "RMS (LF Limiter Band)",
                                  "RMS (HF Limiter Band)"}));
    QCOMPARE(m_editor->peakLFGroup()->objectName(), QStringLiteral("peakLFGroup"));
    QCOMPARE(m_editor->rmsHFGroup()->objectName(), QStringLiteral("rmsHFGroup"));
    // Construction loads nothing and binds no band.
    QVERIFY(!m_editor->peakLFGroup()->connector());
}

void TestLimiterEditor::amplifierKinds_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<bool>("gainAndPowerEditable");
    QTest::addColumn<bool>("dacEditable");
    QTest::addColumn<double>("minimumImpedance");
    // The power an impedance of 5 Ω writes; none: "maxw" stays.
    QTest::addColumn<QString>("powerCase");

    QTest::newRow("built-in amplifier") << builtInAmplifier << false << false << 2.0 << "power A 5";
    QTest::newRow("user-entered amplifier") << userAmplifier << true << false << 0.0 << QString();
    QTest::newRow("no amplifier channels") << noAmplifier << true << true << 0.0 << QString();
}

void TestLimiterEditor::amplifierKinds()
{
    QFETCH(int, deviceType);
    QFETCH(bool, gainAndPowerEditable);
    QFETCH(bool, dacEditable);
    QFETCH(double, minimumImpedance);
    QFETCH(QString, powerCase);
    setUp(deviceType);
    // Both values are written before the load, and the numbers are unlikely to be defaults, so
    // finding them in the boxes shows that they were read from the preset.
    m_preset->setValue(at(1, "maxw"), 1234.0);
    m_preset->setValue(at(1, "extgain"), 28.5);
    // Created after the seeding, so it counts only what the load and later steps write.
    QSignalSpy writes(m_preset.get(), &DevicePreset::valueChanged);
    m_editor->bindBandEditors();
    // Loading writes nothing.
    QCOMPARE(writes.count(), 0);

    for (const char *name : {"amplifierGainDoubleSpinBox", "maximumPowerDoubleSpinBox"}) {
        // Editing is switched in two places, the read-only flag and the step buttons, and both
        // have to follow the amplifier kind.
        QCOMPARE(!box(name)->isReadOnly(), gainAndPowerEditable);
        QCOMPARE(box(name)->buttonSymbols() != QAbstractSpinBox::NoButtons, gainAndPowerEditable);
    }
    QCOMPARE(!box("dacOutBox")->isReadOnly(), dacEditable);
    QVERIFY(box("totalGainAnalogInDoubleSpinBox")->isReadOnly());
    QCOMPARE(box("amplifierGainDoubleSpinBox")->value(), 28.5);
    QCOMPARE(box("amplifierGainDoubleSpinBox")->maximum(), 650.0);
    QCOMPARE(box("maximumPowerDoubleSpinBox")->value(), 1234.0);
    QCOMPARE(box("speakerImpedanceDoubleSpinBox")->minimum(), minimumImpedance);
    QCOMPARE(box("speakerImpedanceDoubleSpinBox")->maximum(), 655.0);
    for (LimiterThresholdComponent *threshold : thresholds()) {
        QCOMPARE(threshold->maximumPower(), 1234.0);
        QCOMPARE(threshold->impedance(), 6.0); // output 1 of the maximal preset
    }

    QVERIFY(GuiTest::showActive(m_host.get()));
    EditorTest::typeInto(box("speakerImpedanceDoubleSpinBox"), QStringLiteral("5"));
    QCOMPARE(m_preset->value(at(1, "impedance")).toDouble(), 5.0);
    // With built-in power data the typed impedance has replaced the seeded 1234 W by the power for
    // 5 Ω. For the other two kinds the seed must still be there.
    const double maxw = m_preset->value(at(1, "maxw")).toDouble();
    if (powerCase.isEmpty()) {
        QCOMPARE(maxw, 1234.0);
    } else {
        QCOMPARE(QString::number(maxw, 'f', 0), expectedFigures({powerCase}).value(0));
        // The preset may keep a fraction of a watt, while the box has no decimals and therefore
        // holds the rounded number.
        QCOMPARE(box("maximumPowerDoubleSpinBox")->value(), std::round(maxw));
    }
}

void TestLimiterEditor::levelsAgreeWithTheChecker_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<double>("maxv");
    QTest::addColumn<double>("extgain");

    QTest::newRow("built-in amplifier, amplifier preset factor") << builtInAmplifier << 2.29 << 26.0;
    QTest::newRow("VT3 reference level, factor 1") << userAmplifier << 3.1 << 30.0;
    QTest::newRow("no channels, generic device") << noAmplifier << 1.5 << 20.0;
    // The row uses a device type outside the named constants, to reach a different reference level
    // in the total gain.
    QTest::newRow("WMBR reference level 0") << 64 << 2.0 << 12.0;
    QTest::newRow("high voltage") << builtInAmplifier << 150.0 << 32.0;
    QTest::newRow("low voltage") << noAmplifier << 0.05 << 0.0;
}

// DAC out and total gain against the formulas in Python.
void TestLimiterEditor::levelsAgreeWithTheChecker()
{
    QFETCH(int, deviceType);
    QFETCH(double, maxv);
    QFETCH(double, extgain);
    setUp(deviceType);
    // Gain and voltage are in place before the load, so this covers the figures worked out while
    // loading. outsideChangesNeverWriteBack() covers their update after a later change.
    m_preset->setValue(at(1, "maxv"), maxv);
    m_preset->setValue(at(1, "extgain"), extgain);
    m_editor->bindBandEditors();
    // The case names voltage, gain and device type, in that order. The script needs the type as
    // well, because the voltage factor and the reference level depend on the device.
    const QString expected =
        expectedFigures({QStringLiteral("levels %1 %2 %3").arg(maxv).arg(extgain).arg(deviceType)}).value(0);
    // Put together in the form of the script's answer: DAC level with two decimals, a bar, total
    // gain with one decimal.
    const QString shown = twoDecimals(box("dacOutBox")->value()) + QLatin1Char('|')
                          + QString::number(box("totalGainAnalogInDoubleSpinBox")->value(), 'f', 1);
    QCOMPARE(shown, expected);
}

void TestLimiterEditor::typedImpedanceOnBuiltInAmplifier()
{
    setUp(builtInAmplifier, 2);
    m_editor->bindBandEditors();
    QVERIFY(GuiTest::showActive(m_host.get()));
    const QStringList cases{"power A 8.5", "power A 3", "power A 2.2", "power A 16"};
    const QStringList expected = expectedFigures(cases);
    // All four values are typed into the same loaded panel, one after the other, so each step
    // starts from the impedance and power that the step before left.
    for (int i = 0; i < cases.size(); ++i) {
        // The third word of the case is the impedance, so "power A 8.5" types 8.5. Typed text and
        // requested figure thus cannot drift apart.
        const QString typed = cases.at(i).section(QLatin1Char(' '), 2);
        // A new spy for each value, so the list of written addresses below covers this one edit.
        QSignalSpy writes(m_preset.get(), &DevicePreset::valueChanged);
        EditorTest::typeInto(box("speakerImpedanceDoubleSpinBox"), typed);
        QCOMPARE(m_preset->value(at(2, "impedance")).toDouble(), typed.toDouble());
        const double maxw = m_preset->value(at(2, "maxw")).toDouble();
        QCOMPARE(QString::number(maxw, 'f', 0), expected.at(i));
        // "impedance", then "maxw", each once.
        QList<TreeItemAddress> written;
        for (const QList<QVariant> &args : qAsConst(writes))
            written << args.at(0).value<TreeItemAddress>();
        QCOMPARE(written, QList<TreeItemAddress>({at(2, "impedance"), at(2, "maxw")}));
        QCOMPARE(box("maximumPowerDoubleSpinBox")->value(), std::round(maxw));
        for (LimiterThresholdComponent *threshold : thresholds()) {
            // The threshold boxes work with the rounded power that the power box holds, not with
            // the possibly fractional value in the preset.
            QCOMPARE(threshold->maximumPower(), std::round(maxw));
            QCOMPARE(threshold->impedance(), typed.toDouble());
        }
    }
    // Below the channel's minimum load the box holds the minimum.
    EditorTest::typeInto(box("speakerImpedanceDoubleSpinBox"), QStringLiteral("1"));
    // Typing 1 stores 2, because here the user did edit the box. Compare impedanceOnFirstLoad(),
    // where a stored 1 is shown as 2 but stays 1 in the preset.
    QCOMPARE(m_preset->value(at(2, "impedance")).toDouble(), 2.0);
    QCOMPARE(QString::number(m_preset->value(at(2, "maxw")).toDouble(), 'f', 0),
             expectedFigures({"power A 2"}).value(0));
}

void TestLimiterEditor::typedValuesOfAUserAmplifier()
{
    setUp(userAmplifier, 3);
    // A stand-alone power that no impedance edit may touch: on this amplifier the user enters the
    // power, so typing 7.5 Ω below must leave the 900 W as they are.
    m_preset->setValue(at(3, "maxw"), 900.0);
    m_editor->bindBandEditors();
    QVERIFY(GuiTest::showActive(m_host.get()));

    EditorTest::typeInto(box("speakerImpedanceDoubleSpinBox"), QStringLiteral("7.5"));
    QCOMPARE(m_preset->value(at(3, "impedance")).toDouble(), 7.5);
    QCOMPARE(m_preset->value(at(3, "maxw")).toDouble(), 900.0);
    for (LimiterThresholdComponent *threshold : thresholds())
        QCOMPARE(threshold->impedance(), 7.5);

    EditorTest::typeInto(box("amplifierGainDoubleSpinBox"), QStringLiteral("30.5"));
    QCOMPARE(m_preset->value(at(3, "extgain")).toDouble(), 30.5);
    EditorTest::typeInto(box("maximumPowerDoubleSpinBox"), QStringLiteral("750"));
    QCOMPARE(m_preset->value(at(3, "maxw")).toDouble(), 750.0);
    for (LimiterThresholdComponent *threshold : thresholds())
        QCOMPARE(threshold->maximumPower(), 750.0);
    // The gain moves the total gain: 30.5 - 28.47 + DAC out.
    const QString expected = expectedFigures({QStringLiteral("levels %1 30.5 %2")
                                                  .arg(m_preset->value(at(3, "maxv")).toDouble())
                                                  .arg(userAmplifier)})
                                 .value(0);
    // The answer reads level, bar, gain, so section 1 is the total gain.
    QCOMPARE(QString::number(box("totalGainAnalogInDoubleSpinBox")->value(), 'f', 1), expected.section('|', 1));
    // The DAC level of a user-entered amplifier with channels is fixed.
    QVERIFY(box("dacOutBox")->isReadOnly());
}

void TestLimiterEditor::typedDacLevelWithoutChannels_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");

    // "up" and "down": Page Up or Page Down until the box stops.
    QTest::newRow("generic device, 3 dBu") << noAmplifier << "3" << "3.00";
    QTest::newRow("generic device, up to 49 dBu") << noAmplifier << "up" << "49.00";
    QTest::newRow("generic device, down to -35 dBu") << noAmplifier << "down" << "-35.00";
    // 49 dBu would be 218 V: the box stops at the 200 V that "maxv" holds.
    QTest::newRow("factor 1, up to 200 V") << unknownDeviceType << "up" << "maxdbu 200";
    QTest::newRow("factor 1, 12 dBu") << unknownDeviceType << "12" << "12.00";
    // At factor 1, 48 dBu is about 194.6 V and fits below 200 V, whereas 48.9 dBu would be about
    // 215.8 V. The box must therefore end at 48.00 and not at the typed number.
    QTest::newRow("factor 1, 48.9 dBu refused") << unknownDeviceType << "48.9" << "48.00";
}

void TestLimiterEditor::typedDacLevelWithoutChannels()
{
    QFETCH(int, deviceType);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    setUp(deviceType);
    m_editor->bindBandEditors();
    QVERIFY(!box("dacOutBox")->isReadOnly());
    QVERIFY(GuiTest::showActive(m_host.get()));
    // A "maxdbu" entry is a request to the script, not a text to compare. The device type is
    // appended to it: "maxdbu 200" becomes "maxdbu 200 200", where the first number is the voltage
    // and the second the device type.
    if (shown.startsWith(QLatin1String("maxdbu")))
        shown = expectedFigures({shown + QLatin1Char(' ') + QString::number(deviceType)}).value(0);

    auto *dacOut = box("dacOutBox");
    if (typed == QLatin1String("up") || typed == QLatin1String("down")) {
        dacOut->setFocus();
        QTRY_VERIFY(dacOut->hasFocus());
        // A page key moves a spin box by ten steps. With a step of 1 dB, twelve presses make 120
        // dB, more than the 84 dB between -35 and 49, so the box reaches its end from any start;
        // further presses change nothing.
        for (int i = 0; i < 12; ++i)
            QTest::keyClick(dacOut, typed == QLatin1String("up") ? Qt::Key_PageUp : Qt::Key_PageDown);
    } else {
        EditorTest::typeInto(dacOut, typed);
    }
    QCOMPARE(twoDecimals(box("dacOutBox")->value()), shown);
    const double maxv = m_preset->value(at(1, "maxv")).toDouble();
    // Rounding matters at this limit. At factor 1, 200 V is about 48.239 dBu; shown as 48.24 it
    // would convert back to about 200.02 V. This check and the comparison below hold together only
    // if the limit is rounded down, to 48.23 dBu or about 199.79 V.
    QVERIFY2(maxv <= 200.0, qPrintable(QString::number(maxv)));
    // Converts the shown level back to volts and compares it with the stored voltage. Typing 12
    // dBu at factor 1, for instance, has to store about 3.08 V.
    const QString volts =
        expectedFigures({QStringLiteral("volts %1 %2").arg(box("dacOutBox")->value()).arg(deviceType)}).value(0);
    QCOMPARE(twoDecimals(maxv), twoDecimals(volts.toDouble()));
}

void TestLimiterEditor::limiterTypeCascade_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    // "active" and "eq/active" of P0, P1, R0, R1 after the switch, every
    // flag set before it.
    QTest::addColumn<QString>("bands");
    QTest::addColumn<bool>("configurable");
    // peak LF, peak HF, RMS LF, RMS HF shown.
    QTest::addColumn<QString>("visible");
    QTest::addColumn<QString>("lfTitles");
    QTest::addColumn<bool>("switchShown");

    const QString lfBand = QStringLiteral("Peak (LF Limiter Band)|RMS (LF Limiter Band)");
    const QString simple = QStringLiteral("Peak|RMS");
    // In "10 01 10 01" the LF bands stay active but lose their "eq/active", while the HF bands are
    // switched off and keep theirs. Only the LF groups remain visible, and they drop the band from
    // their titles.
    QTest::newRow("Custom -> Simple") << 2 << 0 << "10 01 10 01" << true << "1010" << simple << true;
    QTest::newRow("Simple -> Custom") << 0 << 2 << "11 11 11 11" << false << "1111" << lfBand << false;
    // Because every flag is set beforehand, "11" says that the switch cleared nothing. It does not
    // tell whether "active" was set again or left alone.
    QTest::newRow("Off -> 2 Band") << 3 << 1 << "11 11 11 11" << false << "1111" << lfBand << false;
    QTest::newRow("2 Band -> Simple") << 1 << 0 << "10 01 10 01" << true << "1010" << simple << true;
    // "Off" clears "active" in all four bands and leaves "eq/active" as it was, hence "01" for
    // each.
    QTest::newRow("Custom -> Off") << 2 << 3 << "01 01 01 01" << false << "0000" << lfBand << false;
    // "Off" hides the groups without renaming them, so the LF titles stay those of the type
    // before: short after "Simple", with the band after "Custom".
    QTest::newRow("Simple -> Off") << 0 << 3 << "01 01 01 01" << false << "0000" << simple << false;
    QTest::newRow("Off -> Simple") << 3 << 0 << "10 01 10 01" << true << "1010" << simple << true;
    QTest::newRow("Simple -> 2 Band") << 0 << 1 << "11 11 11 11" << false << "1111" << lfBand << false;
}

void TestLimiterEditor::limiterTypeCascade()
{
    QFETCH(int, from);
    QFETCH(int, to);
    setUp(builtInAmplifier, 0);
    const QList<TreeItemAddress> bandsOrder{
        outputAddress(0) + TreeItemAddress{"band-peaklimiter", 0}, outputAddress(0) + TreeItemAddress{"band-peaklimiter", 1},
        outputAddress(0) + TreeItemAddress{"band-rmslimiter", 0}, outputAddress(0) + TreeItemAddress{"band-rmslimiter", 1}};
    // Straight on the tree: every flag set, the starting type without its
    // adaptation.
    for (const TreeItemAddress &band : bandsOrder) {
        m_preset->item(band + TreeItemAddress{"active"})->setValue(true);
        m_preset->item(band + TreeItemAddress{"eq", "active"})->setValue(true);
    }
    m_preset->item(at(0, "limiter-type"))->setValueIndex(from);
    m_preset->item(at(0, "limiter-configurable"))->setValue(true);
    m_editor->bindBandEditors();
    QVERIFY(GuiTest::showActive(m_host.get()));
    QCOMPARE(part<QComboBox>("limiterTypeSelector")->currentIndex(), from);

    pickLimiterType(to);
    QCOMPARE(m_preset->value(at(0, "limiter-type")).toInt(), to);
    QStringList bands;
    for (const TreeItemAddress &band : bandsOrder) {
        // Each band gives two digits, "active" first and "eq/active" second, so "10" is an active
        // band with its "eq/active" off.
        bands << QString::number(m_preset->value(band + TreeItemAddress{"active"}).toInt())
                     + QString::number(m_preset->value(band + TreeItemAddress{"eq", "active"}).toInt());
    }
    QTEST(bands.join(QLatin1Char(' ')), "bands");
    QTEST(m_preset->value(at(0, "limiter-configurable")).toBool(), "configurable");
    QString visible;
    // A braced list in a range loop needs one common element type, and the peak and RMS groups are
    // different classes, hence the casts to QWidget.
    for (QWidget *band : {static_cast<QWidget *>(m_editor->peakLFGroup()), static_cast<QWidget *>(m_editor->peakHFGroup()),
                          static_cast<QWidget *>(m_editor->rmsLFGroup()), static_cast<QWidget *>(m_editor->rmsHFGroup())})
        visible += band->isVisible() ? QLatin1Char('1') : QLatin1Char('0');
    QTEST(visible, "visible");
    // QTEST looks up the column by the type of its expression, so the joined text is turned into a
    // plain QString, the type of the "lfTitles" column.
    QTEST(QString(m_editor->peakLFGroup()->title() + QLatin1Char('|') + m_editor->rmsLFGroup()->title()), "lfTitles");
    QCOMPARE(m_editor->peakHFGroup()->title(), QStringLiteral("Peak (HF Limiter Band)"));
    QTEST(part("userControllableBox")->isVisible(), "switchShown");
    // Titles check boxes only for "Custom".
    if (m_editor->peakLFGroup()->isVisible())
        QCOMPARE(m_editor->peakLFGroup()->isCheckable(), to == 2);
}

// A "maxv" written elsewhere shows rounded in the DAC out box; the box must
// not write the rounded level back.
void TestLimiterEditor::outsideChangesNeverWriteBack()
{
    setUp(builtInAmplifier);
    m_editor->bindBandEditors();
    QSignalSpy writes(m_preset.get(), &DevicePreset::valueChanged);

    m_preset->setValue(at(1, "maxv"), 2.2);
    QCOMPARE(writes.count(), 1);
    QCOMPARE(m_preset->value(at(1, "maxv")).toDouble(), 2.2);
    // Both expected lines are fetched in one run: the first with the gain the preset has now, the
    // second with the 31.5 dB that is written further down.
    const QStringList expected = expectedFigures({QStringLiteral("levels 2.2 %1 %2")
                                                      .arg(m_preset->value(at(1, "extgain")).toDouble())
                                                      .arg(builtInAmplifier),
                                                  QStringLiteral("levels 2.2 31.5 %1").arg(builtInAmplifier)});
    QCOMPARE(twoDecimals(box("dacOutBox")->value()), expected.at(0).section('|', 0, 0));
    QCOMPARE(QString::number(box("totalGainAnalogInDoubleSpinBox")->value(), 'f', 1), expected.at(0).section('|', 1));

    m_preset->setValue(at(1, "extgain"), 31.5);
    QCOMPARE(box("amplifierGainDoubleSpinBox")->value(), 31.5);
    QCOMPARE(QString::number(box("totalGainAnalogInDoubleSpinBox")->value(), 'f', 1), expected.at(1).section('|', 1));

    m_preset->setValue(at(1, "maxw"), 640.0);
    QCOMPARE(box("maximumPowerDoubleSpinBox")->value(), 640.0);
    for (LimiterThresholdComponent *threshold : thresholds())
        QCOMPARE(threshold->maximumPower(), 640.0);
    // Each outside write changed only its own element.
    QCOMPARE(writes.count(), 3);

    // Another output's values leave the panel alone.
    m_preset->setValue(at(2, "maxw"), 99.0);
    QCOMPARE(box("maximumPowerDoubleSpinBox")->value(), 640.0);
}

void TestLimiterEditor::controllerWarning()
{
    setUp(builtInAmplifier);
    // "Simple" is the type for which the user-controllable switch is visible, see
    // limiterTypeCascade(). With another type there would be nothing to click.
    m_preset->setValue(at(1, "limiter-type"), 0);
    m_editor->bindBandEditors();
    m_host->show();
    auto *warning = part("controllerWarning");
    auto *userControllable = part<QCheckBox>("userControllableBox");
    QVERIFY(userControllable->isVisible());
    QVERIFY(!warning->isVisible());

    // The user ticks the switch on a user-controllable output: no warning.
    QVERIFY(GuiTest::showActive(m_host.get()));
    // The click goes to the left end, onto the tick mark. A check box reacts only over its mark
    // and text, so a click in the middle of a wide one could miss.
    QTest::mouseClick(userControllable, Qt::LeftButton, {}, QPoint(8, userControllable->height() / 2));
    QCOMPARE(m_preset->value(at(1, "limiter-configurable")), QVariant(true));
    QVERIFY(!warning->isVisible());

    // Not user controllable: the rules clear the switch as well.
    m_preset->setValue(at(1, "is-special"), false);
    QCOMPARE(m_preset->value(at(1, "limiter-configurable")), QVariant(false));
    QVERIFY(!userControllable->isChecked());
    QVERIFY(!warning->isVisible());
    // The warning needs both conditions: the switch on and the output not user controllable.
    // Clearing "is-special" also cleared the switch, so it is set again here to get that
    // combination; restoring "is-special" below hides the warning without touching the switch.
    m_preset->setValue(at(1, "limiter-configurable"), true);
    QVERIFY(warning->isVisible());
    m_preset->setValue(at(1, "is-special"), true);
    QVERIFY(!warning->isVisible());
}

void TestLimiterEditor::impedanceOnFirstLoad_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<double>("stored");
    QTest::addColumn<double>("shown");

    QTest::newRow("above 100 Ω") << builtInAmplifier << 150.0 << 150.0;
    // The box cannot go below the channel's minimum load of 2 Ω, so a stored 1 shows as 2, and the
    // threshold boxes calculate with the shown 2.
    QTest::newRow("below the channel's minimum") << builtInAmplifier << 1.0 << 2.0;
    QTest::newRow("user amplifier, no minimum") << userAmplifier << 0.5 << 0.5;
    QTest::newRow("at the element's maximum") << noAmplifier << 655.0 << 655.0;
}

void TestLimiterEditor::impedanceOnFirstLoad()
{
    QFETCH(int, deviceType);
    QFETCH(double, stored);
    QFETCH(double, shown);
    setUp(deviceType);
    m_preset->setValue(at(1, "impedance"), stored);
    // Starts after the stored value is set, so a box that wrote its clamped value back during the
    // load would be counted.
    QSignalSpy writes(m_preset.get(), &DevicePreset::valueChanged);
    m_editor->bindBandEditors();
    QCOMPARE(box("speakerImpedanceDoubleSpinBox")->value(), shown);
    for (LimiterThresholdComponent *threshold : thresholds())
        QCOMPARE(threshold->impedance(), shown);
    // The preset keeps its value until the user edits the box.
    QCOMPARE(m_preset->value(at(1, "impedance")).toDouble(), stored);
    QCOMPARE(writes.count(), 0);
}

// Output 5 of six on an amplifier of four channels: nothing to load, and an
// impedance edit writes only the impedance.
void TestLimiterEditor::outputBeyondTheAmplifierChannels()
{
    std::unique_ptr<DevicePreset> preset = maximalAmplifierPreset();
    // A marker in the preset: the power box must stay at 0 instead of showing it, and the later
    // impedance edit must not overwrite it.
    preset->setValue(at(5, "maxw"), 4321.0);
    setUp(builtInAmplifier, 5, std::move(preset));
    m_editor->bindBandEditors();
    // The band editors are bound even though the amplifier has no channel for this output; only
    // the values of the panel itself are skipped.
    QVERIFY(m_editor->peakLFGroup()->connector());
    QCOMPARE(box("maximumPowerDoubleSpinBox")->value(), 0.0);
    QCOMPARE(part<QComboBox>("limiterTypeSelector")->currentIndex(), 2);
    QVERIFY(GuiTest::showActive(m_host.get()));
    EditorTest::typeInto(box("speakerImpedanceDoubleSpinBox"), QStringLiteral("7"));
    QCOMPARE(m_preset->value(at(5, "impedance")).toDouble(), 7.0);
    QCOMPARE(m_preset->value(at(5, "maxw")).toDouble(), 4321.0);
}

void TestLimiterEditor::lowerVirtualOutputLoadsOnlyTheBands()
{
    std::unique_ptr<DevicePreset> preset = maximalAmplifierPreset();
    preset->item(at(0, "virtual"))->setValue(true);
    // Stored so that a load would be noticed: the power box has to show 0, not 777.
    preset->setValue(at(0, "maxw"), 777.0);
    setUp(builtInAmplifier, 0, std::move(preset));
    m_editor->bindBandEditors();
    QVERIFY(m_editor->peakLFGroup()->connector());
    QVERIFY(m_editor->rmsHFGroup()->connector());
    QCOMPARE(box("maximumPowerDoubleSpinBox")->value(), 0.0);
    QCOMPARE(box("speakerImpedanceDoubleSpinBox")->value(), 0.0);
    QCOMPARE(part<QComboBox>("limiterTypeSelector")->currentIndex(), 2);

    // The first real output is the first amplifier channel.
    auto second = std::make_unique<LimiterEditor>(m_characteristic.get(), m_preset.get(), 1);
    second->bindBandEditors();
    // A minimum of 2 Ω comes from the built-in channel data, which shows that this output was
    // matched to a channel. This second panel has no host; its unique_ptr deletes it on return,
    // before cleanup() frees the preset and the characteristic.
    QCOMPARE(second->findChild<QDoubleSpinBox *>(QStringLiteral("speakerImpedanceDoubleSpinBox"))->minimum(), 2.0);
}

void TestLimiterEditor::vt3FirExportPreset()
{
    std::unique_ptr<DevicePreset> preset = defaultPreset(Orv::Vt3FirPresetType);
    preset->setValue(at(0, "extgain"), 20.0);
    setUp(userAmplifier, 0, std::move(preset));
    QSignalSpy writes(m_preset.get(), &DevicePreset::valueChanged);
    m_editor->bindBandEditors();
    // isVisible() is true only if all parents are shown too, so the host has to be up before the
    // visibility checks below.
    m_host->show();
    QCOMPARE(writes.count(), 0);

    // This preset has a single limiter of each kind directly below the output, without band index.
    // The LF groups edit them and the HF groups stay hidden.
    QCOMPARE(m_editor->peakLFGroup()->limiterAddress(), outputAddress(0) + TreeItemAddress{"peaklimiter"});
    QCOMPARE(m_editor->rmsLFGroup()->limiterAddress(), outputAddress(0) + TreeItemAddress{"rmslimiter"});
    QVERIFY(m_editor->peakLFGroup()->isVisible());
    QVERIFY(m_editor->rmsLFGroup()->isVisible());
    QVERIFY(!m_editor->peakHFGroup()->isVisible());
    QVERIFY(!m_editor->rmsHFGroup()->isVisible());
    auto *selector = part<QComboBox>("limiterTypeSelector");
    // The selector rests on "Simple" and is disabled, matching the short titles and the two
    // visible groups.
    QVERIFY(!selector->isEnabled());
    QCOMPARE(selector->currentIndex(), 0);
    QCOMPARE(m_editor->peakLFGroup()->title(), QStringLiteral("Peak"));
    QCOMPARE(m_editor->rmsLFGroup()->title(), QStringLiteral("RMS"));
    QVERIFY(!part("userControllableBox")->isVisible());
    QVERIFY(!part("controllerWarning")->isVisible());
    // Without "maxv" the DAC level is the amplifier channel's own.
    QCOMPARE(twoDecimals(box("dacOutBox")->value()), QStringLiteral("18.02"));
    QCOMPARE(QString::number(box("totalGainAnalogInDoubleSpinBox")->value(), 'f', 1),
             QString::number(20.0 - 28.47 + 18.02, 'f', 1));
    // Gain and power of the user-entered amplifier can be typed.
    QVERIFY(GuiTest::showActive(m_host.get()));
    EditorTest::typeInto(box("maximumPowerDoubleSpinBox"), QStringLiteral("600"));
    QCOMPARE(m_preset->value(at(0, "maxw")).toDouble(), 600.0);
}

// The virtual matrix has outputs but no limiters.
void TestLimiterEditor::presetWithoutLimitersStaysUnloaded()
{
    std::unique_ptr<DevicePreset> preset = defaultPreset(Orv::VirtualMatrixPresetType);
    // A fresh preset of this type may come without outputs. The test needs an existing one, or it
    // would check an absent output instead of an output without limiters.
    if (!preset->hasItem(outputAddress(0)))
        preset->setOutputCount(1);
    QVERIFY(preset->hasItem(outputAddress(0)));
    setUp(builtInAmplifier, 0, std::move(preset));
    QSignalSpy writes(m_preset.get(), &DevicePreset::valueChanged);
    m_editor->bindBandEditors();
    m_editor->refresh();
    QCOMPARE(writes.count(), 0);
    QVERIFY(!m_editor->peakLFGroup()->connector());
    QVERIFY(!m_editor->rmsLFGroup()->connector());
    // Both values are those the constructor left, so neither bindBandEditors() nor refresh()
    // loaded anything.
    QCOMPARE(part<QComboBox>("limiterTypeSelector")->currentIndex(), 2);
    QCOMPARE(box("speakerImpedanceDoubleSpinBox")->value(), 0.0);
}

void TestLimiterEditor::otherPresetTypesThrowNothing_data()
{
    QTest::addColumn<int>("presetType");
    for (int type : otherPresetTypes())
        QTest::addRow("%d", type) << type;
}

void TestLimiterEditor::otherPresetTypesThrowNothing()
{
    // Passing means getting through without an exception or a crash: the loop loads, refreshes,
    // types and switches types on each preset, but makes no demand on the resulting values.
    QFETCH(int, presetType);
    for (int deviceType : {builtInAmplifier, userAmplifier, noAmplifier}) {
        setUp(deviceType, 0, defaultPreset(presetType));
        m_editor->bindBandEditors();
        m_editor->refresh();
        QVERIFY(GuiTest::showActive(m_host.get()));
        for (const char *name : {"speakerImpedanceDoubleSpinBox", "amplifierGainDoubleSpinBox",
                                 "maximumPowerDoubleSpinBox", "dacOutBox"}) {
            // Which boxes accept input depends on the device type, so the typing follows the
            // read-only flag instead of a fixed list.
            if (!box(name)->isReadOnly())
                EditorTest::typeInto(box(name), QStringLiteral("3"));
        }
        // Calls the handler directly, which also reaches presets whose selector is disabled or has
        // no type to store.
        for (int type = 0; type < 4; ++type)
            m_editor->onLimiterTypeChanged(type);
        // Qt Test calls cleanup() only after the whole data row. Without this call the next
        // setUp() would replace the characteristic while the old panel and preset, which were
        // given pointers to it, are still alive.
        cleanup();
    }
}

void TestLimiterEditor::presetOrPanelGoesFirst()
{
    setUp(builtInAmplifier);
    // Counted after construction, so it already includes the connector that the panel itself has
    // from the start.
    const int before = m_preset->findChildren<UiPresetConnector *>().size();
    m_editor->bindBandEditors();
    // One more connector for each of the four band groups.
    QCOMPARE(m_preset->findChildren<UiPresetConnector *>().size(), before + 4);
    m_host.reset();
    m_editor = nullptr;
    // The connectors are children of the preset and would outlive the panel by themselves.
    // Deleting the panel has to remove the four of the bands and its own, which leaves one fewer
    // than the count taken before binding.
    QCOMPARE(m_preset->findChildren<UiPresetConnector *>().size(), before - 1);

    setUp(builtInAmplifier);
    m_editor->bindBandEditors();
    m_preset.reset();
    // The opposite order: once the preset is gone, the groups must report no connector instead of
    // a dangling pointer.
    QVERIFY(!m_editor->peakLFGroup()->connector());
    // Everything after that reaches no preset.
    m_editor->bindBandEditors();
    m_editor->refresh();
    box("speakerImpedanceDoubleSpinBox")->setValue(9.0);
    m_editor->onLimiterTypeChanged(1);
    m_editor->onPreampVoltageChanged(3.0);
    // The box still takes a value with no preset behind it; the calls above must neither crash nor
    // reset it.
    QCOMPARE(box("speakerImpedanceDoubleSpinBox")->value(), 9.0);
}

void TestLimiterEditor::screenshots()
{
    struct Shot
    {
        const char *name;
        int deviceType;
        int limiterType; // -1: the VT3 FIR export preset
    };
    const Shot shots[] = {
        {"limitereditor-builtin-simple", builtInAmplifier, 0},
        {"limitereditor-builtin-2band", builtInAmplifier, 1},
        {"limitereditor-builtin-custom", builtInAmplifier, 2},
        {"limitereditor-builtin-off", builtInAmplifier, 3},
        {"limitereditor-user-custom", userAmplifier, 2},
        {"limitereditor-vt3firexport", userAmplifier, -1},
    };
    for (const Shot &shot : shots) {
        if (shot.limiterType < 0) {
            setUp(shot.deviceType, 0, defaultPreset(Orv::Vt3FirPresetType));
        } else {
            setUp(shot.deviceType, 1);
            // "2 Band" first switches every band on.
            m_preset->setValue(at(1, "limiter-type"), 1);
            // Goes through the preset's rules, unlike the direct item writes in
            // limiterTypeCascade(), so the bands adapt to the type. The flags changed next must
            // come after it, or this adaptation could overwrite them.
            m_preset->setValue(at(1, "limiter-type"), shot.limiterType);
            // A band switched off and one without its cutoff filter show
            // how the rows give way.
            m_preset->setValue(outputAddress(1) + TreeItemAddress{"band-rmslimiter", 1, "active"}, false);
            m_preset->setValue(outputAddress(1) + TreeItemAddress{"band-peaklimiter", 1, "eq", "active"}, false);
            m_preset->setValue(outputAddress(1) + TreeItemAddress{"band-peaklimiter", 0, "powerthreshold"}, 2000.0);
        }
        m_editor->bindBandEditors();
        QVERIFY(GuiTest::showActive(m_host.get()));
        m_host->adjustSize();
        // Lets the pending layout work finish after adjustSize(). The widths measured below would
        // otherwise be those of the earlier size.
        QCoreApplication::processEvents();
        // Every label and box holds its text.
        for (QLabel *label : m_editor->findChildren<QLabel *>()) {
            // Labels without text are left out, as the warning is only a picture, and hidden ones
            // because their width need not be up to date.
            if (label->isVisible() && !label->text().isEmpty())
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->objectName()));
        }
        // The threshold boxes hold their texts (the dBu box last in its row).
        for (LimiterThresholdComponent *threshold : thresholds()) {
            if (!threshold->isVisible())
                continue;
            for (QAbstractSpinBox *unitBox : threshold->findChildren<QAbstractSpinBox *>()) {
                // right() is the last column a widget covers, so in a parent 200 wide it may be
                // 199 at most. Hence the strict comparison, which catches a box that is pushed out
                // or cut off at the right edge.
                QVERIFY2(unitBox->width() >= unitBox->minimumSizeHint().width()
                             && unitBox->geometry().right() < threshold->width(),
                         qPrintable(threshold->parentWidget()->parentWidget()->objectName() + QLatin1Char(' ')
                                    + unitBox->objectName()));
            }
        }
        QVERIFY(!GuiTest::saveScreenshot(m_host.get(), QLatin1String(shot.name)).isEmpty());
        // As in otherPresetTypesThrowNothing(), each round of the loop has to tear down its own
        // panel before the next setUp().
        cleanup();
    }
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the code that moc
// generates for it is included below, where the class definition is already known.
SORVANE_GUITEST_MAIN(TestLimiterEditor)
#include "tst_limitereditor.moc"
