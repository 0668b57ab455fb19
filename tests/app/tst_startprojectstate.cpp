// What a start takes over of the last run's project state, on the real
// program. A first start sets up its own new project, which holds nothing
// unsaved, at that start and at the next; a change on it does. Presets
// adapted as a named project's designer opens stay unsaved, also when the
// run is killed right after. Settings that a run could not store are not
// trusted at the next start, once they can be written again: the working
// project shows untitled and unsaved, so that "Save" writes over no file and
// "New Project" asks; and a run tells each failure to store them that comes
// after they were stored again.
//
// The user's steps run in this test program started as the program
// (ProgramRun in sorvanerun.h), named by SORVANE_TEST_SCRIPT; the settings
// that cannot be stored are a read-only file of another user's
// (tests/tools/otheruser.h), whose cases are skipped where the suite cannot
// switch users.
#include "builtinregistry.h"
#include "designersteps.h"
#include "devicepreset.h"
#include "isolatedenvironment.h"
#include "nextstart.h"
#include "otheruser.h"
#include "presetaddresses.h"
#include "presetmanager.h"
#include "settingswritewatch.h"
#include "sorvanerun.h"

#include <QSettings>
#include <QtTest>

#include <csignal>
#include <memory>

#include <unistd.h>

namespace {

const char scriptVariable[] = "SORVANE_TEST_SCRIPT";

// The user's steps.
const QString firstStart = QStringLiteral("first start");
const QString withAnEdit = QStringLiteral(", an edit");
const QString thenNew = QStringLiteral(", then new project");
// Killed as soon as the designer is up, once it adapted the presets.
const QString killedAtAdaptation = QStringLiteral("killed once the presets are adapted");
// The settings file is made read-only once the designer is open.
const QString settingsFailThen = QStringLiteral("settings fail, then ");
const QString newProject = QStringLiteral("new project");
const QString edit = QStringLiteral("edit");
// Read-only, an edit; writable until stored again; read-only, Save.
const QString failStoredFailAgain = QStringLiteral("settings fail, are stored again, fail again");

const QString designerTitle = QStringLiteral("Sorvane Designer");
const QString notStoredBox = QStringLiteral("Settings Not Stored");

using DesignerSteps::menuAction;
using DesignerSteps::say;
using NextStart::saidLines;

// The unsaved flag as the settings file holds it on disk: "true", "false",
// or "none".
QString storedUnsavedFlag()
{
    QFile file(QSettings().fileName());
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("none");
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^isProjectDirty=(\\w+)$"), QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(file.readAll()));
    return match.hasMatch() ? match.captured(1) : QStringLiteral("none");
}

bool makeSettingsWritable(bool writable)
{
    const QFileDevice::Permissions readable = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    return QFile::setPermissions(QSettings().fileName(), writable ? readable | QFileDevice::WriteOwner : readable);
}

int boxesTitled(const ScriptedPrompter &prompts, const QString &title)
{
    const QList<ScriptedPrompter::Message> &boxes = prompts.messages();
    return int(std::count_if(boxes.cbegin(), boxes.cend(),
                             [&title](const ScriptedPrompter::Message &box) { return box.title == title; }));
}

// Waits until the settings could not be stored `count` times in all, as
// the program tells the user.
void waitUntilTold(const ScriptedPrompter &prompts, int count)
{
    if (!QTest::qWaitFor([&prompts, count] { return boxesTitled(prompts, notStoredBox) >= count; }, 15000))
        say(QStringLiteral("not told"));
}

void runScript(OrvManagerWindow *window, ScriptedPrompter &prompts)
{
    const QString script = qEnvironmentVariable(scriptVariable);
    window->openDesignerWindow();
    QCoreApplication::processEvents();
    OrvDeveloperWindow *designer = window->designerWindow();
    if (script == killedAtAdaptation) {
        say(QStringLiteral("told %1").arg(boxesTitled(prompts, QStringLiteral("Presets Were Adapted"))));
        ::kill(::getpid(), SIGKILL);
    }
    if (NextStart::look(window, prompts, script))
        return;

    if (script.startsWith(firstStart)) {
        if (script.contains(withAnEdit)) {
            DesignerSteps::editShownPreset(designer);
            // Stored about a second after the edit.
            if (!QTest::qWaitFor([] { return storedUnsavedFlag() == QLatin1String("true"); }, 10000))
                say(QStringLiteral("the edit was not stored"));
        }
        say(QStringLiteral("stored unsaved ") + storedUnsavedFlag());
        if (script.endsWith(thenNew)) {
            prompts.pressNext(QMessageBox::Cancel);
            menuAction(designer, QStringLiteral("New Project"))->trigger();
            say(boxesTitled(prompts, QStringLiteral("Save current project?")) > 0 ? QStringLiteral("asked")
                                                                                  : QStringLiteral("not asked"));
        }
    } else if (script.startsWith(settingsFailThen)) {
        if (!makeSettingsWritable(false))
            say(QStringLiteral("the settings cannot be made read-only"));
        if (script.endsWith(newProject))
            menuAction(designer, QStringLiteral("New Project"))->trigger();
        else
            DesignerSteps::editShownPreset(designer);
        waitUntilTold(prompts, 1);
    } else if (script == failStoredFailAgain) {
        makeSettingsWritable(false);
        DesignerSteps::editShownPreset(designer);
        waitUntilTold(prompts, 1);
        if (!QFileInfo::exists(SettingsWriteWatch::markFileName()))
            say(QStringLiteral("not marked"));
        makeSettingsWritable(true);
        // The program finds what waits stored, without a step of the user's,
        // and takes its mark away.
        if (!QTest::qWaitFor([] { return !QFileInfo::exists(SettingsWriteWatch::markFileName()); }, 15000))
            say(QStringLiteral("not stored again"));
        makeSettingsWritable(false);
        designer->findChild<QAction *>(QStringLiteral("saveProjectAction"))->trigger();
        waitUntilTold(prompts, 2);
    }
    say(QStringLiteral("told %1").arg(boxesTitled(prompts, notStoredBox)));
    designer->close();
    window->close();
}

} // namespace

