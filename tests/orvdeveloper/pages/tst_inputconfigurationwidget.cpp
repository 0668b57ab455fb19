// The "Inputs" page over the real preset manager on a temporary working
// project: its lists and rows for the device types' inputs, the refill when
// the available inputs change (without a rebuild), the rules behind its
// boxes, the copy into a stored preset (read back with sqlite3 and an
// independent reader of the stored XML), foreign presets, and pictures.
#include "cautiouscombobox.h"
#include "cautiousdoublespinbox.h"
#include "guitest.h"
#include "inputconfigurationwidget.h"
#include "orvpresetcontext.h"
#include "pagesetup.h"
#include "presetaddresses.h"
#include "storedpresets.h"
#include "stylesheet.h"
#include "uiscalefactor.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

using Setup = PageSetup;

// Reads the entries in index order, so comparing the result with one of the lists below checks
// order and count as well as wording.
QStringList itemTexts(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// The rows that follow the available inputs, as shown (true) or hidden.
struct Rows
{
    // Reads everything once; the object is a snapshot and has to be built again after each change
    // of the device type. A QCOMPARE that fails in here returns from the constructor alone: the
    // test is marked as failed, but its function goes on, with the members not yet read still
    // false.
    explicit Rows(const QWidget *page)
    {
        // isHidden() tells the widget's own state, not that of its ancestors, so the rows can be
        // read on a page that was never shown. A name that is not found counts as hidden.
        const auto hidden = [page](const char *name) {
            const QWidget *widget = page->findChild<QWidget *>(QLatin1String(name));
            return !widget || widget->isHidden();
        };
        aes = !hidden("aesGainBox");
        // A label has to share the state of its box; a row with just one of the two hidden fails
        // here, before any expected value is compared.
        QCOMPARE(!hidden("aesGainLabel"), aes);
        dante = !hidden("danteGainBox");
        QCOMPARE(!hidden("danteGainLabel"), dante);
        aesFallback = !hidden("fallbackToAesBox");
        QCOMPARE(!hidden("fallbackToAesLabel"), aesFallback);
        fallbacks = !hidden("fallbacksBox");
        analog = !hidden("analogGainBox");
        analogFallback = !hidden("fallbackToAnalogBox");
    }
    // The order is that of the "rows" column in inputsOfDeviceType_data() and of the literal lists
    // in the refill tests. The two analog members are left out and checked on their own, as they
    // are expected to be shown for each device type there.
    QList<bool> shown() const { return {aes, dante, aesFallback, fallbacks}; }

    bool aes = false;
    bool dante = false;
    bool aesFallback = false;
    bool fallbacks = false;
    bool analog = false;
    bool analogFallback = false;
};

// The order matters, as the lists are compared entry by entry. Used for 135, 136 and 143.
const QStringList mostTypesInputs{
    "Device Setting 1",   "Device Setting 2",  "Device Setting 1+2", "Fixed to Analog 1",
    "Fixed to Analog 2",  "Fixed to Analog 1+2", "Fixed to Analog DRC", "Fixed to AES 1",
    "Fixed to AES 2",     "Fixed to AES 1+2",  "Fixed to Dante 1",   "Fixed to Dante 2",
    "Fixed to Dante 1+2"};
// No "Device Setting" and no AES entries, which goes with the hidden AES gain and AES fallback
// rows expected for device type 64.
const QStringList wmbrInputs{"Fixed to Analog 1", "Fixed to Analog 2",  "Fixed to Analog 1+2", "Fixed to Dante 1",
                             "Fixed to Dante 2",  "Fixed to Dante 1+2", "Fixed to Dante 3",    "Fixed to Dante 4",
                             "Fixed to Dante 3+4", "Fixed to Off"};
// Four sources with four single inputs and two pairs each, 24 entries; unlike the list for most
// types it has no "Fixed to Analog DRC".
const QStringList tRowInputs{
    "Device Setting 1",   "Device Setting 2",   "Device Setting 1+2", "Device Setting 3",   "Device Setting 4",
    "Device Setting 3+4", "Fixed to Analog 1",  "Fixed to Analog 2",  "Fixed to Analog 1+2", "Fixed to Analog 3",
    "Fixed to Analog 4",  "Fixed to Analog 3+4", "Fixed to AES 1",    "Fixed to AES 2",     "Fixed to AES 1+2",
    "Fixed to AES 3",     "Fixed to AES 4",     "Fixed to AES 3+4",   "Fixed to Dante 1",   "Fixed to Dante 2",
    "Fixed to Dante 1+2", "Fixed to Dante 3",   "Fixed to Dante 4",   "Fixed to Dante 3+4"};

} // namespace

