// The project page on a real working project: vendor and model id (with the
// model id's debounce), the bridging mode list and its question, the device
// type selector, new, renamed, deleted and moved presets, and the selection
// that follows the working preset.
#include "devicetypeselector.h"
#include "guitest.h"
#include "helddevice.h"
#include "orvpresetlistview.h"
#include "presetmanagerfixture.h"
#include "presetoverviewwidget.h"
#include "presetxmlwriter.h"
#include "projectfilefixtures.h"
#include "projectmanagementui.h"
#include "projectsettings.h"
#include "scriptedprompter.h"
#include "stylecolours.h"
#include "stylesheet.h"
#include "textcontrast.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Both names are used as keys for setValues and as the argument expected from somethingChanged, so
// the written columns can be compared by name.
const QString vendorColumn = QStringLiteral("vendor_id");
const QString modelColumn = QStringLiteral("model_id");

// The page of a designer window over a working project of the device type,
// cleared as at a first start.
class Page
{
public:
    // Builds the project first and the page last, because the page reads the project while it is
    // constructed. The device type is set before clearProject, and the named presets are added
    // after it. The cleared project already holds one preset, so row 0 is that preset and the
    // names passed in start at row 1: {"Speech", "Music"} gives three rows with Music at row 2.
    explicit Page(int deviceType = 143, const QStringList &presets = {})
    {
        project.db()->setDeviceTypeId(deviceType);
        project.manager()->clearProject();
        for (const QString &name : presets)
            project.addPreset(name);
        ui = new ProjectManagementUI(project.manager(), &window);
        page = new PresetOverviewWidget(project.manager(), settings(), ui, &window);
    }

    // Fetched from the database object at each call; the page does not own it.
    ProjectSettings *settings() const { return project.db()->projectSettings(); }
    const PresetOverviewWidget::Form &form() const { return page->form(); }
    // An invalid current index has row -1, so -1 here means that no preset is current.
    int currentRow() const { return form().presetList->currentIndex().row(); }
    // Reads the names through the list model, in row order. That shows what the page displays, not
    // what is stored, so tests about storage also compare with a SELECT on the project file.
    QStringList presetNames() const
    {
        QStringList names;
        for (int row = 0; row < project.list()->rowCount(); ++row)
            names << project.list()->presetName(row);
        return names;
    }
    // The line edit the list opened on the current row.
    QLineEdit *nameEditor() const { return form().presetList->viewport()->findChild<QLineEdit *>(); }
    // New > Default Preset ("default") or New > Clone Current Preset; the
    // name editor that opens for it, null when none did.
    QLineEdit *startNewPreset(const QString &kind) const
    {
        // Any kind other than "default" starts a clone, so a misspelt kind in a data row would
        // test the clone without a complaint.
        if (kind == QLatin1String("default"))
            page->startAddingNewDefaultPreset();
        else
            page->startAddingNewClonedPreset();
        return nameEditor();
    }

    // Members are destroyed in reverse order: the window goes before the project, and takes ui and
    // page, its children, with it while the manager they use still exists. The prompter is a
    // member too, so it exists before the constructor body builds the page, and a box opened at
    // that point would already meet it.
    ManagerProject project;
    QWidget window;
    ProjectManagementUI *ui = nullptr; // children of window
    PresetOverviewWidget *page = nullptr;
    ScriptedPrompter prompts;
};

// Keeps the box's order, so one comparison checks the texts, their number and their sequence.
QStringList itemTexts(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

} // namespace

// Each test function sets up its own working project, so none relies on rows or settings left by
// another. Most of them act through the page's widgets or emit the list view's signals directly,
// then compare three views of the result: the list model, the manager's working preset and the
// stored rows.
class TestPresetOverviewWidget : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void vendorChoice_data();
    void vendorChoice();
    void modelIdDisplay();
    void modelIdWrittenOnceAfterTyping();
    void settingsWithoutVendorColumns();
    void bridgingList_data();
    void bridgingList();
    void bridgingChoice_data();
    void bridgingChoice();
    void deviceTypeSelector();
    void presetNames_data();
    void presetNames();
    void modelNameAsTyped_data();
    void modelNameAsTyped();
    void placeholderReadsAsPlaceholder_data();
    void placeholderReadsAsPlaceholder();
    void presetListChangesMarkTheProject_data();
    void presetListChangesMarkTheProject();
    void newPresetLeftUnnamed_data();
    void newPresetLeftUnnamed();
    void escapeAfterNewKeepsTheSelection_data();
    void escapeAfterNewKeepsTheSelection();
    void changesThatCannotBeStored_data();
    void changesThatCannotBeStored();
    void firstStartLeavesTheProjectUnchanged();
    void deleteKeepsThePreset_data();
    void deleteKeepsThePreset();
    void swapFollowsThePreset();
    void devicePresetClearsTheSelection();
    void failedOpenChangesNothing_data();
    void failedOpenChangesNothing();
};

void TestPresetOverviewWidget::form()
{
    Page page(143, {QStringLiteral("Speech"), QStringLiteral("Music")});
    const PresetOverviewWidget::Form &f = page.form();
    QCOMPARE(page.page->objectName(), QStringLiteral("PresetOverviewWidget"));
    QCOMPARE(page.page->minimumSize(), QSize(250, 220));
    // The expected order from top to bottom. Each of these must be a direct item of the layout:
    // itemAt(i)->widget() is null for a nested layout, and the comparison would then fail.
    const QList<QWidget *> order{static_cast<QWidget *>(f.deviceTypeSelector), f.modelUi, f.bridgingModeBox, f.presetList, f.newButton};
    for (int i = 0; i < order.size(); ++i)
        QCOMPARE(f.vboxLayout->itemAt(i)->widget(), order.at(i));
    // The list shows column 1 of the model. The same column has to be used when an index is
    // compared with the selection, as escapeAfterNewKeepsTheSelection does with index(0, 1).
    QCOMPARE(f.presetList->modelColumn(), 1);
    QCOMPARE(f.presetList->model(), page.project.list());
    QCOMPARE(page.currentRow(), 0);
    QCOMPARE(itemTexts(f.vendorComboBox),
             (QStringList{QStringLiteral("NOT SET"), QStringLiteral("Quennet"), QStringLiteral("Brel"),
                          QStringLiteral("TELV"), QStringLiteral("Velmora")}));
    QCOMPARE(f.vendorComboBox->itemData(0, Qt::ForegroundRole).value<QColor>(), QColor(attentionColour));
    QCOMPARE(f.modelNameEdit->maxLength(), 23);
    // The range has to reach 0xFFFF because that is the generic model id that vendorChoice expects
    // in the settings; a spin box clamps a value above its maximum.
    QCOMPARE(f.modelIdSpinBox->maximum(), 0xFFFF);
    const QList<QAction *> newEntries = f.newButton->menu()->actions();
    QCOMPARE(newEntries.size(), 2);
    QCOMPARE(newEntries.at(0)->text(), QStringLiteral("Default Preset"));
    // The menu must hold the very action that cloneAction() returns, since
    // devicePresetClearsTheSelection checks the enabled state through that pointer.
    QCOMPARE(newEntries.at(1), page.page->cloneAction());
    QCOMPARE(page.page->cloneAction()->text(), QStringLiteral("Clone Current Preset"));
    page.window.resize(260, 500);
    page.window.show();
    GuiTest::saveScreenshot(&page.window, QStringLiteral("preset-overview"));
}

