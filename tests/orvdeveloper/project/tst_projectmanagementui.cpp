// The designer's project files on real project files in temporary folders:
// opening files of every verdict and the model rule, saving, saving as and
// exporting (also into folders that cannot be written), the question
// "Save current project?" and the order of the step it guards, the recent
// projects menu, names with ampersands, markup, place markers and endings
// in capitals, the settings as configparser reads them, device type
// switches and the preset import.
#include "dbmanager.h"
#include "guitest.h"
#include "defaultflatmeasurementlistmodel.h"
#include "logcapture.h"
#include "measurementimportui.h"
#include "measurementpeer.h"
#include "presetaddresses.h"
#include "presetimportdialog.h"
#include "presetmanagerfixture.h"
#include "projectfilefixtures.h"
#include "projectmanagementui.h"
#include "projectsettings.h"
#include "scriptedprompter.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QKeySequence>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

namespace {

// Tests tell boxes apart by their exact title, and several compare it with boxTitles().
const QString saveQuestionTitle = QStringLiteral("Save current project?");

// A preset manager on a fresh working project with the project handling of
// a designer window over it, and scripted prompts.
class Designer
{
public:
    // The project a first start makes: a device type, then cleared, so
    // that it has the generic model of its vendor ("NOT SET").
    Designer()
    {
        project.db()->setDeviceTypeId(143);
        project.manager()->clearProject();
        ui = new ProjectManagementUI(project.manager(), &window);
    }

    // The working project saved into the file (its folder made), then
    // changed by the SQL when given. True when both worked.
    bool saveCopy(const QString &file, const QString &change = QString())
    {
        // The save goes through the preset manager, not the ui, so no dialog appears.
        QDir().mkpath(QFileInfo(file).absolutePath());
        // The callback sets a local, so the save has to finish inside this call. A save that
        // waits, as it does while FIR designs are held, would leave the flag false and make this
        // return false.
        bool saved = false;
        project.manager()->saveProject(file, [&saved] { saved = true; }, [] {});
        QString error;
        // An empty change leaves the error text empty, so the result then depends on the save
        // alone. With -bail the sqlite3 shell stops at the first statement that fails, which
        // matters for changes made of several statements.
        if (saved && !change.isEmpty())
            SqlTest::runSqlite({QStringLiteral("-bail"), file, change}, &error);
        return saved && error.isEmpty();
    }

    QString path(const QString &name) const { return project.environment().tmp() + QLatin1Char('/') + name; }
    PresetManager *manager() const { return project.manager(); }

    QStringList presetNames() const
    {
        // Reads the list of the working project row by row. The order is that of the rows, so the
        // result can be compared directly with presetNamesInFile().
        QStringList names;
        for (int row = 0; row < project.list()->rowCount(); ++row)
            names << project.list()->presetName(row);
        return names;
    }
    // A repaired preset at the end of the list; the project becomes dirty.
    void addPreset(const QString &name)
    {
        // project.addPreset() alone does not mark the ui as unsaved, smudgeProject() does. Tests
        // that go on to open a file or switch the type without meeting the save question call
        // project.addPreset() directly.
        project.addPreset(name);
        ui->smudgeProject();
    }
    // Saves through "Save Project as..." into the file; true when it worked.
    bool saveAs(const QString &file)
    {
        // The answer is queued first because the dialog runs inside saveProjectAs().
        prompts.chooseFileNext(file);
        ui->saveProjectAs();
        // The comparison is with the path as given, so this helper suits only names that already
        // carry their ending. For a typed "MyVenue" the project file becomes "MyVenue.orvp" and
        // the result would be false although the save worked.
        return ui->projectFileName() == QFileInfo(file).absoluteFilePath() && !ui->isProjectDirty();
    }
    // Titles of the boxes shown so far.
    QStringList boxTitles() const
    {
        // Lists the boxes in the order they were shown since the last prompts.clear(). An empty
        // list therefore also proves that nothing was asked or reported.
        QStringList titles;
        for (const ScriptedPrompter::Message &message : prompts.messages())
            titles << message.title;
        return titles;
    }
    QStringList recentFiles() const
    {
        // The path is taken from the property "file" of each action, because the visible text
        // holds the name and the folder in another form and has its ampersands escaped. The top
        // entry of the menu comes first.
        QStringList files;
        for (QAction *action : ui->recentProjectsMenu()->actions())
            files << action->property("file").toString();
        return files;
    }

    // Members are destroyed in reverse order: window goes before project and takes its child ui
    // along, so ui never outlives the preset manager it was built on. Keep project declared ahead
    // of window.
    ManagerProject project;
    QWidget window;
    ProjectManagementUI *ui = nullptr; // child of window
    ScriptedPrompter prompts;
};

// In list order: by position where the file has positions, else by id.
QStringList presetNamesInFile(const QString &path)
{
    QString error;
    // A query that sorts by pos would fail on a file whose table has no such column, so the
    // columns are looked up before the query is chosen.
    const bool positions = SqlTest::columnsOf(path, QStringLiteral("presets"), &error).contains(QStringLiteral("pos"));
    return SqlTest::selectRows(path,
                               positions ? QStringLiteral("SELECT name FROM presets ORDER BY pos, id;")
                                         : QStringLiteral("SELECT name FROM presets ORDER BY id;"),
                               {QStringLiteral("name")});
}

// A stored preset that the repairs change: it names a measurement that does
// not exist.
void storeBrokenPreset(ManagerProject &project, const QString &name)
{
    // The new preset is repaired first, so that the reference to measurement 40, set afterwards,
    // is what is left for the repairs to change when the file is opened. Setting it before
    // fixPresetIssues() would lose it.
    std::unique_ptr<DevicePreset> preset(project.registry()->createPreset(6500));
    preset->setContext(project.db()->presetContext());
    Orv::fixPresetIssues(preset.get(), preset->findIssues());
    preset->setValue(outputAddress(0).subAddress(QStringLiteral("measurement-id")), 40);
    // The preset is stored into the row appended here, so the two calls belong together in this
    // order. The unique_ptr keeps ownership, and the preset is freed on return.
    project.list()->appendEmptyRow();
    project.list()->savePresetToNewRow(name, preset.get());
    project.list()->select();
}

} // namespace

// Qt Test runs a slot once for each row that its _data slot adds. Every test builds its own
// Designer, so projects, prompts and temporary files do not carry over from one row to the next.
class TestProjectManagementUI : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void openingVerdicts_data();
    void openingVerdicts();
    void openingRepairedPresets();
    void openThatCannotBeStored_data();
    void openThatCannotBeStored();
    void saving_data();
    void saving();
    void exportDdd_data();
    void exportDdd();
    void savedFilesKeepTheirEnding();
    void saveQuestion_data();
    void saveQuestion();
    void guardedStepWaitsForTheSave_data();
    void guardedStepWaitsForTheSave();
    void measurementsAfterTheSave_data();
    void measurementsAfterTheSave();
    void recentProjects();
    void recentEntryThatFailsGoes();
    void namesShownAsTyped_data();
    void namesShownAsTyped();
    void settingsWrittenAndRead();
    void settingsFollowTheProject_data();
    void settingsFollowTheProject();
    void unnamedProjectKeepsItsFlag_data();
    void unnamedProjectKeepsItsFlag();
    void staleSettings();
    void settingsNotStored();
    void startRemovesCopiesOfInterruptedSaves_data();
    void startRemovesCopiesOfInterruptedSaves();
    void deviceTypeSwitch_data();
    void deviceTypeSwitch();
    void importPresets();
};

void TestProjectManagementUI::initTestCase()
{
    // QSettings objects made without a format follow this default. It has to be set before the
    // first one is made, because the tests read the settings back as an INI file.
    QSettings::setDefaultFormat(QSettings::IniFormat);
}

void TestProjectManagementUI::openingVerdicts_data()
{
    QTest::addColumn<QString>("kind"); // "saved" (then changed by the SQL), "v-1", "v6", "text", "missing"
    QTest::addColumn<QString>("change");
    // An empty title is the switch between the two halves of openingVerdicts(): the file opens, or
    // exactly one critical box with this title appears.
    QTest::addColumn<QString>("title"); // of the critical box; none: the file opens
    QTest::addColumn<QString>("text");  // %1: the path

    const QString error = QStringLiteral("Error Opening Project");
    const QString model = QStringLiteral("Model Not Supported");
    const QString modelText = QStringLiteral("This software version does not support the vendor/model assigned to "
                                             "this project. However, you may choose to <i>import presets</i> instead.");
    const QString alien = QStringLiteral("Sorry, but the selected project file \"%1\" is not in a format that I "
                                         "can understand.");
    QTest::newRow("saved") << "saved" << QString() << QString() << QString();
    QTest::newRow("version -1") << "v-1" << QString() << QString() << QString();
    // The file is a proper project apart from the content of its presets, so the text differs from
    // the one for files that are no project at all.
    QTest::newRow("preset unreadable")
        << "saved" << "UPDATE presets SET xml='not a preset';" << error
        << "Sorry, but I cannot fully understand the format of the selected project file \"%1\".";
    QTest::newRow("not a database") << "text" << QString() << error << alien;
    QTest::newRow("version 6") << "v6" << QString() << error << alien;
    QTest::newRow("settings table missing") << "saved" << "DROP TABLE project_settings;" << error << alien;
    // Refused when looked at, not failing once the working project was cleared.
    QTest::newRow("settings row deleted") << "saved" << "DELETE FROM project_settings;" << error << alien;
    // Only the number changes. The tables stay as the current save wrote them, and the file is
    // refused all the same.
    QTest::newRow("version lowered") << "saved" << "UPDATE project_settings SET file_version=3;" << error << alien;
    // Columns are read by name, whatever their order.
    QTest::newRow("preset columns reordered")
        << "saved"
        << "CREATE TABLE r (pos INTEGER, xml TEXT NOT NULL, name TEXT NOT NULL, id INTEGER PRIMARY KEY);"
           "INSERT INTO r (pos, xml, name, id) SELECT pos, xml, name, id FROM presets;"
           "DROP TABLE presets; ALTER TABLE r RENAME TO presets;"
        << QString() << QString();
    // No branch of the test creates anything for this kind, so not even the folder "in" exists
    // when the file is opened.
    QTest::newRow("missing") << "missing" << QString() << error
                             << "Sorry, but the selected project file \"%1\" could not be read.";
    // The model rule depends on the vendor: model 7 is refused for vendors 1 and 255 but opens for
    // vendor 2, and vendor 1 opens with model 65535. The four rows cover both sides of it.
    QTest::newRow("vendor 1, model 7") << "saved" << "UPDATE project_settings SET vendor_id=1, model_id=7;" << model
                                       << modelText;
    QTest::newRow("vendor 255, model 7")
        << "saved" << "UPDATE project_settings SET vendor_id=255, model_id=7;" << model << modelText;
    QTest::newRow("vendor 1, model 65535")
        << "saved" << "UPDATE project_settings SET vendor_id=1, model_id=65535;" << QString() << QString();
    QTest::newRow("vendor 2, model 7") << "saved" << "UPDATE project_settings SET vendor_id=2, model_id=7;"
                                       << QString() << QString();
}