class TestStartProjectState : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstStartHoldsNothingUnsaved_data();
    void firstStartHoldsNothingUnsaved();
    void adaptedPresetsStayUnsavedAfterAKill();
    void settingsNotStoredAreNotTrusted_data();
    void settingsNotStoredAreNotTrusted();
    void toldAgainWhenTheSettingsFailAgain();

private:
    QString projectFile(const QString &name) const { return m_environment->tmp() + QLatin1Char('/') + name + ".orvp"; }
    QString settingsFile() const { return m_environment->configHome() + QStringLiteral("/TELV/Sorvane.ini"); }
    QStringList folders() const { return {m_environment->dataHome(), m_environment->configHome(), m_environment->tmp()}; }
    QString snapshotStore() const { return m_environment->root() + QStringLiteral("/after the run"); }
    // The working project of the named presets saved as the file of that
    // name, which the settings name, clean, and list as recent. Empty when
    // made, else what went wrong.
    QString makeSavedProject(const QString &name, const QStringList &presets);
    // The case's folders given to another user, who runs the program; empty,
    // with the reason, where the suite cannot switch users.
    std::optional<uint> otherUser(QString *reason);
    std::unique_ptr<SorvaneRun> startScript(const QString &script, std::optional<uint> uid = std::nullopt);

    std::unique_ptr<IsolatedEnvironment> m_environment;
};

void TestStartProjectState::init()
{
    m_environment = std::make_unique<IsolatedEnvironment>();
    QSettings::setDefaultFormat(QSettings::IniFormat);
}

void TestStartProjectState::cleanup()
{
    m_environment.reset();
}

QString TestStartProjectState::makeSavedProject(const QString &name, const QStringList &presets)
{
    const QString failure = makeWorkingProject(presets);
    if (!failure.isEmpty())
        return failure;
    if (!QFile::copy(m_environment->appLocalData() + QStringLiteral("/project"), projectFile(name)))
        return name + QStringLiteral(".orvp cannot be made");
    return NextStart::storeSavedState(projectFile(name), {projectFile(name)});
}