// A vendor is generic here when choosing it replaces the model id by 0xFFFF and locks the field.
// That holds for NOT SET (255) and Quennet (1); the other three leave the model id to the user.
void TestPresetOverviewWidget::vendorChoice_data()
{
    QTest::addColumn<int>("vendor");
    QTest::addColumn<bool>("generic");
    QTest::newRow("NOT SET") << 255 << true;
    QTest::newRow("Quennet") << 1 << true;
    QTest::newRow("Brel") << 2 << false;
    QTest::newRow("TELV") << 3 << false;
    QTest::newRow("Velmora") << 4 << false;
}

void TestPresetOverviewWidget::vendorChoice()
{
    QFETCH(int, vendor);
    QFETCH(bool, generic);
    Page page;
    // Starts from a vendor other than the one under test, because a combo box reports no change
    // when its current index is set again: vendor 3 starts from 4, the rest start from 3. Both
    // starting vendors are non-generic, and 0x1a differs from 0xFFFF, so a replaced model id is
    // visible.
    QVERIFY(page.settings()->setValues({{vendorColumn, vendor == 3 ? 4 : 3}, {modelColumn, 0x1a}}));
    const PresetOverviewWidget::Form &f = page.form();
    QVERIFY(f.modelIdSpinBox->isEnabled());
    // Created after the starting values are written, so it records only the writes caused by the
    // choice.
    QSignalSpy columns(page.settings(), &SqlSingeltonTable::somethingChanged);

    // Looked up by the stored id, not by row: NOT SET has the id 255 but sits in row 0.
    f.vendorComboBox->setCurrentIndex(f.vendorComboBox->findData(vendor));

    QStringList written;
    for (const QList<QVariant> &change : qAsConst(columns))
        written << change.first().toString();
    // The order matters: for a generic vendor the model id is written first and the vendor second.
    // Choosing Quennet gives model_id, vendor_id; choosing Brel gives vendor_id alone.
    QCOMPARE(written, generic ? (QStringList{modelColumn, vendorColumn}) : QStringList{vendorColumn});
    QCOMPARE(page.settings()->getFromDb(vendorColumn).toInt(), vendor);
    // A non-generic choice leaves the number already stored, here 0x1a, untouched.
    QCOMPARE(page.settings()->getFromDb(modelColumn).toInt(), generic ? 0xFFFF : 0x1a);
    QCOMPARE(f.modelIdSpinBox->isEnabled(), !generic);
    QCOMPARE(f.modelIdSpinBox->styleSheet(), generic ? attentionStyleSheet : QString());
    QCOMPARE(f.modelIdSpinBox->toolTip(), generic
                                              ? QStringLiteral("Generic Model ID for device type,\nchange for DDD export.")
                                              : QStringLiteral("Vendor Id : Type Id : Product Id"));
    // The vendor box itself is marked only for NOT SET. Quennet is a proper choice of vendor, so
    // with it only the model id field carries the attention style.
    QCOMPARE(f.vendorComboBox->styleSheet(), vendor == 255 ? attentionStyleSheet : QString());
}

void TestPresetOverviewWidget::modelIdDisplay()
{
    Page page(132);
    QVERIFY(page.settings()->setValues({{vendorColumn, 2}, {modelColumn, 0x1a}}));
    // The text joins vendor, device type and model id in hexadecimal: vendor 2 is 0x02, type 132
    // is 0084 and model 0x1a is 001a.
    QCOMPARE(page.form().modelIdSpinBox->text(), QStringLiteral("0x02:0084:001a"));
    QVERIFY(page.settings()->set(modelColumn, 0x1234));
    QCOMPARE(page.form().modelIdSpinBox->text(), QStringLiteral("0x02:0084:1234"));
    QVERIFY(page.settings()->set(QStringLiteral("model_name"), QStringLiteral("R506")));
    // Only vendor, device type and model id re-read the model area.
    QVERIFY(page.form().modelNameEdit->text().isEmpty());
    // A vendor change re-reads the whole model area, so the name set earlier through the settings
    // shows up only now.
    QVERIFY(page.settings()->set(vendorColumn, 3));
    QCOMPARE(page.form().modelNameEdit->text(), QStringLiteral("R506"));
    page.form().modelNameEdit->setText(QStringLiteral("R 12 "));
    // setText does not emit editingFinished, which is the signal that stores the name, so the test
    // emits it. The trailing blank has to survive, as the name is stored untrimmed.
    emit page.form().modelNameEdit->editingFinished();
    QCOMPARE(page.settings()->getFromDb(QStringLiteral("model_name")).toString(), QStringLiteral("R 12 "));
}

// Each digit restarts the 90 ms wait: one write, of the whole number.
void TestPresetOverviewWidget::modelIdWrittenOnceAfterTyping()
{
    Page page;
    QVERIFY(page.settings()->setValues({{vendorColumn, 2}, {modelColumn, 0x50}}));
    QSpinBox *box = page.form().modelIdSpinBox;
    QSignalSpy writes(page.settings(), &SqlSingeltonTable::somethingChanged);
    box->setFocus();
    // With the old number selected, the first digit replaces it instead of being added to 0050.
    box->selectAll();
    QElapsedTimer sinceLastKey;
    for (const char digit : {'1', '2', '3'}) {
        // If the machine stalls for 90 ms or more between two keys, the timer may rightly fire in
        // between and write a partial number. That says nothing about the page, so the test is
        // skipped instead of failing. Before the first key the clock is not valid and the check is
        // passed over.
        if (sinceLastKey.isValid() && sinceLastKey.elapsed() >= PresetOverviewWidget::modelIdDelayMs)
            QSKIP("The machine took longer between two keys than the model id waits");
        QTest::keyClick(box, digit);
        sinceLastKey.start();
        QVERIFY(page.page->modelIdTimer()->isActive());
        // Nothing may be written while the wait is still running, or the settings would briefly
        // hold 0x1 or 0x12.
        QCOMPARE(writes.count(), 0);
        QTest::qWait(30);
    }
    QTRY_COMPARE(writes.count(), 1);
    QCOMPARE(writes.first().first().toString(), modelColumn);
    // Shows that the wait was restarted by the last key. Keys fall at about 0, 30 and 60 ms; a
    // timer counting from the first key would fire near 90 ms, only 30 ms after the last one, and
    // fail here.
    QVERIFY(sinceLastKey.elapsed() >= PresetOverviewWidget::modelIdDelayMs);
    // The digits are read as hexadecimal, so typing 123 stores 0x123, which is 291 in decimal.
    // Type 143 appears as 008f in the text below.
    QCOMPARE(page.settings()->getFromDb(modelColumn).toInt(), 0x123);
    QCOMPARE(box->text(), QStringLiteral("0x02:008f:0123"));
    // Waits two full delays more, so that a second, late write would be caught.
    QTest::qWait(PresetOverviewWidget::modelIdDelayMs * 2);
    QCOMPARE(writes.count(), 1);
}

