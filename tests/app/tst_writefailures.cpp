// Writes that fail, on the real program: settings that cannot be stored are
// logged and said on standard error once per run, and the screenshot run
// ends at the first picture it cannot write, with the folder and the reason
// on standard error and nothing of the picture left. A change of the working
// project that cannot be written, at quitting, when a measurement is stored
// or by an action on the designer's preset list, ends the run with exit code
// 3 and says so, the file as it was; settings that cannot be stored never
// let the working project pass for saved. A folder that is a file,
// /dev/full and a small file system of its own fail for root too; read-only
// places need another user (tests/tools/otheruser.h), whose cases are
// skipped where the suite cannot switch users.
//
// Where a user's steps are needed, this test program runs itself as the
// program (ProgramRun in sorvanerun.h) with a script of those steps, named
// by SORVANE_TEST_SCRIPT.
#include "basicconfigurationwidget.h"
#include "designersteps.h"
#include "devicetypeselector.h"
#include "isolatedenvironment.h"
#include "orvdeveloperwindow.h"
#include "orvpresetlistview.h"
#include "otheruser.h"
#include "presetimportdialog.h"
#include "presetmanager.h"
#include "presetoverviewwidget.h"
#include "sorvanerun.h"
#include "textfilecurveimportdialog.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

const QString settingsLine = QStringLiteral("Sorvane: the settings cannot be stored in \"%1\": ");

const char scriptVariable[] = "SORVANE_TEST_SCRIPT";
// The file an import script chooses: a measurement table, a project.
const char fileVariable[] = "SORVANE_TEST_FILE";

const QString editAndClose = QStringLiteral("edit, then close the windows");
const QString editAndWait = QStringLiteral("edit, then wait");
const QString importTable = QStringLiteral("import a table on the Speakers page");
const QString newAndOpen = QStringLiteral("new project, then open project");
// The user's actions on the preset list of the project page, each on the
// second preset where it needs one.
const QString renamePreset = QStringLiteral("rename");
const QString convertType = QStringLiteral("convert to 145");
const QString importPresets = QStringLiteral("import three presets");
const QString deletePreset = QStringLiteral("delete");
const QString moveUp = QStringLiteral("move up");
const QString moveDown = QStringLiteral("move down");
// Said on standard error once the script changed the working preset.
const QString edited = QStringLiteral("Sorvane test: edited");
// What the window shows after a preset list action, as
// "<prefix>names a|b|c" and "<prefix>type 143" lines.
const QString shown = QStringLiteral("Sorvane test: ");

// Starts the program with the variables, as another user when uid is given,
// behind the wrapper's command when one is given.
void startProgram(QProcess &process, const QStringList &arguments, const QProcessEnvironment &variables,
                  std::optional<uint> uid, const QStringList &wrapper = {})
{
    process.setProcessEnvironment(variables);
    if (uid)
        OtherUser::startAs(process, *uid, QStringLiteral(SORVANE_EXECUTABLE), arguments);
    else if (!wrapper.isEmpty())
        process.start(wrapper.first(), wrapper.mid(1) + QStringList{QStringLiteral(SORVANE_EXECUTABLE)} + arguments);
    else
        process.start(QStringLiteral(SORVANE_EXECUTABLE), arguments);
}

using DesignerSteps::menuAction;
using DesignerSteps::presetCell;
using DesignerSteps::presetListView;

void say(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
}

OrvDeveloperWindow *openDesigner(OrvManagerWindow *window)
{
    window->openDesignerWindow();
    QCoreApplication::processEvents();
    return window->designerWindow();
}

// What a user changes without saving: "User Controllable Output" of Out 1
// on the Inputs page.
void editWorkingPreset(OrvManagerWindow *window, OrvDeveloperWindow *designer)
{
    DesignerSteps::editShownPreset(designer);
    say(window->presetManager()->isWorkingPresetDirty() ? edited
                                                         : QStringLiteral("Sorvane test: the preset did not change"));
}