// Each test builds its own working project and page, so the tests do not depend on their order.
// What they share is the process-wide default locale, which cleanup() puts back.
class TestInputConfigurationWidget : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void form();
    void analogGainTypedUnderCommaLocales_data();
    void analogGainTypedUnderCommaLocales();
    void inputsOfDeviceType_data();
    void inputsOfDeviceType();
    void availableInputsRefillWithoutRebuild();
    void deviceTypeSwitch();
    void comboWritesTheInputType();
    void untickingUserControllableClearsFlags();
    void copyTakesInputsAndGainsOnly();
    void otherPresetTypesRefresh_data();
    void otherPresetTypesRefresh();
    void pictures_data();
    void pictures();
};

void TestInputConfigurationWidget::cleanup()
{
    // Qt Test runs this after each test function and each data row, failed ones included. Without
    // it the last locale of analogGainTypedUnderCommaLocales() would stay the default, and the
    // pages built later would show their numbers with a comma.
    QLocale::setDefault(QLocale::c());
}

void TestInputConfigurationWidget::form()
{
    Setup setup(143);
    InputConfigurationWidget page(setup.project.manager());
    // Comes before any look at the widgets, here and in the other tests.
    page.init();
    QCOMPARE(page.title(), QStringLiteral("Inputs"));
    QCOMPARE(page.copyButton()->text(), QStringLiteral("Copy Input Settings..."));
    // No tab widget: the outputs' boxes are found through outputContainer() instead, and hidden
    // one by one.
    QVERIFY(!page.outputTabWidget());
    QVERIFY(!page.overlay());
    QCOMPARE(page.findChild<QGroupBox *>("inputGainsBox")->title(), QStringLiteral("Input Gains"));
    QCOMPARE(page.findChild<QGroupBox *>("fallbacksBox")->title(), QStringLiteral("Fallbacks"));
    QVERIFY(!page.findChild<QGroupBox *>("fallbacksBox")->isCheckable());
    QCOMPARE(page.findChild<QDoubleSpinBox *>("analogGainBox")->suffix(), QStringLiteral(" dB"));
    QCOMPARE(page.findChild<QDoubleSpinBox *>("aesGainBox")->suffix(), QStringLiteral(" dBFS"));
    QCOMPARE(page.findChild<QDoubleSpinBox *>("danteGainBox")->decimals(), 1);
    // Ranges from the description.
    QCOMPARE(page.findChild<QDoubleSpinBox *>("analogGainBox")->minimum(), -100.0);
    // dBFS counts down from full scale, so 0 is the top of this range. The analog gain is in plain
    // dB and may be positive, as the 0.9 typed in a later test shows.
    QCOMPARE(page.findChild<QDoubleSpinBox *>("aesGainBox")->maximum(), 0.0);
    QCOMPARE(page.findChild<QLabel *>("fallbackToAesLabel")->text(), QStringLiteral("Use AES as fallback for Ultimo"));
    QCOMPARE(page.findChild<QLabel *>("fallbackToAnalogLabel")->text(),
             QStringLiteral("Use Analog as fallback for AES+Ultimo"));
    // The page has six boxes whatever the preset holds.
    for (int output = 0; output < 6; ++output) {
        auto *box = qobject_cast<QGroupBox *>(page.outputContainer(output));
        QVERIFY(box);
        // The combo found by name inside the box must be the very one inputCombo() returns for
        // that number, so the two accessors cannot drift apart by an output.
        QCOMPARE(box->findChild<CautiousComboBox *>("inputCombo"), page.inputCombo(output));
        QVERIFY(page.inputCombo(output)->property("use_data").toBool());
        auto *user = box->findChild<QCheckBox *>("userControllableBox");
        QCOMPARE(user->toolTip(), QStringLiteral("If checked, parameters for this output\nmay later be modified by the user"));
        // With two outputs, for example, boxes 0 and 1 are shown and 2 to 5 are hidden.
        QCOMPARE(box->isHidden(), output >= setup.working()->outputCount());
    }
    QCOMPARE(InputConfigurationWidget::deviceSettingInputs(), (QList<int>{0, 1, 2, 17, 18, 19}));
}

