// The "EQ / Gain" page over the real preset manager on a temporary working
// project: a tab per input, renamed in place when its input type changes;
// the master and room editors of an input on one table model, each showing
// its own kind of band; gain, delay and mute edits typed and clicked through
// QTest reaching the preset, and preset changes showing; the copy into a
// stored preset (read back with sqlite3 and an independent reader of the
// stored XML), refused for another number of inputs; foreign presets; pictures.
#include "cautiousdoublespinbox.h"
#include "cautiousspinbox.h"
#include "delayeditor.h"
#include "developereqtablemodel.h"
#include "eqconfigurationwidget.h"
#include "eqeditor.h"
#include "guitest.h"
#include "pagesetup.h"
#include "presetaddresses.h"
#include "scriptedprompter.h"
#include "storedpresets.h"
#include "stylecolours.h"
#include "stylesheet.h"
#include "treeitem.h"
#include "treeitemdescription.h"
#include "uiscalefactor.h"

#include <QAction>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include <qwt_plot.h>

namespace {

using Setup = PageSetup;

// Gives the preset these inputs (single hardware inputs, ascending): its
// inputs follow the input types of its outputs, one output per input here.
void setInputs(DevicePreset *preset, const QList<int> &types)
{
    // The outputs must exist before their input types are set. For types {3, 7, 10} the count
    // becomes 3, and output 0 takes 3, output 1 takes 7 and output 2 takes 10. A failed QVERIFY or
    // QCOMPARE in this helper records the failure but returns only from the helper, so the calling
    // test runs on.
    preset->setOutputCount(types.size());
    for (int i = 0; i < types.size(); ++i)
        QVERIFY(preset->setValue(TreeItemAddress{outputAddress(i), "inputtype"}, types.at(i)));
    // Only outputs were written above, so this proves that the preset derived the inputs itself,
    // one for each output and in the same order.
    QCOMPARE(preset->childCount(deviceAddress(), QStringLiteral("input")), types.size());
    for (int i = 0; i < types.size(); ++i)
        QCOMPARE(preset->value(TreeItemAddress{inputAddress(i), "inputtype"}).toInt(), types.at(i));
}

// Returns the labels in tab order, so that one comparison covers the number, order and text of the
// tabs.
QStringList tabTexts(const QTabWidget *tabs)
{
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    return texts;
}

// Types a value into a spin box as a user does: select all, type, Enter.
void typeInto(QAbstractSpinBox *box, const QString &text)
{
    // Ctrl+A selects the old text, so the typed keys replace it instead of being inserted into it.
    // Return then commits the entry.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// Counts what the table of one editor shows. That can be less than the shared model holds: with
// one master band and two room bands the model has 3 rows, while this gives 1 for the master
// editor and 2 for the room editor.
int rows(const EqEditor *editor)
{
    return editor->eqTableView()->model()->rowCount();
}

} // namespace

// Qt Test runs the private slots as test functions. Each test builds its own Setup and page, so no
// preset state passes from one to the next and a single test can be run alone.
class TestEqConfigurationWidget : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void tabsPerInput();
    void inputTypeRenamesInPlace();
    void missingInputTypeReadsAsZero();
    void masterAndRoomShareOneModel();
    void editsReachThePreset();
    void presetChangesShow();
    void copyTakesBandsAndOutputLevels();
    void copyRefusesAnotherInputCount();
    // By Qt Test's naming rule, the _data slot runs first, and the test of the same name then runs
    // once for each row it adds.
    void otherPresetTypesRefresh_data();
    void otherPresetTypesRefresh();
    void deviceTypeSwitchesRefresh();
    void idlePageStaysQuiet();
    void pictures();
};