// Takes the entry of the context menu once it is up, as the user does with
// the keyboard.
void chooseInNextMenu(QObject *owner, const QString &entry)
{
    auto *answer = new QTimer(owner);
    answer->setInterval(0);
    QObject::connect(answer, &QTimer::timeout, answer, [answer, entry] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        answer->stop();
        for (QAction *action : menu->actions()) {
            if (action->text() == entry && action->isEnabled()) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        say(QStringLiteral("Sorvane test: the menu has no entry %1").arg(entry));
        menu->close();
    });
    answer->start();
}

// Clicks the source project in the import dialog's browser and takes every
// preset of it with "Import Presets".
void answerImportDialog(QObject *owner, const QString &source)
{
    auto *answer = new QTimer(owner);
    answer->setInterval(0);
    QObject::connect(answer, &QTimer::timeout, answer, [answer, source] {
        auto *dialog = qobject_cast<PresetImportDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (!dialog->database()) {
            dialog->fileBrowser()->selectFile(source);
            // What a click on the file in the browser's list says.
            emit dialog->fileBrowser()->currentChanged(source);
            return;
        }
        QPushButton *open = dialog->fileBrowser()->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Open);
        if (dialog->importState() != PresetImportDialog::SameType) {
            answer->stop();
            say(QStringLiteral("Sorvane test: the source cannot be imported"));
            dialog->reject();
        } else if (open->isEnabled()) {
            answer->stop();
            say(QStringLiteral("Sorvane test: importing %1 presets").arg(dialog->selectedPresetIds().size()));
            open->click();
        }
    });
    answer->start();
}

// The user's action on the project page's preset list, then what the page
// shows of the project.
void actOnPresetList(OrvDeveloperWindow *designer, ScriptedPrompter &prompts, const QString &script)
{
    OrvPresetListView *view = presetListView(designer);
    auto *types = designer->presetOverview()->findChild<DeviceTypeSelector *>(QStringLiteral("deviceTypeSelector"));
    const QString second = view->model()->index(1, view->modelColumn()).data().toString();
    if (script == renamePreset) {
        DesignerSteps::renameInPlace(designer, 1, QStringLiteral("Bolero"));
    } else if (script == convertType) {
        prompts.pressNext(QStringLiteral("Convert to new device type"));
        types->setCurrentIndex(types->findData(145));
    } else if (script == importPresets) {
        answerImportDialog(designer, qEnvironmentVariable(fileVariable));
        menuAction(designer, QStringLiteral("Import Presets from Project..."))->trigger();
    } else {
        const QString entry = script == deletePreset ? QStringLiteral("Delete \"%1\"")
                              : script == moveUp     ? QStringLiteral("Move \"%1\" up in list")
                                                     : QStringLiteral("Move \"%1\" down in list");
        chooseInNextMenu(designer, entry.arg(second));
        const QPoint at = presetCell(view, 1).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &event);
    }
    QStringList names;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        names << view->model()->index(row, view->modelColumn()).data().toString();
    say(shown + QStringLiteral("names ") + names.join(QLatin1Char('|')));
    say(shown + QStringLiteral("type %1").arg(types->currentData().toInt()));
}

// The user's steps of each script.
void runScript(OrvManagerWindow *window, ScriptedPrompter &prompts)
{
    const QString script = qEnvironmentVariable(scriptVariable);
    // As the user meets it: the box first, then the designer.
    if (script == newAndOpen && !QTest::qWaitFor([&prompts] {
            const QList<ScriptedPrompter::Message> &boxes = prompts.messages();
            return std::any_of(boxes.cbegin(), boxes.cend(), [](const ScriptedPrompter::Message &box) {
                return box.title == QLatin1String("Settings Not Stored");
            });
        }))
        say(QStringLiteral("Sorvane test: the settings were stored"));
    OrvDeveloperWindow *designer = openDesigner(window);
    if (script == editAndClose || script == editAndWait) {
        editWorkingPreset(window, designer);
        if (script == editAndWait)
            return;
        designer->close();
        window->close();
    } else if (script == importTable) {
        auto *speakers =
            static_cast<BasicConfigurationWidget *>(designer->page(OrvDeveloperWindow::SpeakersPage));
        designer->pageTabs()->setCurrentWidget(speakers);
        prompts.chooseFileNext(qEnvironmentVariable(fileVariable));
        // The table's columns are the dialog's first choice; OK once it is
        // ready.
        auto *answer = new QTimer(speakers);
        answer->setInterval(0);
        QObject::connect(answer, &QTimer::timeout, answer, [answer] {
            auto *dialog = qobject_cast<TextFileCurveImportDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            answer->stop();
            QPushButton *ok =
                dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
            if (ok->isEnabled()) {
                ok->click();
            } else {
                say(QStringLiteral("Sorvane test: the table was not ready"));
                dialog->reject();
            }
        });
        answer->start();
        speakers->newButton(0)->click();
        designer->close();
        window->close();
    } else if (script == renamePreset || script == convertType || script == importPresets || script == deletePreset
               || script == moveUp || script == moveDown) {
        actOnPresetList(designer, prompts, script);
        designer->close();
        window->close();
    } else if (script == newAndOpen) {
        for (const QString &entry : {QStringLiteral("New Project"), QStringLiteral("Open Project...")}) {
            prompts.pressNext(QMessageBox::Cancel);
            menuAction(designer, entry)->trigger();
        }
        say(QStringLiteral("Sorvane test: %1 file dialogs").arg(prompts.fileDialogs().size()));
        designer->close();
        window->close();
    }
}

} // namespace

