/*
 * Exercises UiPresetConnector, which binds widgets ("boxes") to addresses in a DevicePreset,
 * through real mouse and key events on a form that holds a box of each supported kind. A test sets
 * the preset and looks at a box, or operates a box and looks at the preset, while signal spies
 * count the writes so that echoes and double writes show up. The form, the preset and its
 * connector are built anew for each case and share one preset description. The preset owns its
 * connectors, and the connectors refer to boxes that the form owns, so either side may go first.
 * One case has to end the program, and for it the executable starts itself again with a special
 * argument that main() handles before any test runs.
 */
#include "delayeditor.h"
#include "debugoutput.h"
#include "guitest.h"
#include "testpresetdescription.h"
#include "uipresetconnector.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyleOptionGroupBox>

#include <climits>
#include <stdexcept>
#include <cmath>
#include <memory>

namespace {

// Passed to a second run of this executable by rangeWatchOfAnotherKindIsFatal() and looked up in
// main(), so both have to use this one constant.
const char fatalRangeWatchArgument[] = "--range-watch-a-line-edit";

// Gives an address of one tag relative to the connector's base address.
// TestPresetDescription::at() differs: its result is used directly on the preset, without a base.
TreeItemAddress at(const char *tag)
{
    return TreeItemAddress{tag};
}

// Offers its check-box area for clicks.
class TestGroupBox : public QGroupBox
{
public:
    using QGroupBox::QGroupBox;

    // Asks the style where it draws the title's check box, so a click hits it under any style and
    // font. initStyleOption() is protected, which is why this needs a subclass. The point is in
    // the widget's own coordinates, as QTest::mouseClick expects.
    QPoint checkBoxCentre()
    {
        QStyleOptionGroupBox option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxCheckBox, this).center();
    }
};

// A value editor whose number is not a number, as an editor may show.
class NanEditor : public AbstractPresetValueEditor
{
public:
    // NaN compares false with every bound, so a range check that only asks whether the value is
    // below the minimum or above the maximum would let it pass.
    double value() const override { return std::nan(""); }
    void setValue(const QVariant &) override {}
    // Reports 1.0 while value() stays NaN, so a test can tell whether the connector looked at the
    // reported value or asked the editor.
    void report() { emit valueChanged(QVariant(1.0)); }
};


// What a box shows, read by its kind.
QVariant shownValue(QWidget *box)
{
    if (auto *editor = qobject_cast<AbstractPresetValueEditor *>(box))
        return editor->value();
    if (auto *doubleBox = qobject_cast<QDoubleSpinBox *>(box))
        return doubleBox->value();
    if (auto *intBox = qobject_cast<QSpinBox *>(box))
        return intBox->value();
    if (auto *group = qobject_cast<QGroupBox *>(box))
        return group->isChecked();
    // Covers check boxes and push buttons alike, as both derive from QAbstractButton.
    if (auto *button = qobject_cast<QAbstractButton *>(box))
        return button->isChecked();
    if (auto *slider = qobject_cast<QAbstractSlider *>(box))
        return slider->value();
    // Gives the index even for a combo box that works with item data, so expected values for such
    // a box are positions and not stored values.
    if (auto *combo = qobject_cast<QComboBox *>(box))
        return combo->currentIndex();
    if (auto *edit = qobject_cast<QLineEdit *>(box))
        return edit->text();
    if (auto *text = qobject_cast<QPlainTextEdit *>(box))
        return text->toPlainText();
    // A kind not listed above gives an invalid QVariant, which differs from each value the tests
    // expect.
    return QVariant();
}

// Under a test's own argument the executable serves the case that must end
// the program.
void rangeWatchALineEdit()
{
    TestPresetDescription description;
    DevicePreset preset(&description);
    // Not deleted here, as the preset owns its connectors. The line edit is declared after the
    // preset and is therefore destroyed before it.
    auto *connector = new UiPresetConnector(&preset);
    QLineEdit edit;
    connector->connectBox(&edit, TestPresetDescription::at("name"));
    // Expected to end the process with a fatal message. If it returned, main() would exit with 0
    // and the parent test would fail on the exit status.
    connector->watchBoxRange(&edit);
}

// Counts how often it lays out its widget.
class CountingLayout : public QVBoxLayout
{
public:
    using QVBoxLayout::QVBoxLayout;
    // Qt calls this when the layout is activated or its widget is resized, so the counter tells
    // how often the rows were really arranged.
    void setGeometry(const QRect &rect) override
    {
        ++layouts;
        QVBoxLayout::setGeometry(rect);
    }
    int layouts = 0;
};

// Counts the changes of its enabled state.
class EnabledChangeCounter : public QLabel
{
public:
    using QLabel::QLabel;
    int changes = 0;

protected:
    // Qt sends EnabledChange when the effective state changes, also when the cause is a parent.
    // This lets a label inside a group box count how often the group switches its contents.
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::EnabledChange)
            ++changes;
        QLabel::changeEvent(event);
    }
};

} // namespace

// Qt Test calls init() and cleanup() around each test function and each of its data rows, so no
// case sees values left by another. As the class has Q_OBJECT in a source file, the .moc include
// at the end of the file is needed for it to link.
class TestUiPresetConnector : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyKindShowsThePresetValue_data();
    void everyKindShowsThePresetValue();
    void userChangesAreWrittenOnce_data();
    void userChangesAreWrittenOnce();
    void refusedValueIsRestored_data();
    void refusedValueIsRestored();
    void unresolvedAddressWritesNothing();
    void plainTextIsShownOnly();
    void presetChangeReachesEveryBoxAtTheAddress();
    void useDataComboWritesItemData();
    void baseAddressMovesEveryBox();
    void submitAndRevertButtons();
    void submitButtonsReplacedOrDestroyed();
    void rangeViolation_data();
    void rangeViolation();
    void rangeViolationFollowsTheRecommendedRange();
    void notANumberViolatesTheRange();
    void boxesTakeTheirElementsRange_data();
    void boxesTakeTheirElementsRange();
    void rangeWatchOfAnotherKindIsFatal();
    void groupBoxStates();
    void checkableGroupKeepsItsChildrenWhileUnchecked();
    void stateFunctions();
    void rowsShownTogetherAreLaidOutOnce();
    void flagsAreRestoredAfterExceptions();
    void destroyedBoxesAreDropped();
    void deletedPresetTakesItsConnector();
    void freeFunctions();
    void screenshot();

