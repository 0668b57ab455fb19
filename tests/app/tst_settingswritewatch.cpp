// Settings that cannot be stored, noticed in one place: a folder of the
// settings that is a file (which no user can write, root included), writes
// that fail after the run started and are tried again, and what the user and
// the log are told, once per run.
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

private:
    void useConfigFolder(const QString &folder);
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
    const QString moved = config + QStringLiteral("-moved");
    QVERIFY(QDir().rename(config, moved));
    QFile blocker(config);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    writeSetting(QStringLiteral("isProjectDirty"), QStringLiteral("true"));
    QVERIFY(!watch.check());
    QCOMPARE(prompts.messages().size(), 1);
    QVERIFY2(prompts.messages().first().text.contains(QStringLiteral("its folder cannot be made: Not a directory")),
             qPrintable(prompts.messages().first().text));

    QVERIFY(QFile::remove(config));
    QVERIFY(QDir().rename(moved, config));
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

QTEST_MAIN(TestSettingsWriteWatch)

#include "tst_settingswritewatch.moc"