std::optional<uint> TestStartProjectState::otherUser(QString *reason)
{
    uint uid = 0;
    *reason = OtherUser::handOver(m_environment->root(), QCoreApplication::applicationFilePath(), &uid);
    return reason->isEmpty() ? std::optional<uint>(uid) : std::nullopt;
}

std::unique_ptr<SorvaneRun> TestStartProjectState::startScript(const QString &script, std::optional<uint> uid)
{
    QProcessEnvironment variables = offscreenEnvironment();
    variables.insert(QString::fromLatin1(scriptVariable), script);
    return ProgramRun::start({QStringLiteral("--log"), QStringLiteral("console")}, QString(), uid.value_or(0), {},
                             variables);
}

void TestStartProjectState::firstStartHoldsNothingUnsaved_data()
{
    QTest::addColumn<bool>("edited");
    QTest::addColumn<bool>("newAtFirstStart"); // else at the next start

    QTest::newRow("no change, New Project at that start") << false << true;
    QTest::newRow("no change, New Project at the next start") << false << false;
    QTest::newRow("an edit, New Project at that start") << true << true;
    QTest::newRow("an edit, New Project at the next start") << true << false;
}

// An empty home: the first start sets its new project up for the first
// device type offered, which changes the working project on the way.
void TestStartProjectState::firstStartHoldsNothingUnsaved()
{
    QFETCH(bool, edited);
    QFETCH(bool, newAtFirstStart);

    std::unique_ptr<SorvaneRun> run =
        startScript(firstStart + (edited ? withAnEdit : QString()) + (newAtFirstStart ? thenNew : QString()));
    QVERIFY2(runToEnd(*run, 60000) == 0, qPrintable(run->standardError().right(4000)));
    QVERIFY2(run->standardError().contains(QStringLiteral("No dti set so far")),
             qPrintable(run->standardError().right(4000)));
    QCOMPARE(saidLines(*run, QStringLiteral("stored unsaved ")),
             QStringList{edited ? QStringLiteral("true") : QStringLiteral("false")});
    if (newAtFirstStart) {
        QCOMPARE(saidLines(*run, QString()).filter(QRegularExpression(QStringLiteral("^(not )?asked$"))),
                 QStringList{edited ? QStringLiteral("asked") : QStringLiteral("not asked")});
        return;
    }
    run.reset();
    NextStart::check([this](const QString &script) { return startScript(script); }, folders(), snapshotStore(),
                     {}, {designerTitle, edited});
}

// A saved project of which a stored preset names a measurement it does not
// hold, as an older version wrote it: the designer adapts it as it opens,
// and the run is killed right after, once the designer is up (a kill while
// it is built is a start that did not complete, which the next start
// offers to reset).
void TestStartProjectState::adaptedPresetsStayUnsavedAfterAKill()
{
    const QString made = makeSavedProject(QStringLiteral("Hall"), {QStringLiteral("Hall One"), QStringLiteral("Hall Two")});
    QVERIFY2(made.isEmpty(), qPrintable(made));
    {
        const std::unique_ptr<ORVDeviceConfigRepo> registry = makeBuiltinRegistry();
        const std::unique_ptr<DbManager> project = DbManager::openWorkingProject(registry.get());
        QCOMPARE(project->fileState(), DbManager::Valid);
        std::unique_ptr<DevicePreset> older = project->presetList()->presetCopy(1, false);
        older->setValue(outputAddress(0).subAddress(QStringLiteral("measurement-id")), 40);
        QVERIFY(project->presetList()->updatePreset(1, older.get()));
        QVERIFY(!project->presetList()->presetAt(1)->findIssues().isEmpty());
    }

    std::unique_ptr<SorvaneRun> run = startScript(killedAtAdaptation);
    QVERIFY2(run->waitForEnd(60000), qPrintable(run->standardError().right(4000)));
    QVERIFY2(run->process().exitStatus() == QProcess::CrashExit, qPrintable(run->standardError().right(4000)));
    QCOMPARE(saidLines(*run, QStringLiteral("told ")), QStringList{QStringLiteral("1")});
    run.reset();
    NextStart::check([this](const QString &script) { return startScript(script); }, folders(), snapshotStore(),
                     {{QStringLiteral("Hall"), projectFile(QStringLiteral("Hall"))}},
                     {QStringLiteral("Hall* - ") + designerTitle, true});
}