void TestEqConfigurationWidget::form()
{
    Setup setup(135);
    EqConfigurationWidget page(setup.project.manager());
    page.init();
    QCOMPARE(page.title(), QStringLiteral("EQ / Gain"));
    QCOMPARE(page.copyButton()->text(), QStringLiteral("Copy EQs to ..."));
    // This page has no output tabs and no overlay, so both accessors must give null.
    QVERIFY(!page.outputTabWidget());
    QVERIFY(!page.overlay());
    // Runs to maxInputs and not to the preset's input count: containers and editors exist for each
    // possible input, whether or not it has a tab.
    for (int input = 0; input < EqConfigurationWidget::maxInputs; ++input) {
        QWidget *container = page.inputContainer(input);
        QVERIFY(container);
        // Only direct children count, since a recursive search would also take in group boxes
        // nested deeper. The order of the list is that of creation, master before room.
        const QList<QGroupBox *> boxes = container->findChildren<QGroupBox *>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes.at(0)->title(), QStringLiteral("Master EQ"));
        QCOMPARE(boxes.at(1)->title(), QStringLiteral("Room EQ"));
        // The filter value picks the bands an editor shows: 2 those with is-special false, 1 those
        // with is-special true, as masterAndRoomShareOneModel shows with real bands.
        QCOMPARE(page.masterEqEditor(input)->bandFilter(), 2);
        QCOMPARE(page.roomEqEditor(input)->bandFilter(), 1);
        QCOMPARE(page.masterEqEditor(input)->name(), QStringLiteral("Master EQ"));
        QCOMPARE(page.roomEqEditor(input)->name(), QStringLiteral("Room EQ"));
        QCOMPARE(page.masterEqEditor(input)->channelAddress(), inputAddress(input));
        // Both editors must hold the very same model object, as these compare pointers. With two
        // separate models, a band changing its kind could not simply move from one table to the
        // other.
        QCOMPARE(page.masterEqEditor(input)->model(), page.inputEqModel(input));
        QCOMPARE(page.roomEqEditor(input)->model(), page.inputEqModel(input));
        // The widths are shares of the whole and add up to 1.00. The parentheses around the list
        // keep the macro from splitting it at its commas.
        QCOMPARE(page.roomEqEditor(input)->columnWidths(), (QList<double>{0.09, 0.30, 0.22, 0.15, 0.15, 0.09}));
        QCOMPARE(page.inputGainBox(input)->suffix(), QStringLiteral(" dB"));
        QCOMPARE(page.inputGainBox(input)->decimals(), 1);
        QVERIFY(container->findChild<DelayEditor *>("inputDelayEditor"));
    }
    for (int output = 0; output < 6; ++output) {
        auto *box = qobject_cast<QGroupBox *>(page.outputContainer(output));
        QVERIFY(box);
        auto *mute = box->findChild<QPushButton *>("muteButton");
        QCOMPARE(mute->text(), QStringLiteral("Mute"));
        QVERIFY(mute->isCheckable());
        QCOMPARE(page.outputGainBox(output)->suffix(), QStringLiteral(" dB"));
        QVERIFY(box->findChild<DelayEditor *>("outputDelayEditor"));
        // isHidden tells whether the box itself was hidden, which also works on a page that was
        // never shown; isVisible would be false for all boxes here. With two outputs, boxes 2 to 5
        // must be hidden.
        QCOMPARE(box->isHidden(), output >= setup.working()->outputCount());
    }
    // Ranges from the description.
    QCOMPARE(page.outputGainBox(0)->minimum(), setup.working()->itemDescription("gain")->min());
    QCOMPARE(EqConfigurationWidget::inputTabText(10), QStringLiteral("Dante 1"));
    QCOMPARE(EqConfigurationWidget::inputTabText(25), QStringLiteral("AES 3+4"));
    // Types just outside the named ones, on either side, give an empty text.
    QCOMPARE(EqConfigurationWidget::inputTabText(26), QString());
    QCOMPARE(EqConfigurationWidget::inputTabText(-1), QString());
}