void TestPresetOverviewWidget::settingsWithoutVendorColumns()
{
    Page page;
    const QString file = page.project.environment().tmp() + QStringLiteral("/v3.orvp");
    // The fixture file is of version 3, whose settings have no vendor columns, which the check on
    // hasVendorColumns confirms before the page is built on it.
    QVERIFY(ProjectFiles::makeFromFixture(file, 3));
    const auto old = DbManager::openReadOnly(page.project.registry(), file);
    QVERIFY(old->projectSettings() && !old->projectSettings()->hasVendorColumns());
    // This second page lives on the stack although it has a parent. It is declared after both the
    // old database and the first page's window, so it is destroyed before them: it never outlives
    // its settings, and the window does not delete it a second time.
    PresetOverviewWidget oldPage(page.project.manager(), old->projectSettings(), page.ui, &page.window);
    // Without the columns the model id falls back to the generic 0xFFFF, the name is empty and the
    // number cannot be edited, as there is no column to store it in.
    QCOMPARE(oldPage.form().modelIdSpinBox->value(), 0xFFFF);
    QVERIFY(oldPage.form().modelNameEdit->text().isEmpty());
    QVERIFY(!oldPage.form().modelIdSpinBox->isEnabled());
}

void TestPresetOverviewWidget::bridgingList_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<QString>("configuration");
    QTest::addColumn<QStringList>("entries"); // none and hidden: "hidden"
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("modelArea");

    // In this list the row equals the bridging mode: mode 3 is the last entry. The 136 and 145
    // rows share it, and bridgingChoice relies on that equality when it sets row 2 and expects
    // mode 2.
    const QStringList quad{QStringLiteral("All Outputs SE"), QStringLiteral("1(+)+2(-) BTL, 3+4 SE"),
                           QStringLiteral("1+2 SE, 3(+)+4(-) BTL"), QStringLiteral("1(+)+2(-) BTL, 3(+)+4(-) BTL")};
    QTest::newRow("128") << 128 << QString() << QStringList{QStringLiteral("Single Ended"), QStringLiteral("Bridge Tied Load 1(+)+2(-)")} << 0 << true;
    QTest::newRow("132, bridged") << 132 << "{\"bridging_mode\": 1}"
                                  << QStringList{QStringLiteral("Single Ended"), QStringLiteral("Bridge Tied Load 2(+)+3(-)")}
                                  << 1 << true;
    QTest::newRow("149") << 149 << QString()
                         << QStringList{QStringLiteral("Single Ended"), QStringLiteral("Bridge Tied Load 3(+)+4(-)")} << 0
                         << true;
    QTest::newRow("136, mode 3") << 136 << "{\"bridging_mode\": 3}" << quad << 3 << true;
    // Row and mode differ for this type. The routing entry comes first, so mode 0, Single Ended,
    // is row 1; code that used the mode as the row would select the routing entry.
    QTest::newRow("137, mode 0") << 137 << "{\"bridging_mode\": 0}"
                                 << QStringList{QStringLiteral("Brel ORV-Vanta Routing"), QStringLiteral("Single Ended"),
                                                QStringLiteral("Bridge Tied Load 2(+)+3(-)")}
                                 << 1 << true;
    // A stored mode that the list does not offer selects the first entry. The test also expects
    // the configuration to keep its value, so 7 is not replaced merely by being shown.
    QTest::newRow("145, mode not listed") << 145 << "{\"bridging_mode\": 7}" << quad << 0 << true;
    // Hiding the list and hiding the model area are separate: type 140 loses only the bridging
    // list, while 134 and 64 lose both.
    QTest::newRow("140") << 140 << QString() << QStringList{QStringLiteral("hidden")} << -1 << true;
    QTest::newRow("134") << 134 << QString() << QStringList{QStringLiteral("hidden")} << -1 << false;
    QTest::newRow("64") << 64 << QString() << QStringList{QStringLiteral("hidden")} << -1 << false;
    // An unknown type differs from the hidden rows: the box is present but empty, so its current
    // index is -1, and the model area stays.
    QTest::newRow("unknown type") << 999 << QString() << QStringList() << -1 << true;
}

void TestPresetOverviewWidget::bridgingList()
{
    QFETCH(int, deviceType);
    QFETCH(QString, configuration);
    QFETCH(QStringList, entries);
    QFETCH(int, selected);
    QFETCH(bool, modelArea);
    Page page(deviceType);
    // The configuration goes straight into the database, behind the page's back, so projectLoaded
    // is emitted to make the page read it.
    if (!configuration.isEmpty()) {
        QVERIFY(page.project.db()->setDeviceConfiguration(QJsonDocument::fromJson(configuration.toUtf8()).object()));
        emit page.project.manager()->projectLoaded();
    }
    const QString stored = QString::fromUtf8(page.settings()->getFromDb(QStringLiteral("device_configuration")).toByteArray());
    const QComboBox *box = page.form().bridgingModeBox;
    // isHidden is used because the window is never shown in this test: isVisible would be false
    // for every child, whatever the page had decided.
    QCOMPARE(page.form().modelUi->isHidden(), !modelArea);
    if (entries == QStringList{QStringLiteral("hidden")}) {
        QVERIFY(box->isHidden());
    } else {
        QVERIFY(!box->isHidden());
        QCOMPARE(itemTexts(box), entries);
        QCOMPARE(box->currentIndex(), selected);
    }
    // Showing the stored mode writes nothing.
    QCOMPARE(QString::fromUtf8(page.settings()->getFromDb(QStringLiteral("device_configuration")).toByteArray()), stored);
    // Filling the box and selecting the stored mode must not count as a choice by the user, which
    // would raise the conversion question.
    QVERIFY(page.prompts.messages().isEmpty());
}

// The answers are given in the order the boxes appear. An empty list means that the first box is
// closed without a button, which has to count as Cancel.
void TestPresetOverviewWidget::bridgingChoice_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("converted");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("convert") << QStringList{QStringLiteral("Convert to New Configuration")} << true << false;
    QTest::newRow("new project, discard")
        << QStringList{QStringLiteral("Start a New Project"), QStringLiteral("Discard")} << true << true;
    QTest::newRow("new project, backed out")
        << QStringList{QStringLiteral("Start a New Project"), QStringLiteral("Cancel")} << false << false;
    QTest::newRow("cancel") << QStringList{QStringLiteral("Cancel")} << false << false;
    QTest::newRow("closed") << QStringList() << false << false;
}