// The analog gain typed by a user with a decimal comma, into a box that
// writes while the user types: a dot stands for the comma ("-3.5" once gave
// -35 dB), and a text that could be read as thousands leaves the gain it had
// before the typing (-12.5 dB).
void TestInputConfigurationWidget::analogGainTypedUnderCommaLocales_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("gain");
    // The box wrote "-3" while the user typed, and the value coming back
    // from the preset rewrote the text ("-3.0") under the cursor: typing
    // went astray in every locale.
    QTest::addRow("C, -3.5") << "C" << "-3.5" << -3.5;
    for (const char *locale : {"de_DE", "fr_FR"}) {
        // The locale is part of the row's name, which keeps the names distinct over the loop's two
        // passes.
        QTest::addRow("%s, -3.5", locale) << locale << "-3.5" << -3.5;
        QTest::addRow("%s, -3,5", locale) << locale << "-3,5" << -3.5;
        QTest::addRow("%s, 0.9", locale) << locale << "0.9" << 0.9;
        QTest::addRow("%s, -20.000", locale) << locale << "-20.000" << -12.5;
    }
}

void TestInputConfigurationWidget::analogGainTypedUnderCommaLocales()
{
    QFETCH(QString, locale);
    QFETCH(QString, typed);
    QFETCH(double, gain);
    // Has to come before the page is built, because widgets take up the default locale when they
    // are created.
    QLocale::setDefault(QLocale(locale));
    Setup setup(143);
    const TreeItemAddress address{deviceAddress(), "analog-gain"};
    // The starting gain differs from each typed number, so a rejected text (still -12.5) can be
    // told from an accepted one.
    QVERIFY(setup.working()->setValue(address, -12.5));
    InputConfigurationWidget page(setup.project.manager());
    page.init();
    // A widget gets the keyboard focus only in an active window, and the keys below go to the
    // focused box.
    QVERIFY(GuiTest::showActive(&page));
    auto *box = page.findChild<QDoubleSpinBox *>("analogGainBox");
    QCOMPARE(box->value(), -12.5);
    // The premise of the test: with keyboard tracking the box reports a value after each key, so
    // "-3.5" passes through "-3" on its way. Without tracking, only the finished text would reach
    // the preset.
    QVERIFY(box->keyboardTracking());
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    // The first key then replaces the old number instead of being inserted into it.
    box->selectAll();
    QTest::keyClicks(box, typed);
    QTest::keyClick(box, Qt::Key_Return);
    // Box and preset are both checked, since the box could show the final number while the preset
    // still held one from halfway through the typing.
    QCOMPARE(box->value(), gain);
    QCOMPARE(setup.working()->value(address).toDouble(), gain);
}

void TestInputConfigurationWidget::inputsOfDeviceType_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("enabled");
    // AES row, Dante row, "Use AES as fallback for Ultimo", "Fallbacks".
    QTest::addColumn<QList<bool>>("rows");
    QTest::newRow("136") << 136 << mostTypesInputs << true << QList<bool>{true, true, true, true};
    QTest::newRow("143") << 143 << mostTypesInputs << true << QList<bool>{true, true, true, true};
    QTest::newRow("generic 135") << 135 << mostTypesInputs << true << QList<bool>{true, true, true, true};
    // The AES gain row and "Use AES as fallback for Ultimo" go together, while the "Fallbacks" box
    // stays for its analog row.
    QTest::newRow("WMBR 64") << 64 << wmbrInputs << true << QList<bool>{false, true, false, true};
    QTest::newRow("T-Row 154") << 154 << tRowInputs << true << QList<bool>{true, true, true, true};
    // The VT3 FIR export offers the host's input alone: one item, disabled.
    QTest::newRow("VT3 134") << 134 << QStringList{"Device Setting 1"} << false
                             << QList<bool>{false, false, false, false};
}