void TestEqConfigurationWidget::tabsPerInput()
{
    Setup setup(135);
    EqConfigurationWidget page(setup.project.manager());
    page.init();
    // Created after init, so that signals sent while the page was being set up are not counted.
    QSignalSpy current(&page, &EqConfigurationWidget::currentInputChanged);
    setInputs(setup.working(), {3, 7, 10});
    // A loaded preset refreshes the page.
    emit setup.working()->presetChanged();
    // Types 3, 7 and 10 become these labels, one tab for each input and in the order of the
    // inputs.
    QCOMPARE(tabTexts(page.inputTabWidget()), (QStringList{"Analog 1", "AES 1", "Dante 1"}));
    QVERIFY(!current.isEmpty());
    for (int input = 0; input < EqConfigurationWidget::maxInputs; ++input) {
        if (input < 3)
            QCOMPARE(page.inputTabWidget()->widget(input), page.inputContainer(input));
        // Only the current tab's page is shown, as a tab widget shows pages.
        QCOMPARE(page.inputContainer(input)->isHidden(), input != page.currentInput());
    }
    // Selects the last tab on purpose: the next step removes it, so the page has to find another
    // current input.
    page.setCurrentInput(2);
    QCOMPARE(page.currentInput(), 2);

    // Shrinks from three inputs to one. Index 2 is then out of range and the current input must
    // fall back to 0, while the containers without a tab are hidden again.
    setInputs(setup.working(), {4});
    emit setup.working()->presetChanged();
    QCOMPARE(tabTexts(page.inputTabWidget()), QStringList{"Analog 2"});
    QCOMPARE(page.currentInput(), 0);
    QVERIFY(page.inputContainer(1)->isHidden());
}

void TestEqConfigurationWidget::inputTypeRenamesInPlace()
{
    Setup setup(135);
    setInputs(setup.working(), {3, 4, 7});
    EqConfigurationWidget page(setup.project.manager());
    page.init();
    // A tab other than the first is current, so that a fall back to tab 0 during the renaming
    // would be noticed.
    page.setCurrentInput(2);
    // The spy starts after the selection above, which would otherwise count as a change.
    QSignalSpy current(&page, &EqConfigurationWidget::currentInputChanged);
    // Written to the input itself and not through its output. The types then read 3, 10, 7, no
    // longer ascending, yet the tabs keep their places and only the middle label changes.
    QVERIFY(setup.working()->setValue(TreeItemAddress{inputAddress(1), "inputtype"}, 10));
    QCOMPARE(tabTexts(page.inputTabWidget()), (QStringList{"Analog 1", "Dante 1", "AES 1"}));
    // Not rebuilt: the current tab stayed and no tab came or went.
    QCOMPARE(current.size(), 0);
    QCOMPARE(page.currentInput(), 2);
    QCOMPARE(page.inputTabWidget()->widget(1), page.inputContainer(1));
    // Renamed again, as often as it changes.
    QVERIFY(setup.working()->setValue(TreeItemAddress{inputAddress(0), "inputtype"}, 16));
    QCOMPARE(page.inputTabWidget()->tabText(0), QStringLiteral("Off"));
}

void TestEqConfigurationWidget::missingInputTypeReadsAsZero()
{
    Setup setup(135);
    setInputs(setup.working(), {3, 4});
    TreeItem *input = setup.working()->item(inputAddress(1));
    QVERIFY(input);
    // Taken out of the tree by hand, as a foreign file may lack it.
    input->removeChildren(QStringLiteral("inputtype"));
    QVERIFY(!setup.working()->hasItem(TreeItemAddress{inputAddress(1), "inputtype"}));
    EqConfigurationWidget page(setup.project.manager());
    page.init();
    QCOMPARE(tabTexts(page.inputTabWidget()), (QStringList{"Analog 1", "Device Setting 1"}));
}