class TestWriteFailures : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void settingsThatCannotBeStored_data();
    void settingsThatCannotBeStored();
    void screenshotFolderThatCannotBeWritten_data();
    void screenshotFolderThatCannotBeWritten();
    void changeLostAtQuitting_data();
    void changeLostAtQuitting();
    void measurementIntoReadOnlyProject();
    void unsavedWhileSettingsCannotBeStored_data();
    void unsavedWhileSettingsCannotBeStored();
    void presetListActionNotStored_data();
    void presetListActionNotStored();

private:
    // The other user for a case that needs one: the environment, made
    // where that user reaches it (makeReachableByOtherUsers) before the
    // case wrote into it, becomes theirs. Empty, with the reason, where the
    // suite cannot switch users.
    std::optional<uint> otherUser(QString *reason, const QString &program = QStringLiteral(SORVANE_EXECUTABLE));
    // The case's folders with its working project given to another user,
    // the project read-only; empty, with the reason, where the suite cannot
    // switch users.
    std::optional<uint> readOnlyWorkingProject(QString *reason);
    QString projectPath() const { return m_environment->appLocalData() + QStringLiteral("/project"); }
    // This program as the program, running the script.
    SorvaneRun *startScript(const QString &script, std::optional<uint> uid,
                            QProcessEnvironment variables = offscreenEnvironment(), const QStringList &wrapper = {});

    std::unique_ptr<IsolatedEnvironment> m_environment;
    std::unique_ptr<SorvaneRun> m_run;
};

void TestWriteFailures::init()
{
    m_environment = std::make_unique<IsolatedEnvironment>();
}

void TestWriteFailures::cleanup()
{
    m_run.reset();
    m_environment.reset();
}

std::optional<uint> TestWriteFailures::otherUser(QString *reason, const QString &program)
{
    uint uid = 0;
    *reason = OtherUser::handOver(m_environment->root(), program, &uid);
    if (!reason->isEmpty())
        return std::nullopt;
    return uid;
}

std::optional<uint> TestWriteFailures::readOnlyWorkingProject(QString *reason)
{
    const std::optional<uint> uid = otherUser(reason, QCoreApplication::applicationFilePath());
    if (uid && !QFile::setPermissions(projectPath(), QFileDevice::ReadOwner))
        *reason = QStringLiteral("the working project cannot be made read-only");
    return reason->isEmpty() ? uid : std::nullopt;
}

SorvaneRun *TestWriteFailures::startScript(const QString &script, std::optional<uint> uid,
                                           QProcessEnvironment variables, const QStringList &wrapper)
{
    variables.insert(QString::fromLatin1(scriptVariable), script);
    m_run = ProgramRun::start({QStringLiteral("--log"), QStringLiteral("console")}, QString(), uid.value_or(0),
                              wrapper, variables);
    return m_run.get();
}

void TestWriteFailures::settingsThatCannotBeStored_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("reason");
    QTest::newRow("the settings folder is a file") << "folder is a file"
                                                   << "its folder cannot be made: Not a directory";
    QTest::newRow("settings file read-only (another user)") << "file read-only" << "Permission denied";
    QTest::newRow("settings folder read-only (another user)") << "folder read-only" << "Permission denied";
}