void TestPresetOverviewWidget::bridgingChoice()
{
    QFETCH(QStringList, answers);
    QFETCH(bool, converted);
    QFETCH(bool, cleared);
    Page page(136, {QStringLiteral("Speech"), QStringLiteral("Music")});
    // The project is marked as unsaved because the rows that start a new project expect a second
    // box with Discard and Cancel after the first one.
    page.ui->smudgeProject();
    const QStringList before = page.presetNames();
    if (answers.isEmpty())
        page.prompts.closeNext();
    for (const QString &answer : qAsConst(answers)) {
        // The first box is answered by button text and the second by standard button. "Cancel" can
        // belong to either: in a row of two answers it is for the second box, in a row of one it
        // is for the first and is pressed by its text.
        if (answer == QLatin1String("Discard"))
            page.prompts.pressNext(QMessageBox::Discard);
        else if (answer == QLatin1String("Cancel") && answers.size() == 2)
            page.prompts.pressNext(QMessageBox::Cancel);
        else
            page.prompts.pressNext(answer);
    }

    // The boxes are opened and answered inside this call, so the answers have to be scripted
    // before it and the results can be read straight after it.
    page.form().bridgingModeBox->setCurrentIndex(2);

    const ScriptedPrompter::Message box = page.prompts.messages().first();
    QCOMPARE(box.title, QStringLiteral("Changing Device Configuration"));
    QCOMPARE(box.text, QStringLiteral("Should I convert the presets in the current project to the new bridging mode?"));
    QCOMPARE(box.buttons, (QStringList{QStringLiteral("Convert to New Configuration"),
                                       QStringLiteral("Start a New Project"), QStringLiteral("Cancel")}));
    // No answer may be left over; one remaining would mean that an expected second box never
    // appeared.
    QCOMPARE(page.prompts.pendingAnswers(), 0);
    QCOMPARE(page.settings()->deviceConfiguration().value(QStringLiteral("bridging_mode")).toInt(), converted ? 2 : 0);
    // When the user backs out, the combo box must return to row 0, so that it does not show a mode
    // the project is not in.
    QCOMPARE(page.form().bridgingModeBox->currentIndex(), converted ? 2 : 0);
    QCOMPARE(page.project.manager()->amplifierCharacteristic() != nullptr, true);
    // A cleared project holds just its one initial preset. Otherwise all three must still be there
    // under their names, whether the mode was converted or the change was given up.
    if (cleared)
        QCOMPARE(page.project.manager()->presetCount(), 1);
    else
        QCOMPARE(page.presetNames(), before);
}

void TestPresetOverviewWidget::deviceTypeSelector()
{
    Page page(143, {QStringLiteral("Speech")});
    DeviceTypeSelector *selector = page.form().deviceTypeSelector;
    QCOMPARE(selector->currentData().toInt(), 143);
    // 28 types and five separators.
    QCOMPARE(selector->count(), 33);
    // The separators are entries of deviceTypes() as well, so the list and the box agree row by
    // row: 28 + 5 = 33.
    QCOMPARE(selector->count(), DeviceTypeSelector::deviceTypes().size());
    QCOMPARE(selector->itemText(selector->findData(134)), page.project.registry()->deviceTypeName(134));
    const QStringList before = page.presetNames();

    // Backed out: the box goes back, nothing changes.
    page.prompts.pressNext(QStringLiteral("Cancel"));
    // The change is made and refused within this call. The manager must keep 143 and the box must
    // be put back, or the two would disagree.
    selector->setCurrentIndex(selector->findData(149));
    QCOMPARE(page.prompts.messages().last().title, QStringLiteral("Changing Device Type"));
    QCOMPARE(selector->currentData().toInt(), 143);
    QCOMPARE(page.project.manager()->deviceTypeId(), 143);

    page.prompts.pressNext(QStringLiteral("Convert to new device type"));
    selector->setCurrentIndex(selector->findData(149));
    QCOMPARE(page.project.manager()->deviceTypeId(), 149);
    QCOMPARE(page.presetNames(), before);

    // The box follows the project.
    page.project.manager()->setCurrentDeviceTypeId(140);
    QCOMPARE(selector->currentData().toInt(), 140);
    QVERIFY(page.form().bridgingModeBox->isHidden());
    // Only the two changes made in the box have asked anything; a type set through the manager
    // updates the box without a question.
    QCOMPARE(page.prompts.messages().size(), 2);
}

void TestPresetOverviewWidget::presetNames_data()
{
    QTest::addColumn<bool>("newPreset");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // A new preset's name is trimmed, and one that is blank or empty becomes "<Unnamed Preset>". A
    // rename is stored exactly as typed, with its blanks or even empty.
    QTest::newRow("new, blanks around") << true << "  Club Night  " << "Club Night";
    QTest::newRow("new, all blanks") << true << "   " << "<Unnamed Preset>";
    QTest::newRow("new, empty") << true << "" << "<Unnamed Preset>";
    QTest::newRow("rename, blanks around") << false << "  Club Night " << "  Club Night ";
    QTest::newRow("rename, emptied") << false << "" << "";
    // What the project would store changed cannot be typed or pasted: the
    // editor keeps what it held.
    QTest::newRow("new, lone surrogate") << true << QStringLiteral("Club ") + QChar(0xDC00) + QStringLiteral(" Night")
                                         << "<Unnamed Preset>";
    // "(kept)" is a marker for the test and never a stored name: it means that the row keeps its
    // old name, here Speech.
    QTest::newRow("rename, U+FFFF") << false << QStringLiteral("Club") + QChar(0xFFFF) << "(kept)";
    // One character outside the basic plane is two UTF-16 units, here D83C and DFB5. The validator
    // therefore has to refuse only a surrogate without its partner, not surrogates as such.
    QTest::newRow("rename, surrogate pair") << false << QString::fromUcs4(U"Club \U0001F3B5") + QString()
                                            << QString::fromUcs4(U"Club \U0001F3B5");
}

void TestPresetOverviewWidget::presetNames()
{
    QFETCH(bool, newPreset);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    Page page(143, {QStringLiteral("Speech"), QStringLiteral("Music")});
    page.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page.window));
    const QStringList before = page.presetNames();
    int row = 1;
    if (newPreset) {
        page.page->startAddingNewDefaultPreset();
        // The new preset is appended, so with three presets before, it is row 3. It becomes
        // current and working at once, before it has a name.
        row = before.size();
        QCOMPARE(page.currentRow(), row);
        QCOMPARE(page.project.manager()->workingPresetAddr().row, row);
    } else {
        page.form().presetList->selectRow(row);
        page.form().presetList->edit(page.form().presetList->currentIndex());
    }
    QLineEdit *editor = page.nameEditor();
    QVERIFY(editor);
    // As typed or pasted: through the editor's validator.
    editor->selectAll();
    // insert replaces the selected text and passes through the validator, which setText would
    // bypass. A refused insert leaves the old text in place, so Return then commits the name the
    // editor opened with.
    editor->insert(typed);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!page.nameEditor());

    QStringList expected = before;
    if (newPreset)
        expected << stored;
    else if (stored != QLatin1String("(kept)"))
        expected[row] = stored;
    // The delegate commits from the event loop.
    QTRY_COMPARE(page.presetNames(), expected);
    // Compares the file's rows in the order of pos, so both the name and the place of the preset
    // are known to be stored, not just held by the model.
    QCOMPARE(SqlTest::selectRows(page.project.path(), QStringLiteral("SELECT name FROM presets ORDER BY pos;"),
                                 {QStringLiteral("name")}),
             expected);
    QCOMPARE(page.currentRow(), row);
    // The row that was waiting for its name must have become a stored one.
    QVERIFY(!page.project.list()->hasPendingRow());
    if (newPreset) {
        // The default preset that fits the project, stored in the new row.
        QCOMPARE(page.project.list()->presetAt(row)->outputCount(),
                 page.project.manager()->defaultPreset()->outputCount());
    }
}