void TestEqConfigurationWidget::masterAndRoomShareOneModel()
{
    Setup setup(135);
    setInputs(setup.working(), {3, 4});
    EqConfigurationWidget page(setup.project.manager());
    page.resize(600, 900);
    page.init();
    page.show();
    // The clicks below need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The buttons clicked below sit on the page of input 1, which is visible only while its tab is
    // current.
    page.setCurrentInput(1);
    EqEditor *master = page.masterEqEditor(1);
    EqEditor *room = page.roomEqEditor(1);
    const TreeItemAddress input = inputAddress(1);
    // Starting without bands fixes the indexes: the three clicks below create bands 0, 1 and 2.
    QCOMPARE(setup.working()->childCount(input, "eq"), 0);

    // Room and master are clicked in turn, so that the kinds interleave in the preset as special,
    // not special, special. Each editor then has to pick its rows by kind, as a row number in its
    // table is not the band's index in the preset.
    QTest::mouseClick(room->addEqButton(), Qt::LeftButton);
    QTest::mouseClick(master->addEqButton(), Qt::LeftButton);
    QTest::mouseClick(room->addEqButton(), Qt::LeftButton);
    QCOMPARE(setup.working()->childCount(input, "eq"), 3);
    QCOMPARE(setup.working()->value(TreeItemAddress{input, "eq", 0, "is-special"}).toBool(), true);
    QCOMPARE(setup.working()->value(TreeItemAddress{input, "eq", 1, "is-special"}).toBool(), false);
    QCOMPARE(setup.working()->value(TreeItemAddress{input, "eq", 2, "is-special"}).toBool(), true);
    QCOMPARE(page.inputEqModel(1)->rowCount(), 3);
    QCOMPARE(rows(room), 2);
    QCOMPARE(rows(master), 1);
    // Input 0 is untouched.
    QCOMPARE(setup.working()->childCount(inputAddress(0), "eq"), 0);
    QCOMPARE(rows(page.roomEqEditor(0)), 0);

    // A band turned into a room band by the preset moves tables.
    QVERIFY(setup.working()->setValue(TreeItemAddress{input, "eq", 1, "is-special"}, true));
    // Changing band 1 leaves the model at three rows. Only the filtered tables differ: room goes
    // from 2 to 3 and master from 1 to 0.
    QCOMPARE(rows(room), 3);
    QCOMPARE(rows(master), 0);
}

void TestEqConfigurationWidget::editsReachThePreset()
{
    Setup setup(135);
    setInputs(setup.working(), {3, 4});
    EqConfigurationWidget page(setup.project.manager());
    page.resize(600, 900);
    page.init();
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    DevicePreset *preset = setup.working();

    // Input 1 is edited and not input 0, so that a write to a wrong, zero index would show in the
    // check that input 0 still has gain 0.0.
    page.setCurrentInput(1);
    typeInto(page.inputGainBox(1), QStringLiteral("-6.5"));
    QCOMPARE(preset->value(TreeItemAddress{inputAddress(1), "gain"}).toDouble(), -6.5);
    QCOMPARE(preset->value(TreeItemAddress{inputAddress(0), "gain"}).toDouble(), 0.0);

    // Finds the integer spin box inside the delay editor. What is typed there is stored
    // unconverted: 96 typed is 96 in the preset.
    auto *inputSamples = page.inputContainer(1)->findChild<DelayEditor *>("inputDelayEditor")
                             ->findChild<CautiousSpinBox *>();
    QVERIFY(inputSamples);
    typeInto(inputSamples, QStringLiteral("96"));
    QCOMPARE(preset->value(TreeItemAddress{inputAddress(1), "delay"}).toInt(), 96);

    typeInto(page.outputGainBox(1), QStringLiteral("-3.5"));
    QCOMPARE(preset->value(TreeItemAddress{outputAddress(1), "gain"}).toDouble(), -3.5);
    auto *outputSamples = page.outputContainer(1)->findChild<DelayEditor *>("outputDelayEditor")
                              ->findChild<CautiousSpinBox *>();
    typeInto(outputSamples, QStringLiteral("48"));
    // The delay of an output is kept under "post-fir-delay", while that of an input is under
    // "delay".
    QCOMPARE(preset->value(TreeItemAddress{outputAddress(1), "post-fir-delay"}).toInt(), 48);
    QCOMPARE(preset->value(TreeItemAddress{outputAddress(0), "post-fir-delay"}).toInt(), 0);

    auto *mute = page.outputContainer(0)->findChild<QPushButton *>("muteButton");
    // The button is checkable, so the first click mutes and the second one unmutes; the preset is
    // read after each.
    QTest::mouseClick(mute, Qt::LeftButton);
    QVERIFY(preset->value(TreeItemAddress{outputAddress(0), "mute"}).toBool());
    QVERIFY(!preset->value(TreeItemAddress{outputAddress(1), "mute"}).toBool());
    QTest::mouseClick(mute, Qt::LeftButton);
    QVERIFY(!preset->value(TreeItemAddress{outputAddress(0), "mute"}).toBool());

    // Steps of the arrows write each step.
    page.outputGainBox(0)->setFocus();
    // Output 0 had no gain edit before this, so the expected value counts from 0. It is built from
    // singleStep and holds whatever the step size is.
    QTest::keyClick(page.outputGainBox(0), Qt::Key_Down);
    QTest::keyClick(page.outputGainBox(0), Qt::Key_Down);
    QCOMPARE(preset->value(TreeItemAddress{outputAddress(0), "gain"}).toDouble(),
             -2 * page.outputGainBox(0)->singleStep());
}

