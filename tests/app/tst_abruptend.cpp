// A run that ends abruptly, on the real program: killed (SIGKILL), its
// display gone (the X server of the run stops), or cut at the moment the
// working project has taken a change and nothing else has happened yet. The
// next start shows the working project under the name of the file it came
// from, unsaved when it holds changes that file lacks; "Save" writes into
// that file and no other, and "New Project" asks whenever stored work would
// be lost. A run ended by SIGTERM, which quits as closing the windows does,
// is the comparison. A save as cut short leaves no copy beside its file once
// the designer opens again.
//
// The user's steps run in this test program started as the program
// (ProgramRun in sorvanerun.h), named by SORVANE_TEST_SCRIPT.
#include "dbmanager.h"
#include "defaultflatmeasurementlistmodel.h"
#include "designersteps.h"
#include "devicepreset.h"
#include "isolatedenvironment.h"
#include "nextstart.h"
#include "presetaddresses.h"
#include "presetmanager.h"
#include "projectmanagementui.h"
#include "sorvanerun.h"
#include "xvfbserver.h"

#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

const char scriptVariable[] = "SORVANE_TEST_SCRIPT";
// The project file a step chooses in its file dialog.
const char fileVariable[] = "SORVANE_TEST_FILE";
using NextStart::said;

// The user's steps.
const QString openProject = QStringLiteral("open project");
const QString openRecent = QStringLiteral("open recent project");
const QString saveAs = QStringLiteral("save as");
const QString newProject = QStringLiteral("new project");
const QString renamePreset = QStringLiteral("rename");
const QString editPreset = QStringLiteral("edit");
// Ends the run itself at the commit of the step's change: right after a
// replaced project is in, before anything else follows; a stored change
// while it commits.
const QString cutAtCommit = QStringLiteral(", cut at its commit");
// Ends the run itself once the save as has begun to write its copy.
const QString saveAsCutWhileCopying = QStringLiteral("save as, cut while copying");
// A start that ends at once, the designer never opened.
const QString startOnly = QStringLiteral("start only");

// The working preset's value that the edit step changes: "User
// Controllable Output" of Out 1 on the Inputs page.
TreeItemAddress editedValue()
{
    return outputAddress(0).subAddress(QStringLiteral("is-special"));
}

using DesignerSteps::menuAction;
using DesignerSteps::say;
using NextStart::saidLines;

// Ends this process with SIGKILL as soon as a file whose name begins with
// the prefix is made in the folder: watched from a thread of its own, since
// the save writes in the GUI thread without returning to the event loop.
void killWhenMade(const QString &folder, const QString &prefix)
{
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_CREATE) < 0) {
        say(QStringLiteral("the folder cannot be watched"));
        return;
    }
    std::thread([watch, prefix = QFile::encodeName(prefix)] {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = ::read(watch, buffer, sizeof buffer);
            if (length <= 0)
                return;
            for (char *at = buffer; at < buffer + length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                if (event->len > 0 && qstrncmp(event->name, prefix.constData(), uint(prefix.size())) == 0)
                    ::kill(::getpid(), SIGKILL);
                at += sizeof(inotify_event) + event->len;
            }
        }
    }).detach();
}

