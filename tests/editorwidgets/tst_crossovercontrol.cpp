/*
 * Drives a crossover control, the box that edits the crossover between two outputs, against a
 * preset fixture in both directions: preset values must reach the widgets, and clicks, keys and
 * typed text must reach the preset. init() builds the preset anew for a test function or data row,
 * makeControl() hosts a control on it, and cleanup() drops the widgets before the preset they
 * point to. The broadest test puts two FIR editors beside the control on one preset and compares
 * all three with the stored values after an edit. Others redirect or unassign a lock, delete the
 * preset early or change its type.
 */
#include "crossovercontrol.h"
#include "crossoverfireditor.h"
#include "devicepreset.h"
#include "editorfixtures.h"
#include "editortestsupport.h"
#include "orvdevicemodels.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

using namespace EditorFixtures;

namespace {

// Edge values come in pairs: index 0 is an output's low edge and index 1 its high edge. The
// crossover between outputs 2 and 3 is therefore fir(2, {"frequency", 1}) on the lower side and
// fir(3, {"frequency", 0}) on the upper side.
TreeItemAddress fir(int output, const TreeItemAddress &relative)
{
    return crossoverFirAddress(output) + relative;
}

TreeItemAddress lockValue(int lock, const TreeItemAddress &relative)
{
    return TreeItemAddress{"device", "xover-lock", lock} + relative;
}

// The order matters: lockButtonsWriteAndDriveTheirFields() pairs its buttons with these by index,
// and cascadesThroughLocks() maps the letters f, o and c to entries 0, 1 and 2.
const char *const lockFlags[] = {"frequency-locked", "order-locked", "characteristic-locked"};

} // namespace

class TestCrossoverControl : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each test function, and for a data-driven one
    // around each row, so no row sees the preset another one changed.
    void init();
    void cleanup();

    void form();
    void showsTheLowerOutputsHighEdge();
    void lockButtonsWriteAndDriveTheirFields();
    void overlapSwitchKeepsTheRatio();
    void cascadesThroughLocks_data();
    void cascadesThroughLocks();
    void outputMapChangeRebinds();
    void unassignedLockWritesNothing();
    void outputMapAndInputType();
    void deletedPresetLeavesTheControlInert();
    void otherPresetTypesThrowNothing_data();
    void otherPresetTypesThrowNothing();
    void screenshots();

private:
    // Callers use the returned control without deleting it; the host form built around it is kept
    // in m_hosts until cleanup().
    CrossoverControl *makeControl(int lock);
    void set(const TreeItemAddress &address, const QVariant &value) { m_preset->setValue(address, value); }
    void clearLockFlags();
    // Looks a widget up by type and object name. A missing name or a wrong type ends the whole
    // program through qFatal() instead of failing one test, which is why callers use the result
    // without a null check.
    template<typename T>
    static T *child(const QWidget *parent, const char *name)
    {
        auto *widget = parent->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no %s", name);
        return widget;
    }

    // The controls are handed a plain pointer to this preset, so a test may delete or replace it
    // under its own control.
    std::unique_ptr<DevicePreset> m_preset;
    // The top-level widgets of the running test, in the order they were made: front() is the host
    // of the first control.
    std::vector<std::unique_ptr<QWidget>> m_hosts;
};

void TestCrossoverControl::init()
{
    m_preset = maximalAmplifierPreset();
    // The FIR of each output is switched on here so that the tests start from usable crossover
    // fields.
    for (int n = 0; n < MaximalOutputs; ++n)
        set(fir(n, {"active"}), true);
}

void TestCrossoverControl::cleanup()
{
    // The order is deliberate: the widgets are destroyed while the preset they point to still
    // exists. deletedPresetLeavesTheControlInert() is the test for the reverse order.
    m_hosts.clear();
    m_preset.reset();
}

CrossoverControl *TestCrossoverControl::makeControl(int lock)
{
    auto *control = new CrossoverControl(m_preset.get(), lock);
    m_hosts.emplace_back(EditorTest::makeHostForm(control, 290));
    return control;
}