void TestEqConfigurationWidget::presetChangesShow()
{
    Setup setup(135);
    setInputs(setup.working(), {3, 4, 7});
    EqConfigurationWidget page(setup.project.manager());
    page.init();
    DevicePreset *preset = setup.working();
    // From here on the preset is written directly and the widgets are read back, the reverse of
    // editsReachThePreset. The page need not be shown for that.
    QVERIFY(preset->setValue(TreeItemAddress{outputAddress(2), "gain"}, -7.0));
    QCOMPARE(page.outputGainBox(2)->value(), -7.0);
    QVERIFY(preset->setValue(TreeItemAddress{outputAddress(2), "mute"}, true));
    QVERIFY(page.outputContainer(2)->findChild<QPushButton *>("muteButton")->isChecked());
    QVERIFY(preset->setValue(TreeItemAddress{inputAddress(1), "gain"}, 4.5));
    QCOMPARE(page.inputGainBox(1)->value(), 4.5);
    QVERIFY(preset->setValue(TreeItemAddress{inputAddress(0), "delay"}, 200));
    QCOMPARE(page.inputContainer(0)->findChild<DelayEditor *>("inputDelayEditor")->value(), 200.0);

    // Another preset loaded into the working preset: values, tabs, outputs.
    std::unique_ptr<DevicePreset> other(preset->clone());
    // Changes only the clone; the page follows the working preset and sees nothing of this before
    // copyFrom.
    setInputs(other.get(), {7, 10});
    other->setValue(TreeItemAddress{outputAddress(0), "gain"}, -12.0);
    // Replaces the contents of the same preset object, so the page keeps its pointer and refreshes
    // from the signals of the copy, without presetChanged being emitted by hand. Three inputs and
    // outputs become two.
    preset->copyFrom(*other);
    QCOMPARE(page.outputGainBox(0)->value(), -12.0);
    QCOMPARE(tabTexts(page.inputTabWidget()), (QStringList{"AES 1", "Dante 1"}));
    QVERIFY(!page.outputContainer(1)->isHidden());
    QVERIFY(page.outputContainer(2)->isHidden());
    QCOMPARE(page.inputEqModel(2)->rowCount(), 0);
}