private:
    // Searches all descendants of the form by object name and ends the program if none fits, so
    // callers use the result unchecked. TestGroupBox has no Q_OBJECT of its own, so a lookup for
    // it matches any QGroupBox of that name; the name must belong to a real TestGroupBox.
    template<typename T>
    T *box(const char *name) const
    {
        auto *found = m_form->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no box %s", name);
        return found;
    }
    QWidget *anyBox(const QString &name) const;
    void typeInto(QWidget *widget, const QString &text);
    void operate(QWidget *widget, const QString &input);
    void buildForm();

    // Declared before the preset, which keeps a pointer to it, so that it is destroyed after the
    // preset.
    TestPresetDescription m_description;
    std::unique_ptr<DevicePreset> m_preset;
    std::unique_ptr<QWidget> m_form;
    // Not owned: it is deleted together with m_preset and is dangling from then until cleanup()
    // clears it.
    UiPresetConnector *m_connector = nullptr;
    // Counts the runs of the limiter's state function. Tests compare it with an earlier reading or
    // set it to 0 first, as building the form already runs the function.
    int m_limiterEvaluations = 0;
};

// Stores the values before the form exists, so what the boxes show at the start comes from the
// preset and not from change signals. The mute and the colour are not set here; tests rely on
// their initial values, false and "red".
void TestUiPresetConnector::init()
{
    m_preset = std::make_unique<DevicePreset>(&m_description);
    const QList<QPair<const char *, QVariant>> values{
        {"gain", -12.5}, {"taps", 32},        {"delay", 2000},  {"mode", 2},
        {"inputtype", 2}, {"name", "Stage"},  {"notes", "Rack 2"}, {"polarity", true},
        {"limiter-active", false}, {"headroom", 10.0},
    };
    for (const auto &value : values)
        QVERIFY(m_preset->setValue(TestPresetDescription::at(value.first), value.second));
    // The level belongs to an output and not directly to the device, so it needs an indexed
    // address and cannot be in the list above.
    QVERIFY(m_preset->setValue(TestPresetDescription::outputAt(0, "level"), -3.0));
    m_limiterEvaluations = 0;
    buildForm();
    // typeInto() and operate() wait for keyboard focus, which a widget gets only in an active
    // window.
    QVERIFY(GuiTest::showActive(m_form.get()));
}

// Destroys the form first, while the connector still exists, so each case also runs through the
// dropping of destroyed boxes. The preset then takes the connector with it. A test may have reset
// the preset already; resetting it again does nothing.
void TestUiPresetConnector::cleanup()
{
    m_form.reset();
    m_preset.reset();
    m_connector = nullptr;
}

// One form with a box of each kind, a group box and a label with state
// functions, and two submit boxes with their buttons, all bound below
// /device[0].
void TestUiPresetConnector::buildForm()
{
    m_form = std::make_unique<QWidget>();
    m_form->setWindowTitle(QStringLiteral("Preset binding"));
    // The selectors match dynamic properties that the connector sets on the boxes, which makes
    // violated ranges and unsaved edits visible in the screenshot.
    m_form->setStyleSheet(QStringLiteral("[isRangeViolated=\"true\"] { background: #f4b4b4; }"
                                         "QDoubleSpinBox[dirty=\"true\"] { background: #f6e79c; }"));
    auto *layout = new QFormLayout(m_form.get());
    // The object name given here is the key by which box() and anyBox() find the widget later, so
    // it has to be unique within the form.
    auto add = [&](const char *label, QWidget *widget, const char *name) {
        widget->setObjectName(QLatin1String(name));
        layout->addRow(QLatin1String(label), widget);
        return widget;
    };
    auto *delay = new DelayEditor;
    add("Delay", delay, "delay");
    auto *mute = new QCheckBox(QStringLiteral("Mute"));
    add("", mute, "mute");
    auto *gain = new QDoubleSpinBox;
    // Without keyboard tracking a spin box reports its value on Enter or loss of focus and not at
    // every key. With tracking, typing -20.5 would report -2 and -20 on the way, and the tests
    // that expect one write would count several.
    gain->setKeyboardTracking(false);
    gain->setSuffix(QStringLiteral(" dB"));
    add("Gain", gain, "gain");
    auto *gainSlider = new QSlider(Qt::Horizontal);
    // Tenths of a decibel: -800 to 200 stands for the gain's range of -80 to 20 dB.
    gainSlider->setRange(-800, 200);
    add("Gain x10", gainSlider, "gainSlider");
    // Keeps Qt's default range of 0 to 99, as the connector is not told to watch it. So 65 can be
    // typed although the element ends at 64, and the refusal by the preset can be tested.
    auto *taps = new QSpinBox;
    taps->setKeyboardTracking(false);
    add("Taps", taps, "taps");
    auto *tapsLabel = new QLabel(QStringLiteral("FIR taps in use"));
    add("", tapsLabel, "tapsLabel");
    auto *limiter = new TestGroupBox(QStringLiteral("Limiter"));
    limiter->setCheckable(true);
    (new QVBoxLayout(limiter))->addWidget(new QLabel(QStringLiteral("Threshold follows the amplifier")));
    add("", limiter, "limiter");
    auto *polarity = new QPushButton(QStringLiteral("Invert polarity"));
    polarity->setCheckable(true);
    add("", polarity, "polarity");
    auto *mode = new QComboBox;
    // The fourth entry has index 3, which the preset refuses for this element;
    // refusedValueIsRestored() steps onto it.
    mode->addItems({QStringLiteral("Off"), QStringLiteral("On"), QStringLiteral("Auto"), QStringLiteral("Bogus")});
    add("Mode", mode, "mode");
    auto *input = new QComboBox;
    // Item data runs from 1 and indexes from 0, so a mix-up of the two shows: the stored value 2
    // has to select index 1.
    input->addItem(QStringLiteral("Analog"), 1);
    input->addItem(QStringLiteral("AES"), 2);
    input->addItem(QStringLiteral("Dante"), 3);
    setUseData(input);
    add("Input", input, "input");
    add("Name", new QLineEdit, "name");
    add("Colour", new QLineEdit, "colour");
    auto *notes = new QPlainTextEdit;
    notes->setMaximumHeight(48);
    add("Notes", notes, "notes");
    auto *headroom = new QDoubleSpinBox;
    headroom->setKeyboardTracking(false);
    headroom->setRange(0, 20);
    add("Headroom", headroom, "headroom");
    auto *level = new QDoubleSpinBox;
    level->setKeyboardTracking(false);
    // Needed because this box is not range-watched: the default minimum of 0 would clamp the
    // stored -3.0 to 0.
    level->setRange(-60, 0);
    add("Level out 1", level, "level");
    auto *submit = new QPushButton(QStringLiteral("Submit"));
    auto *revert = new QPushButton(QStringLiteral("Revert"));
    submit->setObjectName(QStringLiteral("submit"));
    revert->setObjectName(QStringLiteral("revert"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(submit);
    buttons->addWidget(revert);
    layout->addRow(buttons);

    m_connector = new UiPresetConnector(m_preset.get());
    // The single-tag addresses below are relative to this base, so "gain" means
    // /device[0]/gain[0].
    m_connector->setBaseAddress(deviceAddress());
    m_connector->connectBox(delay, at("delay"));
    m_connector->watchBoxRange(delay);
    m_connector->connectBox(mute, at("mute"));
    m_connector->connectBox(gain, at("gain"));
    // Gives the box the element's range of -80 to 20. This has to happen before the values are
    // loaded, as the default minimum of 0 would turn -12.5 into 0.
    m_connector->watchBoxRange(gain);
    m_connector->connectBox(gainSlider, at("gain"));
    // The first function converts from box to preset, the second from preset to box. A stored
    // -12.5 shows as -125; one step up gives -124, which is stored as -12.4. Rounding keeps a
    // product just short of a whole number from being cut to its neighbour.
    m_connector->setConverters(
        gainSlider, [](const QVariant &v) { return QVariant(v.toInt() / 10.0); },
        [](const QVariant &v) { return QVariant(qRound(v.toDouble() * 10)); });
    m_connector->connectBox(taps, at("taps"));
    // The label has an address but is not connected, as a QLabel cannot show a preset value. The
    // address serves the state function below, which reads it through proxy.address().
    setBoxAddress(tapsLabel, at("taps"));
    m_connector->setStateFunction(tapsLabel, [](const UiPresetConnector::PresetProxy &proxy) {
        return proxy.value(proxy.address()).toInt() > 0 ? UiPresetConnector::ShownEnabled
                                                        : UiPresetConnector::Hidden;
    });
    // This state depends on the mute, an element other than the box's own. The group must
    // therefore be evaluated again when a different address changes.
    m_connector->connectBoxWithState(limiter, at("limiter-active"), [this](UiPresetConnector::PresetProxy proxy) {
        ++m_limiterEvaluations;
        return proxy.value(TestPresetDescription::at("mute")).toBool() ? UiPresetConnector::ShownDisabled
                                                                       : UiPresetConnector::ShownEnabled;
    });
    m_connector->connectBox(polarity, at("polarity"));
    m_connector->connectBox(mode, at("mode"));
    m_connector->connectBox(input, at("inputtype"));
    m_connector->connectBox(box<QLineEdit>("name"), at("name"));
    m_connector->connectBox(box<QLineEdit>("colour"), at("colour"));
    m_connector->connectBox(notes, at("notes"));
    // Submit boxes keep an edit to themselves, marked as dirty, until the submit button is
    // clicked; the boxes connected above write at once.
    m_connector->connectSubmitBox(headroom, at("headroom"));
    m_connector->connectSubmitBox(level, TreeItemAddress{"output", 0, "level"});
    m_connector->setSubmitButtons(submit, revert);
    // Comes last, so that the values pass through the converters and fit the ranges set above.
    m_connector->updateAllBoxes();
    m_form->resize(420, m_form->sizeHint().height());
}

// Like box(), but for any widget type. It also reaches widgets inside others, such as
// "delaySamplesBox" within the DelayEditor.
QWidget *TestUiPresetConnector::anyBox(const QString &name) const
{
    auto *found = m_form->findChild<QWidget *>(name);
    if (!found)
        qFatal("no box %s", qPrintable(name));
    return found;
}

// Replaces the text of a box and confirms it with Enter. The keys go to the widget that has the
// focus, as a composite box may pass it on to a child. If the focus does not arrive, QTRY_VERIFY
// records the failure and leaves this helper only; the calling test runs on.
void TestUiPresetConnector::typeInto(QWidget *widget, const QString &text)
{
    widget->setFocus();
    QTRY_VERIFY(widget->hasFocus());
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget))
        spin->selectAll();
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
}