void TestInputConfigurationWidget::inputsOfDeviceType()
{
    QFETCH(int, deviceType);
    QFETCH(QStringList, texts);
    Setup setup(deviceType);
    InputConfigurationWidget page(setup.project.manager());
    page.init();
    const int outputs = setup.working()->outputCount();
    // With no outputs the loop below would check nothing and the test would pass.
    QVERIFY(outputs >= 1);
    for (int output = 0; output < outputs; ++output) {
        QCOMPARE(itemTexts(page.inputCombo(output)), texts);
        // QTEST compares with the data column of that name, which is why "enabled" and "rows" are
        // not fetched above.
        QTEST(page.inputCombo(output)->isEnabled(), "enabled");
        // The item of the output's input type is current (VT3 outputs have
        // no input type).
        const TreeItemAddress address{outputAddress(output), "inputtype"};
        // Compared by item data, not by index, because positions differ between device types:
        // "Fixed to Analog 1" is entry 3 for type 143, entry 0 for 64 and entry 6 for 154.
        if (setup.working()->hasItem(address))
            QCOMPARE(page.inputCombo(output)->currentData().toInt(), setup.working()->value(address).toInt());
    }
    const Rows rows(&page);
    QTEST(rows.shown(), "rows");
    QVERIFY(rows.analog);
    // Never hidden itself: it goes with its box.
    QVERIFY(rows.analogFallback);
}

void TestInputConfigurationWidget::availableInputsRefillWithoutRebuild()
{
    Setup setup(143);
    InputConfigurationWidget page(setup.project.manager());
    page.init();
    QList<CautiousComboBox *> combos;
    // Kept to be compared by address after the change: the same pointers mean that the combos were
    // refilled and not replaced.
    for (int output = 0; output < 6; ++output)
        combos << page.inputCombo(output);
    // Created after init(), so it counts only loads caused by the steps below; it has to stay at 0
    // for the refill to be the context's doing.
    QSignalSpy loaded(setup.working(), &DevicePreset::presetChanged);

    // The project's type changes under the working preset, whose
    // description stays: only the context reports new inputs.
    setup.project.db()->setDeviceTypeId(64);
    QCOMPARE(loaded.size(), 0);
    for (int output = 0; output < setup.working()->outputCount(); ++output) {
        QCOMPARE(page.inputCombo(output), combos.at(output));
        QCOMPARE(itemTexts(page.inputCombo(output)), wmbrInputs);
    }
    QCOMPARE(Rows(&page).shown(), (QList<bool>{false, true, false, true}));

    // From many entries down to one, which also disables the combo; the way back to 143 below has
    // to enable it again.
    setup.project.db()->setDeviceTypeId(134);
    QCOMPARE(itemTexts(page.inputCombo(0)), QStringList{"Device Setting 1"});
    QVERIFY(!page.inputCombo(0)->isEnabled());
    QCOMPARE(Rows(&page).shown(), (QList<bool>{false, false, false, false}));

    setup.project.db()->setDeviceTypeId(143);
    QCOMPARE(itemTexts(page.inputCombo(1)), mostTypesInputs);
    QVERIFY(page.inputCombo(1)->isEnabled());
    QCOMPARE(Rows(&page).shown(), (QList<bool>{true, true, true, true}));
    // The current item follows the preset again.
    const int type = setup.working()->value(TreeItemAddress{outputAddress(1), "inputtype"}).toInt();
    // The type is read from the preset after the refills, so this checks that combo and preset
    // agree with each other.
    QCOMPARE(page.inputCombo(1)->currentData().toInt(), type);
}

void TestInputConfigurationWidget::deviceTypeSwitch()
{
    // Through the preset manager, as the device-type selector switches.
    Setup setup(143);
    InputConfigurationWidget page(setup.project.manager());
    page.init();
    // Unlike the test above, which sets the type on the project's database directly.
    setup.project.manager()->setCurrentDeviceTypeId(64);
    QCOMPARE(itemTexts(page.inputCombo(0)), wmbrInputs);
    QCOMPARE(Rows(&page).shown(), (QList<bool>{false, true, false, true}));
    // The output count is read again, because the preset may have another one after the switch.
    for (int output = 0; output < 6; ++output)
        QCOMPARE(page.outputContainer(output)->isHidden(), output >= setup.working()->outputCount());
    setup.project.manager()->setCurrentDeviceTypeId(154);
    QCOMPARE(itemTexts(page.inputCombo(0)), tRowInputs);
    QCOMPARE(Rows(&page).shown(), (QList<bool>{true, true, true, true}));
}