// A start whose settings cannot be stored says so as soon as it runs, once,
// in the log and on standard error (and in a box, which a termination
// signal closes); the run then ends as usual.
void TestWriteFailures::settingsThatCannotBeStored()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, reason);

    if (obstacle != QLatin1String("folder is a file"))
        makeReachableByOtherUsers(m_environment);
    QProcessEnvironment variables = offscreenEnvironment();
    QString config = m_environment->configHome();
    std::optional<uint> uid;
    if (obstacle == QLatin1String("folder is a file")) {
        QFile blocker(m_environment->root() + QStringLiteral("/blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        config = blocker.fileName() + QStringLiteral("/config");
        variables.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    } else {
        const QString folder = config + QStringLiteral("/TELV");
        QVERIFY(QDir().mkpath(folder));
        QFile settings(folder + QStringLiteral("/Sorvane.ini"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[General]\nprojectFnam=\n");
        settings.close();
        QString skipReason;
        uid = otherUser(&skipReason);
        if (!uid)
            QSKIP(qPrintable(skipReason));
        QVERIFY(QFile::setPermissions(obstacle == QLatin1String("file read-only") ? settings.fileName() : folder,
                                      obstacle == QLatin1String("file read-only")
                                          ? QFileDevice::ReadOwner
                                          : QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    const QString file = config + QStringLiteral("/TELV/Sorvane.ini");

    QProcess program;
    startProgram(program, {QStringLiteral("--log"), QStringLiteral("console")}, variables, uid);
    QString standardError;
    const bool said = QTest::qWaitFor(
        [&] {
            standardError += QString::fromLocal8Bit(program.readAllStandardError());
            return standardError.contains(settingsLine.arg(file)) || program.state() == QProcess::NotRunning;
        },
        20000);
    program.terminate();
    QVERIFY(program.waitForFinished(20000));
    standardError += QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(said && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
             qPrintable(standardError));

    const QStringList lines = standardError.split(QLatin1Char('\n'));
    QCOMPARE(lines.filter(settingsLine.arg(file)).size(), 1);
    QVERIFY2(lines.filter(settingsLine.arg(file)).first().startsWith(settingsLine.arg(file) + reason),
             qPrintable(standardError));
    const QStringList logged = lines.filter(QStringLiteral("Settings cannot be stored in"));
    QCOMPARE(logged.size(), 1);
    QVERIFY2(logged.first().startsWith(QStringLiteral("[Critical]")), qPrintable(logged.first()));
}

void TestWriteFailures::screenshotFolderThatCannotBeWritten_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a file where the folder should be") << "file" << "Not a directory";
    QTest::newRow("disk full") << "full" << "No space left on device";
    // The first part of the picture is written, the rest is refused.
    QTest::newRow("a few kilobytes left") << "almost full" << "No space left on device";
    QTest::newRow("read-only folder (another user)") << "read-only" << "Permission denied";
}

// With the default log, in a file: the run ends at the first picture, and
// standard error names the picture, the folder and the reason.
void TestWriteFailures::screenshotFolderThatCannotBeWritten()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, reason);

    if (obstacle == QLatin1String("read-only"))
        makeReachableByOtherUsers(m_environment);
    const QString folder = m_environment->root() + QStringLiteral("/screenshots");
    std::optional<uint> uid;
    QStringList wrapper;
    if (obstacle == QLatin1String("file")) {
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
    } else if (obstacle == QLatin1String("full")) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFileInfo(QStringLiteral("/dev/full")).isWritable());
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), folder + QStringLiteral("/manager-window.png")));
    } else if (obstacle == QLatin1String("almost full")) {
        const QString unavailable = SmallDisk::unavailableReason();
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        QVERIFY(QDir().mkpath(folder));
        wrapper = SmallDisk::wrapper(folder, 8);
    } else {
        QVERIFY(QDir().mkpath(folder));
        QString skipReason;
        uid = otherUser(&skipReason);
        if (!uid)
            QSKIP(qPrintable(skipReason));
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    QProcessEnvironment variables = offscreenEnvironment();
    variables.insert(QStringLiteral("SORVANE_SCREENSHOT_DIR"), folder);

    QProcess program;
    startProgram(program, {}, variables, uid, wrapper);
    QVERIFY(program.waitForFinished(90000));
    const QString standardError = QString::fromLocal8Bit(program.readAllStandardError());
    if (obstacle == QLatin1String("read-only"))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 1, qPrintable(standardError));

    const QString line = QStringLiteral("Sorvane: the screenshot run ends: the picture manager-window.png cannot be "
                                        "written into the folder \"%1\": %2")
                             .arg(QDir::toNativeSeparators(folder), reason);
    QVERIFY2(standardError.split(QLatin1Char('\n')).contains(line), qPrintable(standardError));
    QCOMPARE(standardError.count(QStringLiteral("cannot be written")), 1);
    // Nothing of a picture is left, and no later picture was taken.
    if (!wrapper.isEmpty())
        QCOMPARE(SmallDisk::leftOn(QString::fromLocal8Bit(program.readAllStandardOutput())), QStringList());
    if (QFileInfo(folder).isDir()) {
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }
}