// "click", "click-check" (a group box's title check), "type:<text>",
// "key:up" or "key:down".
void TestUiPresetConnector::operate(QWidget *widget, const QString &input)
{
    if (input == QLatin1String("click")) {
        // A check box is stretched across its row but reacts only on its indicator and text, so
        // its centre may miss. Eight pixels from the left edge lies on the indicator.
        const QPoint where = qobject_cast<QCheckBox *>(widget) ? QPoint(8, widget->height() / 2)
                                                                 : widget->rect().center();
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, where);
    } else if (input == QLatin1String("click-check")) {
        // A static cast, since without Q_OBJECT qobject_cast could not tell this class from
        // QGroupBox. The caller must pass a TestGroupBox.
        auto *group = static_cast<TestGroupBox *>(widget);
        QTest::mouseClick(group, Qt::LeftButton, Qt::NoModifier, group->checkBoxCentre());
    } else if (input.startsWith(QLatin1String("type:"))) {
        // Drops the five characters of "type:", so "type:-20.5" enters -20.5.
        typeInto(widget, input.mid(5));
    } else if (input.startsWith(QLatin1String("key:"))) {
        widget->setFocus();
        QTRY_VERIFY(widget->hasFocus());
        // Any key input other than "key:up" counts as down.
        QTest::keyClick(widget, input == QLatin1String("key:up") ? Qt::Key_Up : Qt::Key_Down);
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown input ") + input));
    }
}

void TestUiPresetConnector::everyKindShowsThePresetValue_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QVariant>("shown");

    QTest::newRow("value editor") << "delay" << QVariant(2000.0);
    QTest::newRow("check box") << "mute" << QVariant(false);
    QTest::newRow("double spin box") << "gain" << QVariant(-12.5);
    QTest::newRow("spin box") << "taps" << QVariant(32);
    QTest::newRow("group box") << "limiter" << QVariant(false);
    QTest::newRow("other button") << "polarity" << QVariant(true);
    // The stored gain of -12.5 times 10.
    QTest::newRow("slider, converted") << "gainSlider" << QVariant(-125);
    QTest::newRow("combo box by index") << "mode" << QVariant(2);
    // Stored is 2, the data of "AES", which stands at index 1.
    QTest::newRow("combo box by data") << "input" << QVariant(1);
    QTest::newRow("line edit") << "name" << QVariant(QStringLiteral("Stage"));
    QTest::newRow("plain text edit") << "notes" << QVariant(QStringLiteral("Rack 2"));
    QTest::newRow("submit box") << "headroom" << QVariant(10.0);
    // Lies one level deeper, at /device[0]/output[0]/level[0], and is bound by a relative address
    // with an index.
    QTest::newRow("submit box below the base") << "level" << QVariant(-3.0);
}

void TestUiPresetConnector::everyKindShowsThePresetValue()
{
    QFETCH(QString, box);
    QFETCH(QVariant, shown);
    QCOMPARE(shownValue(anyBox(box)), shown);
}