// Each row makes one file, opens it through the dialog and then checks one of two outcomes. A file
// that opens replaces name, presets and recent menu. A refused one must leave all of them, and the
// listeners, untouched.
void TestProjectManagementUI::openingVerdicts()
{
    QFETCH(QString, kind);
    QFETCH(QString, change);
    QFETCH(QString, title);
    QFETCH(QString, text);
    Designer designer;
    const QString file = designer.path(QStringLiteral("in/Fixture.orvp"));
    // For the kinds starting with "v" the rest of the text is the file version: "v-1" gives -1 and
    // "v6" gives 6.
    if (kind == QLatin1String("saved"))
        QVERIFY(designer.saveCopy(file, change));
    else if (kind.startsWith(QLatin1Char('v')))
        QVERIFY(ProjectFiles::makeFromFixture(file, kind.midRef(1).toInt(), change));
    else if (kind == QLatin1String("text"))
        QVERIFY(QDir().mkpath(designer.path(QStringLiteral("in"))) && ProjectFiles::writeFile(file, "not sqlite"));
    // Added after the file was written, this preset makes the working project differ from the
    // file, so a replaced list can be told from a kept one. The project stays clean, so opening
    // asks no save question.
    designer.project.addPreset(QStringLiteral("Not in the file"));
    const QStringList before = designer.presetNames();
    // The spy starts after the preparation and counts only what the opening signals.
    QSignalSpy state(designer.ui, &ProjectManagementUI::projectStateChanged);

    designer.prompts.chooseFileNext(file);
    designer.ui->openProject();

    QCOMPARE(designer.prompts.fileDialogs().size(), 1);
    QCOMPARE(designer.prompts.fileDialogs().first().caption, QStringLiteral("Load Project"));
    QCOMPARE(designer.prompts.fileDialogs().first().filter, QStringLiteral("Designer Project Files (*.orvp)"));
    // The next dialog starts at the file opened; a file that could not be
    // opened leaves only its folder, so that it is not offered again.
    QCOMPARE(designer.ui->recentlyUsedPath(),
             title.isEmpty() ? QFileInfo(file).absoluteFilePath() : QFileInfo(file).absolutePath());
    // Warnings are left out here, because a file that opens may still bring up the one about
    // repaired presets.
    QStringList critical;
    for (const ScriptedPrompter::Message &message : designer.prompts.messages()) {
        if (message.icon == QMessageBox::Critical)
            critical << message.title;
    }
    if (title.isEmpty()) {
        QCOMPARE(critical, QStringList());
        QCOMPARE(designer.ui->projectFileName(), QFileInfo(file).absoluteFilePath());
        QCOMPARE(designer.ui->projectName(), QStringLiteral("Fixture"));
        QCOMPARE(designer.presetNames(), presetNamesInFile(file));
        QCOMPARE(designer.recentFiles(), QStringList{QFileInfo(file).canonicalFilePath()});
        // Clean, unless the repairs changed presets (then a warning says so).
        QCOMPARE(designer.ui->isProjectDirty(), designer.prompts.messages().size() == 1);
        // Opening signals once. When repairs then mark the project as unsaved, a second signal
        // follows.
        QCOMPARE(state.count(), designer.ui->isProjectDirty() ? 2 : 1);
        return;
    }
    QCOMPARE(designer.prompts.messages().size(), 1);
    const ScriptedPrompter::Message box = designer.prompts.messages().first();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, title);
    // The text for an unsupported model has no place marker, and QString::arg() warns when there
    // is none to replace, so the path is filled in only where "%1" occurs.
    QCOMPARE(box.text, text.contains(QLatin1String("%1")) ? text.arg(file) : text);
    // The path is text; only the model box's own text is marked up.
    QCOMPARE(box.textFormat, title == QLatin1String("Model Not Supported") ? Qt::RichText : Qt::PlainText);
    QVERIFY(box.hasParent);
    // A refusal leaves no trace: no file name, the same presets, no entry in the recent menu and
    // no signal.
    QVERIFY(designer.ui->projectFileName().isEmpty());
    QCOMPARE(designer.presetNames(), before);
    QVERIFY(designer.recentFiles().isEmpty());
    QCOMPARE(state.count(), 0);
}

void TestProjectManagementUI::openingRepairedPresets()
{
    Designer designer;
    // The preset is broken in the working project and copied into the file by a save, which does
    // not repair it. The repair therefore happens while the file is opened.
    storeBrokenPreset(designer.project, QStringLiteral("Broken"));
    const QString file = designer.path(QStringLiteral("Broken.orvp"));
    QVERIFY(designer.saveCopy(file));
    QSignalSpy state(designer.ui, &ProjectManagementUI::projectStateChanged);

    // tryOpenFile() takes the path directly, so neither a file dialog nor the save question is
    // involved and the only box is the warning.
    const ProjectManagementUI::OpenResult result = designer.ui->tryOpenFile(file);
    QCOMPARE(designer.boxTitles(), QStringList{QStringLiteral("Presets are Auto-Repaired")});
    QCOMPARE(result, ProjectManagementUI::Opened);
    QCOMPARE(designer.prompts.messages().first().icon, QMessageBox::Warning);
    QVERIFY(designer.ui->isProjectDirty());
    // One signal for the opened project and one for the flag that the repair sets.
    QCOMPARE(state.count(), 2);
    QCOMPARE(designer.ui->projectName(), QStringLiteral("Broken"));
}

void TestProjectManagementUI::openThatCannotBeStored_data()
{
    // The two rows fail at different points: the read-only project refuses the write itself, while
    // the reader lets the file be read in and blocks only the commit.
    QTest::addColumn<bool>("readOnly"); // else another connection reads it
    QTest::addColumn<QString>("reason");
    QTest::newRow("the commit waits for a reader")
        << false << "the file is busy: another program is using it (database is locked)";
    QTest::newRow("a read-only working project")
        << true << "the file or its folder is read-only (attempt to write a readonly database)";
}

// The read cannot be stored (another connection reads the working project,
// or it takes no write): the project before the open stays, with its name,
// device type and unsaved state, and the user is told why, without blame
// on the file.
void TestProjectManagementUI::openThatCannotBeStored()
{
    QFETCH(bool, readOnly);
    QFETCH(QString, reason);
    Designer designer;
    const QString file = designer.path(QStringLiteral("Other.orvp"));
    // The file gets device type 136 so that a type left over from the failed opening would show
    // up.
    QVERIFY(designer.saveCopy(file, QStringLiteral("UPDATE project_settings SET device_type_id=136;")));
    QVERIFY(designer.saveAs(designer.path(QStringLiteral("Mine.orvp"))));
    // With a name and an unsaved preset the project has everything that a failed opening could
    // lose.
    designer.addPreset(QStringLiteral("Unsaved"));
    const QStringList before = designer.presetNames();
    const int typeBefore = designer.manager()->deviceTypeId();
    // If both types were equal, the later comparisons of the type would prove nothing.
    QVERIFY(typeBefore != 136);
    QSignalSpy types(designer.manager(), &PresetManager::deviceTypeChanged);
    if (readOnly) {
        // What SQLite answers for a file it cannot write.
        QSqlQuery working(designer.project.db()->database());
        QVERIFY(working.exec(QStringLiteral("PRAGMA query_only=ON;")));
        QCOMPARE(designer.ui->tryOpenFile(file), ProjectManagementUI::Failed);
        QVERIFY(working.exec(QStringLiteral("PRAGMA query_only=OFF;")));
    } else {
        QSqlDatabase reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        reader.setDatabaseName(designer.project.path());
        QVERIFY(reader.open());
        QSqlQuery read(reader);
        // A plain BEGIN takes no lock yet. The SELECT after it takes a shared lock, and the open
        // transaction keeps it until COMMIT. Meanwhile the other connection can prepare its
        // changes but cannot commit them.
        QVERIFY(read.exec(QStringLiteral("BEGIN;")));
        QVERIFY(read.exec(QStringLiteral("SELECT COUNT(*) FROM presets;")) && read.next());

        QCOMPARE(designer.ui->tryOpenFile(file), ProjectManagementUI::Failed);
        // The lock lasts as long as the SELECT is active or its transaction is open, so both are
        // ended here to clear the way for the second opening.
        read.finish();
        QVERIFY(read.exec(QStringLiteral("COMMIT;")));
    }
    // The connection and its query went out of scope with the block above. Removing a connection
    // that is still referred to makes Qt warn. In the read-only row there is no connection of this
    // name and the call does nothing.
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));

    // The title differs from "Error Opening Project" only in its capitals. That one is used when
    // the file is at fault, so the exact spelling tells the two failures apart.
    QCOMPARE(designer.boxTitles(), QStringList{QStringLiteral("Error opening project")});
    QCOMPARE(designer.prompts.messages().first().icon, QMessageBox::Critical);
    // The three texts are filled in by one arg() call, which replaces all markers at once, so a
    // percent sign in a path is not taken for a marker.
    QCOMPARE(designer.prompts.messages().first().text,
             QStringLiteral("Sorry, but the selected project file \"%1\" could not be opened. The working project "
                            "\"%2\" could not be written: %3.")
                 .arg(file, QDir::toNativeSeparators(designer.project.path()), reason));
    QCOMPARE(designer.ui->projectFileName(), QFileInfo(designer.path(QStringLiteral("Mine.orvp"))).absoluteFilePath());
    QVERIFY(designer.ui->isProjectDirty());
    QCOMPARE(designer.presetNames(), before);
    QCOMPARE(designer.manager()->deviceTypeId(), typeBefore);
    // A read stored up to its commit showed the file's type on the way.
    if (!readOnly) {
        // Listeners that followed the type to 136 have to be brought back, so the last signal must
        // carry the former type. The read-only row makes no demand on the signals.
        QVERIFY(!types.isEmpty());
        QCOMPARE(types.last().first().toInt(), typeBefore);
    }
    // The next open, with nothing in its way, takes the file.
    QCOMPARE(designer.ui->tryOpenFile(file), ProjectManagementUI::Opened);
    QCOMPARE(designer.manager()->deviceTypeId(), 136);
    QCOMPARE(designer.presetNames(), presetNamesInFile(file));
}