void TestWriteFailures::changeLostAtQuitting_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("terminated"); // else the user closes the windows

    QTest::newRow("windows closed") << editAndClose << false;
    QTest::newRow("SIGTERM") << editAndWait << true;
}

// A change of the working preset whose write first fails while quitting (the
// working project read-only, another user) is a failed write like any
// other: exit code 3 and the line on standard error; a user who closed the
// windows also gets the box while still there, a logout none.
void TestWriteFailures::changeLostAtQuitting()
{
    QFETCH(QString, script);
    QFETCH(bool, terminated);

    makeReachableByOtherUsers(m_environment);
    QVERIFY2(makeWorkingProject().isEmpty(), "no working project");
    QString skipReason;
    const std::optional<uint> uid = readOnlyWorkingProject(&skipReason);
    if (!uid)
        QSKIP(qPrintable(skipReason));
    const QMap<QString, QByteArray> before = filesBelow(m_environment->appLocalData(), {QStringLiteral("logs")});

    SorvaneRun *run = startScript(script, uid);
    if (terminated) {
        QVERIFY2(QTest::qWaitFor([run] { return run->standardError().contains(edited) || !run->isRunning(); }, 20000),
                 qPrintable(run->standardError()));
        QVERIFY2(run->isRunning(), qPrintable(run->standardError()));
        QCOMPARE(::kill(pid_t(run->process().processId()), SIGTERM), 0);
    }
    QCOMPARE(runToEnd(*run), PresetManager::WriteFailureExitCode);
    const QString output = run->standardError();
    QVERIFY2(output.contains(edited), qPrintable(output));
    const QString notWritten = QStringLiteral("the working project \"%1\" could not be written: the file or its folder "
                                              "is read-only (attempt to write a readonly database). The last change "
                                              "is lost")
                                   .arg(projectPath());
    const QString line = QStringLiteral("Sorvane: ") + notWritten + (terminated ? QStringLiteral(".") : QStringLiteral("; Sorvane ends."));
    QVERIFY2(output.split(QLatin1Char('\n')).contains(line), qPrintable(output));
    const QString box = QStringLiteral("Project Not Written\tThe working project \"%1\" could not be written: the file "
                                       "or its folder is read-only (attempt to write a readonly database).\\n\\nThe "
                                       "last change is lost. Sorvane ends now; the project keeps what it held before "
                                       "that change.\tOk")
                            .arg(projectPath());
    QCOMPARE(ProgramRun::boxesOf(*run), terminated ? QStringList() : QStringList{box});
    QCOMPARE(differences(before, filesBelow(m_environment->appLocalData(), {QStringLiteral("logs")})), QString());
}