void TestUiPresetConnector::userChangesAreWrittenOnce_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QVariant>("stored");

    // Types into the editor's inner samples box and not into the editor itself. The 1001 must
    // reach the preset as 1000 in one write, not as 1001 followed by a correction.
    QTest::newRow("value editor, odd count made even")
        << "delaySamplesBox" << "type:1001" << "delay" << QVariant(1000);
    QTest::newRow("value editor") << "delaySamplesBox" << "type:480" << "delay" << QVariant(480);
    QTest::newRow("check box") << "mute" << "click" << "mute" << QVariant(true);
    QTest::newRow("double spin box") << "gain" << "type:-20.5" << "gain" << QVariant(-20.5);
    QTest::newRow("spin box") << "taps" << "type:48" << "taps" << QVariant(48);
    QTest::newRow("group box check") << "limiter" << "click-check" << "limiter-active" << QVariant(true);
    QTest::newRow("other button") << "polarity" << "click" << "polarity" << QVariant(false);
    // One step moves the slider from -125 to -124, which the converter turns into -12.4.
    QTest::newRow("slider, converted") << "gainSlider" << "key:up" << "gain" << QVariant(-12.4);
    // Up selects the previous entry: from index 2 to 1.
    QTest::newRow("combo box by index") << "mode" << "key:up" << "mode" << QVariant(1);
    // Down moves from index 1 to 2, whose item data is 3; the data is stored and not the index.
    QTest::newRow("combo box by data") << "input" << "key:down" << "inputtype" << QVariant(3);
    QTest::newRow("line edit") << "name" << "type:Hall" << "name" << QVariant(QStringLiteral("Hall"));
}

void TestUiPresetConnector::userChangesAreWrittenOnce()
{
    QFETCH(QString, box);
    QFETCH(QString, input);
    QFETCH(QString, tag);
    QFETCH(QVariant, stored);

    const TreeItemAddress address = TestPresetDescription::at(qPrintable(tag));
    // Created after init() has filled the preset, so it counts only what the operation causes. A
    // second signal would mean that the update of the boxes was written back.
    QSignalSpy changed(m_preset.get(), &DevicePreset::valueChanged);
    operate(anyBox(box), input);

    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<TreeItemAddress>(), address);
    QCOMPARE(m_preset->value(address), stored);
}

void TestUiPresetConnector::refusedValueIsRestored_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("otherMessage");

    // The spin box itself allows up to 99, so 65 gets through to the preset, which refuses it.
    QTest::newRow("number out of its range") << "taps" << "type:65" << "taps" << QVariant(32) << "";
    QTest::newRow("name against the rules")
        << "name" << "type:bad/name" << "name" << QVariant(QStringLiteral("Stage")) << "";
    // Down moves from index 2 to 3, the "Bogus" entry.
    QTest::newRow("position outside the value list")
        << "mode" << "key:down" << "mode" << QVariant(2) << "Refusing binary value 3 for item";
    // Here the preset throws instead of returning false. The connector has to catch the exception,
    // report it and still restore the box.
    QTest::newRow("text outside the value list throws")
        << "colour" << "type:blue" << "colour" << QVariant(QStringLiteral("red"))
        << "The preset refused blue at /device[0]/colour[0] : Illega data blue";
}

void TestUiPresetConnector::refusedValueIsRestored()
{
    QFETCH(QString, box);
    QFETCH(QString, input);
    QFETCH(QString, tag);
    QFETCH(QVariant, stored);
    QFETCH(QString, otherMessage);

    const DebugOutput debugOutput;
    const TreeItemAddress address = TestPresetDescription::at(qPrintable(tag));
    QWidget *widget = anyBox(box);
    const QVariant shownBefore = shownValue(widget);
    QSignalSpy changed(m_preset.get(), &DevicePreset::valueChanged);
    // The mode refusal logs two critical messages, this one and the row's own. Qt Test fails a
    // case if an announced message does not appear, so each announcement is also a check, and all
    // must be made before the operation.
    if (box == QLatin1String("mode"))
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("binaryValue 3 not in list")));
    // Escaped because the text holds an address: unescaped, the [0] in /device[0] would be read as
    // a character class.
    if (!otherMessage.isEmpty())
        QTest::ignoreMessage(box == QLatin1String("mode") ? QtCriticalMsg : QtWarningMsg,
                             QRegularExpression(QRegularExpression::escape(otherMessage)));
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("Fail writing %1 to preset: restoring")
                                                    .arg(address.toString())));
    operate(widget, input);

    // Restoring the box changes a widget's value too, but must not reach the preset as a write.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_preset->value(address), stored);
    QCOMPARE(shownValue(widget), shownBefore);
}

// The preset starts with one output, so output[1] does not exist when the box is bound. Binding is
// allowed all the same; only a write finds out that there is no item.
void TestUiPresetConnector::unresolvedAddressWritesNothing()
{
    auto *level2 = new QDoubleSpinBox(m_form.get());
    level2->setKeyboardTracking(false);
    level2->setRange(-60, 0);
    m_connector->connectBox(level2, TreeItemAddress{"output", 1, "level"});
    m_connector->updateAllBoxes();
    // A child added to a window that is already visible stays hidden until shown, and a hidden
    // widget cannot take the focus.
    level2->show();
    QSignalSpy changed(m_preset.get(), &DevicePreset::valueChanged);

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^No preset item at /device\\[0\\]/output\\[1\\]/level\\[0\\]")));
    typeInto(level2, QStringLiteral("-9"));
    QCOMPARE(changed.count(), 0);

    // The address resolves at its next use.
    m_preset->setOutputCount(2);
    // Not -9 again, as a spin box reports nothing when the value it already holds is entered.
    typeInto(level2, QStringLiteral("-8"));
    QCOMPARE(m_preset->value(TestPresetDescription::outputAt(1, "level")), QVariant(-8.0));
}

void TestUiPresetConnector::plainTextIsShownOnly()
{
    auto *notes = box<QPlainTextEdit>("notes");
    QSignalSpy changed(m_preset.get(), &DevicePreset::valueChanged);
    notes->setFocus();
    QTest::keyClicks(notes, QStringLiteral("typed"));
    // Takes the focus away, so that a write on leaving the text box would be noticed as well as
    // one on typing.
    box<QLineEdit>("name")->setFocus();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_preset->value(TestPresetDescription::at("notes")), QVariant(QStringLiteral("Rack 2")));

    QVERIFY(m_preset->setValue(TestPresetDescription::at("notes"), QStringLiteral("from the preset")));
    QCOMPARE(notes->toPlainText(), QStringLiteral("from the preset"));
}

void TestUiPresetConnector::presetChangeReachesEveryBoxAtTheAddress()
{
    // A second pair on the gain, bound the other way round.
    auto *slider = new QSlider(Qt::Horizontal, m_form.get());
    // These boxes are not range-watched, and the default ranges would clamp -300 and -30 to 0.
    slider->setRange(-800, 200);
    auto *spin = new QDoubleSpinBox(m_form.get());
    spin->setRange(-80, 20);
    m_connector->connectBox(slider, at("gain"));
    // Only the conversion from preset to box is given, as the test does not move this slider by
    // hand.
    m_connector->setConverters(slider, {}, [](const QVariant &v) { return QVariant(qRound(v.toDouble() * 10)); });
    m_connector->connectBox(spin, at("gain"));

    QSignalSpy changed(m_preset.get(), &DevicePreset::valueChanged);
    QVERIFY(m_preset->setValue(TestPresetDescription::gainAddress(), -30.0));
    QCOMPARE(box<QDoubleSpinBox>("gain")->value(), -30.0);
    QCOMPARE(box<QSlider>("gainSlider")->value(), -300);
    QCOMPARE(slider->value(), -300);
    QCOMPARE(spin->value(), -30.0);
    // Boxes set by the connector write nothing back.
    QCOMPARE(changed.count(), 1);

    QVERIFY(m_preset->setValue(TestPresetDescription::at("mode"), 0));
    QCOMPARE(box<QComboBox>("mode")->currentIndex(), 0);
    QVERIFY(m_preset->setValue(TestPresetDescription::at("delay"), 3000));
    QCOMPARE(box<DelayEditor>("delay")->value(), 3000.0);
}