void TestEqConfigurationWidget::copyTakesBandsAndOutputLevels()
{
    Setup setup(135, {QStringLiteral("Target"), QStringLiteral("Other")});
    DevicePreset *working = setup.working();
    // Row 0 of the project is the working preset, row 1 is "Target" and row 2 is "Other".
    working->setOutputCount(2);
    // Same inputs as the stored presets.
    const int inputs = setup.project.list()->presetAt(1)->childCount(deviceAddress(), "input");
    // A precondition of the copy: with unequal input counts it is refused, as
    // copyRefusesAnotherInputCount shows.
    QCOMPARE(working->childCount(deviceAddress(), "input"), inputs);
    EqConfigurationWidget page(setup.project.manager());
    page.init();
    // Two master bands and a room band on input 0, levels on both outputs.
    page.masterEqEditor(0)->addElement();
    page.masterEqEditor(0)->addElement();
    page.roomEqEditor(0)->addElement();
    // Bands 0 and 1 are the master bands and band 2 is the room band, so the two edits below touch
    // one band of each kind.
    QCOMPARE(working->childCount(inputAddress(0), "eq"), 3);
    QVERIFY(working->setValue(TreeItemAddress{inputAddress(0), "eq", 1, "frequency"}, 2500.0));
    QVERIFY(working->setValue(TreeItemAddress{inputAddress(0), "eq", 2, "gain"}, -4.0));
    QVERIFY(working->setValue(TreeItemAddress{outputAddress(0), "gain"}, -3.5));
    QVERIFY(working->setValue(TreeItemAddress{outputAddress(1), "mute"}, true));
    // Input gain, input delay and output delay are not part of the copy. They are set here so that
    // they differ from the target's, and a copy that took too much would be caught.
    QVERIFY(working->setValue(TreeItemAddress{inputAddress(0), "gain"}, -9.0));
    QVERIFY(working->setValue(TreeItemAddress{inputAddress(0), "delay"}, 100));
    QVERIFY(working->setValue(TreeItemAddress{outputAddress(0), "post-fir-delay"}, 50));

    // The target has a band of its own that goes.
    {
        // Works on a copy of the stored preset; only updatePreset below writes it back to row 1.
        // The false to setup here and the editor's own model keep this apart from the page.
        std::unique_ptr<DevicePreset> target = setup.project.list()->presetCopy(1, false);
        EqEditor editor;
        DeveloperEqTableModel model;
        editor.setup(target.get(), &model, QStringLiteral("EQ"), inputAddress(0), false);
        QCOMPARE(editor.addElement(), 0);
        QVERIFY(target->setValue(TreeItemAddress{inputAddress(0), "eq", 0, "frequency"}, 80.0));
        QVERIFY(setup.project.list()->updatePreset(1, target.get()));
    }

    const QString path = setup.project.path();
    // Taken after the target was prepared, so that only the copy itself can show up as a
    // difference.
    const QList<QByteArray> rawBefore = StoredPresets::storedXml(path);
    const QJsonObject before = StoredPresets::leaves(path).at(1).toObject();
    QSignalSpy smudged(setup.project.manager(), &PresetManager::projectSmudged);
    // The menu is filled when it is about to open. Emitting the signal fills it without a popup,
    // and it has to come before the actions are read.
    emit page.copyMenu()->aboutToShow();
    QCOMPARE(page.copyMenu()->actions().size(), 2);
    QAction *action = page.copyMenu()->actions().first();
    QCOMPARE(action->text(), QStringLiteral("Target"));
    action->trigger();
    QCOMPARE(smudged.size(), 1);

    // sqlite3: only the target's row changed.
    const QList<QByteArray> rawAfter = StoredPresets::storedXml(path);
    QCOMPARE(rawAfter.size(), 3);
    // Index 1 is "Target". Neither the working preset's row nor "Other" may change.
    QCOMPARE(StoredPresets::changedRows(rawBefore, rawAfter), QList<int>{1});

    // With the working preset passed in, its leaves follow the three stored rows as entry 3. The
    // comparison thus uses the edits in memory, whether or not row 0 holds them.
    const QJsonArray all = StoredPresets::leaves(path, working);
    QCOMPARE(all.size(), 4);
    const QJsonObject after = all.at(1).toObject();
    const QJsonObject source = all.at(3).toObject();
    // The patterns select leaves by path. "input[0]/eq[1]/frequency[0]" is a band leaf,
    // "output[0]/gain[0]" a level, and "input[0]/gain[0]" one that the target keeps.
    const QString bands = QStringLiteral("input\\[\\d+\\]/eq\\[\\d+\\]/.*");
    const QString levels = QStringLiteral("output\\[\\d+\\]/(mute|gain)\\[0\\]");
    const QString kept = QStringLiteral("input\\[\\d+\\]/(gain|delay)\\[0\\]|output\\[\\d+\\]/post-fir-delay\\[0\\]");
    // Guards the comparison below, since two empty selections would be equal too.
    QVERIFY(!StoredPresets::selectLeaves(source, bands).isEmpty());
    QCOMPARE(StoredPresets::selectLeaves(after, bands), StoredPresets::selectLeaves(source, bands));
    QCOMPARE(StoredPresets::selectLeaves(after, bands).value("input[0]/eq[1]/frequency[0]").toString().toDouble(), 2500.0);
    QCOMPARE(StoredPresets::selectLeaves(after, levels), StoredPresets::selectLeaves(source, levels));
    // Shows that the target's levels differed before, so their equality now comes from the copy.
    // The last check does the same for the kept values, which must still differ from the source.
    QVERIFY(StoredPresets::selectLeaves(before, levels) != StoredPresets::selectLeaves(source, levels));
    QCOMPARE(StoredPresets::selectLeaves(after, kept), StoredPresets::selectLeaves(before, kept));
    QVERIFY(StoredPresets::selectLeaves(after, kept) != StoredPresets::selectLeaves(source, kept));
}

