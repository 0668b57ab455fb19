#include "guitest.h"
#include "isolatedenvironment.h"
#include "modalfitcheck.h"
#include "presetmanagerfixture.h"
#include "projectmanagementui.h"
#include "settingswritewatch.h"
#include "stylecolours.h"
#include "stylesheet.h"

#include <QDir>
#include <QSettings>
#include <QSqlQuery>
#include <QWidget>
#include <QtTest>

// The boxes of a working project that cannot be written, as the program
// shows them through its own prompter, at 96 and 120 dpi: an open whose
// presets the project cannot take, and a rename that cannot be stored,
// which ends the run. SQLite's query_only answers as a read-only file does.
// The open's box belongs to the designer's window and takes its style
// sheet; the one that ends the run stands alone, as in the program. So does
// the box of settings that cannot be stored, told again when they fail
// after they were stored in between.
class TestWriteBoxes : public QObject
{
    Q_OBJECT

private slots:
    void boxesShowWhole_data();
    void boxesShowWhole();
    void settingsNotStoredBoxShowsWhole_data();
    void settingsNotStoredBoxShowsWhole();
};

void TestWriteBoxes::boxesShowWhole_data()
{
    QTest::addColumn<int>("dpi");
    QTest::newRow("96 dpi") << 96;
    QTest::newRow("120 dpi") << 120;
}

void TestWriteBoxes::boxesShowWhole()
{
    QFETCH(int, dpi);
    QString failure;
    if (GuiTest::ranAtResolution(dpi, &failure)) {
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        return;
    }
    ManagerProject project;
    PresetManager *manager = project.manager();
    // As a first start leaves it: a type, the generic model of no vendor.
    QVERIFY(project.db()->setDeviceTypeId(143));
    QVERIFY(manager->clearProject());
    project.addPreset(QStringLiteral("Stage Left"));
    const QString other = project.environment().tmp() + QStringLiteral("/Festival Main Stage 2027.orvp");
    bool saved = false;
    manager->saveProject(other, [&saved] { saved = true; }, [] {});
    QVERIFY(saved);
    QWidget window;
    window.setStyleSheet(loadStyleSheet() + developerWindowStyleSheet);
    auto *ui = new ProjectManagementUI(manager, &window);
    QSqlQuery working(project.db()->database());
    QVERIFY(working.exec(QStringLiteral("PRAGMA query_only=ON;")));

    ModalFitCheck boxes(QStringLiteral("working-project-not-written-%1dpi").arg(dpi));
    QCOMPARE(ui->tryOpenFile(other), ProjectManagementUI::Failed);
    QVERIFY(!manager->renamePreset(1, QStringLiteral("Stage Right")));
    QCOMPARE(boxes.titles(), (QStringList{QStringLiteral("Error opening project"), QStringLiteral("Project Not Written")}));
    QVERIFY2(boxes.clipped().isEmpty(), qPrintable(boxes.clipped().join(QLatin1Char('\n'))));
    QVERIFY(manager->isStopped());
    QCOMPARE(project.list()->presetName(1), QStringLiteral("Stage Left"));
}

void TestWriteBoxes::settingsNotStoredBoxShowsWhole_data()
{
    boxesShowWhole_data();
}

void TestWriteBoxes::settingsNotStoredBoxShowsWhole()
{
    QFETCH(int, dpi);
    QString failure;
    if (GuiTest::ranAtResolution(dpi, &failure)) {
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        return;
    }
    QCoreApplication::setOrganizationName(QStringLiteral("TELV"));
    QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
    IsolatedEnvironment environment;
    QVERIFY(QDir().mkpath(environment.appLocalData()));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    // A file where the settings' folder should be: nothing can be stored.
    const QString blocker = environment.root() + QStringLiteral("/blocker");
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, blocker + QStringLiteral("/config"));
    const auto block = [&blocker](bool blocked) {
        QFile::remove(blocker);
        QDir(blocker).removeRecursively();
        QFile file(blocker);
        return blocked ? file.open(QIODevice::WriteOnly) : !file.exists();
    };
    QVERIFY(block(true));

    ModalFitCheck boxes(QStringLiteral("settings-not-stored-%1dpi").arg(dpi));
    SettingsWriteWatch watch(true, 3600 * 1000);
    QTRY_COMPARE(boxes.titles().size(), 1);
    QVERIFY(block(false));
    QSettings().setValue(QStringLiteral("recentlyUsedPath"), environment.tmp());
    QVERIFY(watch.check());
    QVERIFY(block(true));
    QSettings().setValue(QStringLiteral("isProjectDirty"), true);
    watch.checkAfterStore();
    QTRY_COMPARE(boxes.titles().size(), 2);
    QCOMPARE(boxes.titles(), (QStringList{QStringLiteral("Settings Not Stored"), QStringLiteral("Settings Not Stored")}));
    QVERIFY2(boxes.clipped().isEmpty(), qPrintable(boxes.clipped().join(QLatin1Char('\n'))));
}

SORVANE_GUITEST_MAIN(TestWriteBoxes)

#include "tst_writeboxes.moc"