void TestProjectManagementUI::saving_data()
{
    QTest::addColumn<bool>("saveAs");
    // Locks the folder that is written to: the project's own folder for a save, the new one for a
    // save as.
    QTest::addColumn<bool>("locked");
    QTest::newRow("save") << false << false;
    QTest::newRow("save, folder locked") << false << true;
    QTest::newRow("save as") << true << false;
    QTest::newRow("save as, folder locked") << true << true;
}

// A first save as gives the project a name, a preset makes it unsaved, and then the save under
// test runs. The folder is locked only after the first save, which has to work in every row.
void TestProjectManagementUI::saving()
{
    QFETCH(bool, saveAs);
    QFETCH(bool, locked);
    Designer designer;
    const QString first = designer.path(QStringLiteral("first/Demo.orvp"));
    QVERIFY(QDir().mkpath(designer.path(QStringLiteral("first"))));
    QVERIFY(designer.saveAs(first));
    designer.addPreset(QStringLiteral("Later"));
    QVERIFY(designer.ui->isProjectDirty());
    // Drops the dialog of the first save as, so that first() below means the dialog of the save
    // under test.
    designer.prompts.clear();
    QSignalSpy state(designer.ui, &ProjectManagementUI::projectStateChanged);
    // Started after the first save, the capture holds only lines of the save under test.
    LogCapture log;

    const QString folder = designer.path(saveAs ? QStringLiteral("second") : QStringLiteral("first"));
    // Only a save as writes to this path. A plain save goes back into the file named by first.
    const QString target = folder + QStringLiteral("/Other.orvp");
    if (locked)
        ProjectFiles::lockFolder(folder);
    else
        QDir().mkpath(folder);
    if (saveAs) {
        designer.prompts.chooseFileNext(target);
        designer.ui->saveProjectAs();
        QCOMPARE(designer.prompts.fileDialogs().first().caption, QStringLiteral("Save Project"));
        // The dialog starts at the current project file, not at the place of the new one.
        QCOMPARE(designer.prompts.fileDialogs().first().directory, QFileInfo(first).absoluteFilePath());
    } else {
        designer.ui->saveProject();
    }

    const QString written = saveAs ? target : first;
    if (!locked) {
        QCOMPARE(designer.boxTitles(), QStringList());
        QCOMPARE(presetNamesInFile(written), designer.presetNames());
        QCOMPARE(designer.ui->projectFileName(), QFileInfo(written).absoluteFilePath());
        QVERIFY(!designer.ui->isProjectDirty());
        // The new file name and the cleared flag are reported together by one signal.
        QCOMPARE(state.count(), 1);
        QCOMPARE(designer.recentFiles().first(), QFileInfo(written).canonicalFilePath());
        // The log names the file the project went into.
        QCOMPARE(log.linesStartingWith(QStringLiteral("Saved Project")),
                 QStringList{(saveAs ? QStringLiteral("Saved Project as \"%1\"") : QStringLiteral("Saved Project \"%1\""))
                                 .arg(QFileInfo(written).absoluteFilePath())});
        return;
    }
    QCOMPARE(log.linesStartingWith(QStringLiteral("Saved Project")), QStringList());
    QCOMPARE(designer.boxTitles(), QStringList{QStringLiteral("Error saving project")});
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(designer.ui->isProjectDirty());
    // The two failures differ in what they leave: a failed save as keeps the former file and
    // signals nothing, while a failed plain save drops the file name and therefore signals once.
    if (saveAs) {
        QCOMPARE(designer.prompts.messages().first().text,
                 QStringLiteral("Sorry, but the selected project file \"%1\" could not be written.").arg(target));
        QCOMPARE(designer.ui->projectFileName(), QFileInfo(first).absoluteFilePath());
        QCOMPARE(state.count(), 0);
    } else {
        QCOMPARE(designer.prompts.messages().first().text,
                 QStringLiteral("Sorry, but the project \"%1\" could not be saved.").arg(QFileInfo(first).absoluteFilePath()));
        // Forgotten: the next save asks for a name.
        QVERIFY(designer.ui->projectFileName().isEmpty());
        QCOMPARE(state.count(), 1);
    }
}

void TestProjectManagementUI::exportDdd_data()
{
    QTest::addColumn<bool>("locked");
    QTest::newRow("written") << false;
    QTest::newRow("folder locked") << true;
}

// An export must not count as a save. The project is marked unsaved beforehand, and both its file
// name and its flag are compared after two exports, of which only the first writes.
void TestProjectManagementUI::exportDdd()
{
    QFETCH(bool, locked);
    Designer designer;
    QVERIFY(designer.project.db()->projectSettings()->set(QStringLiteral("model_id"), 12));
    QVERIFY(QDir().mkpath(designer.path(QStringLiteral("p"))));
    QVERIFY(designer.saveAs(designer.path(QStringLiteral("p/Demo.orvp"))));
    designer.ui->smudgeProject();
    const QString fileName = designer.ui->projectFileName();
    designer.prompts.clear();

    const QString folder = designer.path(QStringLiteral("dispatch"));
    if (locked)
        ProjectFiles::lockFolder(folder);
    else
        QDir().mkpath(folder);
    const QString target = folder + QStringLiteral("/Demo.ddd");
    designer.prompts.chooseFileNext(target);
    designer.ui->exportDdd();
    // The next export proposes the project's name in the folder of this one.
    designer.prompts.chooseFileNext(QString());
    // The empty answer queued above cancels the dialog, so this export writes nothing and only the
    // place it proposes matters. In the locked row it must not add a second error box either.
    designer.ui->exportDdd();

    const QList<ScriptedPrompter::FileDialog> dialogs = designer.prompts.fileDialogs();
    QCOMPARE(dialogs.at(0).caption, QStringLiteral("Export DDD"));
    QCOMPARE(dialogs.at(0).filter, QStringLiteral("Device Definition Data (*.ddd)"));
    // Only the proposed name is checked for the first export, since no folder has been used for
    // exports yet.
    QCOMPARE(QFileInfo(dialogs.at(0).directory).fileName(), QStringLiteral("Demo"));
    // This holds in both rows: the folder is remembered even when writing into it failed.
    QCOMPARE(dialogs.at(1).directory, QDir(QFileInfo(target).absolutePath()).filePath(QStringLiteral("Demo")));
    QCOMPARE(designer.ui->projectFileName(), fileName);
    QVERIFY(designer.ui->isProjectDirty());
    if (locked) {
        QCOMPARE(designer.boxTitles(), QStringList{QStringLiteral("Error Exporting DDD")});
        QCOMPARE(designer.prompts.messages().first().text,
                 QStringLiteral("Something went wrong when trying to write the DDD."));
        QVERIFY(!QFileInfo::exists(target));
    } else {
        QCOMPARE(designer.boxTitles(), QStringList());
        // The exported file can be read with the same query as a project file, because it too has
        // a table of presets.
        QCOMPARE(presetNamesInFile(target), designer.presetNames());
    }
}