// "R506" is the name the field holds before typing. A row that expects it is one whose text is
// refused whole: not even the acceptable part of the input gets in.
void TestPresetOverviewWidget::modelNameAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("plain") << "Hall 7" << "Hall 7";
    QTest::newRow("surrogate pair") << QString::fromUcs4(U"Hall \U0001F3B5") << QString::fromUcs4(U"Hall \U0001F3B5");
    QTest::newRow("lone low surrogate") << QStringLiteral("Hall ") + QChar(0xDC00) + QStringLiteral(" 7") << "R506";
    QTest::newRow("U+FFFE") << QString(QChar(0xFFFE)) + QStringLiteral("Hall") << "R506";
}

// The model name is stored as typed; what the project would store changed
// cannot be typed or pasted.
void TestPresetOverviewWidget::modelNameAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    Page page(143, {QStringLiteral("Speech")});
    QLineEdit *edit = page.form().modelNameEdit;
    edit->setText(QStringLiteral("R506"));
    emit edit->editingFinished();
    edit->selectAll();
    edit->insert(typed);
    // Checked before editingFinished, so a refusal is seen in the field itself and not only in
    // what is stored later.
    QCOMPARE(edit->text(), stored);
    emit edit->editingFinished();
    // The stored name is compared as the hexadecimal form of its UTF-8 bytes, so no text
    // conversion on the way back can hide a change. "Hall 7" has to come back as 48616C6C2037.
    QCOMPARE(SqlTest::selectRows(page.project.path(), QStringLiteral("SELECT hex(model_name) AS h FROM project_settings;"),
                                 {QStringLiteral("h")}),
             QStringList{QString::fromLatin1(stored.toUtf8().toHex().toUpper())});
}

namespace {

// The contrast of the most distinct pixel of the edit's field against its
// fill (inside the frame, left of the text).
double textContrast(QLineEdit *edit)
{
    const QImage picture = edit->grab().toImage();
    const QColor fill = picture.pixelColor(3, picture.height() / 2);
    // Smoothed glyph edges blend with the fill, so most text pixels understate the contrast. The
    // strongest one comes closest to the real text colour. The margin of 4 pixels keeps the frame
    // out of the search.
    return GuiTest::strongestContrast(picture, picture.rect().adjusted(4, 4, -4, -4), fill);
}

} // namespace

void TestPresetOverviewWidget::placeholderReadsAsPlaceholder_data()
{
    // The colours must come out the same whichever comes first, so the sheet is applied once
    // before the window is shown and once to the window already on screen.
    QTest::addColumn<bool>("sheetFirst");
    QTest::newRow("sheet before the page is shown") << true;
    QTest::newRow("sheet given to the shown window") << false;
}

// An empty model name shows its placeholder clearly dimmer than a typed
// name, yet readable, under the designer's style sheet.
void TestPresetOverviewWidget::placeholderReadsAsPlaceholder()
{
    QFETCH(bool, sheetFirst);
    Page page;
    const QString sheet = loadStyleSheet() + developerWindowStyleSheet;
    if (sheetFirst)
        page.window.setStyleSheet(sheet);
    // The page is only a child of the window, so a layout is needed to give it the window's size.
    auto *layout = new QVBoxLayout(&page.window);
    layout->addWidget(page.page);
    page.window.resize(300, 500);
    page.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page.window));
    if (!sheetFirst)
        page.window.setStyleSheet(sheet);
    QLineEdit *edit = page.form().modelNameEdit;
    QVERIFY(edit->text().isEmpty());
    QCOMPARE(edit->placeholderText(), QStringLiteral("Enter a name here"));
    const double placeholder = textContrast(edit);
    // The same words as the placeholder, so the glyphs are alike and the two measurements differ
    // by colour alone.
    edit->setText(QStringLiteral("Enter a name here"));
    const double typed = textContrast(edit);
    const QString report = QStringLiteral("placeholder %1:1, typed name %2:1").arg(placeholder, 0, 'f', 2).arg(typed, 0, 'f', 2);
    QVERIFY2(placeholder >= 4.5, qPrintable(report));
    // The second bound depends on the first: with a placeholder at 5:1 the typed name needs at
    // least 10:1. The report gives both measured values when a check fails.
    QVERIFY2(typed >= 2 * placeholder, qPrintable(report));
}

void TestPresetOverviewWidget::presetListChangesMarkTheProject_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("changed");
    QTest::newRow("new default preset") << "default" << true;
    QTest::newRow("new clone") << "clone" << true;
    QTest::newRow("rename") << "rename" << true;
    // Opening the editor and pressing Return without a change must not mark the project, even
    // though the editor commits.
    QTest::newRow("name edited back to itself") << "same name" << false;
    QTest::newRow("delete") << "delete" << true;
    QTest::newRow("move") << "move" << true;
}

void TestPresetOverviewWidget::presetListChangesMarkTheProject()
{
    QFETCH(QString, change);
    QFETCH(bool, changed);
    Page page(143, {QStringLiteral("Speech"), QStringLiteral("Music")});
    page.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page.window));
    page.form().presetList->selectRow(1);
    // The clean state is checked after the selection, so a mark found at the end comes from the
    // change under test.
    QVERIFY(!page.ui->isProjectDirty());
    const int rows = page.presetNames().size();

    if (change == QLatin1String("delete")) {
        // Emits the view's request directly, so what is tested is the page's answer to it, not the
        // gesture that leads there.
        emit page.form().presetList->deleteRequested(2);
        QCOMPARE(page.presetNames().size(), rows - 1);
    } else if (change == QLatin1String("move")) {
        emit page.form().presetList->presetSwapRequested(1, 2);
    } else {
        if (change == QLatin1String("default"))
            page.page->startAddingNewDefaultPreset();
        else if (change == QLatin1String("clone"))
            page.page->startAddingNewClonedPreset();
        else
            page.form().presetList->edit(page.form().presetList->currentIndex());
        QLineEdit *editor = page.nameEditor();
        QVERIFY(editor);
        // For "same name" the editor keeps the text it opened with, so Return commits the old
        // name.
        if (change != QLatin1String("same name"))
            editor->setText(QStringLiteral("Club Night"));
        QTest::keyClick(editor, Qt::Key_Return);
        // A closed editor may be hidden first and deleted later from the event loop, so either
        // state counts as closed.
        QTRY_VERIFY(!page.nameEditor() || !page.nameEditor()->isVisible());
        QCOMPARE(page.presetNames().contains(QStringLiteral("Club Night")), changed);
        if (change == QLatin1String("default") || change == QLatin1String("clone")) {
            // Named, the new preset is stored at the end and stays current
            // and working.
            QCOMPARE(SqlTest::selectRows(page.project.path(), QStringLiteral("SELECT name FROM presets ORDER BY pos;"),
                                         {QStringLiteral("name")}),
                     page.presetNames());
            QCOMPARE(page.presetNames().value(rows), QStringLiteral("Club Night"));
            // After the naming the new preset stays at index rows, the old count, which is the
            // last row: three presets before put it at row 3.
            QCOMPARE(page.currentRow(), rows);
            QCOMPARE(page.project.manager()->workingPresetAddr().row, rows);
            QVERIFY(!page.project.list()->hasPendingRow());
        }
    }
    QCOMPARE(page.ui->isProjectDirty(), changed);
}