void TestInputConfigurationWidget::comboWritesTheInputType()
{
    Setup setup(143);
    InputConfigurationWidget page(setup.project.manager());
    page.init();
    CautiousComboBox *combo = page.inputCombo(1);
    const TreeItemAddress address{outputAddress(1), "inputtype"};
    // Looked up by text, as the position depends on the device type: entry 8 here, but 13 in the
    // T-Row list. The preset must get the input type and not this index.
    combo->setCurrentIndex(combo->findText(QStringLiteral("Fixed to AES 2")));
    QCOMPARE(setup.working()->value(address).toInt(), int(Orv::InputAes2));
    // And the other way.
    setup.working()->setValue(address, int(Orv::InputUser2));
    QCOMPARE(combo->currentText(), QStringLiteral("Device Setting 2"));
}

void TestInputConfigurationWidget::untickingUserControllableClearsFlags()
{
    Setup setup(143);
    InputConfigurationWidget page(setup.project.manager());
    page.init();
    const TreeItemAddress output = outputAddress(0);
    auto *box = page.outputContainer(0)->findChild<QCheckBox *>("userControllableBox");
    // Ticked first, so that the later unticking is a real change that sends its signal.
    box->setChecked(true);
    QVERIFY(setup.working()->value(TreeItemAddress{output, "is-special"}).toBool());
    // Set to true directly in the preset, so that the false values at the end can only come from
    // the unticking.
    setup.working()->setValue(TreeItemAddress{output, "iirs-configurable"}, true);
    setup.working()->setValue(TreeItemAddress{output, "limiter-configurable"}, true);
    QVERIFY(setup.working()->value(TreeItemAddress{output, "iirs-configurable"}).toBool());

    box->setChecked(false);
    QVERIFY(!setup.working()->value(TreeItemAddress{output, "is-special"}).toBool());
    QVERIFY(!setup.working()->value(TreeItemAddress{output, "iirs-configurable"}).toBool());
    QVERIFY(!setup.working()->value(TreeItemAddress{output, "limiter-configurable"}).toBool());
    // Output 1 untouched.
    QVERIFY(!page.outputContainer(1)->findChild<QCheckBox *>("userControllableBox")->isChecked());
}

void TestInputConfigurationWidget::copyTakesInputsAndGainsOnly()
{
    // Row 0 is the project's new preset and row 1 is "Target". Reading the fields together with
    // the working preset appends that one, hence three entries below: target at 1, source at 2.
    Setup setup(135, {QStringLiteral("Target")});
    setup.working()->setOutputCount(2);
    DevicePreset *working = setup.working();
    // A different input for each output, so that swapped outputs, or one copied to both, would
    // show.
    working->setValue(TreeItemAddress{outputAddress(0), "inputtype"}, int(Orv::InputAes1));
    working->setValue(TreeItemAddress{outputAddress(1), "inputtype"}, int(Orv::InputUltimo2));
    // Not for the copy to take: set so that it differs from the target, as are the two fallback
    // flags below.
    working->setValue(TreeItemAddress{outputAddress(0), "is-special"}, true);
    working->setValue(TreeItemAddress{deviceAddress(), "analog-gain"}, -12.5);
    working->setValue(TreeItemAddress{deviceAddress(), "aes-gain"}, -20.0);
    working->setValue(TreeItemAddress{deviceAddress(), "ultimo-gain"}, -7.5);
    working->setValue(TreeItemAddress{deviceAddress(), "fallback-to-aes"}, true);
    working->setValue(TreeItemAddress{deviceAddress(), "fallback-to-analog"}, true);
    InputConfigurationWidget page(setup.project.manager());
    page.init();

    const QString path = setup.project.path();
    // Read just before the copy, so that any difference found later comes from the copy.
    const QJsonObject before = StoredPresets::fields(path).at(1).toObject();
    QSignalSpy smudged(setup.project.manager(), &PresetManager::projectSmudged);
    // Stands in for opening the menu, without a popup on the screen. Its single entry is the other
    // stored preset; the new preset in row 0 is not offered.
    emit page.copyMenu()->aboutToShow();
    QCOMPARE(page.copyMenu()->actions().size(), 1);
    QAction *action = page.copyMenu()->actions().first();
    QCOMPARE(action->text(), QStringLiteral("Target"));
    QVERIFY(action->isEnabled());
    action->trigger();
    // One report for the whole copy, not one for each value.
    QCOMPARE(smudged.size(), 1);

    const QJsonArray fields = StoredPresets::fields(path, working);
    QCOMPARE(fields.size(), 3);
    const QJsonObject after = fields.at(1).toObject();
    const QJsonObject source = fields.at(2).toObject();
    // Equal to the source shows that the value arrived; different from before shows that the
    // target did not hold it already.
    for (const char *copied : {"analog-gain", "aes-gain", "ultimo-gain"}) {
        QCOMPARE(after.value(copied).toString(), source.value(copied).toString());
        QVERIFY(after.value(copied) != before.value(copied));
    }
    // The reverse of the loop above: equal to before, and different from the source, so that a
    // copied flag could not go unnoticed.
    for (const char *kept : {"fallback-to-aes", "fallback-to-analog"}) {
        QCOMPARE(after.value(kept).toString(), before.value(kept).toString());
        QVERIFY(after.value(kept) != source.value(kept));
    }
    const QJsonArray outputsAfter = after.value("outputs").toArray();
    const QJsonArray outputsBefore = before.value("outputs").toArray();
    const QJsonArray outputsSource = source.value("outputs").toArray();
    QCOMPARE(outputsAfter.size(), 2);
    // The stored XML holds the input types as names, not as the numbers that value() gives.
    QCOMPARE(outputsAfter.at(0)["inputtype"].toString(), QStringLiteral("Aes1"));
    QCOMPARE(outputsAfter.at(1)["inputtype"].toString(), QStringLiteral("Ultimo2"));
    for (int output = 0; output < 2; ++output) {
        QCOMPARE(outputsAfter.at(output)["inputtype"], outputsSource.at(output)["inputtype"]);
        QCOMPARE(outputsAfter.at(output)["is-special"], outputsBefore.at(output)["is-special"]);
    }
    // Checked for output 0 alone, as the flag was set only there.
    QVERIFY(outputsAfter.at(0)["is-special"] != outputsSource.at(0)["is-special"]);
}

