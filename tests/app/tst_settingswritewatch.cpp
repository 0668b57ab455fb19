// Settings that cannot be stored, noticed in one place: a folder of the
// settings that is a file (which no user can write, root included), writes
// that fail after the run started and are tried again, and what the user and
// the log are told, once for as long as they fail. The mark beside the
// working project stands while the settings may not hold what the run keeps
// there, and a mark of an earlier run until its state was replaced.
#include "isolatedenvironment.h"
#include "logcapture.h"
#include "scriptedprompter.h"
#include "settingswritewatch.h"

#include <QApplication>
#include <QSettings>
#include <QtTest>

namespace {

// Long enough that only the checks a test makes run.
constexpr int noTimedChecks = 3600 * 1000;

QString settingsFile(const QString &configFolder)
{
    return configFolder + QStringLiteral("/TELV/Sorvane.ini");
}

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void writeSetting(const QString &key, const QString &value)
{
    QSettings settings;
    settings.setValue(key, value);
}

} // namespace

class TestSettingsWriteWatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void placeThatCannotBeWritten_data();
    void placeThatCannotBeWritten();
    void writesThatFailAreTriedAgain();
    void storedSettingsAreQuiet();
    void markedWhileNotStoredAndToldAgain();
    void markOfAnEarlierRun();

private:
    void useConfigFolder(const QString &folder);
    // Puts a file where the settings' folder is (blocked) or the folder
    // back (after `moved`).
    static bool block(const QString &config, bool blocked);
    // Runs the event loop until the first check of a new watch has run.
    static void letTheFirstCheckRun() { QTest::qWait(20); }

    std::unique_ptr<IsolatedEnvironment> m_environment;
};

void TestSettingsWriteWatch::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("TELV"));
    QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
}

void TestSettingsWriteWatch::init()
{
    m_environment = std::make_unique<IsolatedEnvironment>();
}

void TestSettingsWriteWatch::cleanup()
{
    m_environment.reset();
}

void TestSettingsWriteWatch::useConfigFolder(const QString &folder)
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

void TestSettingsWriteWatch::placeThatCannotBeWritten_data()
{
    QTest::addColumn<bool>("userWatches");
    QTest::newRow("the user watches") << true;
    QTest::newRow("nobody watches") << false;
}

// At the start, before anything was written: the log and standard error say
// so, and the user is told once; later checks say nothing more, the end of
// the run logs what it could not store.
void TestSettingsWriteWatch::placeThatCannotBeWritten()
{
    QFETCH(bool, userWatches);
    const QString blocker = m_environment->root() + QStringLiteral("/blocker");
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString config = blocker + QStringLiteral("/config");
    useConfigFolder(config);
    ScriptedPrompter prompts;
    LogCapture log;

    SettingsWriteWatch watch(userWatches, noTimedChecks);
    QCOMPARE(SettingsWriteWatch::current(), &watch);
    // Whoever keeps state there hears it: the designer's unsaved flag.
    QSignalSpy notStored(&watch, &SettingsWriteWatch::notStored);
    QCOMPARE(watch.fileName(), settingsFile(config));
    QVERIFY(!watch.hasReported());
    letTheFirstCheckRun();
    QVERIFY(watch.hasReported());
    QCOMPARE(notStored.count(), 1);

    const QString reason = QStringLiteral("its folder cannot be made: Not a directory");
    QCOMPARE(log.linesStartingWith(QStringLiteral("Settings cannot be stored")),
             QStringList{QStringLiteral("Settings cannot be stored in %1 : %2").arg(settingsFile(config), reason)});
    if (userWatches) {
        QCOMPARE(prompts.messages().size(), 1);
        const ScriptedPrompter::Message box = prompts.messages().first();
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.title, QStringLiteral("Settings Not Stored"));
        QCOMPARE(box.text, QStringLiteral("Sorvane cannot store its settings in \"%1\": %2.\n\nWhat it keeps for "
                                          "the next start is lost when it ends: the project file and whether it has "
                                          "unsaved changes, the recent projects and the folders last used. Save "
                                          "your project before you quit.")
                               .arg(settingsFile(config), reason));
    } else {
        QCOMPARE(prompts.messages().size(), 0);
    }

    // Once per run: a write that fails later brings no second box.
    writeSetting(QStringLiteral("projectFnam"), QStringLiteral("/somewhere/Hall.orvp"));
    QVERIFY(!watch.check());
    QCOMPARE(prompts.messages().size(), userWatches ? 1 : 0);
    QCOMPARE(notStored.count(), 1);
    QCOMPARE(log.linesStartingWith(QStringLiteral("Settings cannot be stored")).size(), 1);
    // The end of the run says it again, into the log only.
    QVERIFY(!watch.checkAtEnd());
    QCOMPARE(prompts.messages().size(), userWatches ? 1 : 0);
    QCOMPARE(log.linesStartingWith(QStringLiteral("Settings cannot be stored")).size(), 2);
}