// The fixture has the lock flags set, and a set flag ties the two edges of a crossover together. A
// test that needs different values on both sides, such as 1250 below and 700 above, has to call
// this before it writes them.
void TestCrossoverControl::clearLockFlags()
{
    for (int lock = 0; lock < MaximalLocks; ++lock) {
        for (const char *flag : lockFlags)
            set(lockValue(lock, {flag}), false);
    }
}

void TestCrossoverControl::form()
{
    // With a null preset nothing is bound, so the title is still the placeholder of the form and
    // the value fields are disabled.
    CrossoverControl bare(nullptr, 0);
    QCOMPARE(bare.objectName(), QStringLiteral("CrossoverControl"));
    QCOMPARE(bare.windowTitle(), QStringLiteral("GroupBox"));
    QCOMPARE(bare.title(), QStringLiteral("Crossover x ↔ y"));
    QCOMPARE(bare.size(), QSize(278, 155));
    for (const char *name : {"frequencyDoubleSpinBox", "characteristicComboBox", "orderComboBox", "overlapRatioBox"})
        QVERIFY2(!child<QWidget>(&bare, name)->isEnabled(), name);
    for (const char *name : {"frequencyLockButton", "characteristicLockButton", "orderLockButton"}) {
        auto *button = child<QPushButton>(&bare, name);
        QVERIFY(button->isCheckable());
        QVERIFY(!button->isChecked());
        QCOMPARE(button->minimumWidth(), 24);
        QCOMPARE(button->maximumWidth(), 24);
        // Both images are there: an unlocked and a locked look.
        QVERIFY2(!button->icon().pixmap(16, QIcon::Normal, QIcon::Off).isNull(), name);
        QVERIFY2(!button->icon().pixmap(16, QIcon::Normal, QIcon::On).isNull(), name);
        QVERIFY(button->icon().pixmap(16, QIcon::Normal, QIcon::Off).toImage()
                != button->icon().pixmap(16, QIcon::Normal, QIcon::On).toImage());
    }
    auto *overlap = child<QPushButton>(&bare, "overlapActiveButton");
    QCOMPARE(overlap->size(), QSize(24, 24));
    QCOMPARE(overlap->toolTip(), QStringLiteral("Overlap Compensation Active"));
    QVERIFY(!overlap->icon().isNull());
    auto *ratio = child<QDoubleSpinBox>(&bare, "overlapRatioBox");
    QCOMPARE(ratio->suffix(), QStringLiteral(" in HF"));
    QCOMPARE(ratio->maximum(), 1.0);
    QCOMPARE(ratio->toolTip(), QStringLiteral("Overlap Compensation Distribution Ratio (0 = LF, 1 = HF)"));
    auto *characteristic = child<QComboBox>(&bare, "characteristicComboBox");
    QCOMPARE(characteristic->count(), 4);
    // The row number is the stored value: the tests below write characteristic 3 and expect row 3
    // to be current.
    QCOMPARE(characteristic->itemText(3), QStringLiteral("Linkwitz-Riley"));
}

void TestCrossoverControl::showsTheLowerOutputsHighEdge()
{
    clearLockFlags();
    set(fir(2, {"frequency", 1}), 1250.0);
    set(fir(2, {"characteristic", 1}), 3);
    set(fir(2, {"order", 1}), 6);
    set(fir(3, {"frequency", 0}), 700.0);
    // Lock 2 joins outputs 2 and 3, which the title counts from one, hence 3↔4. The two sides hold
    // 1250 and 700, so the value shown tells which edge the control reads.
    CrossoverControl *control = makeControl(2);
    QCOMPARE(control->title(), QStringLiteral("Crossover 3↔4"));
    QCOMPARE(child<QDoubleSpinBox>(control, "frequencyDoubleSpinBox")->value(), 1250.0);
    QCOMPARE(child<QComboBox>(control, "characteristicComboBox")->currentIndex(), 3);
    auto *order = child<QComboBox>(control, "orderComboBox");
    // Rows start at order 1 and each order adds 6 dB per octave: order 6 sits in row 5 and reads
    // 36 dB/Oct.
    QCOMPARE(order->currentIndex(), 5);
    QCOMPARE(order->currentText(), QStringLiteral("36 dB/Oct"));
    // Linkwitz-Riley on the lower edge forbids odd slopes.
    QVERIFY(!(order->model()->flags(order->model()->index(2, 0)) & Qt::ItemIsEnabled));
    // Row 3 is order 4, an even one, and stays selectable, while row 2 above is order 3 and does
    // not.
    QVERIFY(order->model()->flags(order->model()->index(3, 0)) & Qt::ItemIsEnabled);
    // A later preset change reaches the field.
    set(fir(2, {"frequency", 1}), 1300.0);
    QCOMPARE(child<QDoubleSpinBox>(control, "frequencyDoubleSpinBox")->value(), 1300.0);
}

