/*
 * Tests the FIR editor of one output against a preset fixture: which of its widgets are hidden,
 * disabled or enabled for a given crossover type, lock and switch, and how typed text and keys
 * change the preset. init() builds the preset and checks the lock layout the tests count on,
 * makeEditor() hosts an editor on it, and widgetStates() condenses an editor into a string that
 * the rows of stateRules_data() spell out. A small project class supplies amplifier data for the
 * level in the tooltips. As the preset's context reads from that project, the preset has to be
 * destroyed before it.
 */
#include "abstractmeasurementlist.h"
#include "abstractprojectdatabase.h"
#include "amplifiercharacteristic.h"
#include "crossoverfireditor.h"
#include "devicepreset.h"
#include "editorfixtures.h"
#include "editortestsupport.h"
#include "eqeditor.h"
#include "orvdevicemodels.h"
#include "orvpresetcontext.h"
#include "treeitem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <memory>

using namespace EditorFixtures;

namespace {

// The output under test sits between lock 1 (outputs 1 and 2: its low edge)
// and lock 2 (outputs 2 and 3: its high edge).
constexpr int testedOutput = 2;
constexpr int lockBelow = 1;
constexpr int lockAbove = 2;

// In a frequency, order or characteristic pair, index 0 is the output's low edge and index 1 its
// high edge.
TreeItemAddress fir(int output, const TreeItemAddress &relative)
{
    return crossoverFirAddress(output) + relative;
}

TreeItemAddress lockValue(int lock, const char *tag)
{
    return TreeItemAddress{"device", "xover-lock", lock, tag};
}

// The widgets the state rules govern, in the order of the expectation
// strings of stateRules(), then the two without a rule.
const char *const governedWidgets[] = {
    nullptr, // the group box itself
    "lowCutOffCheckBox",
    "lowCutOffFrequencyDoubleSpinBox",
    "lowCutOffCharacteristicComboBox",
    "lowCutOffOrderComboBox",
    "highCutOffFrequencyDoubleSpinBox",
    "highCutOffCharacteristicComboBox",
    "highCutOffOrderComboBox",
    "allowLatencyDoubleSpinBox",
    "allowLatencyLabel",
    "targetSPLBox",
    "targetSPLLabel",
    "equalizeMeasurementCheckBox",
    "equalizeMeasurementLabel",
    "irWindowingCheckBox",
    "irWindowingLabel",
    "smoothingBandwidthBox",
    "sourceCurveSmoothingBandwidthLabel",
    "useOptimizerCheckBox",
    "tapsBox",
};

// A project whose amplifier data are those of the device type.
class AmplifierProject : public AbstractProjectDatabase, public AbstractMeasurementList
{
public:
    // The device type serves both as the project's own type and as the source of the amplifier
    // data, so the two cannot disagree.
    explicit AmplifierProject(int deviceTypeId) : m_deviceTypeId(deviceTypeId)
    {
        m_amplifier.setDeviceType(deviceTypeId, 0);
    }
    int projectDeviceTypeId() const override { return m_deviceTypeId; }
    // One object plays both roles, so the list lives exactly as long as the project and no second
    // object has to be owned.
    const AbstractMeasurementList *measurementList() const override { return this; }
    const AmplifierCharacteristic *amplifierCharacteristic() const override { return &m_amplifier; }
    // One measurement is known, id 0 in row 0; other ids give -1.
    int rowForId(int id) const override { return id == 0 ? 0 : -1; }
    double offsetMsForId(int) const override { return 0.0; }
    double measurementVoltageForId(int) const override { return 0.0; }

private:
    int m_deviceTypeId;
    AmplifierCharacteristic m_amplifier;
};

} // namespace

class TestCrossoverFirEditor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void form();
    void stateRules_data();
    void stateRules();
    void firstLockNamingTheOutputDecides();
    void typedFrequencyIsWrittenAndResetsOnlyThisAlgorithm();
    void orderRowsAreOrdersLessOne();
    void lowCutOffSwitchIsInverted();
    void groupBoxSwitchesActiveUnderCustom();
    void typedValueOutsideTheRangeIsHeld();
    void crossoverTypeSwitchAppliesAtOnce();
    void texts_data();
    void texts();
    void deletedPresetLeavesTheEditorInert();
    void otherPresetTypesThrowNothing_data();
    void otherPresetTypesThrowNothing();
    void screenshots();

private:
    // The editor is returned without ownership; its host form goes to m_hosts and lives until
    // cleanup(). Two calls give two independent editors on the same preset.
    CrossoverFirEditor *makeEditor(int output = testedOutput, int columnWidth = 420);
    // Gives one letter per entry of governedWidgets, in that order, for comparison with the
    // expected column of stateRules_data().
    QString widgetStates(const CrossoverFirEditor *editor) const;
    void set(const TreeItemAddress &address, const QVariant &value) { m_preset->setValue(address, value); }
    // A name that is not found with the given type stops the program, so the callers need no null
    // check.
    template<typename T>
    T *child(const CrossoverFirEditor *editor, const char *name) const
    {
        auto *widget = editor->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no %s", name);
        return widget;
    }

    // The editors get a plain pointer to it. Tests replace it, or delete it early, on purpose.
    std::unique_ptr<DevicePreset> m_preset;
    std::vector<std::unique_ptr<QWidget>> m_hosts;
};