// A write that failed stays pending while the run holds the settings: once
// the place can be written again the next check stores it.
void TestSettingsWriteWatch::writesThatFailAreTriedAgain()
{
    const QString config = m_environment->root() + QStringLiteral("/config");
    useConfigFolder(config);
    ScriptedPrompter prompts;
    LogCapture log;
    SettingsWriteWatch watch(true, noTimedChecks);
    letTheFirstCheckRun();
    writeSetting(QStringLiteral("recentlyUsedPath"), QStringLiteral("/first"));
    QVERIFY(watch.check());
    QVERIFY(prompts.messages().isEmpty());

    // The folder goes, a file takes its place: nothing can be written there.
    QVERIFY(block(config, true));
    writeSetting(QStringLiteral("isProjectDirty"), QStringLiteral("true"));
    QVERIFY(!watch.check());
    QCOMPARE(prompts.messages().size(), 1);
    QVERIFY2(prompts.messages().first().text.contains(QStringLiteral("its folder cannot be made: Not a directory")),
             qPrintable(prompts.messages().first().text));

    QVERIFY(block(config, false));
    QVERIFY(watch.check());
    QSettings stored(settingsFile(config), QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("isProjectDirty")).toString(), QStringLiteral("true"));
    QCOMPARE(stored.value(QStringLiteral("recentlyUsedPath")).toString(), QStringLiteral("/first"));
    QVERIFY(watch.checkAtEnd());
    QCOMPARE(prompts.messages().size(), 1);
    QCOMPARE(log.linesStartingWith(QStringLiteral("Settings cannot be stored")).size(), 1);
}

void TestSettingsWriteWatch::storedSettingsAreQuiet()
{
    const QString config = m_environment->root() + QStringLiteral("/config");
    useConfigFolder(config);
    ScriptedPrompter prompts;
    LogCapture log;
    SettingsWriteWatch watch(true, noTimedChecks);
    letTheFirstCheckRun();
    // Tried where a first write would make the folders, but none was made.
    QVERIFY(!QFileInfo::exists(config));
    QCOMPARE(QDir(m_environment->root()).entryList(QDir::Files | QDir::Hidden), QStringList());
    writeSetting(QStringLiteral("measurementPath"), QStringLiteral("/m/Woofer.spk"));
    QVERIFY(watch.checkAtEnd());
    QVERIFY(!watch.hasReported());
    QVERIFY(prompts.messages().isEmpty());
    QCOMPARE(log.linesStartingWith(QStringLiteral("Settings cannot be stored")), QStringList());
    // Only the settings are there.
    QCOMPARE(QDir(config + QStringLiteral("/TELV")).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("Sorvane.ini")});
}

bool TestSettingsWriteWatch::block(const QString &config, bool blocked)
{
    const QString moved = config + QStringLiteral("-moved");
    if (!blocked)
        return QFile::remove(config) && QDir().rename(moved, config);
    QFile blocker(config);
    return QDir().rename(config, moved) && blocker.open(QIODevice::WriteOnly);
}