void runScript(OrvManagerWindow *window, ScriptedPrompter &prompts)
{
    const QString script = qEnvironmentVariable(scriptVariable);
    const QString file = qEnvironmentVariable(fileVariable);
    if (script == startOnly) {
        window->close();
        return;
    }
    window->openDesignerWindow();
    QCoreApplication::processEvents();
    OrvDeveloperWindow *designer = window->designerWindow();
    PresetManager *manager = window->presetManager();
    // What the next start shows: the value the edit step changes too.
    if (script == NextStart::lookAndSave)
        say(QStringLiteral("value %1").arg(manager->workingPreset()->value(editedValue()).toBool()));
    if (NextStart::look(window, prompts, script))
        return;

    // The steps, each once the designer shows the project.
    if (script.endsWith(cutAtCommit)) {
        const auto cut = [] { ::kill(::getpid(), SIGKILL); };
        // A replaced project once its commit is done, before anything is
        // told of it; the rename, whose page tells of it once it is stored,
        // in the middle of its commit.
        if (script.startsWith(renamePreset))
            QObject::connect(manager->database(), &DbManager::aboutToCommit, cut);
        else
            QObject::connect(manager, &PresetManager::projectLoaded, cut);
    }
    if (script.startsWith(openProject)) {
        prompts.chooseFileNext(file);
        menuAction(designer, QStringLiteral("Open Project..."))->trigger();
    } else if (script == openRecent) {
        const QString canonical = QFileInfo(file).canonicalFilePath();
        for (QAction *entry : designer->projectManagement()->recentProjectsMenu()->actions()) {
            if (entry->property("file").toString() == canonical)
                entry->trigger();
        }
    } else if (script == saveAs || script == saveAsCutWhileCopying) {
        if (script == saveAsCutWhileCopying)
            killWhenMade(QFileInfo(file).absolutePath(), QLatin1Char('.') + QFileInfo(file).fileName() + QStringLiteral(".saving-"));
        prompts.chooseFileNext(file);
        menuAction(designer, QStringLiteral("Save Project as..."))->trigger();
    } else if (script.startsWith(newProject)) {
        menuAction(designer, QStringLiteral("New Project"))->trigger();
    } else if (script.startsWith(renamePreset)) {
        DesignerSteps::renameInPlace(designer, 1, QStringLiteral("Bolero"));
    } else if (script == editPreset) {
        DesignerSteps::editShownPreset(designer);
        say(QStringLiteral("value %1").arg(manager->workingPreset()->value(editedValue()).toBool()));
    }
    // The run goes on until it is ended.
    say(QStringLiteral("done ") + designer->windowTitle());
}

} // namespace

class TestAbruptEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void nextStartAfterTheEnd_data();
    void nextStartAfterTheEnd();
    void saveAsCutShortLeavesNoCopy();

private:
    QString projectFile(const QString &name) const { return m_environment->tmp() + QStringLiteral("/") + name + ".orvp"; }
    // A.orvp (presets "Alpha One", "Alpha Two") and B.orvp ("Beta"), both
    // in the recent projects; the working project is A, saved. Empty when
    // made, else what went wrong.
    QString makeProjects();
    std::unique_ptr<SorvaneRun> startScript(const QString &script, const QString &file = QString(),
                                            QProcessEnvironment variables = offscreenEnvironment());

    std::unique_ptr<IsolatedEnvironment> m_environment;
};

void TestAbruptEnd::init()
{
    m_environment = std::make_unique<IsolatedEnvironment>();
    QSettings::setDefaultFormat(QSettings::IniFormat);
}

void TestAbruptEnd::cleanup()
{
    m_environment.reset();
}

QString TestAbruptEnd::makeProjects()
{
    const QString working = m_environment->appLocalData() + QStringLiteral("/project");
    const QString failure = makeWorkingProject({QStringLiteral("Beta")});
    if (!failure.isEmpty())
        return failure;
    if (!QFile::copy(working, projectFile(QStringLiteral("B"))) || !QFile::remove(working))
        return QStringLiteral("B.orvp cannot be made");
    const QString again = makeWorkingProject({QStringLiteral("Alpha One"), QStringLiteral("Alpha Two")});
    if (!again.isEmpty())
        return again;
    if (!QFile::copy(working, projectFile(QStringLiteral("A"))))
        return QStringLiteral("A.orvp cannot be made");
    return NextStart::storeSavedState(projectFile(QStringLiteral("A")),
                                      {projectFile(QStringLiteral("A")), projectFile(QStringLiteral("B"))});
}