void TestCrossoverFirEditor::init()
{
    m_preset = maximalAmplifierPreset();
    for (int lock = 0; lock < MaximalLocks; ++lock) {
        // The tests rely on lock n joining outputs n and n + 1, for example lock 1 joining 1 and
        // 2. If the fixture ever changes, the failure appears here, and Qt Test then skips the
        // test function instead of reporting odd widget states.
        QCOMPARE(m_preset->value(TreeItemAddress{"device", "xover-lock", lock, "output-map", 0}).toInt(), lock);
        QCOMPARE(m_preset->value(TreeItemAddress{"device", "xover-lock", lock, "output-map", 1}).toInt(), lock + 1);
    }
    for (int n = 0; n < MaximalOutputs; ++n)
        set(fir(n, {"active"}), true);
}

void TestCrossoverFirEditor::cleanup()
{
    // The widgets go before the preset they point to. A second call finds an empty list and a null
    // pointer and does nothing, so texts() may call this itself.
    m_hosts.clear();
    m_preset.reset();
}

CrossoverFirEditor *TestCrossoverFirEditor::makeEditor(int output, int columnWidth)
{
    auto *editor = new CrossoverFirEditor(m_preset.get(), output);
    m_hosts.emplace_back(EditorTest::makeHostForm(editor, columnWidth));
    return editor;
}

QString TestCrossoverFirEditor::widgetStates(const CrossoverFirEditor *editor) const
{
    QString states;
    for (const char *name : governedWidgets) {
        if (!name) {
            // The group box is judged by whether it can be checked, since that is what the
            // crossover type changes about it. Hidden outranks the other letters, here as for the
            // widgets below.
            states += editor->isHidden() ? 'H' : editor->isCheckable() ? 'E' : 'D';
            continue;
        }
        const QWidget *widget = child<QWidget>(editor, name);
        // isHidden() asks for the widget's own hidden flag, so it works on a host that was never
        // shown, and a field inside a hidden group box does not count as hidden. That is why the
        // IIR row can read H for the box and E for its fields. isEnabled(), in contrast, takes the
        // parents into account.
        states += widget->isHidden() ? 'H' : widget->isEnabled() ? 'E' : 'D';
    }
    return states;
}

void TestCrossoverFirEditor::form()
{
    // Without a preset only the form is built: its own texts.
    CrossoverFirEditor bare(nullptr, 0);
    QCOMPARE(bare.objectName(), QStringLiteral("CrossoverFirEditor"));
    QCOMPARE(bare.title(), QStringLiteral("FIR Filter"));
    QCOMPARE(bare.windowTitle(), QStringLiteral("GroupBox"));
    QCOMPARE(bare.size(), QSize(400, 592));
    QVERIFY(bare.isCheckable());
    QCOMPARE(child<QLabel>(&bare, "allowLatencyLabel")->text(), QStringLiteral("Target Latency (w/o 2.54 ms system)"));
    QCOMPARE(child<QLabel>(&bare, "allowLatencyLabel")->toolTip(),
             QStringLiteral("Target Latency (excluding 2.54 ms system latency from Analog In)"));
    QCOMPARE(child<QWidget>(&bare, "allowLatencyDoubleSpinBox")->toolTip(), QStringLiteral("+ 2.54 ms system latency"));
    QCOMPARE(child<QLabel>(&bare, "targetSPLLabel")->toolTip(),
             QStringLiteral("Target SPL @ 0 dBu analog in / -22,9 dBFS digital in"));
    QCOMPARE(child<QSpinBox>(&bare, "smoothingBandwidthBox")->text(), QStringLiteral("1 / 5 octave"));

    // The rows are read from the layout, which checks their order on the form along with the
    // texts.
    auto *form = bare.findChild<QFormLayout *>(QStringLiteral("formLayout_2"));
    QVERIFY(form);
    const QStringList labels{"Low Cut-Off", "Low Cut-Off Frequency", "Low Cut-Off Characteristic",
                             "Low Cut-Off Order", "High Cut-Off Frequency", "High Cut-Off Characteristic",
                             "High Cut-Off Order", "Target Latency (w/o 2.54 ms system)", "Equalize Measurement",
                             "IR Windowing", "Use Optimizer", "Source Curve Smoothing Bandwidth", "Taps",
                             "Target SPL (@ 0 dBu analog)"};
    QCOMPARE(form->rowCount(), labels.size());
    for (int row = 0; row < labels.size(); ++row) {
        auto *label = qobject_cast<QLabel *>(form->itemAt(row, QFormLayout::LabelRole)->widget());
        QVERIFY(label);
        QCOMPARE(label->text(), labels.at(row));
        // Rows 9 and 10, "IR Windowing" and "Use Optimizer", have labels without a buddy; in the
        // other rows the buddy is the field beside the label.
        QCOMPARE(label->buddy(), row == 9 || row == 10 ? nullptr : form->itemAt(row, QFormLayout::FieldRole)->widget());
    }

    // screenshots() depends on these limits when it makes the editor taller.
    QCOMPARE(bare.eqEditor()->minimumHeight(), 200);
    QCOMPARE(bare.eqEditor()->maximumHeight(), 350);

    // Bound: the order rows are slopes, row i the order i + 1.
    CrossoverFirEditor *editor = makeEditor();
    // The target response bands, without copying to siblings.
    EqEditor *eq = editor->eqEditor();
    // The EQ is bound to the same crossover-fir branch as the other fields of this output.
    QCOMPARE(eq->channelAddress(), crossoverFirAddress(testedOutput));
    QCOMPARE(eq->name(), QStringLiteral("Target Response EQ"));
    QCOMPARE(eq->model()->rowCount(), MaximalTargetBands);
    QVERIFY(eq->copyButton()->isHidden());
    // The widths are shares of the table and add up to 1.
    QCOMPARE(eq->columnWidths(), (QList<double>{0.09, 0.3, 0.22, 0.15, 0.15, 0.09}));
    auto *order = child<QComboBox>(editor, "lowCutOffOrderComboBox");
    // Sixteen orders at 6 dB per octave each: row 0 is order 1 with 6 dB/Oct, row 15 is order 16
    // with 96 dB/Oct.
    QCOMPARE(order->count(), 16);
    QCOMPARE(order->itemText(0), QStringLiteral("6 dB/Oct"));
    QCOMPARE(order->itemText(15), QStringLiteral("96 dB/Oct"));
    // Watched boxes take the element's range.
    QCOMPARE(child<QDoubleSpinBox>(editor, "highCutOffFrequencyDoubleSpinBox")->maximum(), 24000.0);
    QCOMPARE(child<QDoubleSpinBox>(editor, "allowLatencyDoubleSpinBox")->maximum(), 1000.0);
    // The tab order runs down the fields: the next widget that takes tab
    // focus after one field (a spin box's line edit counting as the box).
    const auto follows = [editor, this](const char *first, const char *second) {
        QWidget *a = child<QWidget>(editor, first);
        QWidget *b = child<QWidget>(editor, second);
        // The focus chain is a ring, so returning to the start ends the search if nothing else
        // takes the tab focus. Children of the first widget, such as the line edit of a spin box,
        // are passed over because they belong to the same stop.
        QWidget *next = a->nextInFocusChain();
        while (next != a && (!(next->focusPolicy() & Qt::TabFocus) || a->isAncestorOf(next)))
            next = next->nextInFocusChain();
        return next == b || b->isAncestorOf(next);
    };
    QVERIFY(follows("lowCutOffCheckBox", "lowCutOffFrequencyDoubleSpinBox"));
    QVERIFY(follows("highCutOffOrderComboBox", "allowLatencyDoubleSpinBox"));
    QVERIFY(follows("equalizeMeasurementCheckBox", "smoothingBandwidthBox"));
    QVERIFY(follows("tapsBox", "targetSPLBox"));
}