void TestPresetOverviewWidget::newPresetLeftUnnamed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("default preset") << "default" << false;
    QTest::newRow("clone") << "clone" << false;
    // Nothing can be stored there, so nothing can show as unsaved.
    QTest::newRow("default preset, project that takes no write") << "default" << true;
}

// A new preset is stored once it is named: left with Escape, nothing is
// stored, and the project shows as unsaved neither while the name is typed
// nor after (title, settings), as for any change that was not stored.
void TestPresetOverviewWidget::newPresetLeftUnnamed()
{
    QFETCH(QString, kind);
    QFETCH(bool, readOnly);
    Page page(143, {QStringLiteral("Speech"), QStringLiteral("Music")});
    emit page.project.manager()->projectLoaded();
    page.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page.window));
    page.form().presetList->selectRow(1);
    QVERIFY(!page.ui->isProjectDirty());
    const QString rows = QStringLiteral("SELECT id, name, hex(xml) AS x, pos FROM presets ORDER BY id;");
    const QStringList columns{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("x"), QStringLiteral("pos")};
    // Id, name, content and position of each preset are taken, with the content as hexadecimal.
    // Comparing this snapshot at the end shows any stored change, including a moved or rewritten
    // row.
    const QStringList stored = SqlTest::selectRows(page.project.path(), rows, columns);
    // The query runs on the project's own connection. query_only applies per connection, so
    // setting it on another one would leave the page free to write.
    QSqlQuery connection(page.project.db()->database());
    if (readOnly)
        QVERIFY(connection.exec(QStringLiteral("PRAGMA query_only=ON;")));
    QSignalSpy state(page.ui, &ProjectManagementUI::projectStateChanged);

    QLineEdit *editor = page.startNewPreset(kind);
    QVERIFY(editor);
    QCOMPARE(page.project.manager()->workingPresetAddr().row, stored.size());
    // Taken while the name editor is open and checked further down: a mark set by New and removed
    // again by Escape must also be found.
    const bool dirtyWhileNaming = page.ui->isProjectDirty();
    editor->setText(QStringLiteral("Club Night"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY(!page.nameEditor() || !page.nameEditor()->isVisible());
    QCoreApplication::processEvents();

    // Quitting now stores nothing either.
    page.project.manager()->writeBeforeQuitting();
    QVERIFY(!dirtyWhileNaming);
    QVERIFY(!page.ui->isProjectDirty());
    // The spy has been running since before New, so a project that was marked and unmarked in
    // between would show up here as well.
    QCOMPARE(state.count(), 0);
    page.ui->writeSettings();
    QCOMPARE(QSettings().value(QStringLiteral("isProjectDirty")).toBool(), false);
    QCOMPARE(SqlTest::selectRows(page.project.path(), rows, columns), stored);
    QVERIFY(page.prompts.messages().isEmpty());
    // In the row that takes no write, an attempted write would have stopped the manager and opened
    // a box, as changesThatCannotBeStored shows. Neither may happen, so nothing was even tried.
    QVERIFY(!page.project.manager()->isStopped());
}

void TestPresetOverviewWidget::escapeAfterNewKeepsTheSelection_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("dpi");
    QTest::newRow("default preset") << "default" << 96;
    QTest::newRow("clone") << "clone" << 96;
    QTest::newRow("default preset, 120 dpi") << "default" << 120;
    QTest::newRow("clone, 120 dpi") << "clone" << 120;
}

// Escape in the name editor of a new preset leaves the page as it was before
// New: the preset selected then is current and working again, with its
// stored content, and the selection never passes through another preset
// (the neighbour of the row taken back, the last one), which would load it.
void TestPresetOverviewWidget::escapeAfterNewKeepsTheSelection()
{
    QFETCH(QString, kind);
    QFETCH(int, dpi);
    QString failure;
    // When this returns true the run at the wanted resolution is over and failure holds its
    // outcome, so the rest of the function must not run here as well.
    if (GuiTest::ranAtResolution(dpi, &failure)) {
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        return;
    }
    Page page(143, {QStringLiteral("Speech"), QStringLiteral("Music")});
    PresetManager *manager = page.project.manager();
    emit manager->projectLoaded();
    page.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page.window));
    // Row 0 is chosen because it is neither the last preset nor the neighbour of the new row. The
    // new one is row 3 and its neighbour row 2, so a selection that merely slid up one row would
    // not pass for a return to row 0.
    page.form().presetList->selectRow(0);
    const QStringList names = page.presetNames();
    QCOMPARE(names.size(), 3);
    QCOMPARE(manager->workingPresetAddr().row, 0);
    QVERIFY(!page.ui->isProjectDirty());
    const QString rows = QStringLiteral("SELECT id, name, hex(xml) AS x, pos FROM presets ORDER BY id;");
    const QStringList columns{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("x"), QStringLiteral("pos")};
    const QStringList stored = SqlTest::selectRows(page.project.path(), rows, columns);
    const QByteArray firstPreset = PresetXmlWriter::writeToArray(*page.project.list()->presetAt(0));
    QSignalSpy state(page.ui, &ProjectManagementUI::projectStateChanged);

    QLineEdit *editor = page.startNewPreset(kind);
    QVERIFY(editor);
    QCOMPARE(page.currentRow(), names.size());
    QCOMPARE(manager->workingPresetAddr().row, names.size());
    // Both spies start only after New has moved the selection to the new row, so they count just
    // what Escape causes.
    QSignalSpy addresses(manager, &PresetManager::workingPresetAddrChanged);
    QSignalSpy currents(page.form().presetList, &OrvPresetListView::sigCurrentChanged);
    editor->setText(QStringLiteral("Club Night"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY(!page.nameEditor() || !page.nameEditor()->isVisible());
    QCoreApplication::processEvents();

    // Straight back to the first preset.
    QCOMPARE(currents.count(), 1);
    QCOMPARE(currents.first().first().toModelIndex().row(), 0);
    QCOMPARE(addresses.count(), 1);
    QCOMPARE(addresses.first().first().value<Orv::PresetAddr>().row, 0);
    QCOMPARE(page.currentRow(), 0);
    QCOMPARE(page.form().presetList->selectionModel()->selectedIndexes(),
             QModelIndexList{page.project.list()->index(0, 1)});
    QVERIFY(!manager->workingPresetAddr().device);
    QCOMPARE(manager->workingPresetAddr().row, 0);
    QCOMPARE(manager->workingPresetName(), names.first());
    // Compares the content and not only the address, so a working preset that kept the content of
    // the abandoned one would be found.
    QCOMPARE(PresetXmlWriter::writeToArray(*manager->workingPreset()), firstPreset);
    QVERIFY(!manager->isWorkingPresetDirty());
    QCOMPARE(page.presetNames(), names);
    QVERIFY(!page.project.list()->hasPendingRow());
    QCOMPARE(SqlTest::selectRows(page.project.path(), rows, columns), stored);
    QVERIFY(!page.ui->isProjectDirty());
    QCOMPARE(state.count(), 0);
    QVERIFY(page.prompts.messages().isEmpty());
    GuiTest::saveScreenshot(&page.window, QStringLiteral("preset-overview-escape-%1-%2dpi").arg(kind).arg(dpi));
}

void TestPresetOverviewWidget::changesThatCannotBeStored_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("rename") << "rename";
    QTest::newRow("new preset named") << "new";
    QTest::newRow("delete") << "delete";
    QTest::newRow("move") << "move";
    QTest::newRow("vendor and its generic model") << "vendor";
    QTest::newRow("bridging mode converted") << "bridging";
}