void TestEqConfigurationWidget::copyRefusesAnotherInputCount()
{
    Setup setup(135, {QStringLiteral("Target")});
    DevicePreset *working = setup.working();
    working->setOutputCount(2);
    const int inputs = setup.project.list()->presetAt(1)->childCount(deviceAddress(), "input");
    setInputs(working, {3, 7});
    // The stored preset may itself have two inputs. Changing the type of output 0 then changes the
    // number of inputs derived from the outputs, and the check below makes sure the counts really
    // differ.
    if (inputs == 2)
        QVERIFY(working->setValue(TreeItemAddress{outputAddress(0), "inputtype"}, 5));
    QVERIFY(working->childCount(deviceAddress(), "input") != inputs);
    EqConfigurationWidget page(setup.project.manager());
    page.init();
    page.masterEqEditor(0)->addElement();
    // With a band and a level set, the source has something to copy, so a copy made in spite of
    // the refusal would alter the stored row.
    QVERIFY(working->setValue(TreeItemAddress{outputAddress(0), "gain"}, -3.5));

    const QList<QByteArray> before = StoredPresets::storedXml(setup.project.path());
    // Must be in place before the action is triggered, as it records the message of the refusal
    // for the checks below.
    ScriptedPrompter prompts;
    QSignalSpy smudged(setup.project.manager(), &PresetManager::projectSmudged);
    emit page.copyMenu()->aboutToShow();
    page.copyMenu()->actions().first()->trigger();
    QCOMPARE(prompts.messages().size(), 1);
    QCOMPARE(prompts.messages().at(0).icon, QMessageBox::Critical);
    QVERIFY(prompts.messages().at(0).text.contains(QStringLiteral("same number of inputs")));
    QVERIFY(prompts.messages().at(0).hasParent);
    // A refusal leaves no trace: no smudge signal, and the stored XML of all rows is the same as
    // before.
    QCOMPARE(smudged.size(), 0);
    QCOMPARE(StoredPresets::storedXml(setup.project.path()), before);
}

void TestEqConfigurationWidget::otherPresetTypesRefresh_data()
{
    PageFixture::addOtherPresetTypeRows(false);
}