// A measurement that the working project cannot take (read-only, another
// user) is a failed write of the project, ended like any other; the table
// that was read is not blamed.
void TestWriteFailures::measurementIntoReadOnlyProject()
{
    makeReachableByOtherUsers(m_environment);
    const QString table = m_environment->tmp() + QStringLiteral("/meas.txt");
    QFile file(table);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Frequency, real and imaginary part up to 24 kHz: the dialog's first
    // choices read it.
    for (int i = 0; i < 9; ++i)
        file.write(QStringLiteral("%1,1,0\n").arg(3000 * i).toLatin1());
    file.close();
    QVERIFY2(makeWorkingProject().isEmpty(), "no working project");
    QString skipReason;
    const std::optional<uint> uid = readOnlyWorkingProject(&skipReason);
    if (!uid)
        QSKIP(qPrintable(skipReason));

    QProcessEnvironment variables = offscreenEnvironment();
    variables.insert(QString::fromLatin1(fileVariable), table);
    SorvaneRun *run = startScript(importTable, uid, variables);
    QCOMPARE(runToEnd(*run), PresetManager::WriteFailureExitCode);
    const QString output = run->standardError();
    QVERIFY2(output.contains(QStringLiteral("Failed inserting measurement \"meas.txt\" : \"attempt to write a readonly "
                                            "database")),
             qPrintable(output));
    QVERIFY2(output.split(QLatin1Char('\n'))
                 .contains(QStringLiteral("Sorvane: the working project \"%1\" could not be written: the file or its "
                                          "folder is read-only (attempt to write a readonly database). The last "
                                          "change is lost; Sorvane ends.")
                               .arg(projectPath())),
             qPrintable(output));
    const QStringList boxes = ProgramRun::boxesOf(*run);
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().startsWith(QStringLiteral("Project Not Written\tThe working project \"%1\"").arg(projectPath())),
             qPrintable(boxes.first()));
    QVERIFY2(!output.contains(QStringLiteral("could not be read")), qPrintable(output));
}

void TestWriteFailures::unsavedWhileSettingsCannotBeStored_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("question");

    QTest::newRow("the settings folder is a file")
        << "folder is a file" << "What would you like to do with the current application state?";
    // They say the project was saved into Venue.orvp; the work since is not.
    QTest::newRow("settings file read-only (another user)")
        << "file read-only" << "What would you like to do with the current project \"Venue\"?";
}

// While the settings cannot be stored, the unsaved flag that lives there
// cannot be trusted: New Project and Open Project ask "Save current
// project?", and Cancel keeps the working project as it was. The mark
// beside it tells the next start that the settings were not stored.
void TestWriteFailures::unsavedWhileSettingsCannotBeStored()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, question);

    const bool readOnly = obstacle == QLatin1String("file read-only");
    if (readOnly)
        makeReachableByOtherUsers(m_environment);
    QVERIFY2(makeWorkingProject().isEmpty(), "no working project");
    QProcessEnvironment variables = offscreenEnvironment();
    std::optional<uint> uid;
    if (readOnly) {
        const QString saved = m_environment->tmp() + QStringLiteral("/Venue.orvp");
        QVERIFY(QFile::copy(projectPath(), saved));
        const QString settings = m_environment->configHome() + QStringLiteral("/TELV/Sorvane.ini");
        QVERIFY(QDir().mkpath(QFileInfo(settings).absolutePath()));
        QFile file(settings);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nisProjectDirty=false\nprojectFnam=" + QFile::encodeName(saved) + "\n");
        file.close();
        QString skipReason;
        uid = otherUser(&skipReason, QCoreApplication::applicationFilePath());
        if (!uid)
            QSKIP(qPrintable(skipReason));
        QVERIFY(QFile::setPermissions(settings, QFileDevice::ReadOwner));
    } else {
        QFile blocker(m_environment->root() + QStringLiteral("/blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        variables.insert(QStringLiteral("XDG_CONFIG_HOME"), blocker.fileName() + QStringLiteral("/config"));
    }
    const QMap<QString, QByteArray> before = filesBelow(m_environment->appLocalData(), {QStringLiteral("logs")});

    SorvaneRun *run = startScript(newAndOpen, uid, variables);
    QCOMPARE(runToEnd(*run), 0);
    const QString output = run->standardError();
    QVERIFY2(output.contains(QStringLiteral("Sorvane test: 0 file dialogs")), qPrintable(output));
    const QStringList boxes = ProgramRun::boxesOf(*run);
    QCOMPARE(boxes.size(), 3);
    QVERIFY2(boxes.at(0).startsWith(QStringLiteral("Settings Not Stored\t")), qPrintable(boxes.at(0)));
    const QString asked = QStringLiteral("Save current project?\t%1\tCancel").arg(question);
    QCOMPARE(boxes.mid(1), (QStringList{asked, asked}));
    QCOMPARE(differences(before, filesBelow(m_environment->appLocalData(), {QStringLiteral("logs")})),
             QStringLiteral("added: SETTINGSNOTSTORED"));
}

void TestWriteFailures::presetListActionNotStored_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("freeKiB"); // -1: no disk of its own, the working project read-only (another user)

    // Room for part of the action (three presets of some 32 KB each): a
    // conversion once stored its type without the presets adapted to it
    // with 16 to 40 KiB left, an import the first of three presets with 48
    // to 72 KiB. A name, a deletion or a move rewrites whole preset records,
    // whose journal pages a few kilobytes do not hold.
    const QList<QPair<QString, int>> actions{{renamePreset, 8}, {convertType, 28}, {importPresets, 60},
                                             {deletePreset, 24}, {moveUp, 8},      {moveDown, 48}};
    for (const QPair<QString, int> &action : actions) {
        const QByteArray name = action.first.toUtf8();
        QTest::addRow("%s, read-only (another user)", name.constData()) << action.first << -1;
        QTest::addRow("%s, disk full", name.constData()) << action.first << 0;
        QTest::addRow("%s, %d KiB free", name.constData(), action.second) << action.first << action.second;
    }
}