// Names typed without their ending: the files are written with it, so that
// "Load Project", "Import Presets" and "Upload DDD" list them again.
void TestProjectManagementUI::savedFilesKeepTheirEnding()
{
    Designer designer;
    QVERIFY(designer.project.db()->projectSettings()->set(QStringLiteral("model_id"), 12));
    const QString folder = designer.path(QStringLiteral("venues"));
    QVERIFY(QDir().mkpath(folder));
    // The helper saveAs() cannot be used here, as it expects the project file to have exactly the
    // typed name.
    designer.prompts.chooseFileNext(folder + QStringLiteral("/MyVenue"));
    designer.ui->saveProjectAs();
    const QString project = folder + QStringLiteral("/MyVenue.orvp");
    QVERIFY(!designer.ui->isProjectDirty());
    QVERIFY(QFileInfo(project).isFile());
    // The ending must be part of the written name from the start. A file without it would mean
    // that the typed name was used as it stood.
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/MyVenue")));
    QCOMPARE(designer.ui->projectFileName(), QFileInfo(project).absoluteFilePath());
    QCOMPARE(designer.ui->projectName(), QStringLiteral("MyVenue"));
    QCOMPARE(designer.recentFiles(), QStringList{QFileInfo(project).canonicalFilePath()});
    QCOMPARE(presetNamesInFile(project), designer.presetNames());

    designer.prompts.chooseFileNext(folder + QStringLiteral("/Dispatch"));
    designer.ui->exportDdd();
    QCOMPARE(presetNamesInFile(folder + QStringLiteral("/Dispatch.ddd")), designer.presetNames());
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/Dispatch")));

    // Saving as the same name again asks about the file that is replaced.
    designer.prompts.chooseFileNext(folder + QStringLiteral("/MyVenue"));
    // The typed name "MyVenue" matches no file. The clash shows only once the ending is added, so
    // the question has to come after the dialog and needs an answer of its own.
    designer.prompts.pressNext(QMessageBox::Yes);
    designer.ui->saveProjectAs();
    // No messages were cleared in this test, so a single title also proves that the first save and
    // the export asked nothing.
    QCOMPARE(designer.boxTitles(), QStringList{QStringLiteral("Save Project")});
    QCOMPARE(designer.prompts.messages().first().text,
             QStringLiteral("MyVenue.orvp already exists.\nDo you want to replace it?"));
    QCOMPARE(designer.ui->projectFileName(), QFileInfo(project).absoluteFilePath());
}

void TestProjectManagementUI::saveQuestion_data()
{
    QTest::addColumn<bool>("named");
    QTest::addColumn<QString>("answer"); // "Save", "Discard", "Cancel", "close"
    // Empty in a row that answers "Save" for an unnamed project means that this dialog is
    // cancelled.
    QTest::addColumn<QString>("chosenFile"); // the "Save Project" dialog of an unnamed project
    QTest::addColumn<bool>("lockedFile");
    // Whether the working project was cleared. It is false both when the user backs out and when
    // the save fails.
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<bool>("savedIntoFile");

    QTest::newRow("cancel") << true << "Cancel" << QString() << false << false << false;
    QTest::newRow("closed") << true << "close" << QString() << false << false << false;
    QTest::newRow("discard") << true << "Discard" << QString() << false << true << false;
    QTest::newRow("save named") << true << "Save" << QString() << false << true << true;
    QTest::newRow("save named, save fails") << true << "Save" << QString() << true << false << false;
    QTest::newRow("save unnamed, dialog cancelled") << false << "Save" << QString() << false << false << false;
    QTest::newRow("save unnamed, file chosen") << false << "Save" << "Chosen.orvp" << false << true << true;
    QTest::newRow("save unnamed, save fails") << false << "Save" << "Chosen.orvp" << true << false << false;
}

// newProject() stands for any step guarded by the question. The expected end is derived from three
// things: the answer, whether there is a file to save into, and whether its folder can be written.
void TestProjectManagementUI::saveQuestion()
{
    QFETCH(bool, named);
    QFETCH(QString, answer);
    QFETCH(QString, chosenFile);
    QFETCH(bool, lockedFile);
    QFETCH(bool, replaced);
    QFETCH(bool, savedIntoFile);
    Designer designer;
    const QString folder = designer.path(QStringLiteral("projects"));
    QVERIFY(QDir().mkpath(folder));
    QString file;
    if (named) {
        file = folder + QStringLiteral("/Demo.orvp");
        QVERIFY(designer.saveAs(file));
    } else if (!chosenFile.isEmpty()) {
        // With the dialog cancelled, file stays empty, and the expected return value below relies
        // on that.
        file = folder + QLatin1Char('/') + chosenFile;
    }
    designer.addPreset(QStringLiteral("Unsaved"));
    const QStringList before = designer.presetNames();
    // The folder is locked after the named project was saved into it, so that only the save made
    // by the question fails.
    if (lockedFile)
        ProjectFiles::lockFolder(folder);
    designer.prompts.clear();

    if (answer == QLatin1String("close"))
        designer.prompts.closeNext();
    else if (answer == QLatin1String("Cancel"))
        designer.prompts.pressNext(QMessageBox::Cancel);
    else
        designer.prompts.pressNext(answer == QLatin1String("Save") ? QMessageBox::Save : QMessageBox::Discard);
    // Each row without a name answers "Save", so the file dialog does follow the question and
    // takes this answer.
    if (!named)
        designer.prompts.chooseFileNext(chosenFile.isEmpty() ? QString() : file);
    // The result says that the user did not back out, not that the project was replaced. For "save
    // named, save fails" it is true while the presets stay. For "save unnamed, dialog cancelled"
    // it is false, because there is no file.
    const bool answered = designer.ui->newProject();

    const ScriptedPrompter::Message question = designer.prompts.messages().first();
    QCOMPARE(question.title, saveQuestionTitle);
    QCOMPARE(question.icon, QMessageBox::Question);
    QCOMPARE(question.buttons, (QStringList{QStringLiteral("Save"), QStringLiteral("Discard"), QStringLiteral("Cancel")}));
    QCOMPARE(question.text,
             named ? QStringLiteral("What would you like to do with the current project \"Demo\"?")
                   : QStringLiteral("What would you like to do with the current application state?"));
    // The caller goes on unless the user backed out; a failing save drops
    // the step it guarded.
    QCOMPARE(answered, answer == QLatin1String("Discard") || (answer == QLatin1String("Save") && !file.isEmpty()));
    // No answer is left over, so every box and dialog that was planned for did appear.
    QCOMPARE(designer.prompts.pendingAnswers(), 0);
    if (replaced) {
        // A cleared project is not empty: it holds one preset.
        QCOMPARE(designer.manager()->presetCount(), 1);
        QVERIFY(designer.ui->projectFileName().isEmpty());
        QVERIFY(!designer.ui->isProjectDirty());
    } else {
        QCOMPARE(designer.presetNames(), before);
        QVERIFY(designer.ui->isProjectDirty());
    }
    if (savedIntoFile)
        QCOMPARE(presetNamesInFile(file), before);
    if (lockedFile) {
        // After a failed save the named project has lost its file name, while the unnamed one
        // never gained a file.
        QCOMPARE(designer.boxTitles(), (QStringList{saveQuestionTitle, QStringLiteral("Error saving project")}));
        QVERIFY(named ? designer.ui->projectFileName().isEmpty() : !QFileInfo::exists(file));
    }
}

void TestProjectManagementUI::guardedStepWaitsForTheSave_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("saveFails");
    // Four steps with two outcomes each give eight rows. addRow() builds the names from the format
    // text.
    for (const char *step : {"new project", "open", "recent entry", "device type"}) {
        QTest::addRow("%s", step) << step << false;
        QTest::addRow("%s, save fails", step) << step << true;
    }
}

// While FIR designs run, the save waits for the working preset's write, and
// the step behind it waits for the save: the saved file holds the project as
// it was, with the preset's last edit; a failing save drops the step.
void TestProjectManagementUI::guardedStepWaitsForTheSave()
{
    QFETCH(QString, step);
    QFETCH(bool, saveFails);
    Designer designer;
    const QString folder = designer.path(QStringLiteral("projects"));
    QVERIFY(QDir().mkpath(folder));
    const QString other = designer.path(QStringLiteral("Other.orvp"));
    designer.project.addPreset(QStringLiteral("In the other file"));
    QVERIFY(designer.saveCopy(other));
    // Opening the other file through the dialog puts it into the recent menu. The save as below
    // then places Demo.orvp above it, so the last entry is this file.
    designer.prompts.chooseFileNext(other);
    designer.ui->openProject();
    const QString file = folder + QStringLiteral("/Demo.orvp");
    QVERIFY(designer.saveAs(file));
    designer.addPreset(QStringLiteral("Unsaved"));
    const QStringList before = designer.presetNames();
    const int typeBefore = designer.manager()->deviceTypeId();
    PresetManager *manager = designer.manager();
    manager->setWorkingPresetAddr({nullptr, 0});
    // The designs must be held before the edit, so that the edit leaves work outstanding for the
    // save to wait on.
    designer.project.designs->hold();
    const TreeItemAddress gain = outputAddress(0).subAddress(QStringLiteral("extgain"));
    // The value 3.5 is the mark of the last edit. It is looked for in the saved file at the end.
    manager->workingPreset()->setValue(gain, 3.5);
    if (saveFails)
        ProjectFiles::lockFolder(folder);
    designer.prompts.clear();

    // Answers are used in the order they are queued. Switching the type asks its own question
    // first and only then the one about saving.
    if (step == QLatin1String("device type"))
        designer.prompts.pressNext(QStringLiteral("Start a new Project"));
    designer.prompts.pressNext(QMessageBox::Save);
    if (step == QLatin1String("new project")) {
        QVERIFY(designer.ui->newProject());
    } else if (step == QLatin1String("open")) {
        designer.prompts.chooseFileNext(other);
        designer.ui->openProject();
    } else if (step == QLatin1String("recent entry")) {
        // The menu holds Demo.orvp and then Other.orvp, so the last entry opens the other file.
        designer.ui->recentProjectsMenu()->actions().last()->trigger();
    } else {
        // Any type but the current one will do: 149 when the project has 143, else 143. True means
        // that the user agreed. The type itself changes only after the designs are released.
        QVERIFY(designer.ui->trySwitchDeviceId(typeBefore == 143 ? 149 : 143));
    }
    QCOMPARE(designer.prompts.pendingAnswers(), 0);
    // Nothing reached the working project or the file yet.
    QCOMPARE(designer.presetNames(), before);
    // The questions are all answered, yet neither presets nor type have changed. The step is
    // waiting, not merely asked for.
    QCOMPARE(manager->deviceTypeId(), typeBefore);
    // The file was last written before "Unsaved" was added, so it must still differ from the list.
    // The rows with a failing save do not require this.
    QVERIFY(presetNamesInFile(file) != before || saveFails);

    // The pending edit, the save and then the step have all run by the time release() returns,
    // since the results are checked straight after it.
    designer.project.designs->release();
    if (saveFails) {
        QVERIFY(designer.boxTitles().contains(QStringLiteral("Error saving project")));
        QCOMPARE(designer.presetNames(), before);
        QCOMPARE(manager->deviceTypeId(), typeBefore);
        return;
    }
    // The list was noted before the step, so a step that ran ahead of the save would show here as
    // a file with the wrong presets.
    QCOMPARE(presetNamesInFile(file), before);
    // Opened read-only, so that looking at the saved file cannot change it. Position 0 is the
    // preset that was edited above.
    const auto copy = DbManager::openReadOnly(designer.project.registry(), file);
    QCOMPARE(copy->presetList()->presetAt(0)->value(gain).toDouble(), 3.5);
    if (step == QLatin1String("device type")) {
        QVERIFY(manager->deviceTypeId() != typeBefore);
        QCOMPARE(manager->presetCount(), 1);
    } else if (step == QLatin1String("new project")) {
        QCOMPARE(manager->presetCount(), 1);
    } else {
        QCOMPARE(designer.presetNames(), presetNamesInFile(other));
        QCOMPARE(designer.ui->projectFileName(), QFileInfo(other).absoluteFilePath());
    }
}