// The page's changes on a working project that takes no write (SQLite's
// query_only answers as a read-only file does): the run ends with the box,
// and the page shows what the project holds, which nothing marked changed.
void TestPresetOverviewWidget::changesThatCannotBeStored()
{
    QFETCH(QString, change);
    // Type 136 offers the four-entry bridging list, so one project can serve all the rows,
    // including the conversion to mode 2.
    Page page(136, {QStringLiteral("Speech"), QStringLiteral("Music")});
    // The starting vendor is not generic, so choosing NOT SET needs two writes, model id and
    // vendor, and both must leave the page showing the old state.
    QVERIFY(page.settings()->setValues({{vendorColumn, 3}, {modelColumn, 0x1a}}));
    // As read from a file: nothing unsaved.
    emit page.project.manager()->projectLoaded();
    page.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page.window));
    page.form().presetList->selectRow(1);
    QVERIFY(!page.ui->isProjectDirty());
    const QStringList names = page.presetNames();
    const int vendorIndex = page.form().vendorComboBox->currentIndex();
    const int bridgingIndex = page.form().bridgingModeBox->currentIndex();
    QSqlQuery connection(page.project.db()->database());
    // Switched on last, after all the preparation that has to write. From here on each write by
    // this connection fails.
    QVERIFY(connection.exec(QStringLiteral("PRAGMA query_only=ON;")));

    if (change == QLatin1String("delete")) {
        emit page.form().presetList->deleteRequested(2);
    } else if (change == QLatin1String("move")) {
        emit page.form().presetList->presetSwapRequested(1, 2);
    } else if (change == QLatin1String("vendor")) {
        page.form().vendorComboBox->setCurrentIndex(page.form().vendorComboBox->findData(255));
    } else if (change == QLatin1String("bridging")) {
        // The conversion is attempted only after its question is answered, so the answer is
        // scripted although the write itself will fail.
        page.prompts.pressNext(QStringLiteral("Convert to New Configuration"));
        page.form().bridgingModeBox->setCurrentIndex(2);
    } else {
        if (change == QLatin1String("new"))
            page.page->startAddingNewDefaultPreset();
        else
            page.form().presetList->edit(page.form().presetList->currentIndex());
        QLineEdit *editor = page.nameEditor();
        QVERIFY(editor);
        editor->setText(QStringLiteral("Club Night"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!page.nameEditor() || !page.nameEditor()->isVisible());
    }

    // Called on the spot, so that the list of titles can be const.
    const QStringList titles = [&page] {
        QStringList seen;
        for (const ScriptedPrompter::Message &box : page.prompts.messages())
            seen << box.title;
        return seen;
    }();
    // Filtered by title because the bridging row also shows its question. The failure must be
    // reported exactly once, even where a change takes several writes.
    QCOMPARE(titles.filter(QStringLiteral("Project Not Written")).size(), 1);
    QVERIFY(page.project.manager()->isStopped());
    QVERIFY(!page.ui->isProjectDirty());
    QCOMPARE(page.presetNames(), names);
    QCOMPARE(page.presetNames(), SqlTest::selectRows(page.project.path(),
                                                     QStringLiteral("SELECT name FROM presets ORDER BY pos;"),
                                                     {QStringLiteral("name")}));
    // Both boxes have to return to the row they had, as the user's choice was not stored. In the
    // vendor and bridging rows this means undoing a change the widget has already made.
    QCOMPARE(page.form().vendorComboBox->currentIndex(), vendorIndex);
    QCOMPARE(page.form().bridgingModeBox->currentIndex(), bridgingIndex);
    // The working preset is a stored one, the list's current row (a new
    // preset that was not stored leaves the last row current).
    const int working = page.project.manager()->workingPresetAddr().row;
    // With three presets stored, the failed new preset leaves row 2 current; every other change
    // leaves row 1, as selected at the start.
    QCOMPARE(working, change == QLatin1String("new") ? names.size() - 1 : 1);
    QCOMPARE(page.currentRow(), working);
    QCOMPARE(PresetXmlWriter::writeToArray(*page.project.manager()->workingPreset()),
             PresetXmlWriter::writeToArray(*page.project.list()->presetAt(working)));
}

// The first start gives the empty working project a device type and starts
// it anew: nobody has changed it, so nothing asks about it.
void TestPresetOverviewWidget::firstStartLeavesTheProjectUnchanged()
{
    // Built without the Page helper, which would set a device type and clear the project; here the
    // type must still be 0 when the page is created.
    ManagerProject project;
    ScriptedPrompter prompts;
    QCOMPARE(project.manager()->deviceTypeId(), 0);
    QWidget window;
    auto *ui = new ProjectManagementUI(project.manager(), &window);
    // Creating the page is what gives the project its type: the first entry of the selector's
    // list, in the box and in the manager alike.
    auto *page = new PresetOverviewWidget(project.manager(), project.db()->projectSettings(), ui, &window);
    QCOMPARE(page->form().deviceTypeSelector->currentData().toInt(), DeviceTypeSelector::deviceTypes().first());
    QCOMPARE(project.manager()->deviceTypeId(), DeviceTypeSelector::deviceTypes().first());
    QVERIFY(!ui->isProjectDirty());
    // A project that counts as unsaved would raise a question here; the count of messages below
    // must stay 0.
    QVERIFY(ui->newProject());
    QCOMPARE(prompts.messages().size(), 0);
}

void TestPresetOverviewWidget::deleteKeepsThePreset_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<int>("selected");
    // The rows are One to Four at 1 to 4, after the project's own preset at 0. Deleting One moves
    // Three from row 3 to row 2, and the selection goes with it. Deleting Three itself selects
    // Two, the preset before it. Deleting Four changes no row above it. With the first preset
    // deleted, its successor moves into row 0 and is selected.
    QTest::newRow("below the current") << 3 << 1 << 2;
    QTest::newRow("the current") << 3 << 3 << 2;
    QTest::newRow("above the current") << 3 << 4 << 3;
    QTest::newRow("the first, current") << 0 << 0 << 0;
}

