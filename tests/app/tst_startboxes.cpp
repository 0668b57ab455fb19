#include "builtinregistry.h"
#include "dbmanager.h"
#include "guitest.h"
#include "instancerecord.h"
#include "isolatedenvironment.h"
#include "modalfitcheck.h"
#include "orvmanagerwindow.h"
#include "presetlistsqlmodel.h"
#include "startup.h"
#include "zevapplication.h"

#include <QHostAddress>
#include <QSqlQuery>
#include <QtTest>

// Boxes of a start as the program shows them: before any window or style
// sheet exists, at 96 and 120 dpi. That of a later start that finds the
// user's instance through the record beside the data and cannot reach it:
// this process plays both, an open of the record of its own holds it as the
// other session's instance would, with no socket to hand over to. And that
// of a start whose project has no preset and takes none (a full disk).
class TestStartBoxes : public QObject
{
    Q_OBJECT

private slots:
    void alreadyRunningBoxShowsWhole_data();
    void alreadyRunningBoxShowsWhole();
    void firstPresetNotStoredBoxShowsWhole_data();
    void firstPresetNotStoredBoxShowsWhole();

private:
    ZevApplication *app() const { return static_cast<ZevApplication *>(QCoreApplication::instance()); }
};

void TestStartBoxes::alreadyRunningBoxShowsWhole_data()
{
    QTest::addColumn<int>("dpi");
    QTest::newRow("96 dpi") << 96;
    QTest::newRow("120 dpi") << 120;
}

void TestStartBoxes::alreadyRunningBoxShowsWhole()
{
    QFETCH(int, dpi);
    QString failure;
    if (GuiTest::ranAtResolution(dpi, &failure)) {
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        return;
    }
    QVERIFY(app()->isRunning());
    QVERIFY(app()->foundThroughDataRecord());
    ModalFitCheck boxes(QStringLiteral("start-already-running-%1dpi").arg(dpi));
    QCOMPARE(handOverToRunningInstance(*app(), "raise"), -1);
    QCOMPARE(boxes.titles(), QStringList{QStringLiteral("TELV Sorvane Already Running")});
    QVERIFY2(boxes.clipped().isEmpty(), qPrintable(boxes.clipped().join(QLatin1Char('\n'))));
}

void TestStartBoxes::firstPresetNotStoredBoxShowsWhole_data()
{
    alreadyRunningBoxShowsWhole_data();
}

// A working project left without presets by a start that could not store
// its first one, on a disk that still takes none (a trigger stands in for
// the full disk): the start ends, the project left as it was.
void TestStartBoxes::firstPresetNotStoredBoxShowsWhole()
{
    QFETCH(int, dpi);
    QString failure;
    if (GuiTest::ranAtResolution(dpi, &failure)) {
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        return;
    }
    const std::unique_ptr<ORVDeviceConfigRepo> registry = makeBuiltinRegistry();
    const QString path = DbManager::workingProjectPath();
    {
        const std::unique_ptr<DbManager> project = DbManager::openWorkingProject(registry.get());
        QCOMPARE(project->fileState(), DbManager::Valid);
        QCOMPARE(project->presetList()->rowCount(), 0);
        QSqlQuery refuse(project->database());
        QVERIFY(refuse.exec(QStringLiteral("CREATE TRIGGER full BEFORE INSERT ON presets BEGIN SELECT "
                                           "RAISE(ABORT, 'database or disk is full'); END;")));
    }
    ModalFitCheck boxes(QStringLiteral("start-first-preset-not-stored-%1dpi").arg(dpi));
    QString reason;
    try {
        OrvManagerWindow window(registry.get(), 16, QHostAddress(), false);
    } catch (const StartupAborted &aborted) {
        reason = QString::fromStdString(aborted.what());
    }
    QCOMPARE(reason, QStringLiteral("the application state \"%1\" cannot be used: database or disk is full")
                         .arg(QDir::toNativeSeparators(path)));
    QCOMPARE(boxes.titles(), QStringList{QStringLiteral("Sorvane Cannot Start")});
    QVERIFY2(boxes.clipped().isEmpty(), qPrintable(boxes.clipped().join(QLatin1Char('\n'))));
    QVERIFY(QFileInfo::exists(path));
    QVERIFY(QFile::remove(path));
}

int main(int argc, char *argv[])
{
    IsolatedEnvironment environment;
    InstanceRecord otherSession(environment.appLocalData());
    if (otherSession.take(QString()) != InstanceRecord::Taken)
        qFatal("cannot play the other session's instance: %s", qPrintable(otherSession.errorString()));
    GuiTest::prepareApplication();
    ZevApplication application(QStringLiteral("TELV"), QStringLiteral("Sorvane"), argc, argv);
    GuiTest::configureApplication();
    application.claimSingleInstance();
    TestStartBoxes test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startboxes.moc"