void TestCrossoverFirEditor::stateRules_data()
{
    // As the row names say, 4 is custom, 1 and 2 are FIR, 3 is IIR and 0 is off.
    QTest::addColumn<int>("xoverType");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("equalize");
    QTest::addColumn<bool>("lowPassOnly");
    // Lock flags as letters: f frequency, o order, c characteristic.
    QTest::addColumn<QString>("below");
    QTest::addColumn<QString>("above");
    QTest::addColumn<bool>("splLocked");
    QTest::addColumn<bool>("delayLocked");
    // One letter per widget of governedWidgets: H hidden, D shown disabled,
    // E shown enabled (for the group box: D not checkable, E checkable).
    QTest::addColumn<QString>("expected");

    // clang-format off
    //                                                     type act   eqm   lpo    below above spl    delay   box sw lf lc lo hf hc ho lat latL spl splL eqm eqmL irw irwL sm smL opt taps
    QTest::newRow("custom, active, free")            << 4 << true  << true  << false << "" << "" << false << false << "EEEEEEEEEEEEEEEEEEEE";
    // The box stays checkable when the FIR is inactive, since it is the switch that turns it on
    // again; all its fields are disabled.
    QTest::newRow("custom, inactive")                << 4 << false << true  << false << "" << "" << false << false << "EDDDDDDDDDDDDDDDDDDD";
    // The delay lock disables the latency box and the SPL lock the SPL box. Their labels stay
    // enabled, hence the pairs DE.
    QTest::newRow("custom, spl and delay locked")    << 4 << true  << true  << false << "" << "" << true  << true  << "EEEEEEEEDEDEEEEEEEEE";
    QTest::newRow("custom, spl locked only")         << 4 << true  << true  << false << "" << "" << true  << false << "EEEEEEEEEEDEEEEEEEEE";
    // The switch itself stays enabled, or the low edge could not be turned on again; just its
    // frequency, characteristic and order are disabled.
    QTest::newRow("custom, low-pass only")           << 4 << true  << true  << true  << "" << "" << false << false << "EEDDDEEEEEEEEEEEEEEE";
    // A lock on the low edge also disables the low cut-off switch, in addition to the locked
    // field. The order lock in the next row and the characteristic lock in the FIR row with locks
    // do the same.
    QTest::newRow("custom, frequency locked below")  << 4 << true  << true  << false << "f" << "" << false << false << "EDDEEEEEEEEEEEEEEEEE";
    QTest::newRow("custom, order locked below")      << 4 << true  << true  << false << "o" << "" << false << false << "EDEEDEEEEEEEEEEEEEEE";
    // Locks above act on the high edge and leave the low cut-off switch alone.
    QTest::newRow("custom, characteristic above")    << 4 << true  << true  << false << "" << "c" << false << false << "EEEEEEDEEEEEEEEEEEEE";
    QTest::newRow("custom, all above, f below")      << 4 << true  << true  << false << "f" << "foc" << false << false << "EDDEEDDDEEEEEEEEEEEE";
    // The same string as without locks: an inactive FIR has all its fields disabled already.
    QTest::newRow("custom, inactive, locked")        << 4 << false << true  << false << "foc" << "foc" << true << true << "EDDDDDDDDDDDDDDDDDDD";
    // Without equalizing there is no source curve to smooth, so the smoothing box and its label
    // are hidden; the equalizing check box stays.
    QTest::newRow("custom, no equalizing")           << 4 << true  << false << false << "" << "" << false << false << "EEEEEEEEEEEEEEEEHHEE";
    // The FIR types hide the rows from latency to IR windowing, which are eight letters for four
    // fields and their labels, and the group box loses its check mark.
    QTest::newRow("FIR, active")                     << 1 << true  << true  << false << "" << "" << false << false << "DEEEEEEEHHHHHHHHEEEE";
    QTest::newRow("FIR, locks apply")                << 2 << true  << true  << false << "c" << "f" << true << true << "DDEDEDEEHHHHHHHHEEEE";
    // Optimizer and taps stay enabled although the FIR is inactive; the off row below has both of
    // them disabled.
    QTest::newRow("FIR, inactive, no equalizing")    << 2 << false << false << false << "" << "" << false << false << "DDDDDDDDHHHHHHHHHHEE";
    // The letters after the first are the fields' own states, though the hidden group box keeps
    // them from being seen.
    QTest::newRow("IIR, active")                     << 3 << true  << true  << false << "" << "" << false << false << "HEEEEEEEHHHHHHHHEEEE";
    QTest::newRow("off, inactive, no equalizing")    << 0 << false << false << false << "" << "" << false << false << "HDDDDDDDHHHHHHHHHHDD";
    // clang-format on
}