void TestInputConfigurationWidget::otherPresetTypesRefresh_data()
{
    // Has to supply the "presetType" column that the test fetches.
    PageFixture::addOtherPresetTypeRows(true);
}

void TestInputConfigurationWidget::otherPresetTypesRefresh()
{
    QFETCH(int, presetType);
    Setup setup(143);
    InputConfigurationWidget page(setup.project.manager());
    page.init();
    const std::unique_ptr<DevicePreset> other = PageFixture::otherPreset(setup.project, presetType);
    QVERIFY(other);
    try {
        // The working preset object stays the same and takes over the other's content, so the page
        // has to follow without being built anew. An exception on the way is turned into a failure
        // of this row, with its message.
        setup.working()->copyFrom(*other);
        // The available inputs change too.
        setup.project.db()->setDeviceTypeId(64);
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
    // The page has no more than six boxes; with eight outputs, for example, the limit is 6 and
    // none may be hidden.
    const int outputs = qMin(setup.working()->outputCount(), 6);
    for (int output = 0; output < 6; ++output)
        QCOMPARE(page.outputContainer(output)->isHidden(), output >= outputs);
    // Without outputs each box is hidden, and nothing is asked of the combos' entries.
    if (outputs > 0)
        QCOMPARE(itemTexts(page.inputCombo(0)), wmbrInputs);
}

void TestInputConfigurationWidget::pictures_data()
{
    // One type for each set of rows: all of them, those without AES, and the analog gain alone
    // with a disabled combo.
    QTest::addColumn<int>("deviceType");
    QTest::newRow("136") << 136;
    QTest::newRow("64") << 64;
    QTest::newRow("134") << 134;
}

void TestInputConfigurationWidget::pictures()
{
    QFETCH(int, deviceType);
    Setup setup(deviceType);
    InputConfigurationWidget page(setup.project.manager());
    page.setStyleSheet(loadStyleSheet());
    const double s = uiScaleFactor(&page);
    // The size is given for a scale factor of 1; at 1.5 the page becomes 615 by 1035 pixels.
    page.resize(qRound(410 * s), qRound(690 * s));
    page.init();
    page.show();
    // The picture is taken only once the window system has exposed the window.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(!GuiTest::saveScreenshot(&page, QStringLiteral("inputs-page-%1").arg(deviceType)).isEmpty());
}

// The class with Q_OBJECT is declared in a .cpp file, so moc's output has to be included at the
// end, after the declaration.
SORVANE_GUITEST_MAIN(TestInputConfigurationWidget)

#include "tst_inputconfigurationwidget.moc"