namespace {

// What the project file in the folder holds, as the next start reads it
// (a journal left beside it rolled back first, on a copy): the presets, the
// settings row, the measurements, the names in list order, the type and
// the integrity check, one line each; empty with *error set when it cannot
// be read.
QStringList storedProject(const QString &folder, QString *error)
{
    QTemporaryDir copy;
    for (const QString &name : {QStringLiteral("project"), QStringLiteral("project-journal")}) {
        const QString file = folder + QLatin1Char('/') + name;
        if (QFileInfo::exists(file) && !QFile::copy(file, copy.filePath(name))) {
            *error = QStringLiteral("%1 cannot be copied").arg(file);
            return {};
        }
    }
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"),
                 {copy.filePath(QStringLiteral("project")),
                  QStringLiteral("SELECT 'preset', id, name, pos, length(xml), hex(sha3(xml)) FROM presets ORDER BY id;"
                                 "SELECT 'settings', device_type_id, device_configuration FROM project_settings;"
                                 "SELECT 'measurement', id, name, offset_ms, measurement_voltage, hex(sha3(spk)) "
                                 "FROM measurements ORDER BY id;"
                                 "SELECT 'extra measurement', id, name, offset_ms, measurement_voltage, "
                                 "hex(sha3(spk)) FROM extra_measurements ORDER BY id;"
                                 "SELECT 'names ' || group_concat(name, '|') FROM (SELECT name FROM presets "
                                 "ORDER BY pos);"
                                 "SELECT 'type ' || device_type_id FROM project_settings;"
                                 "PRAGMA integrity_check;")});
    if (!sqlite.waitForFinished(30000) || sqlite.exitStatus() != QProcess::NormalExit || sqlite.exitCode() != 0) {
        *error = QStringLiteral("sqlite3 cannot read %1: %2%3")
                     .arg(folder, sqlite.errorString(), QString::fromLocal8Bit(sqlite.readAllStandardError()));
        return {};
    }
    return QString::fromUtf8(sqlite.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// A user action on the designer's preset list whose write fails (the
// working project read-only, or on a disk with no room or room for part of
// the action) is stored whole or not at all: the file holds what it held
// before, the list and the type selector show what it holds, the project
// is not marked changed, and the run ends as every failed write does, with
// the box, the line on standard error and exit code 3.
void TestWriteFailures::presetListActionNotStored()
{
    QFETCH(QString, script);
    QFETCH(int, freeKiB);

    const bool readOnly = freeKiB < 0;
    if (readOnly) {
        makeReachableByOtherUsers(m_environment);
    } else {
        const QString unavailable = SmallDisk::unavailableReason();
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
    }
    // The import's source: a project of the same type with three presets.
    const QString source = m_environment->tmp() + QStringLiteral("/Source.orvp");
    if (script == importPresets) {
        QVERIFY2(makeWorkingProject({QStringLiteral("Dirge"), QStringLiteral("Elegy"), QStringLiteral("Fugue")}, 143)
                     .isEmpty(),
                 "no source project");
        QVERIFY(QFile::rename(projectPath(), source));
    }
    QVERIFY2(makeWorkingProject({QStringLiteral("Aubade"), QStringLiteral("Ballad"), QStringLiteral("Canzone")}, 143)
                 .isEmpty(),
             "no working project");
    const QString settings = m_environment->configHome() + QStringLiteral("/TELV/Sorvane.ini");
    QVERIFY(QDir().mkpath(QFileInfo(settings).absolutePath()));
    QFile settingsFile(settings);
    QVERIFY(settingsFile.open(QIODevice::WriteOnly));
    settingsFile.write("[General]\nisProjectDirty=false\nprojectFnam=\n");
    settingsFile.close();
    QString error;
    const QStringList before = storedProject(m_environment->appLocalData(), &error);
    QVERIFY2(before.contains(QStringLiteral("ok")), qPrintable(error + before.join(QLatin1Char('\n'))));

    QProcessEnvironment variables = offscreenEnvironment();
    if (script == importPresets)
        variables.insert(QString::fromLatin1(fileVariable), source);
    std::optional<uint> uid;
    QStringList wrapper;
    // What the small disk held when the program ended.
    QString after = m_environment->tmp() + QStringLiteral("/disk");
    if (readOnly) {
        QString skipReason;
        uid = readOnlyWorkingProject(&skipReason);
        if (!uid)
            QSKIP(qPrintable(skipReason));
        after = m_environment->appLocalData();
    } else {
        // Room for the working project with its presets and what a start
        // writes beside it, then what is left.
        wrapper = SmallDisk::wrapperWithContent(m_environment->appLocalData(), freeKiB, 512, after);
    }
    SorvaneRun *run = startScript(script, uid, variables, wrapper);
    const int exitCode = runToEnd(*run, 60000);
    const QString output = run->standardError();

    if (script == importPresets)
        QVERIFY2(output.contains(QStringLiteral("Sorvane test: importing 3 presets")), qPrintable(output));
    // All or nothing.
    const QStringList stored = storedProject(after, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(stored, before);
    // The window shows the file.
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (const QString &kind : {QStringLiteral("names "), QStringLiteral("type ")}) {
        const QString held = shown + stored.filter(QRegularExpression(QLatin1Char('^') + kind)).value(0);
        QVERIFY2(lines.contains(held), qPrintable(QStringLiteral("not shown: %1\n%2").arg(held, output)));
    }
    QVERIFY2(!QSettings(settings, QSettings::IniFormat).value(QStringLiteral("isProjectDirty")).toBool(),
             "the project was marked changed");
    // Told once, with the file and the disk's own reason.
    const QString reason = readOnly ? QStringLiteral("the file or its folder is read-only (attempt to write a "
                                                     "readonly database)")
                                    : QStringLiteral("the disk is full (database or disk is full)");
    const QString box = QStringLiteral("Project Not Written\tThe working project \"%1\" could not be written: %2."
                                       "\\n\\nThe last change is lost. Sorvane ends now; the project keeps what it "
                                       "held before that change.\tOk")
                            .arg(projectPath(), reason);
    const QString question = QStringLiteral("Changing Device Type\tShould I convert the Presets in the current "
                                            "Project to the new device type?\tConvert to new device type");
    const QStringList boxes = script == convertType ? QStringList{question, box} : QStringList{box};
    QCOMPARE(ProgramRun::boxesOf(*run), boxes);
    const QString line = QStringLiteral("Sorvane: the working project \"%1\" could not be written: %2. The last "
                                        "change is lost; Sorvane ends.")
                             .arg(projectPath(), reason);
    QVERIFY2(lines.contains(line), qPrintable(output));
    QCOMPARE(exitCode, int(PresetManager::WriteFailureExitCode));
}

int main(int argc, char **argv)
{
    if (ProgramRun::isProgramRun())
        return ProgramRun::runAsProgram(argc, argv, &runScript);
    QCoreApplication application(argc, argv);
    TestWriteFailures test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_writefailures.moc"