void TestUiPresetConnector::useDataComboWritesItemData()
{
    auto *input = box<QComboBox>("input");
    // A change made by code emits the same index signal as one by the user, so the connector
    // writes it. The box starts at index 1, which makes 0 a real change.
    input->setCurrentIndex(0);
    QCOMPARE(m_preset->value(TestPresetDescription::at("inputtype")), QVariant(1));

    // A value that no item carries leaves the box without a selection.
    QVERIFY(m_preset->setValue(TestPresetDescription::at("inputtype"), 7));
    QCOMPARE(input->currentIndex(), -1);
    QVERIFY(m_preset->setValue(TestPresetDescription::at("inputtype"), 3));
    QCOMPARE(input->currentIndex(), 2);
}

void TestUiPresetConnector::baseAddressMovesEveryBox()
{
    m_preset->setOutputCount(2);
    QVERIFY(m_preset->setValue(TestPresetDescription::outputAt(1, "level"), -7.0));
    // A second connector on the same preset, with a base of its own. The preset deletes it, like
    // the first one.
    auto *connector = new UiPresetConnector(m_preset.get());
    connector->setBaseAddress(TreeItemAddress{"device", "output", 0});
    auto *level = new QDoubleSpinBox(m_form.get());
    level->setRange(-60, 0);
    connector->connectBox(level, at("level"));
    int evaluations = 0;
    connector->setStateFunction(level, [&evaluations](const UiPresetConnector::PresetProxy &proxy) {
        ++evaluations;
        return proxy.value(TestPresetDescription::headroomAddress()).toDouble() > 0 ? UiPresetConnector::ShownEnabled
                                                                                    : UiPresetConnector::ShownDisabled;
    });
    connector->updateAllBoxes();
    QCOMPARE(level->value(), -3.0);
    QCOMPARE(connector->fullAddress(level), TestPresetDescription::outputAt(0, "level"));

    // A change outside the base touches no box; recorded state functions run.
    {
        // Keeps the change from the connector, so the box shows -5 while the preset still holds
        // -3. If an unrelated change reloaded the box, -5 would be lost.
        const QSignalBlocker blocker(level);
        level->setValue(-5);
    }
    evaluations = 0;
    QVERIFY(m_preset->setValue(TestPresetDescription::gainAddress(), 1.0));
    QCOMPARE(level->value(), -5.0);
    QCOMPARE(evaluations, 1);

    // The new base takes effect for loading with updateAllBoxes(), which brings output 1's -7.
    // After that, changes on output 0 must no longer reach the box.
    connector->setBaseAddress(TreeItemAddress{"device", "output", 1});
    connector->updateAllBoxes();
    QCOMPARE(level->value(), -7.0);
    QVERIFY(m_preset->setValue(TestPresetDescription::outputAt(0, "level"), -1.0));
    QCOMPARE(level->value(), -7.0);
    QVERIFY(m_preset->setValue(TestPresetDescription::outputAt(1, "level"), -2.0));
    QCOMPARE(level->value(), -2.0);

    // A changed "addr" moves the box as well.
    setBoxAddress(level, TreeItemAddress{"characteristic"});
    QVERIFY(m_preset->setValue(TestPresetDescription::outputAt(1, "level"), -4.0));
    QCOMPARE(level->value(), -2.0);
    QVERIFY(m_preset->setValue(TestPresetDescription::outputAt(1, "characteristic"), 0));
    QCOMPARE(level->value(), 0.0);
}

void TestUiPresetConnector::submitAndRevertButtons()
{
    auto *headroom = box<QDoubleSpinBox>("headroom");
    auto *submit = box<QPushButton>("submit");
    auto *revert = box<QPushButton>("revert");
    // Counts submissions, not boxes: submitting the headroom and the level together below gives
    // one signal.
    QSignalSpy submitted(m_connector, &UiPresetConnector::submittedChangesToPreset);
    QVERIFY(!submit->isEnabled());
    QVERIFY(!revert->isEnabled());

    QSignalSpy changed(m_preset.get(), &DevicePreset::valueChanged);
    // Differs from the stored 10, so the box turns dirty and both buttons become usable, while the
    // preset stays as it is.
    typeInto(headroom, QStringLiteral("12"));
    QCOMPARE(headroom->property("dirty"), QVariant(true));
    QVERIFY(submit->isEnabled());
    QVERIFY(revert->isEnabled());
    QCOMPARE(changed.count(), 0);

    QTest::mouseClick(revert, Qt::LeftButton);
    QCOMPARE(headroom->value(), 10.0);
    QVERIFY(!headroom->property("dirty").toBool());
    QVERIFY(!submit->isEnabled());
    QVERIFY(!revert->isEnabled());

    typeInto(headroom, QStringLiteral("12"));
    typeInto(box<QDoubleSpinBox>("level"), QStringLiteral("-6"));
    QTest::mouseClick(submit, Qt::LeftButton);
    QCOMPARE(submitted.count(), 1);
    QCOMPARE(m_preset->value(TestPresetDescription::headroomAddress()), QVariant(12.0));
    QCOMPARE(m_preset->value(TestPresetDescription::outputAt(0, "level")), QVariant(-6.0));
    QVERIFY(!headroom->property("dirty").toBool());
    QVERIFY(!submit->isEnabled());
    QVERIFY(!revert->isEnabled());

    // Editing back to the stored value is no longer dirty.
    typeInto(headroom, QStringLiteral("13"));
    QVERIFY(submit->isEnabled());
    typeInto(headroom, QStringLiteral("12"));
    QVERIFY(!submit->isEnabled());
}