void TestProjectManagementUI::measurementsAfterTheSave_data()
{
    QTest::addColumn<QString>("change"); // "import", "removal"
    QTest::addColumn<QString>("step");   // "open" (the saved file again), "new"
    QTest::addColumn<QString>("answer"); // to "Save current project?"
    // Two changes, two steps and two answers give eight rows.
    for (const char *change : {"import", "removal"}) {
        for (const char *step : {"open", "new"}) {
            for (const char *answer : {"Discard", "Cancel"})
                QTest::addRow("%s, %s, %s", change, step, answer) << change << step << answer;
        }
    }
}

// A measurement imported from a file, or one removed, after the project was
// saved is unsaved work: opening a project or starting a new one asks first;
// "Discard" gives it up, "Cancel" keeps it.
void TestProjectManagementUI::measurementsAfterTheSave()
{
    QFETCH(QString, change);
    QFETCH(QString, step);
    QFETCH(QString, answer);
    Designer designer;
    DefaultFlatMeasurementListModel *measurements = designer.manager()->measurementModel();
    // Lists column 1 of the measurements and leaves out row 0, which is present without any
    // import. A new project therefore gives an empty list.
    const auto names = [measurements] {
        QStringList all;
        for (int row = 1; row < measurements->rowCount(); ++row)
            all << measurements->data(measurements->index(row, 1)).toString();
        return all;
    };
    const ZevAlgo::SamplingMetaData sampling(48000.0, 257);
    const QString spk = designer.path(QStringLiteral("Woofer.spk"));
    QVERIFY(MeasurementPeer::writeFile(spk, MeasurementPeer::spkBytes(sampling, {MeasurementPeer::delayedResponse(257, 12)})));
    // A removal needs a measurement that is already part of the saved project. The save as below
    // clears the flag that this import sets.
    if (change == QLatin1String("removal"))
        QVERIFY(measurements->importMeasurementFromSpkFile(spk) > 0);
    const QString file = designer.path(QStringLiteral("Demo.orvp"));
    QVERIFY(designer.saveAs(file));
    const QStringList saved = names();

    if (change == QLatin1String("import")) {
        // This import goes through the file dialog, as a user would do it, while the one above
        // calls the model directly.
        designer.prompts.chooseFileNext(spk);
        QVERIFY(MeasurementImportUI::importMeasurementFromUserFile(QStringLiteral("Import Measurement"), measurements,
                                                                   &designer.window)
                > 0);
    } else {
        // Column 0 holds the id that the removal needs, and row 1 is the first measurement after
        // the row that is always there.
        measurements->removeMeasurementById(measurements->data(measurements->index(1, 0)).toInt());
    }
    const QStringList unsaved = names();
    QVERIFY(unsaved != saved);
    // The test does not call smudgeProject(), so the flag must come from the change of the
    // measurements itself.
    QVERIFY(designer.ui->isProjectDirty());
    designer.prompts.clear();

    designer.prompts.pressNext(answer == QLatin1String("Discard") ? QMessageBox::Discard : QMessageBox::Cancel);
    if (step == QLatin1String("open")) {
        // After "Cancel" no dialog may open. A file queued for it would stay behind and be counted
        // by pendingAnswers() below.
        if (answer == QLatin1String("Discard"))
            designer.prompts.chooseFileNext(file);
        designer.ui->openProject();
    } else {
        QCOMPARE(designer.ui->newProject(), answer == QLatin1String("Discard"));
    }
    QCOMPARE(designer.boxTitles(), QStringList{saveQuestionTitle});
    QCOMPARE(designer.prompts.pendingAnswers(), 0);
    if (answer == QLatin1String("Cancel")) {
        QCOMPARE(names(), unsaved);
        QVERIFY(designer.ui->isProjectDirty());
        QCOMPARE(designer.ui->projectFileName(), QFileInfo(file).absoluteFilePath());
        return;
    }
    // Discarding brings back the list stored in the file, or no measurements at all for a new
    // project.
    QCOMPARE(names(), step == QLatin1String("open") ? saved : QStringList());
    QVERIFY(!designer.ui->isProjectDirty());
}

void TestProjectManagementUI::recentProjects()
{
    Designer designer;
    QStringList files;
    // The menu keeps ten entries, so eleven files are opened and the first, "Project 0.orvp", must
    // drop out.
    for (int i = 0; i < 11; ++i) {
        files << designer.path(QStringLiteral("p%1/Project %1.orvp").arg(i));
        QVERIFY(designer.saveCopy(files.last()));
        designer.prompts.chooseFileNext(files.last());
        designer.ui->openProject();
    }
    QStringList expected;
    // The file opened last stands on top: 10, 9 and so on down to 1.
    for (int i = 10; i > 0; --i)
        expected << QFileInfo(files.at(i)).canonicalFilePath();
    QCOMPARE(designer.recentFiles(), expected);
    const QAction *top = designer.ui->recentProjectsMenu()->actions().first();
    QCOMPARE(top->text(), QStringLiteral("Project 10.orvp [%1]").arg(QFileInfo(files.at(10)).canonicalPath()));
    QCOMPARE(designer.ui->recentProjectsMenu()->title(), QStringLiteral("Recent Projects"));

    // Reopened from the menu: to the top, no duplicate.
    designer.ui->recentProjectsMenu()->actions().at(4)->trigger();
    // Entry 4 counted from zero is "Project 6.orvp". Moving it gives 6, 10, 9, 8, 7, 5 and so on,
    // still with ten entries.
    expected.move(4, 0);
    QCOMPARE(designer.recentFiles(), expected);
    QCOMPARE(designer.ui->projectFileName(), expected.first());

    // Dirty, and the question cancelled: nothing happens.
    designer.ui->smudgeProject();
    designer.prompts.pressNext(QMessageBox::Cancel);
    designer.ui->recentProjectsMenu()->actions().at(2)->trigger();
    QCOMPARE(designer.recentFiles(), expected);
    QCOMPARE(designer.ui->projectFileName(), expected.first());
    QVERIFY(designer.prompts.messages().last().title == saveQuestionTitle);
}