void TestPresetOverviewWidget::deleteKeepsThePreset()
{
    QFETCH(int, current);
    QFETCH(int, deleted);
    QFETCH(int, selected);
    Page page(143, {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three"), QStringLiteral("Four")});
    page.form().presetList->selectRow(current);
    QStringList names = page.presetNames();
    QCOMPARE(names.size(), 5);

    emit page.form().presetList->deleteRequested(deleted);

    names.removeAt(deleted);
    QCOMPARE(page.presetNames(), names);
    QCOMPARE(page.currentRow(), selected);
    QCOMPARE(page.project.manager()->workingPresetAddr().row, selected);
    // The name is looked up in the shortened list, which tells a preset that was followed from one
    // that merely has the right row number.
    QCOMPARE(page.project.manager()->workingPresetName(), names.at(selected));
}

void TestPresetOverviewWidget::swapFollowsThePreset()
{
    Page page(143, {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
    page.form().presetList->selectRow(2);
    QStringList names = page.presetNames();
    // Two is selected at row 2 and trades places with Three, so the selection has to move to row 3
    // to stay on Two.
    emit page.form().presetList->presetSwapRequested(2, 3);
    names.swapItemsAt(2, 3);
    QCOMPARE(page.presetNames(), names);
    QCOMPARE(page.currentRow(), 3);
    QCOMPARE(page.project.manager()->workingPresetName(), names.at(3));
    // A swap that does not involve the selected preset must leave the selection where it is.
    emit page.form().presetList->presetSwapRequested(0, 1);
    QCOMPARE(page.currentRow(), 3);
}

void TestPresetOverviewWidget::devicePresetClearsTheSelection()
{
    Page page(143, {QStringLiteral("Speech")});
    page.form().presetList->selectRow(1);
    QVERIFY(page.page->cloneAction()->isEnabled());
    HeldDevice device;
    // A preset on a device has no row in the project's list, so the list must show no current
    // preset, and there is nothing in the project to clone.
    page.project.manager()->setWorkingPresetAddr({&device, 0});
    QVERIFY(!page.page->cloneAction()->isEnabled());
    QVERIFY(!page.form().presetList->currentIndex().isValid());
    // Back to a project preset: a null device with row 1. This also happens before the local
    // device goes out of scope, so the manager is not left with an address that points to it.
    page.project.manager()->setWorkingPresetAddr({nullptr, 1});
    QVERIFY(page.page->cloneAction()->isEnabled());
    QCOMPARE(page.currentRow(), 1);
}

void TestPresetOverviewWidget::failedOpenChangesNothing_data()
{
    QTest::addColumn<QString>("change"); // of a saved copy; none: the project's own device-definition export
    QTest::newRow("device-definition file") << QString();
    QTest::newRow("presets with a column of no file version") << "ALTER TABLE presets ADD COLUMN colour TEXT;";
    QTest::newRow("measurements with a column of no file version")
        << "ALTER TABLE measurements ADD COLUMN microphone TEXT;";
}

// A file that passes the first look but cannot be read into the working
// project (the program's own device-definition export is one) leaves the
// open project as it was: its presets, the selected one, its file name and
// its unsaved changes. The next "Load Project" opens in that file's folder
// without offering the file again.
void TestPresetOverviewWidget::failedOpenChangesNothing()
{
    QFETCH(QString, change);
    Page page(143, {QStringLiteral("Speech"), QStringLiteral("Music"), QStringLiteral("Low Cut")});
    PresetManager *manager = page.project.manager();
    const QString folder = page.project.environment().tmp() + QStringLiteral("/dispatch");
    QVERIFY(QDir().mkpath(folder));
    QString file;
    if (change.isEmpty()) {
        file = folder + QStringLiteral("/Club.ddd");
        // The export is written by the program itself, so this row needs no altered copy.
        QVERIFY(page.project.db()->exportProject(file));
    } else {
        file = folder + QStringLiteral("/Club.orvp");
        QVERIFY(page.project.db()->backupDb(file));
        QString error;
        // The sqlite3 tool's -bail option stops it at the first error, and the statement adds a
        // column that the reading code must refuse.
        SqlTest::runSqlite({QStringLiteral("-bail"), file, change}, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    // Saving gives the project a file name, and the preset and the mark that follow give it
    // unsaved changes. Both are then things that a failed open could lose.
    page.prompts.chooseFileNext(page.project.environment().tmp() + QStringLiteral("/Mine.orvp"));
    page.ui->saveProjectAs();
    page.project.addPreset(QStringLiteral("Not Saved"));
    page.ui->smudgeProject();
    // Row 2 is Music: neither the first row nor the last, so a selection reset to either end would
    // be noticed.
    page.form().presetList->selectRow(2);
    const QStringList names = page.presetNames();
    const Orv::PresetAddr working = manager->workingPresetAddr();
    QCOMPARE(manager->workingPresetName(), QStringLiteral("Music"));
    const QString projectFile = page.ui->projectFileName();
    QVERIFY(!projectFile.isEmpty());
    QSignalSpy resets(page.project.list(), &QAbstractItemModel::modelReset);
    QSignalSpy types(manager, &PresetManager::deviceTypeChanged);
    // Drops what saveProjectAs recorded, so the counts and positions below start from the two
    // attempts to open.
    page.prompts.clear();

    // Answers the question about unsaved changes; the next line answers the file dialog that
    // follows. The box after that is the error.
    page.prompts.pressNext(QMessageBox::Discard);
    page.prompts.chooseFileNext(file);
    page.ui->openProject();
    QCOMPARE(page.prompts.messages().size(), 2);
    QCOMPARE(page.prompts.messages().at(1).title, QStringLiteral("Error opening project"));
    QCOMPARE(page.prompts.messages().at(1).text,
             QStringLiteral("Sorry, but the selected project file \"%1\" could not be opened.").arg(file));
    QCOMPARE(page.presetNames(), names);
    QCOMPARE(page.currentRow(), 2);
    QVERIFY(manager->workingPresetAddr() == working);
    QCOMPARE(manager->workingPresetName(), QStringLiteral("Music"));
    // No reset at all is allowed, not even one followed by the same names, since a list that was
    // emptied and filled again would have lost its selection in between.
    QCOMPARE(resets.count(), 0);
    QCOMPARE(types.count(), 0);
    QCOMPARE(page.ui->projectFileName(), projectFile);
    // Discard was pressed, but the open failed, so the changes are still there and must still
    // count as unsaved.
    QVERIFY(page.ui->isProjectDirty());

    // No file is scripted for the second dialog: only the folder it opens in is checked. Had the
    // error cleared the unsaved mark, this Discard would have had no question to answer.
    page.prompts.pressNext(QMessageBox::Discard);
    page.ui->openProject();
    QCOMPARE(page.prompts.fileDialogs().size(), 2);
    QCOMPARE(page.prompts.fileDialogs().at(1).directory, folder);
}

SORVANE_GUITEST_MAIN(TestPresetOverviewWidget)

#include "tst_presetoverviewwidget.moc"