void TestStartProjectState::settingsNotStoredAreNotTrusted_data()
{
    QTest::addColumn<QString>("step");
    // A is clean: New Project asks nothing, and the working project becomes
    // a new one that the settings still call A.
    QTest::newRow("new project") << newProject;
    // The edit is stored in the working project; the settings still call A
    // clean.
    QTest::newRow("an edit") << edit;
}

// A.orvp (three presets) is open and clean; the settings file becomes
// read-only (the user told once), the step follows, the run quits normally;
// then the file is writable again.
void TestStartProjectState::settingsNotStoredAreNotTrusted()
{
    QFETCH(QString, step);
    makeReachableByOtherUsers(m_environment);
    const QString made = makeSavedProject(
        QStringLiteral("A"), {QStringLiteral("Alpha One"), QStringLiteral("Alpha Two"), QStringLiteral("Alpha Three")});
    QVERIFY2(made.isEmpty(), qPrintable(made));
    QString reason;
    const std::optional<uint> uid = otherUser(&reason);
    if (!uid)
        QSKIP(qPrintable(reason));

    std::unique_ptr<SorvaneRun> run = startScript(settingsFailThen + step, uid);
    QVERIFY2(runToEnd(*run, 60000) == 0, qPrintable(run->standardError().right(4000)));
    QCOMPARE(saidLines(*run, QStringLiteral("told ")), QStringList{QStringLiteral("1")});
    QVERIFY2(ProgramRun::boxesOf(*run).filter(QRegularExpression(QStringLiteral("^Save current project"))).isEmpty(),
             qPrintable(ProgramRun::boxesOf(*run).join(QLatin1Char('\n'))));
    run.reset();
    QVERIFY(QFile::setPermissions(settingsFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    NextStart::check([this, uid](const QString &script) { return startScript(script, uid); }, folders(),
                     snapshotStore(), {{QStringLiteral("A"), projectFile(QStringLiteral("A"))}},
                     {designerTitle, true}, [this](SorvaneRun &next) {
                         QVERIFY2(next.standardError().contains(
                                      QStringLiteral("The last run could not store the settings")),
                                  qPrintable(next.standardError().right(4000)));
                         // What it shows is stored now, and trusted from here on.
                         QSettings settings(settingsFile(), QSettings::IniFormat);
                         QCOMPARE(settings.value(QStringLiteral("projectFnam")).toString(), QString());
                         QCOMPARE(settings.value(QStringLiteral("isProjectDirty")).toBool(), true);
                     });
}

// Stored again in between, the settings that fail once more are told once
// more: the user knows that what the settings keep is stale again.
void TestStartProjectState::toldAgainWhenTheSettingsFailAgain()
{
    makeReachableByOtherUsers(m_environment);
    const QString made = makeSavedProject(QStringLiteral("A"), {QStringLiteral("Alpha One")});
    QVERIFY2(made.isEmpty(), qPrintable(made));
    QString reason;
    const std::optional<uint> uid = otherUser(&reason);
    if (!uid)
        QSKIP(qPrintable(reason));

    std::unique_ptr<SorvaneRun> run = startScript(failStoredFailAgain, uid);
    QVERIFY2(runToEnd(*run, 90000) == 0, qPrintable(run->standardError().right(4000)));
    QVERIFY2(saidLines(*run, QStringLiteral("not ")).isEmpty(),
             qPrintable(run->standardError().split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("Settings |settings |Sorvane test|SETTINGS"))).join(QLatin1Char('\n'))));
    QCOMPARE(saidLines(*run, QStringLiteral("told ")), QStringList{QStringLiteral("2")});
    const QStringList lines = run->standardError().split(QLatin1Char('\n'));
    // Each failure in the log and on standard error, the last also at the
    // end of the run.
    QCOMPARE(lines.filter(QStringLiteral("Settings cannot be stored in")).size(), 3);
}

int main(int argc, char **argv)
{
    if (ProgramRun::isProgramRun())
        return ProgramRun::runAsProgram(argc, argv, &runScript);
    QCoreApplication application(argc, argv);
    TestStartProjectState test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startprojectstate.moc"