// The file is spoilt only after it was opened once, because a file that never opened would not be
// in the menu at all.
void TestProjectManagementUI::recentEntryThatFailsGoes()
{
    Designer designer;
    const QString good = designer.path(QStringLiteral("Good.orvp"));
    const QString spoilt = designer.path(QStringLiteral("Spoilt.orvp"));
    QVERIFY(designer.saveCopy(good));
    QVERIFY(designer.saveCopy(spoilt));
    // The good file is opened last, so it is the current project and the spoilt one is the last
    // entry of the menu.
    for (const QString &file : {spoilt, good}) {
        designer.prompts.chooseFileNext(file);
        designer.ui->openProject();
    }
    QString error;
    SqlTest::runSqlite({spoilt, QStringLiteral("UPDATE presets SET xml='not a preset';")}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    designer.prompts.clear();

    designer.ui->recentProjectsMenu()->actions().last()->trigger();
    QCOMPARE(designer.boxTitles(), QStringList{QStringLiteral("Error Opening Project")});
    QVERIFY(designer.prompts.messages().first().text.startsWith(QStringLiteral("Sorry, but I cannot fully understand")));
    QCOMPARE(designer.recentFiles(), QStringList{QFileInfo(good).canonicalFilePath()});
    // The failed opening removes only the entry. The project that was open stays open.
    QCOMPARE(designer.ui->projectFileName(), QFileInfo(good).absoluteFilePath());
}

void TestProjectManagementUI::namesShownAsTyped_data()
{
    QTest::addColumn<QString>("typed"); // in "Save Project as..."
    QTest::addColumn<QString>("name");  // the project's name

    QTest::newRow("ampersands") << "R&D Größe & Co.orvp" << "R&D Größe & Co";
    QTest::newRow("markup") << "<b>fett & x.orvp" << "<b>fett & x";
    // Text filled in by several arg() calls in a row would have these markers replaced by the
    // later values.
    QTest::newRow("place markers") << "Mic %1 pos %2.orvp" << "Mic %1 pos %2";
    // The ending is recognised whatever its case, so none is added and the project's name loses it
    // as usual.
    QTest::newRow("ending in capitals") << "Gross.ORVP" << "Gross";
    QTest::newRow("ending in mixed case") << "Gross.Orvp" << "Gross";
}

// A file's name as the user typed it: saved under it, shown whole in the
// recent projects menu (no & taken as a shortcut) and as text, never markup,
// in the boxes that name it.
void TestProjectManagementUI::namesShownAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, name);
    Designer designer;
    const QString folder = designer.path(QStringLiteral("venues"));
    QVERIFY(QDir().mkpath(folder));
    // The path is put together with plus signs, since the typed name may itself contain place
    // markers.
    const QString file = folder + QLatin1Char('/') + typed;

    QVERIFY(designer.saveAs(file));
    QVERIFY(QFileInfo(file).isFile());
    // Exactly one file with the typed name: neither a second ending nor a changed spelling got
    // into the folder.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{typed});
    QCOMPARE(designer.ui->projectName(), name);

    const QList<QAction *> entries = designer.ui->recentProjectsMenu()->actions();
    QCOMPARE(entries.size(), 1);
    // Both values go into one arg() call. With two calls, the "%1" inside "Mic %1 pos %2.orvp"
    // would be replaced as well.
    const QString shown = QStringLiteral("%1 [%2]").arg(typed, QFileInfo(file).canonicalPath());
    // What the menu shows of the entry's text, as the toolkit reads it.
    QCOMPARE(entries.first()->iconText(), shown);
    // A single ampersand makes the next letter a shortcut, as in "R&D", where it would be D.
    // Doubled ampersands yield no shortcut.
    QVERIFY(QKeySequence::mnemonic(entries.first()->text()).isEmpty());

    // The question names the project.
    designer.ui->smudgeProject();
    designer.prompts.pressNext(QMessageBox::Cancel);
    QVERIFY(!designer.ui->newProject());
    const ScriptedPrompter::Message question = designer.prompts.messages().last();
    QCOMPARE(question.title, saveQuestionTitle);
    QCOMPARE(question.text, QStringLiteral("What would you like to do with the current project \"%1\"?").arg(name));
    QCOMPARE(question.textFormat, Qt::PlainText);

    // A file of the same name that is no project.
    const QString other = designer.path(QStringLiteral("other/") + typed);
    QVERIFY(QDir().mkpath(QFileInfo(other).absolutePath()) && ProjectFiles::writeFile(other, "not sqlite"));
    // The project is still unsaved from the cancelled question above, so opening asks again before
    // the file dialog appears.
    designer.prompts.pressNext(QMessageBox::Discard);
    designer.prompts.chooseFileNext(other);
    designer.ui->openProject();
    const ScriptedPrompter::Message refusal = designer.prompts.messages().last();
    QCOMPARE(refusal.title, QStringLiteral("Error Opening Project"));
    QCOMPARE(refusal.text, QStringLiteral("Sorry, but the selected project file \"%1\" is not in a format that I can "
                                          "understand.")
                               .arg(other));
    QCOMPARE(refusal.textFormat, Qt::PlainText);
}

// Three layers are compared: what the ui holds, what the INI file says when another parser reads
// it, and what a second ui restores from it.
void TestProjectManagementUI::settingsWrittenAndRead()
{
    QStringList files;
    QString dispatch;
    {
        Designer designer;
        // Opened in this order, the files stand in the menu as Three, Two, One.
        for (const char *name : {"a/One.orvp", "b/Two.orvp", "c/Three.orvp"}) {
            files << designer.path(QLatin1String(name));
            QVERIFY(designer.saveCopy(files.last()));
            designer.prompts.chooseFileNext(files.last());
            designer.ui->openProject();
        }
        designer.ui->smudgeProject();
        dispatch = designer.path(QStringLiteral("dispatch"));
        QVERIFY(QDir().mkpath(dispatch));
        designer.prompts.chooseFileNext(dispatch + QStringLiteral("/Three.ddd"));
        designer.ui->exportDdd();
        designer.ui->writeSettings();

        const QJsonObject ini = ProjectFiles::settingsAsConfigParserReadsThem();
        const QJsonObject general = ini.value(QStringLiteral("General")).toObject();
        // The name is written as an absolute path, while a ui that reads it back holds the
        // canonical one. The two differ where a folder is reached through a link.
        QCOMPARE(general.value(QStringLiteral("projectFnam")).toString(), QFileInfo(files.last()).absoluteFilePath());
        QCOMPARE(general.value(QStringLiteral("isProjectDirty")).toString(), QStringLiteral("true"));
        QCOMPARE(general.value(QStringLiteral("recentlyUsedPath")).toString(),
                 QFileInfo(files.last()).absoluteFilePath());
        // The folder alone is remembered for exports, whereas recentlyUsedPath holds a whole file
        // path.
        QCOMPARE(general.value(QStringLiteral("dddExportPath")).toString(), QFileInfo(dispatch).absoluteFilePath());
        const QJsonObject recent = ini.value(QStringLiteral("recentProjects")).toObject();
        QCOMPARE(recent.value(QStringLiteral("size")).toString(), QStringLiteral("3"));
        // QSettings numbers array entries from 1. For i = 0 the key is "1\file" with the file
        // opened last, files.at(2), and for i = 2 it is "3\file" with the first one.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(recent.value(QStringLiteral("%1\\file").arg(i + 1)).toString(),
                     QFileInfo(files.at(2 - i)).canonicalFilePath());
        }

        // A later designer over the same settings (the environment stays
        // while the first designer lives).
        QWidget window;
        auto *later = new ProjectManagementUI(designer.manager(), &window);
        QSignalSpy state(later, &ProjectManagementUI::projectStateChanged);
        later->readSettings();
        QCOMPARE(later->projectFileName(), QFileInfo(files.last()).canonicalFilePath());
        QVERIFY(later->isProjectDirty());
        // With a file and a set flag restored the listeners are told twice. staleSettings(), where
        // neither is restored, expects no signal.
        QCOMPARE(state.count(), 2);
        QCOMPARE(later->recentlyUsedPath(), QFileInfo(files.last()).absoluteFilePath());
        QCOMPARE(later->dddExportPath(), QFileInfo(dispatch).absoluteFilePath());
        QStringList laterFiles;
        for (QAction *action : later->recentProjectsMenu()->actions())
            laterFiles << action->property("file").toString();
        QCOMPARE(laterFiles, designer.recentFiles());
        // Read again (restoreStateFromSettings): no duplicates.
        later->readSettings();
        QCOMPARE(later->recentProjectsMenu()->actions().size(), 3);
    }
}

void TestProjectManagementUI::settingsFollowTheProject_data()
{
    QTest::addColumn<QString>("step");
    // This is sampled at every commit of the working project during the step, not once at its end.
    QTest::addColumn<QString>("fileAtCommits"); // the file the settings name while the step commits
    QTest::addColumn<QString>("file");          // the file they name after it; "-": none
    QTest::addColumn<bool>("dirty");

    QTest::newRow("open project") << "open" << "-" << "B" << false;
    QTest::newRow("open recent project") << "recent" << "-" << "B" << false;
    // Refused by the working project before anything of the file is in.
    QTest::newRow("open the working project refuses") << "open refused" << "-" << "A" << false;
    QTest::newRow("new project") << "new" << "-" << "-" << false;
    QTest::newRow("device type, new project") << "type new" << "-" << "-" << false;
    // A conversion keeps the project and its file but changes the presets, so the file name stays
    // and the flag is set.
    QTest::newRow("device type converted") << "type convert" << "A" << "A" << true;
    QTest::newRow("preset renamed") << "rename" << "A" << "A" << true;
    QTest::newRow("measurement removed") << "measurement" << "A" << "A" << true;
    QTest::newRow("working preset edited, then a pause") << "edit" << "A" << "A" << true;
    QTest::newRow("renamed, then saved") << "save" << "A" << "A" << false;
    // The commits come from the rename, before the new name is known, so they still find A. Only
    // the finished save as puts C in its place.
    QTest::newRow("renamed, then saved as") << "save as" << "A" << "C" << false;
}