void TestCrossoverControl::lockButtonsWriteAndDriveTheirFields()
{
    CrossoverControl *control = makeControl(1);
    GuiTest::showActive(m_hosts.front().get());
    // In lockFlags order: frequency, order, characteristic.
    const QList<QPair<const char *, const char *>> pairs{{"frequencyLockButton", "frequencyDoubleSpinBox"},
                                                        {"orderLockButton", "orderComboBox"},
                                                        {"characteristicLockButton", "characteristicComboBox"}};
    // Each pass ends with its flag set again, so the next pair starts from the same locked state.
    for (int i = 0; i < pairs.size(); ++i) {
        auto *button = child<QPushButton>(control, pairs.at(i).first);
        QWidget *field = child<QWidget>(control, pairs.at(i).second);
        QVERIFY(button->isChecked()); // every flag of the fixture is set
        QVERIFY(field->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(m_preset->value(lockValue(1, {lockFlags[i]})).toBool(), false);
        // The control's field is usable while the lock is on. Without the lock the two edges are
        // separate values and are edited in the editors of their outputs, as the rows of
        // cascadesThroughLocks_data() show.
        QVERIFY(!field->isEnabled());
        // The preset switching the lock on reaches button and field.
        set(lockValue(1, {lockFlags[i]}), true);
        QVERIFY(button->isChecked());
        QVERIFY(field->isEnabled());
    }
}

void TestCrossoverControl::overlapSwitchKeepsTheRatio()
{
    CrossoverControl *control = makeControl(0);
    auto *ratio = child<QDoubleSpinBox>(control, "overlapRatioBox");
    auto *overlap = child<QPushButton>(control, "overlapActiveButton");
    QCOMPARE(ratio->value(), 0.5); // never written: the element's default
    QVERIFY(overlap->isChecked());
    QVERIFY(ratio->isEnabled());
    GuiTest::showActive(m_hosts.front().get());
    QTest::mouseClick(overlap, Qt::LeftButton);
    QCOMPARE(m_preset->value(lockValue(0, {"overlap-active"})).toBool(), false);
    QVERIFY(!ratio->isEnabled());
    // Switching the compensation off disables the box but must not overwrite the stored ratio with
    // 0 or 1.
    QCOMPARE(m_preset->value(lockValue(0, {"overlap-ratio"})).toDouble(), 0.5);
    // Switched on again first, because a disabled box would not take the typed text.
    QTest::mouseClick(overlap, Qt::LeftButton);
    EditorTest::typeInto(ratio, QStringLiteral("0.8"));
    QCOMPARE(m_preset->value(lockValue(0, {"overlap-ratio"})).toDouble(), 0.8);
}

// Names the widget that a row of cascadesThroughLocks() operates: the control's field, the field
// in either output's editor, or the control's lock button.
enum Edit { ControlField, LowerEditor, UpperEditor, ControlLockButton };
// addColumn<Edit>() and QFETCH need the enum to be known as a metatype.
Q_DECLARE_METATYPE(Edit)

void TestCrossoverControl::cascadesThroughLocks_data()
{
    QTest::addColumn<QString>("flags"); // of lock 2 (outputs 2 and 3): f, o, c
    QTest::addColumn<QString>("element");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("input"); // typed text; empty: one step down or a click
    // The expected values are doubles for all three elements, so that one pair of columns serves
    // frequencies, orders and characteristics alike.
    QTest::addColumn<double>("lowerHigh"); // output 2's [1] afterwards
    QTest::addColumn<double>("upperLow"); // output 3's [0] afterwards
    // Both flags speak of the edited element after the edit. In each row one is the opposite of
    // the other: a value is edited either in the control or in the two editors.
    QTest::addColumn<bool>("editorsEnabled");
    QTest::addColumn<bool>("controlEnabled");

    // Before the flags: frequencies 1000 | 800, characteristics Butterworth,
    // orders 2 | 5. Setting a flag copies the lower value upwards.
    // clang-format off
    QTest::newRow("locked, control frequency")     << "f"   << "frequency" << ControlField << "1500" << 1500. << 1500. << false << true;
    // The edges are free, so output 2 takes 1500 and output 3 keeps its 800.
    QTest::newRow("unlocked, lower editor")        << ""    << "frequency" << LowerEditor  << "1500" << 1500. << 800.  << true  << false;
    // The order and characteristic locks must not carry a frequency: 600 stays on output 3 and
    // output 2 keeps 1000.
    QTest::newRow("others locked, upper editor")   << "oc"  << "frequency" << UpperEditor  << "600"  << 1000. << 600.  << true  << false;
    // Setting the flag makes the orders 2 | 2. One step down moves the control from row 1 to row
    // 2, which is order 3, and the lock writes it to both sides.
    QTest::newRow("locked, control order")         << "o"   << "order"     << ControlField << ""     << 3.    << 3.    << false << true;
    QTest::newRow("unlocked, lower editor order")  << "fc"  << "order"     << LowerEditor  << ""     << 3.    << 5.    << true  << false;
    QTest::newRow("locked, control characteristic")<< "c"   << "characteristic" << ControlField << "" << 3.  << 3.    << false << true;
    // Locking from the button copies as well: output 2's 1000 replaces the 800 of output 3.
    QTest::newRow("control locks frequency")       << ""    << "frequency" << ControlLockButton << "" << 1000. << 1000. << false << true;
    // The flag set beforehand has already turned 800 into 1000. Unlocking restores nothing, so
    // both sides still hold 1000.
    QTest::newRow("control unlocks frequency")     << "f"   << "frequency" << ControlLockButton << "" << 1000. << 1000. << true  << false;
    QTest::newRow("control locks order")           << "fc"  << "order"     << ControlLockButton << "" << 2.    << 2.    << false << true;
    // clang-format on
}

void TestCrossoverControl::cascadesThroughLocks()
{
    QFETCH(QString, flags);
    QFETCH(QString, element);
    QFETCH(Edit, edit);
    QFETCH(QString, input);
    QFETCH(double, lowerHigh);
    QFETCH(double, upperLow);
    QFETCH(bool, editorsEnabled);
    QFETCH(bool, controlEnabled);

    // The locks are opened before the values are written; otherwise the two sides could not hold
    // the different frequencies and orders the rows start from.
    clearLockFlags();
    set(fir(2, {"frequency", 1}), 1000.0);
    set(fir(3, {"frequency", 0}), 800.0);
    set(fir(2, {"characteristic", 1}), 2);
    set(fir(3, {"characteristic", 0}), 2);
    set(fir(2, {"order", 1}), 2);
    set(fir(3, {"order", 0}), 5);
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *lower = new CrossoverFirEditor(m_preset.get(), 2);
    auto *upper = new CrossoverFirEditor(m_preset.get(), 3);
    auto *control = new CrossoverControl(m_preset.get(), 2);
    layout->addWidget(control);
    layout->addWidget(lower);
    layout->addWidget(upper);
    // The page, with the control and both editors in its layout, is hosted as one window, so all
    // three react to the same preset at the same time.
    m_hosts.emplace_back(EditorTest::makeHostForm(page, 420));
    GuiTest::showActive(m_hosts.back().get());

    // The flags are set after the widgets exist. The copy from the lower to the upper side and the
    // change of the enabled states thus have to reach live widgets.
    for (int i = 0; i < 3; ++i) {
        if (flags.contains("foc"[i]))
            set(lockValue(2, {lockFlags[i]}), true);
    }

    const QByteArray capitalised = element.left(1).toUpper().toLatin1() + element.mid(1).toLatin1();
    const QByteArray fieldSuffix = element == "frequency" ? "DoubleSpinBox" : "ComboBox";
    const QByteArray controlName = element.toLatin1() + fieldSuffix;
    // The crossover is the high edge of the lower output and the low edge of the upper one. For
    // "order" the names become highCutOffOrderComboBox and lowCutOffOrderComboBox, and the
    // control's own field is orderComboBox.
    const QByteArray lowerName = "highCutOff" + capitalised + fieldSuffix;
    const QByteArray upperName = "lowCutOff" + capitalised + fieldSuffix;
    QWidget *target = nullptr;
    switch (edit) {
    case ControlField:
        target = child<QWidget>(control, controlName.constData());
        break;
    case LowerEditor:
        target = child<QWidget>(lower, lowerName.constData());
        break;
    case UpperEditor:
        target = child<QWidget>(upper, upperName.constData());
        break;
    case ControlLockButton:
        target = child<QWidget>(control, QByteArray(element.toLatin1() + "LockButton").constData());
        break;
    }
    // Input sent to a disabled widget would be lost and show up below as a wrong value, so the
    // cause is checked first.
    QVERIFY2(target->isEnabled(), "the edited widget is usable");
    if (edit == ControlLockButton) {
        QTest::mouseClick(target, Qt::LeftButton);
    } else if (auto *spin = qobject_cast<QAbstractSpinBox *>(target)) {
        EditorTest::typeInto(spin, input);
    } else {
        target->setFocus();
        // Key_Down moves a combo box by one enabled row, and the box should have the focus before
        // the key is sent.
        QTRY_VERIFY(target->hasFocus());
        QTest::keyClick(target, Qt::Key_Down);
    }

    QCOMPARE(m_preset->value(fir(2, {element, 1})).toDouble(), lowerHigh);
    QCOMPARE(m_preset->value(fir(3, {element, 0})).toDouble(), upperLow);
    QCOMPARE(child<QWidget>(lower, lowerName.constData())->isEnabled(), editorsEnabled);
    QCOMPARE(child<QWidget>(upper, upperName.constData())->isEnabled(), editorsEnabled);
    QCOMPARE(child<QWidget>(control, controlName.constData())->isEnabled(), controlEnabled);
    // What the preset holds is what the three show; an order row is the
    // order less one.
    const auto shown = [&element](QWidget *widget) -> double {
        if (auto *spin = qobject_cast<QDoubleSpinBox *>(widget))
            return spin->value();
        return static_cast<QComboBox *>(widget)->currentIndex() + (element == "order" ? 1 : 0);
    };
    QCOMPARE(shown(child<QWidget>(lower, lowerName.constData())), lowerHigh);
    QCOMPARE(shown(child<QWidget>(upper, upperName.constData())), upperLow);
    // The control shows the lower output's value even when the sides differ: after 600 is typed in
    // the upper editor it still reads 1000.
    QCOMPARE(shown(child<QWidget>(control, controlName.constData())), lowerHigh);
}

void TestCrossoverControl::outputMapChangeRebinds()
{
    // Outputs 0 and 1 get different frequencies and characteristics, so that each field tells
    // which output the control is bound to. The frequency lock is set so that the field accepts
    // the typing at the end.
    clearLockFlags();
    set(fir(0, {"frequency", 1}), 333.0);
    set(fir(0, {"characteristic", 1}), 3);
    set(fir(1, {"frequency", 1}), 1111.0);
    set(fir(1, {"characteristic", 1}), 2);
    set(fir(2, {"characteristic", 0}), 2);
    set(lockValue(1, {"frequency-locked"}), true);
    CrossoverControl *control = makeControl(1);
    auto *frequency = child<QDoubleSpinBox>(control, "frequencyDoubleSpinBox");
    auto *order = child<QComboBox>(control, "orderComboBox");
    QCOMPARE(control->title(), QStringLiteral("Crossover 2↔3"));
    QCOMPARE(frequency->value(), 1111.0);
    // Output 1's edge is characteristic 2, which allows the odd order 3 in row 2. The same row
    // must be disabled after the map changes.
    QVERIFY(order->model()->flags(order->model()->index(2, 0)) & Qt::ItemIsEnabled);

    set(TreeItemAddress{"device", "xover-lock", 1, "output-map", 0}, 0);
    QCOMPARE(control->title(), QStringLiteral("Crossover 1↔3"));
    QCOMPARE(frequency->value(), 333.0);
    QCOMPARE(child<QComboBox>(control, "characteristicComboBox")->currentIndex(), 3);
    // The slopes follow output 0's Linkwitz-Riley edge now.
    QVERIFY(!(order->model()->flags(order->model()->index(2, 0)) & Qt::ItemIsEnabled));

    GuiTest::showActive(m_hosts.front().get());
    EditorTest::typeInto(frequency, QStringLiteral("444"));
    QCOMPARE(m_preset->value(fir(0, {"frequency", 1})).toDouble(), 444.0);
    // The old binding has to be gone: the typed 444 goes to output 0, and output 1 keeps 1111.
    QCOMPARE(m_preset->value(fir(1, {"frequency", 1})).toDouble(), 1111.0);
}

void TestCrossoverControl::unassignedLockWritesNothing()
{
    CrossoverControl *control = makeControl(1);
    const QList<TreeItemAddress> everyEdge{TreeItemAddress{"device", "output", -1, "crossover-fir", "frequency", -1},
                                           TreeItemAddress{"device", "output", -1, "crossover-fir", "order", -1},
                                           TreeItemAddress{"device", "output", -1, "crossover-fir", "characteristic", -1}};
    set(TreeItemAddress{"device", "xover-lock", 1, "output-map", 0}, -1);
    // Taken after the map has changed, so that the comparison below sees just the effect of
    // setValue().
    const QVariantList before = m_preset->values(everyEdge);
    QCOMPARE(control->title(), QStringLiteral("Crossover -?-↔3"));
    // The button still shows the stored flag, but a set flag alone does not enable the fields: the
    // lower output must be assigned too.
    QVERIFY(child<QPushButton>(control, "frequencyLockButton")->isChecked());
    for (const char *name : {"frequencyDoubleSpinBox", "characteristicComboBox", "orderComboBox"})
        QVERIFY2(!child<QWidget>(control, name)->isEnabled(), name);

    // setValue() works on a disabled box and still emits its signal, so the write is attempted.
    // The warning is expected, and Qt Test fails the test if it does not arrive.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No preset item at .*output\\[-1\\].*"));
    child<QDoubleSpinBox>(control, "frequencyDoubleSpinBox")->setValue(4321);
    QCOMPARE(m_preset->values(everyEdge), before);

    set(TreeItemAddress{"device", "xover-lock", 1, "output-map", 0}, 1);
    // Assigning output 1 again binds the fields anew, and the 4321 left in the box gives way to
    // the stored frequency.
    QVERIFY(child<QWidget>(control, "frequencyDoubleSpinBox")->isEnabled());
    QCOMPARE(child<QDoubleSpinBox>(control, "frequencyDoubleSpinBox")->value(),
             m_preset->value(fir(1, {"frequency", 1})).toDouble());
}

void TestCrossoverControl::outputMapAndInputType()
{
    CrossoverControl *control = makeControl(3);
    QCOMPARE(control->outputMap(0), 3);
    QCOMPARE(control->outputMap(1), 4);
    // The input type belongs to the output in map entry 0. It reads 0 once that entry is -1, and
    // also when the preset is gone.
    QCOMPARE(control->lowerOutputInputType(), int(Orv::InputUserSum));
    set(TreeItemAddress{"device", "xover-lock", 3, "output-map", 0}, -1);
    QCOMPARE(control->outputMap(0), -1);
    QCOMPARE(control->lowerOutputInputType(), 0);
    // A lock the preset does not have reads as 0 and binds nothing.
    m_preset->setChildCount(deviceAddress(), QStringLiteral("xover-lock"), 2);
    // This 0 differs from the -1 of an unassigned entry, and 0 is an output number as well, so the
    // value alone does not tell that the lock is missing.
    QCOMPARE(control->outputMap(1), 0);
    control->updateOutputs();
    QVERIFY(!child<QWidget>(control, "frequencyDoubleSpinBox")->isEnabled());
}

void TestCrossoverControl::deletedPresetLeavesTheControlInert()
{
    CrossoverControl *control = makeControl(2);
    const QString title = control->title();
    // The preset goes while the control is still alive. The calls below must neither reach the
    // deleted object nor change the title.
    m_preset.reset();
    control->updateOutputs();
    control->updateTitle();
    QCOMPARE(control->title(), title);
    QCOMPARE(control->outputMap(0), 0);
    QCOMPARE(control->lowerOutputInputType(), 0);
    // Nothing is compared after these changes. They fire the signals that would normally write to
    // the preset, and the test passes if they return.
    child<QPushButton>(control, "frequencyLockButton")->toggle();
    child<QPushButton>(control, "overlapActiveButton")->toggle();
    child<QDoubleSpinBox>(control, "frequencyDoubleSpinBox")->setValue(999);
    child<QComboBox>(control, "orderComboBox")->setCurrentIndex(2);
}

void TestCrossoverControl::otherPresetTypesThrowNothing_data()
{
    QTest::addColumn<int>("presetType");
    for (int type : registeredPresetTypes())
        QTest::newRow(qPrintable(QString::number(type))) << type;
}

void TestCrossoverControl::otherPresetTypesThrowNothing()
{
    QFETCH(int, presetType);
    // Replaces the preset of init(). No widget has been made yet, so nothing points to the old
    // one.
    m_preset = defaultPreset(presetType);
    try {
        // The count is that of the maximal fixture, so a preset with fewer locks, or none, also
        // gets controls for locks it does not have.
        for (int lock = 0; lock < MaximalLocks; ++lock) {
            CrossoverControl *control = makeControl(lock);
            control->updateOutputs();
            control->updateTitle();
            control->lowerOutputInputType();
            // Without that lock's items the buttons write nothing.
            if (!m_preset->hasItem(lockValue(lock, {"frequency-locked"})))
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No preset item at .*frequency-locked"));
            // toggle() changes the button even when it is disabled, which a mouse click would not
            // do, so the write is attempted for each preset type.
            child<QPushButton>(control, "frequencyLockButton")->toggle();
            QVERIFY(!child<QWidget>(control, "frequencyDoubleSpinBox")->isEnabled()
                    || m_preset->hasItem(lockValue(lock, {"frequency-locked"})));
        }
    } catch (const std::exception &error) {
        // An exception becomes a failure of this row with its text, and the row's name gives the
        // preset type.
        QFAIL(error.what());
    }
}

void TestCrossoverControl::screenshots()
{
    const auto picture = [this](int lock, const QString &name) {
        // Without a host form the control is a window of its own, so it can be given exactly the
        // size of its form. m_hosts owns it here directly.
        auto *control = new CrossoverControl(m_preset.get(), lock);
        m_hosts.emplace_back(control);
        control->setStyleSheet(EditorTest::designerStyleSheet());
        control->resize(278, 155);
        GuiTest::saveScreenshot(control, name);
        return control;
    };
    QVERIFY(picture(1, QStringLiteral("crossovercontrol_locked"))->findChild<QWidget *>("frequencyDoubleSpinBox")->isEnabled());
    for (const char *flag : lockFlags)
        set(lockValue(2, {flag}), false);
    set(lockValue(2, {"overlap-active"}), false);
    // With its three flags cleared, lock 2 gives the unlocked look, while lock 1 above still had
    // the flags of the fixture.
    QVERIFY(!picture(2, QStringLiteral("crossovercontrol_unlocked"))->findChild<QWidget *>("frequencyDoubleSpinBox")->isEnabled());
}

// The class with Q_OBJECT is defined in a .cpp file, so the .moc file has to be included after it
// for its meta-object to exist.
SORVANE_GUITEST_MAIN(TestCrossoverControl)
#include "tst_crossovercontrol.moc"