void TestCrossoverFirEditor::stateRules()
{
    QFETCH(int, xoverType);
    QFETCH(bool, active);
    QFETCH(bool, equalize);
    QFETCH(bool, lowPassOnly);
    QFETCH(QString, below);
    QFETCH(QString, above);
    QFETCH(bool, splLocked);
    QFETCH(bool, delayLocked);
    QFETCH(QString, expected);

    // The editor exists before the inputs change, so the states have to follow from the preset's
    // changes without a call to refresh().
    CrossoverFirEditor *editor = makeEditor();
    // The type first: its adaptation writes several of the other inputs.
    set(TreeItemAddress{"device", "xover-type"}, xoverType);
    // The fixture has the lock flags set. They are cleared for all locks first, so that the
    // letters of the row are the whole truth.
    for (int lock = 0; lock < MaximalLocks; ++lock) {
        for (const char *flag : {"frequency-locked", "order-locked", "characteristic-locked"})
            set(lockValue(lock, flag), false);
    }
    const auto setFlags = [this](int lock, const QString &letters) {
        if (letters.contains('f'))
            set(lockValue(lock, "frequency-locked"), true);
        if (letters.contains('o'))
            set(lockValue(lock, "order-locked"), true);
        if (letters.contains('c'))
            set(lockValue(lock, "characteristic-locked"), true);
    };
    // For "f" below and "foc" above this sets the frequency lock of lock 1 and all three flags of
    // lock 2.
    setFlags(lockBelow, below);
    setFlags(lockAbove, above);
    set(TreeItemAddress{"device", "spl-locked"}, splLocked);
    set(TreeItemAddress{"device", "delay-locked"}, delayLocked);
    set(fir(testedOutput, {"equalize-measurement"}), equalize);
    set(fir(testedOutput, {"low-pass-only"}), lowPassOnly);
    set(fir(testedOutput, {"active"}), active);

    QCOMPARE(widgetStates(editor), expected);
    // A fresh editor on the same preset comes to the same states, and so
    // does a refresh.
    QCOMPARE(widgetStates(makeEditor()), expected);
    editor->refresh();
    QCOMPARE(widgetStates(editor), expected);
    // Under the other crossover types the box cannot be checked, so its checked state says nothing
    // about the active switch.
    if (expected.at(0) == 'E')
        QCOMPARE(editor->isChecked(), active);
}

void TestCrossoverFirEditor::firstLockNamingTheOutputDecides()
{
    // Lock 3 is redirected to the crossover below output 2 as well; lock 1,
    // the first naming it, is free, so lock 3's frequency lock is ignored.
    CrossoverFirEditor *editor = makeEditor();
    // With the flags cleared, the one set on lock 3 below is the only lock that could disable a
    // field.
    for (int lock = 0; lock < MaximalLocks; ++lock) {
        for (const char *flag : {"frequency-locked", "order-locked", "characteristic-locked"})
            set(lockValue(lock, flag), false);
    }
    set(TreeItemAddress{"device", "xover-lock", 3, "output-map", 0}, 1);
    set(TreeItemAddress{"device", "xover-lock", 3, "output-map", 1}, testedOutput);
    set(lockValue(3, "frequency-locked"), true);
    QVERIFY(child<QWidget>(editor, "lowCutOffFrequencyDoubleSpinBox")->isEnabled());
    QVERIFY(child<QWidget>(editor, "lowCutOffCheckBox")->isEnabled());
    // Once lock 1 names another output, lock 3 is the first and decides.
    set(TreeItemAddress{"device", "xover-lock", lockBelow, "output-map", 1}, 4);
    // Neither lock 3 nor the editor's output changed between the two checks. The editor has to
    // look for its lock again when the map of another lock changes.
    QVERIFY(!child<QWidget>(editor, "lowCutOffFrequencyDoubleSpinBox")->isEnabled());
    QVERIFY(!child<QWidget>(editor, "lowCutOffCheckBox")->isEnabled());
}