// While the program runs, the settings file holds the project state as it
// is, with no quit to write it: a run that ends at any moment leaves them
// naming the file the working project came from, and unsaved when it holds
// stored changes that file lacks. At every commit of the working project
// during a step they say unsaved already, and during a replacement of the
// project they name no file.
void TestProjectManagementUI::settingsFollowTheProject()
{
    QFETCH(QString, step);
    QFETCH(QString, fileAtCommits);
    QFETCH(QString, file);
    QFETCH(bool, dirty);
    Designer designer;
    // "-" maps to an empty path, which is how the settings are read when they name no file.
    const QMap<QString, QString> files{{QStringLiteral("A"), designer.path(QStringLiteral("A.orvp"))},
                                       {QStringLiteral("B"), designer.path(QStringLiteral("B.orvp"))},
                                       {QStringLiteral("C"), designer.path(QStringLiteral("C.orvp"))},
                                       {QStringLiteral("-"), QString()}};
    // As the designer window does when it opens.
    designer.ui->readSettings();
    // B is saved with the preset "Beta". That preset is then deleted and a measurement is
    // imported, so A and B differ in content.
    designer.project.addPreset(QStringLiteral("Beta"));
    QVERIFY(designer.saveCopy(files.value(QStringLiteral("B"))));
    QVERIFY(designer.manager()->deletePreset(1));
    DefaultFlatMeasurementListModel *measurements = designer.manager()->measurementModel();
    const int woofer = measurements->importCurve(
        QStringLiteral("Woofer"), SampledResult(QVector<std::complex<float>>(64, 1.0F),
                                                ZevAlgo::SamplingMetaData(48000.0, 64)));
    QVERIFY(woofer > 0);
    // The result of importCurve() is used as a row, while the removal later needs the id, which is
    // in column 0 of that row.
    const int wooferId = measurements->index(woofer, 0).data().toInt();
    QVERIFY(designer.saveCopy(files.value(QStringLiteral("A"))));
    // B in the recent menu, A the project.
    for (const QString &name : {QStringLiteral("B"), QStringLiteral("A")}) {
        // The deletion and the import may leave the project unsaved, so an answer is queued only
        // if the question will come. The check of pendingAnswers() below would notice a
        // superfluous one.
        if (designer.ui->isProjectDirty())
            designer.prompts.pressNext(QMessageBox::Discard);
        designer.prompts.chooseFileNext(files.value(name));
        designer.ui->openProject();
    }
    QCOMPARE(designer.prompts.pendingAnswers(), 0);
    // Reads the settings file anew at each call and gives the project's file and its flag as text.
    // Keys that are missing come back as empty strings.
    const auto stored = [] {
        const QJsonObject general =
            ProjectFiles::settingsAsConfigParserReadsThem(false).value(QStringLiteral("General")).toObject();
        return qMakePair(general.value(QStringLiteral("projectFnam")).toString(),
                         general.value(QStringLiteral("isProjectDirty")).toString());
    };
    QCOMPARE(stored(), qMakePair(QFileInfo(files.value(QStringLiteral("A"))).canonicalFilePath(), QStringLiteral("false")));

    // What the file says whenever the working project commits.
    QList<QPair<QString, QString>> atCommits;
    // The direct connection runs this inside the signal, before the commit takes effect. What the
    // file says at that moment is what a later start would find if the run ended right after the
    // commit.
    QObject::connect(designer.project.db(), &DbManager::aboutToCommit, designer.ui,
                     [&atCommits, &stored] { atCommits << stored(); }, Qt::DirectConnection);
    if (step == QLatin1String("open") || step == QLatin1String("open refused")) {
        if (step == QLatin1String("open refused"))
            QVERIFY(QSqlQuery(designer.project.db()->database()).exec(QStringLiteral("PRAGMA query_only=ON;")));
        // The project is clean at this point, so no save question comes before the dialog. The
        // same holds for the other steps that replace the project.
        designer.prompts.chooseFileNext(files.value(QStringLiteral("B")));
        designer.ui->openProject();
    } else if (step == QLatin1String("recent")) {
        // The menu holds A on top and B below it.
        designer.ui->recentProjectsMenu()->actions().at(1)->trigger();
    } else if (step == QLatin1String("new")) {
        QVERIFY(designer.ui->newProject());
    } else if (step == QLatin1String("type new") || step == QLatin1String("type convert")) {
        // Of the two questions that a switch can raise, only the one about the type appears,
        // because the project is clean.
        designer.prompts.pressNext(step == QLatin1String("type new") ? QStringLiteral("Start a new Project")
                                                                     : QStringLiteral("Convert to new device type"));
        QVERIFY(designer.ui->trySwitchDeviceId(136));
    } else if (step == QLatin1String("measurement")) {
        measurements->removeMeasurementById(wooferId);
        QCOMPARE(measurements->rowForId(wooferId), -1);
    } else if (step == QLatin1String("edit")) {
        PresetManager *manager = designer.manager();
        // An edit of the working preset is stored only after a pause, so the test waits for the
        // signal that it was, for at most three times that delay.
        QSignalSpy written(manager, &PresetManager::changeStored);
        manager->workingPreset()->setValue(outputAddress(0).subAddress(QStringLiteral("extgain")), 7.0);
        QTRY_COMPARE_WITH_TIMEOUT(written.count(), 1, 3 * PresetManager::storeEditsDelayMs);
    } else {
        // As the project page renames.
        QVERIFY(designer.manager()->renamePreset(0, QStringLiteral("Renamed")));
        designer.ui->smudgeProject();
        // smudgeProject() alone brings the settings file up to date. Nothing in this test calls
        // writeSettings().
        QCOMPARE(stored().second, QStringLiteral("true"));
        if (step == QLatin1String("save"))
            designer.ui->saveProject();
        else if (step == QLatin1String("save as"))
            QVERIFY(designer.saveAs(files.value(QStringLiteral("C"))));
    }

    const QString expectedFile = file == QLatin1String("-") ? QString()
                                                            : QFileInfo(files.value(file)).canonicalFilePath();
    QCOMPARE(designer.ui->projectFileName(), expectedFile);
    QCOMPARE(designer.ui->isProjectDirty(), dirty);
    QCOMPARE(stored(), qMakePair(expectedFile, dirty ? QStringLiteral("true") : QStringLiteral("false")));
    // No save runs any more.
    QVERIFY(!ProjectFiles::settingsAsConfigParserReadsThem(false)
                 .value(QStringLiteral("General"))
                 .toObject()
                 .contains(QStringLiteral("savingProjectFnam")));
    const QString commitFile = fileAtCommits == QLatin1String("-")
                                   ? QString()
                                   : QFileInfo(files.value(fileAtCommits)).canonicalFilePath();
    // Each commit must find the flag set, even in steps that end clean. For "open" the settings
    // read no file and "true" at the commits, then B and "false" at the end.
    for (const auto &atCommit : qAsConst(atCommits))
        QCOMPARE(atCommit, qMakePair(commitFile, QStringLiteral("true")));
    // Without any commit the loop above would check nothing. Only the refused opening may do
    // without one.
    if (step != QLatin1String("open refused"))
        QVERIFY(!atCommits.isEmpty());
}

// The work of a project never saved exists only in the working project: after
// a restart it is still asked about before another project replaces it, and
// a project nobody changed is not.
void TestProjectManagementUI::unnamedProjectKeepsItsFlag_data()
{
    QTest::addColumn<bool>("changed");
    QTest::newRow("changed") << true;
    QTest::newRow("untouched") << false;
}

void TestProjectManagementUI::unnamedProjectKeepsItsFlag()
{
    QFETCH(bool, changed);
    Designer designer;
    const QString other = designer.path(QStringLiteral("Other.orvp"));
    // The copy is written by the preset manager, so a file to open exists while the ui still has
    // no project file.
    QVERIFY(designer.saveCopy(other));
    QVERIFY(!designer.ui->isProjectDirty());
    if (changed)
        QVERIFY(designer.project.db()->projectSettings()->set(ProjectSettings::ModelNameColumn, QStringLiteral("Hall")));
    // Storing a project setting sets the flag by itself, without a call of smudgeProject().
    QCOMPARE(designer.ui->isProjectDirty(), changed);
    designer.ui->writeSettings();

    // The next start, over the same working project and settings.
    QWidget window;
    // Built on the same preset manager, this ui sees the same working project. Its file name and
    // flag have to come from the settings.
    auto *later = new ProjectManagementUI(designer.manager(), &window);
    later->readSettings();
    QVERIFY(later->projectFileName().isEmpty());
    QCOMPARE(later->isProjectDirty(), changed);

    // Each row uses only one of these two answers: a changed project asks and is cancelled before
    // any dialog, an untouched one goes straight to the dialog. For that reason pendingAnswers()
    // is not checked here.
    designer.prompts.pressNext(QMessageBox::Cancel);
    designer.prompts.chooseFileNext(other);
    later->openProject();
    if (changed) {
        QCOMPARE(designer.boxTitles(), QStringList{saveQuestionTitle});
        QCOMPARE(designer.prompts.messages().first().text,
                 QStringLiteral("What would you like to do with the current application state?"));
        QVERIFY(later->projectFileName().isEmpty());
        // The stored model name proves that the cancelled opening left the working project as it
        // was.
        QCOMPARE(designer.project.db()->projectSettings()->modelName(), QStringLiteral("Hall"));
    } else {
        QCOMPARE(designer.boxTitles(), QStringList());
        QCOMPARE(later->projectFileName(), QFileInfo(other).absoluteFilePath());
    }
}

// Files gone since the settings were written: no project file, a clear flag
// even when it was stored dirty, and no menu entry.
void TestProjectManagementUI::staleSettings()
{
    Designer designer;
    const QString kept = designer.path(QStringLiteral("Kept.orvp"));
    QVERIFY(ProjectFiles::makeFromFixture(kept, 5));
    {
        // The block ends before the ui reads, and the destructor of QSettings writes out what is
        // pending.
        QSettings settings;
        settings.setValue(QStringLiteral("projectFnam"), designer.path(QStringLiteral("Gone.orvp")));
        settings.setValue(QStringLiteral("isProjectDirty"), true);
        settings.beginWriteArray(QStringLiteral("recentProjects"));
        // Index 0 is the file that is gone, so the kept file has to move up to become the only
        // entry.
        settings.setArrayIndex(0);
        settings.setValue(QStringLiteral("file"), designer.path(QStringLiteral("Gone.orvp")));
        settings.setArrayIndex(1);
        settings.setValue(QStringLiteral("file"), kept);
        settings.endArray();
    }
    QSignalSpy state(designer.ui, &ProjectManagementUI::projectStateChanged);
    designer.ui->readSettings();
    QVERIFY(designer.ui->projectFileName().isEmpty());
    QVERIFY(!designer.ui->isProjectDirty());
    // Nothing was restored, so listeners hear nothing, although the stored flag was set.
    QCOMPARE(state.count(), 0);
    QCOMPARE(designer.recentFiles(), QStringList{QFileInfo(kept).canonicalFilePath()});
    // Folders not stored: the documents folder.
    QCOMPARE(designer.ui->recentlyUsedPath(),
             QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).absolutePath());
}