void TestUiPresetConnector::submitButtonsReplacedOrDestroyed()
{
    auto *headroom = box<QDoubleSpinBox>("headroom");
    auto *oldSubmit = box<QPushButton>("submit");
    auto *submit = new QPushButton(QStringLiteral("Apply"), m_form.get());
    submit->show();
    QSignalSpy submitted(m_connector, &UiPresetConnector::submittedChangesToPreset);
    // The revert button may be left out by passing null.
    m_connector->setSubmitButtons(submit, nullptr);
    QVERIFY(!submit->isEnabled());

    typeInto(headroom, QStringLiteral("12"));
    QVERIFY(submit->isEnabled());
    // Enabled by hand because a disabled button ignores clicks. The click must have no effect
    // because the connector has let go of the button, not because it is grey.
    oldSubmit->setEnabled(true);
    QTest::mouseClick(oldSubmit, Qt::LeftButton);
    QCOMPARE(submitted.count(), 0);
    QTest::mouseClick(submit, Qt::LeftButton);
    QCOMPARE(submitted.count(), 1);
    QCOMPARE(m_preset->value(TestPresetDescription::headroomAddress()), QVariant(12.0));

    // The edit that follows has to update the buttons' state while the submit button no longer
    // exists.
    delete submit;
    typeInto(headroom, QStringLiteral("13"));
    QVERIFY(headroom->property("dirty").toBool());
}

void TestUiPresetConnector::rangeViolation_data()
{
    QTest::addColumn<double>("gain");
    QTest::addColumn<bool>("violated");

    // Recommended between -40 dB and the headroom, 10 dB.
    QTest::newRow("inside") << -12.5 << false;
    // Both ends belong to the range: -40.0 and 10.0 carry no mark, -40.1 and 10.1 do.
    QTest::newRow("lower end") << -40.0 << false;
    QTest::newRow("upper end") << 10.0 << false;
    QTest::newRow("below") << -40.1 << true;
    QTest::newRow("above") << 10.1 << true;
}

// All rows lie within the gain's hard range of -80 to 20, so the preset takes them and only the
// narrower recommended range decides on the mark.
void TestUiPresetConnector::rangeViolation()
{
    QFETCH(double, gain);
    // The local variable hides the member template of the same name, so this-> is needed here and
    // below.
    auto *box = this->box<QDoubleSpinBox>("gain");
    m_preset->setValue(TestPresetDescription::gainAddress(), gain);
    QTEST(box->property("isRangeViolated").toBool(), "violated");
    // A bound box of a kind not watched keeps no mark.
    QVERIFY(!this->box<QSlider>("gainSlider")->property("isRangeViolated").isValid());
}

void TestUiPresetConnector::rangeViolationFollowsTheRecommendedRange()
{
    auto *gain = box<QDoubleSpinBox>("gain");
    QVERIFY(m_preset->setValue(TestPresetDescription::gainAddress(), 8.0));
    QVERIFY(!gain->property("isRangeViolated").toBool());

    // The headroom is a submit box, so the recommended maximum changes only with the click on
    // submit. It falls from 10 to 5 and leaves the untouched gain of 8 outside.
    typeInto(box<QDoubleSpinBox>("headroom"), QStringLiteral("5"));
    QTest::mouseClick(box<QPushButton>("submit"), Qt::LeftButton);
    QVERIFY(gain->property("isRangeViolated").toBool());

    // A page opened on a value outside the range marks it at once, also when
    // loading does not change what the box shows.
    auto *second = new QDoubleSpinBox(m_form.get());
    second->setRange(-80, 20);
    // Set to the stored value in advance, so that loading changes nothing and the box emits no
    // signal. The mark must not depend on such a signal.
    second->setValue(8.0);
    m_connector->connectBox(second, at("gain"));
    m_connector->watchBoxRange(second);
    m_connector->updateAllBoxes();
    QVERIFY(second->property("isRangeViolated").toBool());
}

void TestUiPresetConnector::notANumberViolatesTheRange()
{
    auto *editor = new NanEditor;
    // NanEditor does not inherit the base class's constructors and can only be created without a
    // parent. Being a child of the form, it is deleted in cleanup().
    editor->setParent(m_form.get());
    m_connector->connectBox(editor, at("gain"));
    m_connector->watchBoxRange(editor);
    QSignalSpy changed(m_preset.get(), &DevicePreset::valueChanged);
    // The reported 1.0 lies within -40 to 10 and is stored, yet the box has to be marked: the mark
    // follows from value(), which is NaN.
    editor->report();
    QVERIFY(editor->property("isRangeViolated").toBool());
    QCOMPARE(m_preset->value(TestPresetDescription::gainAddress()), QVariant(1.0));
}

void TestUiPresetConnector::boxesTakeTheirElementsRange_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");

    QTest::newRow("double spin box") << "double" << "gain" << -80.0 << 20.0;
    QTest::newRow("spin box") << "int" << "taps" << 0.0 << 64.0;
    // The description's default range is the whole double range.
    QTest::newRow("spin box, unbounded element") << "int" << "notes" << double(INT_MIN) << double(INT_MAX);
    // The editor's samples box reaches one above the maximum.
    QTest::newRow("value editor") << "editor" << "delay" << 0.0 << 9549.0;
    // With no element to take a range from, the box keeps the QDoubleSpinBox default of 0 to
    // 99.99.
    QTest::newRow("undescribed tag") << "double" << "nothing" << 0.0 << 99.99;
}

void TestUiPresetConnector::boxesTakeTheirElementsRange()
{
    QFETCH(QString, kind);
    QFETCH(QString, tag);
    QFETCH(double, minimum);
    QFETCH(double, maximum);

    auto *connector = new UiPresetConnector(m_preset.get());
    connector->setBaseAddress(deviceAddress());
    QWidget *widget = nullptr;
    if (kind == QLatin1String("double"))
        widget = new QDoubleSpinBox(m_form.get());
    else if (kind == QLatin1String("int"))
        widget = new QSpinBox(m_form.get());
    else
        widget = new DelayEditor(m_form.get());
    // The box gets an address but is not connected: watchBoxRange() alone has to find the element
    // and apply its range.
    setBoxAddress(widget, at(qPrintable(tag)));
    connector->watchBoxRange(widget);

    if (auto *doubleBox = qobject_cast<QDoubleSpinBox *>(widget)) {
        QCOMPARE(doubleBox->minimum(), minimum);
        QCOMPARE(doubleBox->maximum(), maximum);
    } else {
        // Null for the DelayEditor, whose range is read from its inner samples box instead.
        auto *intBox = qobject_cast<QSpinBox *>(widget);
        if (!intBox)
            intBox = widget->findChild<QSpinBox *>(QStringLiteral("delaySamplesBox"));
        QVERIFY(intBox);
        // Compared as doubles, which hold INT_MIN and INT_MAX exactly, so the row for the
        // unbounded element needs no special case.
        QCOMPARE(double(intBox->minimum()), minimum);
        QCOMPARE(double(intBox->maximum()), maximum);
    }
}

// A fatal message ends the process that emits it, so the call is made in a child process and
// judged by its exit status and output.
void TestUiPresetConnector::rangeWatchOfAnotherKindIsFatal()
{
    QProcess child;
    // The fatal message may arrive on the error channel; merged, one readAll() gets it.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(fatalRangeWatchArgument)});
    QVERIFY(child.waitForFinished(30000));
    const QString output = QString::fromUtf8(child.readAll());
    // A fatal message aborts and counts as a crash. Had the call returned, the child would have
    // exited normally.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY2(output.contains(QLatin1String("initBoxRange not implemented for this type!")), qPrintable(output));
}