std::unique_ptr<SorvaneRun> TestAbruptEnd::startScript(const QString &script, const QString &file,
                                                       QProcessEnvironment variables)
{
    variables.insert(QString::fromLatin1(scriptVariable), script);
    if (!file.isEmpty())
        variables.insert(QString::fromLatin1(fileVariable), file);
    return ProgramRun::start({QStringLiteral("--log"), QStringLiteral("console")}, QString(), 0, {}, variables);
}

void TestAbruptEnd::nextStartAfterTheEnd_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("file");  // the project file the step chooses
    QTest::addColumn<QString>("end");   // "kill", "display gone", "term"; "" for the steps that cut the run
    QTest::addColumn<QString>("title"); // of the next start's designer
    QTest::addColumn<bool>("asked");    // whether "New Project" asks there

    const QString designer = QStringLiteral("Sorvane Designer");
    const QString a = QStringLiteral("A - ") + designer;
    const QString aChanged = QStringLiteral("A* - ") + designer;
    const QString b = QStringLiteral("B - ") + designer;
    QTest::newRow("open project, SIGKILL") << openProject << "B" << "kill" << b << false;
    QTest::newRow("open recent project, SIGKILL") << openRecent << "B" << "kill" << b << false;
    QTest::newRow("save as, SIGKILL") << saveAs << "C" << "kill" << QString(QStringLiteral("C - ") + designer) << false;
    QTest::newRow("new project, SIGKILL") << newProject << "" << "kill" << designer << false;
    QTest::newRow("rename, SIGKILL") << renamePreset << "" << "kill" << aChanged << true;
    QTest::newRow("edit, SIGKILL 3 s later") << editPreset << "" << "kill" << aChanged << true;
    QTest::newRow("open project, display gone") << openProject << "B" << "display gone" << b << false;
    QTest::newRow("rename, display gone") << renamePreset << "" << "display gone" << aChanged << true;
    QTest::newRow("edit, display gone 3 s later") << editPreset << "" << "display gone" << aChanged << true;
    // Between the commit and whatever follows it, the settings may name no
    // file, never the one before.
    QTest::newRow("open project, cut at its commit") << openProject + cutAtCommit << "B" << "" << designer << true;
    QTest::newRow("new project, cut at its commit") << newProject + cutAtCommit << "" << "" << designer << true;
    QTest::newRow("rename, cut at its commit") << renamePreset + cutAtCommit << "" << "" << aChanged << true;
    QTest::newRow("open project, SIGTERM") << openProject << "B" << "term" << b << false;
    QTest::newRow("rename, SIGTERM") << renamePreset << "" << "term" << aChanged << true;
}