// Settings that cannot be stored: what they said of the project may be
// stale, so it counts as unsaved, also when they are read again, until the
// user saves it; the questions come before anything replaces it.
void TestProjectManagementUI::settingsNotStored()
{
    Designer designer;
    const QString file = designer.path(QStringLiteral("Venue.orvp"));
    QVERIFY(designer.saveAs(file));
    // This reads the working project's own database file, not Venue.orvp, to show later that no
    // question let anything replace it.
    const QStringList before = presetNamesInFile(designer.project.path());

    designer.ui->noteSettingsNotStored();
    QVERIFY(designer.ui->isProjectDirty());
    // The save as left the project clean. The flag set by the note has to survive writing the
    // settings and reading them again.
    designer.ui->writeSettings();
    designer.ui->readSettings();
    QVERIFY(designer.ui->isProjectDirty());
    // Each "Cancel" serves one question: the first for newProject(), the second for openProject().
    designer.prompts.pressNext(QMessageBox::Cancel);
    QVERIFY(!designer.ui->newProject());
    designer.prompts.pressNext(QMessageBox::Cancel);
    designer.ui->openProject();
    QCOMPARE(designer.boxTitles(), (QStringList{QStringLiteral("Save current project?"),
                                                QStringLiteral("Save current project?")}));
    QCOMPARE(designer.prompts.fileDialogs().size(), 1); // the save as above
    QCOMPARE(presetNamesInFile(designer.project.path()), before);

    // Saved in this run, it is saved.
    designer.ui->saveProject();
    QVERIFY(!designer.ui->isProjectDirty());
    QVERIFY(designer.ui->newProject());
    // Still the two questions from before, so newProject() did not ask again once the project had
    // been saved.
    QCOMPARE(designer.prompts.messages().size(), 2);
}

void TestProjectManagementUI::startRemovesCopiesOfInterruptedSaves_data()
{
    QTest::addColumn<bool>("saveAs"); // a save as into Foyer.orvp was cut short
    QTest::newRow("save of the project") << false;
    QTest::newRow("save as") << true;
}

// The copy that a killed save left beside its file goes at the next start:
// that of the remembered project, and that of a save as, whose target the
// settings hold while it runs. Files of other projects and of other kinds
// stay.
void TestProjectManagementUI::startRemovesCopiesOfInterruptedSaves()
{
    QFETCH(bool, saveAs);
    Designer designer;
    const QString project = designer.path(QStringLiteral("Hall.orvp"));
    QVERIFY(designer.saveCopy(project));
    // The copies are named after their file: a dot, the file name, ".saving-" and a varying part.
    // SQLite adds "-journal" to the name of a database for its rollback journal, so that file
    // belongs to the copy and must go too.
    QStringList left{QStringLiteral(".Hall.orvp.saving-x1Y2z3"), QStringLiteral(".Hall.orvp.saving-x1Y2z3-journal")};
    // What must stay: a copy that belongs to a file the settings do not name, and files beside
    // Hall.orvp without ".saving-" in their names.
    QStringList others{QStringLiteral(".Foyer.orvp.saving-x1Y2z3"), QStringLiteral(".Hall.orvp.x1Y2z3"),
                       QStringLiteral(".Hall.orvp.swp"), QStringLiteral(".Lobby.orvp.saving-x1Y2z3")};
    // For a cut-off save as the copy of Foyer.orvp moves from the files that stay to those that
    // go. In the other row nothing in the settings names Foyer.orvp, so its copy is left alone.
    if (saveAs)
        left << others.takeFirst();
    for (const QString &name : left + others)
        QVERIFY(ProjectFiles::writeFile(designer.path(name), "left"));
    {
        // The settings are written by hand as an interrupted run would have left them. The key
        // savingProjectFnam is present only in the row for the save as.
        QSettings settings;
        settings.setValue(QStringLiteral("projectFnam"), project);
        if (saveAs)
            settings.setValue(QStringLiteral("savingProjectFnam"), designer.path(QStringLiteral("Foyer.orvp")));
    }
    designer.ui->readSettings();
    QCOMPARE(designer.ui->projectFileName(), QFileInfo(project).canonicalFilePath());
    QStringList expected = others;
    // The project itself must survive next to the files that are not its copies.
    expected << QStringLiteral("Hall.orvp");
    expected.sort();
    // Names that start with a dot are listed only with QDir::Hidden on Unix. Both lists are sorted
    // by name, and the filter leaves out whatever else the folder holds.
    QStringList found = QDir(designer.path(QString())).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QCOMPARE(found.filter(QStringLiteral(".orvp")), expected);
    // Nothing is being saved now.
    QVERIFY(!ProjectFiles::settingsAsConfigParserReadsThem(false)
                 .value(QStringLiteral("General"))
                 .toObject()
                 .contains(QStringLiteral("savingProjectFnam")));
}

void TestProjectManagementUI::deviceTypeSwitch_data()
{
    QTest::addColumn<int>("newType");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("switched");
    // True when the project was replaced by a new one, false when it was converted or left alone.
    QTest::addColumn<bool>("cleared");
    QTest::newRow("convert") << 149 << "Convert to new device type" << true << false;
    QTest::newRow("new project") << 149 << "Start a new Project" << true << true;
    QTest::newRow("cancel") << 149 << "Cancel" << false << false;
    // The empty answer stands for a box closed without pressing a button, which must act like
    // "Cancel".
    QTest::newRow("closed") << 149 << QString() << false << false;
    QTest::newRow("not convertible, new project") << 134 << "Start a new Project" << true << true;
}

// A switch ends in one of three ways: converted, with the presets kept and the project unsaved;
// replaced by a new project, with one preset and no file; or refused, with everything as before.
void TestProjectManagementUI::deviceTypeSwitch()
{
    QFETCH(int, newType);
    QFETCH(QString, answer);
    QFETCH(bool, switched);
    QFETCH(bool, cleared);
    Designer designer;
    QVERIFY(designer.project.db()->setDeviceTypeId(143));
    QVERIFY(QDir().mkpath(designer.path(QStringLiteral("p"))));
    QVERIFY(designer.saveAs(designer.path(QStringLiteral("p/Demo.orvp"))));
    // Added without setting the flag, so the project counts as saved, no save question appears and
    // the box about the type is the first message.
    designer.project.addPreset(QStringLiteral("Second"));
    const QStringList before = designer.presetNames();
    if (answer.isEmpty())
        designer.prompts.closeNext();
    else
        designer.prompts.pressNext(answer);

    QCOMPARE(designer.ui->trySwitchDeviceId(newType), switched);

    const ScriptedPrompter::Message box = designer.prompts.messages().first();
    QCOMPARE(box.title, QStringLiteral("Changing Device Type"));
    // Presets can be converted when both device types share a preset type. The expected text and
    // buttons follow from this comparison, not from the row: 149 can be reached from 143, while
    // 134 cannot.
    const bool convertible = designer.project.registry()->presetTypeForDeviceType(newType)
                             == designer.project.registry()->presetTypeForDeviceType(143);
    QCOMPARE(box.text, convertible
                           ? QStringLiteral("Should I convert the Presets in the current Project to the new device type?")
                           : QStringLiteral("The current Project cannot be converted to this device type."));
    QStringList buttons{QStringLiteral("Start a new Project"), QStringLiteral("Cancel")};
    // The offer to convert comes first among the buttons and is missing altogether when no
    // conversion is possible.
    if (convertible)
        buttons.prepend(QStringLiteral("Convert to new device type"));
    QCOMPARE(box.buttons, buttons);
    QCOMPARE(designer.manager()->deviceTypeId(), switched ? newType : 143);
    // A converted project has changed; a new one has nothing to save.
    QCOMPARE(designer.ui->isProjectDirty(), switched && !cleared);
    if (cleared) {
        QCOMPARE(designer.manager()->presetCount(), 1);
        QVERIFY(designer.ui->projectFileName().isEmpty());
    } else {
        QCOMPARE(designer.presetNames(), before);
        QVERIFY(!designer.ui->projectFileName().isEmpty());
    }
}

void TestProjectManagementUI::importPresets()
{
    Designer designer;
    const QString file = designer.path(QStringLiteral("source/Source.orvp"));
    QVERIFY(ProjectFiles::makeFromFixture(file, 5));
    // The last file opened names the start folder; its device type (136)
    // becomes the project's.
    designer.prompts.chooseFileNext(file);
    designer.ui->openProject();
    QCOMPARE(designer.manager()->deviceTypeId(), 136);
    // Emptied again, so that an imported preset can be told from those that came in with the
    // opening.
    designer.manager()->clearProject();
    const QString projectFile = designer.ui->projectFileName();
    const QStringList before = designer.presetNames();
    const QStringList sourceNames = presetNamesInFile(file);
    QCOMPARE(sourceNames.size(), 2);

    designer.prompts.clear();
    QString startFolder;
    // importPresets() does not return until its dialog is closed, so the steps in the dialog are
    // queued before the call and run in the dialog's own event loop. If no such dialog is found,
    // startFolder stays empty and the comparison below fails.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<PresetImportDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        startFolder = dialog->fileBrowser()->directory().absolutePath();
        dialog->fileBrowser()->selectFile(file);
        // This fills the list of presets from the file and must come before the selection is
        // changed.
        dialog->onCurrentFileChanged(file);
        // Only the second preset of the list.
        dialog->presetListView()->selectionModel()->select(dialog->presetListView()->model()->index(0, 1),
                                                           QItemSelectionModel::Deselect);
        // Closing the dialog this way lets importPresets() carry on with the selection.
        dialog->accept();
    });
    designer.ui->importPresets();
    QCOMPARE(designer.prompts.messages().size(), 0);
    QCOMPARE(startFolder, QFileInfo(file).absolutePath());
    // The file holds two presets and the first was deselected, so exactly the second is added
    // behind those already there.
    QCOMPARE(designer.presetNames(), before + QStringList{sourceNames.at(1)});
    QCOMPARE(designer.ui->projectFileName(), projectFile);
    QCOMPARE(designer.ui->recentlyUsedPath(), QFileInfo(file).absoluteFilePath());
}

// The class has Q_OBJECT inside a .cpp file, so the code that moc generates for it has to be
// included below the class.
SORVANE_GUITEST_MAIN(TestProjectManagementUI)

#include "tst_projectmanagementui.moc"