void TestUiPresetConnector::groupBoxStates()
{
    auto *limiter = box<TestGroupBox>("limiter");
    QVERIFY(limiter->isCheckable());
    QVERIFY(!limiter->isChecked());

    // Muting makes the limiter's state function return ShownDisabled.
    operate(box<QCheckBox>("mute"), QStringLiteral("click"));
    // Shown disabled: still enabled, only the check box is gone.
    QVERIFY(limiter->isVisible());
    QVERIFY(limiter->isEnabled());
    QVERIFY(!limiter->isCheckable());

    // Shown enabled: checkable, its check from the preset.
    QVERIFY(m_preset->setValue(TestPresetDescription::at("limiter-active"), true));
    // Created after the limiter's own change, so the count below holds only what the click on the
    // mute causes.
    QSignalSpy changed(m_preset.get(), &DevicePreset::valueChanged);
    operate(box<QCheckBox>("mute"), QStringLiteral("click"));
    QVERIFY(limiter->isCheckable());
    QVERIFY(limiter->isChecked());
    QCOMPARE(changed.count(), 1); // the mute alone: the state wrote nothing
}

// The connector re-evaluates the group at every change: an unchecked
// checkable group must not switch its contents on and off each time.
void TestUiPresetConnector::checkableGroupKeepsItsChildrenWhileUnchecked()
{
    auto *limiter = box<TestGroupBox>("limiter");
    auto *content = new EnabledChangeCounter(QStringLiteral("Release"), limiter);
    limiter->layout()->addWidget(content);
    QVERIFY(limiter->isCheckable());
    QVERIFY(!limiter->isChecked());
    QVERIFY(!content->isEnabled());
    // Joining the unchecked group has already disabled the label, so counting starts over here.
    content->changes = 0;

    const int evaluations = m_limiterEvaluations;
    QVERIFY(m_preset->setValue(TestPresetDescription::at("name"), QStringLiteral("Other")));
    QVERIFY(m_preset->setValue(TestPresetDescription::at("taps"), 12));
    // Two preset changes have to bring at least two evaluations. Without this check, no changes at
    // the label could simply mean that the function had not run.
    QVERIFY(m_limiterEvaluations >= evaluations + 2);
    QCOMPARE(content->changes, 0);
    QVERIFY(!content->isEnabled());
    QVERIFY(!limiter->isChecked());

    // Checked in the preset, its contents follow once.
    QVERIFY(m_preset->setValue(TestPresetDescription::at("limiter-active"), true));
    QVERIFY(limiter->isChecked());
    QVERIFY(content->isEnabled());
    QCOMPARE(content->changes, 1);
}

void TestUiPresetConnector::stateFunctions()
{
    auto *tapsLabel = box<QLabel>("tapsLabel");
    QVERIFY(tapsLabel->isVisible());
    QVERIFY(m_preset->setValue(TestPresetDescription::at("taps"), 0));
    QVERIFY(!tapsLabel->isVisible());
    QVERIFY(m_preset->setValue(TestPresetDescription::at("taps"), 4));
    QVERIFY(tapsLabel->isVisible());

    // A function with recorded reads runs once for every change, wherever.
    m_limiterEvaluations = 0;
    QVERIFY(m_preset->setValue(TestPresetDescription::at("name"), QStringLiteral("Other")));
    QCOMPARE(m_limiterEvaluations, 1);

    // One that reads nothing runs when given and in updateAllBoxes only.
    int silentRuns = 0;
    auto *silent = new QLabel(m_form.get());
    m_connector->setStateFunction(silent, [&silentRuns](const UiPresetConnector::PresetProxy &) {
        ++silentRuns;
        // A number outside the states that the other functions here return; the test needs only
        // the count of runs.
        return UiPresetConnector::ElementState(7);
    });
    QCOMPARE(silentRuns, 1);
    QVERIFY(m_preset->setValue(TestPresetDescription::at("name"), QStringLiteral("Third")));
    QCOMPARE(silentRuns, 1);
    m_connector->updateAllBoxes();
    QCOMPARE(silentRuns, 2);

    // A later function replaces the earlier one; reads are recorded again.
    m_connector->setStateFunction(silent, [](const UiPresetConnector::PresetProxy &proxy) {
        // The index -1 stands for all outputs, so this gives one value per output. With a single
        // output the label is disabled; with two it is enabled.
        return proxy.values({TreeItemAddress{"device", "output", -1, "level"}}).size() > 1
                   ? UiPresetConnector::ShownEnabled
                   : UiPresetConnector::ShownDisabled;
    });
    QVERIFY(!silent->isEnabled());
    m_preset->setOutputCount(2);
    QVERIFY(m_preset->setValue(TestPresetDescription::outputAt(1, "level"), -1.0));
    QVERIFY(silent->isEnabled());
    // The count stays at 2, which shows that the replaced function ran neither for the new one nor
    // for the changes since.
    QCOMPARE(silentRuns, 2);

    // The proxy answers the description's address check.
    UiPresetConnector::PresetProxy proxy(silent, m_connector);
    QVERIFY(proxy.isValidAddress(TestPresetDescription::outputAt(1, "level")));
    QVERIFY(!proxy.isValidAddress(TestPresetDescription::outputAt(2, "level")));
    QCOMPARE(proxy.value(TestPresetDescription::outputAt(3, "level")), QVariant());
}

// Each shown widget would lay out all its shown ancestors at once; a change
// that shows many rows lays out their parent once, when the event loop runs.
void TestUiPresetConnector::rowsShownTogetherAreLaidOutOnce()
{
    // A window of its own, outside the main form, so that its layout can be counted. It is
    // destroyed when the function ends, while the connector still has state functions for its
    // rows.
    QWidget form;
    auto *layout = new CountingLayout(&form);
    QList<QLabel *> rows;
    for (int row = 0; row < 8; ++row) {
        rows << new QLabel(QStringLiteral("Row %1").arg(row));
        layout->addWidget(rows.last());
        m_connector->setStateFunction(rows.last(), [](const UiPresetConnector::PresetProxy &proxy) {
            return proxy.value(TestPresetDescription::at("taps")).toInt() > 0 ? UiPresetConnector::ShownEnabled
                                                                           : UiPresetConnector::Hidden;
        });
    }
    QVERIFY(GuiTest::showActive(&form));
    QVERIFY(m_preset->setValue(TestPresetDescription::at("taps"), 0));
    // Lets the layout pass caused by hiding the rows happen now, so it is not counted below.
    QCoreApplication::processEvents();
    for (const QLabel *row : qAsConst(rows))
        QVERIFY(row->isHidden());

    layout->layouts = 0;
    QVERIFY(m_preset->setValue(TestPresetDescription::at("taps"), 4));
    for (const QLabel *row : qAsConst(rows))
        QVERIFY(row->isVisible());
    // Putting off the layout must not leave it switched off. The count of 0 then shows that making
    // eight rows visible has not arranged them yet, and one run of the event loop does it once for
    // all.
    QVERIFY(layout->isEnabled());
    QCOMPARE(layout->layouts, 0);
    QCoreApplication::processEvents();
    QCOMPARE(layout->layouts, 1);
    // Laid out as ever: one row below the other, none collapsed.
    for (int row = 1; row < rows.size(); ++row) {
        QVERIFY(rows.at(row)->height() > 0);
        // QRect::bottom() is the last row of pixels inside the rectangle, so a widget placed
        // directly below starts one pixel further down and passes.
        QVERIFY(rows.at(row)->y() >= rows.at(row - 1)->geometry().bottom());
    }
}