void TestAbruptEnd::nextStartAfterTheEnd()
{
    QFETCH(QString, step);
    QFETCH(QString, file);
    QFETCH(QString, end);
    QFETCH(QString, title);
    QFETCH(bool, asked);
    const QString made = makeProjects();
    QVERIFY2(made.isEmpty(), qPrintable(made));

    // The run that ends abruptly.
    std::unique_ptr<XvfbServer> display;
    QProcessEnvironment variables = offscreenEnvironment();
    if (end == QLatin1String("display gone")) {
        display = std::make_unique<XvfbServer>();
        if (!display->error().isEmpty())
            QSKIP(qPrintable(display->error()));
        variables.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        variables.insert(QStringLiteral("DISPLAY"), display->display());
        variables.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
    std::unique_ptr<SorvaneRun> run = startScript(step, file.isEmpty() ? QString() : projectFile(file), variables);
    const QString done = said + QStringLiteral("done ");
    QVERIFY2(QTest::qWaitFor([&run, &done] { return run->standardError().contains(done) || !run->isRunning(); }, 60000),
             qPrintable(run->standardError().right(4000)));
    if (end.isEmpty()) {
        // Cut by itself, before the step was done.
        QVERIFY2(run->waitForEnd(), qPrintable(run->standardError().right(4000)));
        QCOMPARE(run->process().exitStatus(), QProcess::CrashExit);
        QVERIFY2(!run->standardError().contains(done), qPrintable(run->standardError().right(4000)));
    } else {
        QVERIFY2(run->isRunning(), qPrintable(run->standardError().right(4000)));
        // Long enough for the edit to have been written.
        if (step == editPreset)
            QTest::qWait(3000);
        if (end == QLatin1String("display gone")) {
            display.reset();
            QVERIFY2(run->waitForEnd(), qPrintable(run->standardError().right(4000)));
            QVERIFY2(run->standardError().contains(QStringLiteral("The X11 connection broke")),
                     qPrintable(run->standardError().right(4000)));
        } else {
            QCOMPARE(::kill(pid_t(run->process().processId()), end == QLatin1String("kill") ? SIGKILL : SIGTERM), 0);
            QVERIFY2(run->waitForEnd(), qPrintable(run->standardError().right(4000)));
        }
    }
    const QStringList editedTo = saidLines(*run, QStringLiteral("value "));
    run.reset();

    QMap<QString, QString> projects;
    for (const QString &name : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
        projects.insert(name, projectFile(name));
    NextStart::check([this](const QString &script) { return startScript(script); },
                     {m_environment->dataHome(), m_environment->configHome(), m_environment->tmp()},
                     m_environment->root() + QStringLiteral("/after the end"), projects, {title, asked},
                     [&step, &editedTo](SorvaneRun &next) {
                         if (step == editPreset) {
                             QCOMPARE(editedTo.size(), 1);
                             QCOMPARE(saidLines(next, QStringLiteral("value ")), editedTo);
                         }
                     });
}

// A save as killed while it writes its copy beside the chosen file: the
// file is not made, and the copy goes at the next start, also one that
// never opens the designer.
void TestAbruptEnd::saveAsCutShortLeavesNoCopy()
{
    const QString made = makeProjects();
    QVERIFY2(made.isEmpty(), qPrintable(made));
    // A project large enough that writing its copy takes a while.
    {
        const std::unique_ptr<ORVDeviceConfigRepo> registry = makeBuiltinRegistry();
        const std::unique_ptr<DbManager> project = DbManager::openWorkingProject(registry.get());
        QCOMPARE(project->fileState(), DbManager::Valid);
        const int points = 1 << 20;
        for (int i = 0; i < 2; ++i) {
            QVERIFY(project->measurementListModel()->importCurve(
                        QStringLiteral("Long %1").arg(i),
                        SampledResult(QVector<std::complex<float>>(points, std::complex<float>(1.0F, 0.5F)),
                                      ZevAlgo::SamplingMetaData(48000.0, points)))
                    > 0);
        }
    }
    const QString target = projectFile(QStringLiteral("C"));
    const QDir folder(QFileInfo(target).absolutePath());
    const QStringList copies{QStringLiteral(".C.orvp.saving-*")};

    std::unique_ptr<SorvaneRun> run = startScript(saveAsCutWhileCopying, target);
    QVERIFY2(run->waitForEnd(60000), qPrintable(run->standardError().right(4000)));
    QCOMPARE(run->process().exitStatus(), QProcess::CrashExit);
    QVERIFY2(!folder.entryList(copies, QDir::Files | QDir::Hidden).isEmpty(),
             "the save was not cut while it wrote its copy");
    QVERIFY(!QFileInfo::exists(target));

    run = startScript(startOnly);
    QCOMPARE(runToEnd(*run), 0);
    QCOMPARE(folder.entryList(copies, QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(!QFileInfo::exists(target));
}

int main(int argc, char **argv)
{
    if (ProgramRun::isProgramRun())
        return ProgramRun::runAsProgram(argc, argv, &runScript);
    QCoreApplication application(argc, argv);
    TestAbruptEnd test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_abruptend.moc"