// A store that fails is marked at once, also where no box may show (inside
// a commit): the box follows from the event loop. Stored again, the mark
// goes; a failure after that is told again.
void TestSettingsWriteWatch::markedWhileNotStoredAndToldAgain()
{
    const QString config = m_environment->root() + QStringLiteral("/config");
    useConfigFolder(config);
    QVERIFY(QDir().mkpath(m_environment->appLocalData()));
    const QString mark = m_environment->appLocalData() + QStringLiteral("/SETTINGSNOTSTORED");
    QCOMPARE(SettingsWriteWatch::markFileName(), mark);
    ScriptedPrompter prompts;
    LogCapture log;
    SettingsWriteWatch watch(true, noTimedChecks);
    QSignalSpy notStored(&watch, &SettingsWriteWatch::notStored);
    QVERIFY(!watch.markedByEarlierRun());
    letTheFirstCheckRun();
    writeSetting(QStringLiteral("projectFnam"), QStringLiteral("/p/A.orvp"));
    watch.checkAfterStore();
    QVERIFY(!QFileInfo::exists(mark));

    for (int failure = 1; failure <= 2; ++failure) {
        QVERIFY(block(config, true));
        writeSetting(QStringLiteral("isProjectDirty"), QStringLiteral("true"));
        watch.checkAfterStore();
        QVERIFY(QFileInfo::exists(mark));
        QCOMPARE(readAll(mark), QStringLiteral("%1\nits folder cannot be made: Not a directory\n").arg(settingsFile(config)));
        QCOMPARE(prompts.messages().size(), failure - 1);
        QCOMPARE(notStored.count(), failure - 1);
        QTRY_COMPARE(prompts.messages().size(), failure);
        QCOMPARE(prompts.messages().last().title, QStringLiteral("Settings Not Stored"));
        QCOMPARE(notStored.count(), failure);
        // Told once while they fail.
        QVERIFY(!watch.check());
        QCOMPARE(prompts.messages().size(), failure);

        QVERIFY(block(config, false));
        QVERIFY(watch.check());
        QVERIFY(!QFileInfo::exists(mark));
        QCOMPARE(log.linesStartingWith(QStringLiteral("Settings stored again in")).size(), failure);
    }
    QCOMPARE(log.linesStartingWith(QStringLiteral("Settings cannot be stored")).size(), 2);
    QVERIFY(block(config, true));
    writeSetting(QStringLiteral("isProjectDirty"), QStringLiteral("false"));
    QVERIFY(!watch.checkAtEnd());
    QVERIFY(QFileInfo::exists(mark));
    QCOMPARE(prompts.messages().size(), 2);
    QVERIFY(block(config, false));
}

// The mark an earlier run left says why in the log, and stays, also while
// the settings can be stored, until the state it distrusts was replaced.
void TestSettingsWriteWatch::markOfAnEarlierRun()
{
    const QString config = m_environment->root() + QStringLiteral("/config");
    useConfigFolder(config);
    QVERIFY(QDir().mkpath(m_environment->appLocalData()));
    QFile mark(SettingsWriteWatch::markFileName());
    QVERIFY(mark.open(QIODevice::WriteOnly));
    mark.write("/c/Sorvane.ini\nPermission denied\n");
    mark.close();
    ScriptedPrompter prompts;
    LogCapture log;
    SettingsWriteWatch watch(true, noTimedChecks);
    QVERIFY(watch.markedByEarlierRun());
    QCOMPARE(log.linesStartingWith(QStringLiteral("The last run could not store the settings")),
             QStringList{QStringLiteral("The last run could not store the settings (/c/Sorvane.ini: Permission denied): "
                                        "the project file they name and whether it is saved are not taken.")});
    letTheFirstCheckRun();
    writeSetting(QStringLiteral("projectFnam"), QString());
    watch.checkAfterStore();
    QVERIFY(watch.check());
    QVERIFY(mark.exists());
    watch.earlierStateReplaced();
    QVERIFY(!watch.markedByEarlierRun());
    QVERIFY(!mark.exists());
    QVERIFY(prompts.messages().isEmpty());
}

QTEST_MAIN(TestSettingsWriteWatch)

#include "tst_settingswritewatch.moc"