// A converter or state function may throw and the exception reaches the caller. Whatever the
// connector switched for the time of the call, blocking writes or recording reads, has to be
// switched back all the same.
void TestUiPresetConnector::flagsAreRestoredAfterExceptions()
{
    const auto throwing = [](const QVariant &) -> QVariant { throw std::runtime_error("converter"); };
    auto *slider = box<QSlider>("gainSlider");
    m_connector->setConverters(slider, {}, throwing);
    QVERIFY_EXCEPTION_THROWN(m_connector->updateAllBoxes(), std::runtime_error);
    // Removes the throwing converter, so that later updates of the slider do not throw again.
    m_connector->setConverters(slider, {}, {});
    // Writing is not blocked any more.
    QSignalSpy changed(m_preset.get(), &DevicePreset::valueChanged);
    typeInto(box<QSpinBox>("taps"), QStringLiteral("40"));
    QCOMPARE(changed.count(), 1);

    auto *label = new QLabel(m_form.get());
    // Throws during the first evaluation, the one in which reads are recorded.
    QVERIFY_EXCEPTION_THROWN(
        m_connector->setStateFunction(label,
                                      [](const UiPresetConnector::PresetProxy &) -> UiPresetConnector::ElementState {
                                          throw std::runtime_error("state");
                                      }),
        std::runtime_error);
    int runs = 0;
    m_connector->setStateFunction(label, [&runs](const UiPresetConnector::PresetProxy &) {
        ++runs;
        return UiPresetConnector::ShownEnabled;
    });
    // Reads outside a first evaluation are not recorded any more.
    UiPresetConnector::PresetProxy(label, m_connector).value(TestPresetDescription::gainAddress());
    QVERIFY(m_preset->setValue(TestPresetDescription::gainAddress(), 2.0));
    QCOMPARE(runs, 1);
}

void TestUiPresetConnector::destroyedBoxesAreDropped()
{
    // Deletes one box of each role: a plain range-watched box, a submit box, a box with a state
    // function and a label with nothing but a state function.
    delete box<QDoubleSpinBox>("gain");
    delete box<QDoubleSpinBox>("headroom");
    delete box<TestGroupBox>("limiter");
    delete box<QLabel>("tapsLabel");

    QVERIFY(m_preset->setValue(TestPresetDescription::gainAddress(), -3.0));
    // The slider shares its address with the deleted gain box and still has to follow: -3.0 shows
    // as -30.
    QCOMPARE(box<QSlider>("gainSlider")->value(), -30);
    m_connector->updateAllBoxes();
    typeInto(box<QDoubleSpinBox>("level"), QStringLiteral("-9"));
    QVERIFY(box<QPushButton>("submit")->isEnabled());
    // Submitting has to skip the deleted headroom box, whose stored value stays at 10, and still
    // write the level.
    QTest::mouseClick(box<QPushButton>("submit"), Qt::LeftButton);
    QCOMPARE(m_preset->value(TestPresetDescription::outputAt(0, "level")), QVariant(-9.0));
    QCOMPARE(m_preset->value(TestPresetDescription::headroomAddress()), QVariant(10.0));
}

void TestUiPresetConnector::deletedPresetTakesItsConnector()
{
    QPointer<UiPresetConnector> connector(m_connector);
    // The form and its boxes stay alive without preset and connector. The clicks and keys below
    // must therefore reach no handler of the deleted connector.
    m_preset.reset();
    QVERIFY(connector.isNull());
    // The boxes edit nothing now.
    operate(box<QCheckBox>("mute"), QStringLiteral("click"));
    typeInto(box<QDoubleSpinBox>("gain"), QStringLiteral("3"));
    QTest::mouseClick(box<QPushButton>("submit"), Qt::LeftButton);
    QVERIFY(box<QCheckBox>("mute")->isChecked());
}

void TestUiPresetConnector::freeFunctions()
{
    QLabel label;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot show a preset value in QLabel")));
    setWidgetValue(&label, 3);

    // A string is not a TreeItemAddress, even if it reads like one, so the box counts as having no
    // address.
    label.setProperty("addr", QStringLiteral("/device[0]"));
    QCOMPARE(boxAddress(&label), TreeItemAddress());
    setBoxAddress(&label, TestPresetDescription::gainAddress());
    QCOMPARE(label.property("addr").userType(), QMetaType::type("TreeItemAddress"));
    QCOMPARE(boxAddress(&label), TestPresetDescription::gainAddress());

    QComboBox combo;
    setUseData(&combo);
    QCOMPARE(combo.property("use_data"), QVariant(true));

    QDoubleSpinBox spin;
    setupSpinBoxFromItem(m_preset->item(TestPresetDescription::gainAddress()), &spin);
    QCOMPARE(spin.minimum(), -80.0);
    QCOMPARE(spin.maximum(), 20.0);
    // The value -12.5 lies below the default minimum of 0, so it can show only if the range was
    // set before it.
    QCOMPARE(spin.value(), -12.5);
}

void TestUiPresetConnector::screenshot()
{
    // The gain outside its recommended range, the headroom edited.
    QVERIFY(m_preset->setValue(TestPresetDescription::gainAddress(), 14.0));
    typeInto(box<QDoubleSpinBox>("headroom"), QStringLiteral("12"));
    operate(box<QCheckBox>("mute"), QStringLiteral("click"));
    QVERIFY(!GuiTest::saveScreenshot(m_form.get(), QStringLiteral("uipresetconnector-form")).isEmpty());
}

int main(int argc, char *argv[])
{
    // Runs before the QApplication is created, and configureApplication() after it, as some Qt
    // settings take effect only before and others need the application object.
    GuiTest::prepareApplication();
    QApplication app(argc, argv);
    GuiTest::configureApplication();
    // Looked up before qExec(), as Qt Test parses the command line itself and does not know this
    // argument.
    if (app.arguments().contains(QLatin1String(fatalRangeWatchArgument))) {
        rangeWatchALineEdit();
        return 0;
    }
    TestUiPresetConnector test;
    // Tells Qt Test the source directory, which QTEST_MAIN would otherwise do; this program needs
    // its own main() for the extra argument.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_uipresetconnector.moc"