void TestCrossoverFirEditor::typedFrequencyIsWrittenAndResetsOnlyThisAlgorithm()
{
    // The frequency boxes have to be unlocked, as a locked edge is disabled here and edited in the
    // crossover control.
    for (int lock = 0; lock < MaximalLocks; ++lock)
        set(lockValue(lock, "frequency-locked"), false);
    CrossoverFirEditor *editor = makeEditor();
    CrossoverFirEditor *upper = makeEditor(testedOutput + 1);
    // The 2 is a marker: it differs from the 0 that the edit must leave behind, so a reset is
    // visible on the output that was edited and would be on any other.
    for (int n = 0; n < MaximalOutputs; ++n)
        m_preset->item(fir(n, {"algorithm-id"}))->setValue(2);
    // Remembered before the edit, because the neighbour's low edge is the other side of the same
    // crossover and would follow if the lock were on.
    const double upperLow = m_preset->value(fir(testedOutput + 1, {"frequency", 0})).toDouble();
    // front() is the host of the first editor, the one typed into. The editor of the upper output
    // just has to follow the preset.
    GuiTest::showActive(m_hosts.front().get());

    auto *box = child<QDoubleSpinBox>(editor, "highCutOffFrequencyDoubleSpinBox");
    EditorTest::typeInto(box, QStringLiteral("1234"));
    QCOMPARE(m_preset->value(fir(testedOutput, {"frequency", 1})).toDouble(), 1234.0);
    QCOMPARE(m_preset->value(fir(testedOutput, {"algorithm-id"})).toInt(), 0);
    // These are the neighbours of the tested output 2; their algorithms must survive the edit.
    for (int n : {0, 1, 3, 4, 5})
        QCOMPARE(m_preset->value(fir(n, {"algorithm-id"})).toInt(), 2);
    // Unlocked, the neighbour keeps its edge, and its editor shows it.
    QCOMPARE(m_preset->value(fir(testedOutput + 1, {"frequency", 0})).toDouble(), upperLow);
    QCOMPARE(child<QDoubleSpinBox>(upper, "lowCutOffFrequencyDoubleSpinBox")->value(), upperLow);
}

void TestCrossoverFirEditor::orderRowsAreOrdersLessOne()
{
    // The high edge belongs to lock 2, and its order and characteristic boxes accept keys just
    // while those locks are off.
    for (int lock = 0; lock < MaximalLocks; ++lock) {
        for (const char *flag : {"order-locked", "characteristic-locked"})
            set(lockValue(lock, flag), false);
    }
    set(fir(testedOutput, {"characteristic", 1}), 2); // Butterworth: every order
    set(fir(testedOutput, {"order", 1}), 4);
    CrossoverFirEditor *editor = makeEditor();
    auto *box = child<QComboBox>(editor, "highCutOffOrderComboBox");
    // Order 4 is row 3, and 4 × 6 gives 24 dB/Oct.
    QCOMPARE(box->currentIndex(), 3);
    QCOMPARE(box->currentText(), QStringLiteral("24 dB/Oct"));

    GuiTest::showActive(m_hosts.front().get());
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    // One row up, from row 3 to row 2, which is order 3 with 18 dB/Oct.
    QTest::keyClick(box, Qt::Key_Up);
    QCOMPARE(m_preset->value(fir(testedOutput, {"order", 1})).toInt(), 3);
    QCOMPARE(box->currentText(), QStringLiteral("18 dB/Oct"));

    // Linkwitz-Riley allows only even orders: the rules lift 3 to 4, the box
    // follows, and a step down skips the odd rows.
    auto *characteristic = child<QComboBox>(editor, "highCutOffCharacteristicComboBox");
    characteristic->setFocus();
    QTRY_VERIFY(characteristic->hasFocus());
    QTest::keyClick(characteristic, Qt::Key_Down); // Butterworth -> Linkwitz-Riley
    QCOMPARE(m_preset->value(fir(testedOutput, {"characteristic", 1})).toInt(), 3);
    // The 3 chosen just before has become 4 without any input to the order box.
    QCOMPARE(m_preset->value(fir(testedOutput, {"order", 1})).toInt(), 4);
    QCOMPARE(box->currentIndex(), 3);
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    QTest::keyClick(box, Qt::Key_Down);
    // From row 3 the next row is order 5, which is disabled, so the key lands on row 5, order 6.
    QCOMPARE(m_preset->value(fir(testedOutput, {"order", 1})).toInt(), 6);
    // The low edge's order box is independent of the high characteristic.
    QVERIFY(child<QComboBox>(editor, "lowCutOffOrderComboBox")->model()->flags(
                child<QComboBox>(editor, "lowCutOffOrderComboBox")->model()->index(4, 0))
            & Qt::ItemIsEnabled);
}