void TestEqConfigurationWidget::otherPresetTypesRefresh()
{
    QFETCH(int, presetType);
    Setup setup(135);
    EqConfigurationWidget page(setup.project.manager());
    page.init();
    const std::unique_ptr<DevicePreset> other = PageFixture::otherPreset(setup.project, presetType);
    QVERIFY(other);
    // copyFrom may throw. Caught here, the error fails this row with its text; uncaught, it would
    // end the test run.
    try {
        setup.working()->copyFrom(*other);
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
    const int inputs = setup.working()->childCount(deviceAddress(), "input");
    // The page has at most 8 input tabs and 6 output boxes: a preset with 12 inputs gives 8 tabs.
    // For the outputs, only the boxes beyond the count are checked to be hidden.
    QCOMPARE(page.inputTabWidget()->count(), qMin(inputs, 8));
    const int outputs = qMin(setup.working()->outputCount(), 6);
    for (int output = 0; output < 6; ++output) {
        if (output >= outputs)
            QVERIFY(page.outputContainer(output)->isHidden());
    }
}

void TestEqConfigurationWidget::pictures()
{
    Setup setup(136);
    DevicePreset *preset = setup.working();
    EqConfigurationWidget page(setup.project.manager());
    page.setStyleSheet(loadStyleSheet() + developerWindowStyleSheet);
    const double s = uiScaleFactor(&page);
    // The size follows the UI scale: at factor 1.5 the page is 615 by 1035.
    page.resize(qRound(410 * s), qRound(690 * s));
    page.init();
    for (int i = 0; i < 3; ++i)
        page.masterEqEditor(0)->addElement();
    // Becomes band 3, after the three master bands 0 to 2, so the edits of band 1 below fall on
    // the second master band.
    page.roomEqEditor(0)->addElement();
    preset->setValue(TreeItemAddress{inputAddress(0), "eq", 1, "frequency"}, 120.0);
    preset->setValue(TreeItemAddress{inputAddress(0), "eq", 1, "gain"}, -4.5);
    preset->setValue(TreeItemAddress{inputAddress(0), "gain"}, -2.0);
    preset->setValue(TreeItemAddress{outputAddress(0), "gain"}, -3.0);
    preset->setValue(TreeItemAddress{outputAddress(1), "mute"}, true);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(!GuiTest::saveScreenshot(&page, QStringLiteral("eq-page")).isEmpty());
    // The outputs lie at the lower end of the scrolled page. The maximum is read after the window
    // is exposed, when the layout has given the scroll bar its range.
    page.scrollArea()->verticalScrollBar()->setValue(page.scrollArea()->verticalScrollBar()->maximum());
    QVERIFY(!GuiTest::saveScreenshot(&page, QStringLiteral("eq-page-outputs")).isEmpty());
}

void TestEqConfigurationWidget::deviceTypeSwitchesRefresh()
{
    // Through the preset manager, as the device-type selector switches: the
    // VT3 FIR export, WMBR, T-Row and back.
    Setup setup(135);
    EqConfigurationWidget page(setup.project.manager());
    page.init();
    // One page lives through all the switches, so each type is reached from the state the one
    // before it left behind.
    for (int type : {134, 64, 154, 136}) {
        try {
            setup.project.manager()->setCurrentDeviceTypeId(type);
        } catch (const std::exception &error) {
            QFAIL(error.what());
        }
        // The preset is asked for again after each switch, and the tab count must match its new
        // number of inputs, up to 8.
        QCOMPARE(page.inputTabWidget()->count(), qMin(setup.working()->childCount(deviceAddress(), "input"), 8));
    }
}

void TestEqConfigurationWidget::idlePageStaysQuiet()
{
    // Shown with eight inputs, the page has nothing left to do once its
    // events are processed: no plot of an input tab lays itself out again
    // at every pass of the event loop.
    Setup setup(135);
    DevicePreset *preset = setup.working();
    preset->setOutputCount(6);
    // Sets the number of inputs directly: with one input for each of the six outputs, as in
    // setInputs, there would be too few to fill all tabs.
    preset->deviceItem()->setChildCount(QStringLiteral("input"), EqConfigurationWidget::maxInputs);
    EqConfigurationWidget page(setup.project.manager());
    page.setStyleSheet(loadStyleSheet() + developerWindowStyleSheet);
    page.resize(410, 690);
    page.init();
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(page.inputTabWidget()->count(), EqConfigurationWidget::maxInputs);
    page.setCurrentInput(2);
    // Handles what the tab change has queued, so that its legitimate layout requests are not
    // counted below.
    QCoreApplication::processEvents();

    struct LayoutCounter : QObject
    {
        int requests = 0;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            // Installed on the application, the filter sees the events of all its objects and
            // counts only layout requests sent to a plot. Returning false lets each event go on to
            // its receiver, so counting does not alter the behaviour.
            if (event->type() == QEvent::LayoutRequest && qobject_cast<QwtPlot *>(watched))
                ++requests;
            return false;
        }
    } counter;
    qApp->installEventFilter(&counter);
    // A plot that asked for a new layout in each pass would be counted in these five passes; a
    // page at rest gives 0.
    for (int pass = 0; pass < 5; ++pass)
        QCoreApplication::processEvents();
    qApp->removeEventFilter(&counter);
    QCOMPARE(counter.requests, 0);
    // The page is on screen here, so isVisible can be used: of the eight containers only that of
    // the selected tab, input 2, may be visible.
    for (int input = 0; input < EqConfigurationWidget::maxInputs; ++input)
        QCOMPARE(page.inputContainer(input)->isVisible(), input == 2);
}

// Supplies the program's entry point for this test class. The moc output is included below because
// a class with Q_OBJECT is defined in this source file and not in a header.
SORVANE_GUITEST_MAIN(TestEqConfigurationWidget)

#include "tst_eqconfigurationwidget.moc"