void TestCrossoverFirEditor::lowCutOffSwitchIsInverted()
{
    // Any lock flag below would disable the low cut-off switch, so all three kinds are cleared.
    for (int lock = 0; lock < MaximalLocks; ++lock) {
        for (const char *flag : {"frequency-locked", "order-locked", "characteristic-locked"})
            set(lockValue(lock, flag), false);
    }
    set(fir(testedOutput, {"low-pass-only"}), false);
    // A marker again: the algorithm must be back at 0 after the switch has been used.
    m_preset->item(fir(testedOutput, {"algorithm-id"}))->setValue(2);
    CrossoverFirEditor *editor = makeEditor();
    auto *lowCutOff = child<QCheckBox>(editor, "lowCutOffCheckBox");
    // The stored value is low-pass-only, while the box says that there is a low cut-off: false in
    // the preset is a checked box.
    QVERIFY(lowCutOff->isChecked());

    GuiTest::showActive(m_hosts.front().get());
    lowCutOff->setFocus();
    QTRY_VERIFY(lowCutOff->hasFocus());
    // Space toggles the focused check box, so the change takes the route of a user's input and not
    // that of a setter.
    QTest::keyClick(lowCutOff, Qt::Key_Space);
    QCOMPARE(m_preset->value(fir(testedOutput, {"low-pass-only"})).toBool(), true);
    QCOMPARE(m_preset->value(fir(testedOutput, {"algorithm-id"})).toInt(), 0);
    for (const char *name : {"lowCutOffFrequencyDoubleSpinBox", "lowCutOffCharacteristicComboBox",
                             "lowCutOffOrderComboBox"})
        QVERIFY2(!child<QWidget>(editor, name)->isEnabled(), name);
    // Turning the low cut-off off must leave the high edge editable.
    QVERIFY(child<QWidget>(editor, "highCutOffFrequencyDoubleSpinBox")->isEnabled());

    QTest::keyClick(lowCutOff, Qt::Key_Space);
    QCOMPARE(m_preset->value(fir(testedOutput, {"low-pass-only"})).toBool(), false);
    QVERIFY(child<QWidget>(editor, "lowCutOffFrequencyDoubleSpinBox")->isEnabled());

    // The preset's value reaches the box inverted as well.
    set(fir(testedOutput, {"low-pass-only"}), true);
    QVERIFY(!lowCutOff->isChecked());
}

void TestCrossoverFirEditor::groupBoxSwitchesActiveUnderCustom()
{
    CrossoverFirEditor *editor = makeEditor();
    // The fixture's crossover type makes the box checkable, and init() has set active, so it
    // starts out checked.
    QVERIFY(editor->isCheckable());
    QVERIFY(editor->isChecked());
    // Set to a value other than 0, or the reset checked below could not be told from the starting
    // state.
    m_preset->item(fir(testedOutput, {"algorithm-id"}))->setValue(2);
    GuiTest::showActive(m_hosts.front().get());

    // A checkable group box takes the keyboard focus itself, and Space toggles it like a check
    // box.
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus());
    QTest::keyClick(editor, Qt::Key_Space);
    QCOMPARE(m_preset->value(fir(testedOutput, {"active"})).toBool(), false);
    // Switching the FIR off clears the pre-FIR delay and the algorithm.
    QCOMPARE(m_preset->value(outputAddress(testedOutput) + TreeItemAddress{"pre-fir-delay"}).toInt(), 0);
    QCOMPARE(m_preset->value(fir(testedOutput, {"algorithm-id"})).toInt(), 0);
    QVERIFY(!child<QWidget>(editor, "highCutOffFrequencyDoubleSpinBox")->isEnabled());
    QVERIFY(!child<QWidget>(editor, "tapsBox")->isEnabled());

    // The box itself has stayed enabled while its fields were disabled, so the same key switches
    // the FIR on again.
    QTest::keyClick(editor, Qt::Key_Space);
    QCOMPARE(m_preset->value(fir(testedOutput, {"active"})).toBool(), true);
    QVERIFY(child<QWidget>(editor, "tapsBox")->isEnabled());
}

void TestCrossoverFirEditor::typedValueOutsideTheRangeIsHeld()
{
    // The frequency lock and the SPL lock would disable the two boxes this test types into.
    for (int lock = 0; lock < MaximalLocks; ++lock)
        set(lockValue(lock, "frequency-locked"), false);
    set(TreeItemAddress{"device", "spl-locked"}, false);
    CrossoverFirEditor *editor = makeEditor();
    GuiTest::showActive(m_hosts.front().get());

    auto *frequency = child<QDoubleSpinBox>(editor, "highCutOffFrequencyDoubleSpinBox");
    // Above the box's maximum of 24000.
    EditorTest::typeInto(frequency, QStringLiteral("99999"));
    const double stored = m_preset->value(fir(testedOutput, {"frequency", 1})).toDouble();
    // Which value results is left open: the text may be clamped or rejected. The rule is that the
    // preset stays between 20 and 24000 and that the box shows what is stored.
    QVERIFY2(stored >= 20 && stored <= 24000, qPrintable(QString::number(stored)));
    QCOMPARE(frequency->value(), stored);

    auto *spl = child<QDoubleSpinBox>(editor, "targetSPLBox");
    // The same rule at the lower end, with a value below the least SPL of 0.
    EditorTest::typeInto(spl, QStringLiteral("-5"));
    const double splStored = m_preset->value(fir(testedOutput, {"target-spl"})).toDouble();
    QVERIFY(splStored >= 0 && splStored <= 200);
    QCOMPARE(spl->value(), splStored);
}

void TestCrossoverFirEditor::crossoverTypeSwitchAppliesAtOnce()
{
    CrossoverFirEditor *editor = makeEditor();
    set(TreeItemAddress{"device", "xover-type"}, 2);
    // The editor gets no refresh() in this test; the changed preset item alone has to switch it
    // over.
    QVERIFY(!editor->isCheckable());
    for (const char *name : {"allowLatencyDoubleSpinBox", "targetSPLBox", "equalizeMeasurementCheckBox",
                             "irWindowingCheckBox", "allowLatencyLabel", "targetSPLLabel"})
        QVERIFY2(child<QWidget>(editor, name)->isHidden(), name);
    // The FIR types turn equalizing on: the smoothing row stays.
    QVERIFY(!child<QWidget>(editor, "smoothingBandwidthBox")->isHidden());
    set(TreeItemAddress{"device", "xover-type"}, 1);
    // Here the switch of type alone leaves the smoothing row hidden. The "FIR, active" row of
    // stateRules_data() shows it under the same type because equalizing is set afterwards.
    QVERIFY(child<QWidget>(editor, "smoothingBandwidthBox")->isHidden());
    // Each pass goes back to custom first, so that the second hiding is not just the first one
    // still in force.
    for (int type : {3, 0}) {
        set(TreeItemAddress{"device", "xover-type"}, 4);
        QVERIFY(!editor->isHidden());
        set(TreeItemAddress{"device", "xover-type"}, type);
        QVERIFY(editor->isHidden());
    }
}

void TestCrossoverFirEditor::texts_data()
{
    // Two inputs are told apart by the rows: the latency texts depend on the preset type, the
    // level in the SPL tooltip on the device type of the project.
    QTest::addColumn<int>("presetType");
    QTest::addColumn<int>("deviceType"); // 0: no amplifier characteristic
    QTest::addColumn<QString>("latencyLabel");
    QTest::addColumn<QString>("latencyTip");
    QTest::addColumn<QString>("latencyBoxTip");
    QTest::addColumn<QString>("splTip");

    const QString amp = QStringLiteral("Target Latency (w/o 2.54 ms system)");
    const QString ampTip = QStringLiteral("Target Latency (excluding 2.54 ms system latency from Analog In)");
    const QString ampBox = QStringLiteral("+ 2.54 ms system latency");
    const QString other = QStringLiteral("Target Latency");
    const QString otherTip = QStringLiteral("Target Latency (not including system latency)");
    const QString otherBox = QStringLiteral("+ system latency");
    QTest::newRow("amplifier, generic device") << int(Orv::AmplifierPresetType) << 0x87 << amp << ampTip << ampBox
                                               << "Target SPL @ 0 dBu analog in / -22.9 dBFS digital in";
    QTest::newRow("amplifier, VT3 levels") << int(Orv::AmplifierPresetType) << 134 << amp << ampTip << ampBox
                                           << "Target SPL @ 0 dBu analog in / -28.5 dBFS digital in";
    QTest::newRow("amplifier, WMBR levels") << int(Orv::AmplifierPresetType) << 64 << amp << ampTip << ampBox
                                            << "Target SPL @ 0 dBu analog in / 0.0 dBFS digital in";
    // With no amplifier data there is no digital level to give, so the tooltip ends after the
    // analog part.
    QTest::newRow("amplifier, no characteristic") << int(Orv::AmplifierPresetType) << 0 << amp << ampTip << ampBox
                                                  << "Target SPL @ 0 dBu analog in";
    // The same device as in the first row: the SPL tooltip is the same, while the latency texts
    // drop the 2.54 ms.
    QTest::newRow("T-Row") << int(Orv::TRowPresetType) << 0x87 << other << otherTip << otherBox
                           << "Target SPL @ 0 dBu analog in / -22.9 dBFS digital in";
    QTest::newRow("WMBR") << int(Orv::WmbrPresetType) << 64 << other << otherTip << otherBox
                          << "Target SPL @ 0 dBu analog in / 0.0 dBFS digital in";
}

void TestCrossoverFirEditor::texts()
{
    QFETCH(int, presetType);
    QFETCH(int, deviceType);
    QFETCH(QString, latencyLabel);
    QFETCH(QString, latencyTip);
    QFETCH(QString, latencyBoxTip);
    QFETCH(QString, splTip);

    // Replaces the preset of init() before any editor points to it.
    m_preset = defaultPreset(presetType);
    std::unique_ptr<AmplifierProject> project;
    if (deviceType) {
        project = std::make_unique<AmplifierProject>(deviceType);
        auto *context = new OrvPresetContext(project.get());
        // The context becomes a child of the preset and is deleted with it. It holds a plain
        // pointer to the project, so the project must outlive the preset.
        context->setParent(m_preset.get());
        m_preset->setContext(context);
    }
    CrossoverFirEditor *editor = makeEditor(0);
    QCOMPARE(child<QLabel>(editor, "allowLatencyLabel")->text(), latencyLabel);
    QCOMPARE(child<QLabel>(editor, "allowLatencyLabel")->toolTip(), latencyTip);
    QCOMPARE(child<QWidget>(editor, "allowLatencyDoubleSpinBox")->toolTip(), latencyBoxTip);
    QCOMPARE(child<QLabel>(editor, "targetSPLLabel")->toolTip(), splTip);

    // refresh() follows a preset that changed its type.
    m_preset->setPresetTypeId(presetType == Orv::AmplifierPresetType ? Orv::TRowPresetType
                                                                     : Orv::AmplifierPresetType);
    // The changed type is picked up on an explicit refresh(): an amplifier preset becomes a T-Row
    // one, and the other types become amplifier presets.
    editor->refresh();
    // Each row crosses between the two label texts this way, so it is enough that the text is no
    // longer the old one.
    QVERIFY(child<QLabel>(editor, "allowLatencyLabel")->text() != latencyLabel);
    // The project is a local and would be destroyed at the end of this function, but the preset is
    // a member. Clearing the editors and the preset here keeps the context from outliving its
    // project. The cleanup() that Qt Test calls afterwards finds nothing left to do.
    cleanup(); // before the project the context reads from
}

void TestCrossoverFirEditor::deletedPresetLeavesTheEditorInert()
{
    CrossoverFirEditor *editor = makeEditor();
    const QString latency = child<QLabel>(editor, "allowLatencyLabel")->text();
    // From here on the editor is alone. The calls and changes that follow must not reach the
    // deleted preset.
    m_preset.reset();
    editor->refresh();
    editor->updateTexts();
    editor->setChecked(!editor->isChecked());
    child<QCheckBox>(editor, "lowCutOffCheckBox")->toggle();
    child<QDoubleSpinBox>(editor, "highCutOffFrequencyDoubleSpinBox")->setValue(777);
    child<QComboBox>(editor, "highCutOffOrderComboBox")->setCurrentIndex(1);
    QCOMPARE(child<QLabel>(editor, "allowLatencyLabel")->text(), latency);
    // The box still works as a plain widget: it keeps the 777, though nothing is there to store
    // it.
    QCOMPARE(child<QDoubleSpinBox>(editor, "highCutOffFrequencyDoubleSpinBox")->value(), 777.0);
}

void TestCrossoverFirEditor::otherPresetTypesThrowNothing_data()
{
    QTest::addColumn<int>("presetType");
    // One row per registered type, named after its number, so a failure tells which type it was.
    for (int type : registeredPresetTypes())
        QTest::newRow(qPrintable(QString::number(type))) << type;
}

void TestCrossoverFirEditor::otherPresetTypesThrowNothing()
{
    QFETCH(int, presetType);
    m_preset = defaultPreset(presetType);
    try {
        // Output 0 and one past the last: neither may throw.
        const int outputs = m_preset->outputCount();
        CrossoverFirEditor *editor = makeEditor(0);
        // Outputs count from 0, so the number of outputs is the index of one that does not exist.
        CrossoverFirEditor *missing = makeEditor(outputs);
        editor->refresh();
        missing->refresh();
        // Not each preset type has a crossover type or a FIR on output 0, so both are asked for
        // before they are used.
        if (m_preset->hasItem(TreeItemAddress{"device", "xover-type"}))
            set(TreeItemAddress{"device", "xover-type"}, 4);
        if (m_preset->hasItem(crossoverFirAddress(0))) {
            set(fir(0, {"active"}), true);
            QVERIFY(!editor->isHidden());
            // setValue() needs neither focus nor an enabled box, so the write is tested whatever
            // the locks of this preset type are.
            child<QDoubleSpinBox>(editor, "highCutOffFrequencyDoubleSpinBox")->setValue(3000);
            QCOMPARE(m_preset->value(fir(0, {"frequency", 1})).toDouble(), 3000.0);
        }
        // A box of the missing output writes nothing.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No preset item at .*frequency\\[1\\]"));
        // The box of the missing output still emits its signal. The outcome must be the expected
        // warning and not an exception.
        child<QDoubleSpinBox>(missing, "highCutOffFrequencyDoubleSpinBox")->setValue(2500);
    } catch (const std::exception &error) {
        // Reported as a failure of this row with the exception's text.
        QFAIL(error.what());
    }
}

void TestCrossoverFirEditor::screenshots()
{
    // At the form's size, as the crossover page lays them out.
    const auto picture = [this](int output, const QString &name) {
        // The editor is a window of its own here, without a host form, so that it can have the
        // form's exact size. m_hosts owns it, and the returned pointer stays valid until
        // cleanup().
        auto *editor = new CrossoverFirEditor(m_preset.get(), output);
        m_hosts.emplace_back(editor);
        editor->setStyleSheet(EditorTest::designerStyleSheet());
        editor->resize(400, 592);
        GuiTest::saveScreenshot(editor, name);
        return editor;
    };
    set(TreeItemAddress{"device", "spl-locked"}, false);
    set(lockValue(lockAbove, "frequency-locked"), false);
    // The SPL lock and the frequency lock above were opened first, so the picture shows those two
    // boxes enabled.
    CrossoverFirEditor *custom = picture(testedOutput, QStringLiteral("crossoverfireditor_custom"));
    QVERIFY(custom->isCheckable());
    // The target bands squeezed to the EQ editor's least height at the form's
    // size; with room the editor takes its greatest and the plot reads.
    custom->resize(400, custom->height() + 250);
    // The 250 added are more than the 150 between the EQ's least height of 200 and its greatest of
    // 350, so the maximum is what stops its growth.
    QCOMPARE(custom->eqEditor()->height(), 350);
    GuiTest::saveScreenshot(custom, QStringLiteral("crossoverfireditor_custom_tall"));

    set(TreeItemAddress{"device", "xover-type"}, 2);
    // Type 2 is one of the FIR types, whose box has no check mark; another output is used, so a
    // new editor is built under that type.
    QVERIFY(!picture(testedOutput + 1, QStringLiteral("crossoverfireditor_fir"))->isCheckable());
}

// The .moc file must come after the class, as the Q_OBJECT class is defined in a .cpp file and has
// no header for moc to read.
SORVANE_GUITEST_MAIN(TestCrossoverFirEditor)
#include "tst_crossoverfireditor.moc"
