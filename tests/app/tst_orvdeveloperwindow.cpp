// The designer window's project side: its "&File" menu with the shortcuts
// and the recent projects, the title and save action that follow the
// project state, the project state kept in the settings, the project page,
// and the manager window's look on the window and its dialogs.
#include "demodeviceeditordialog.h"
#include "guitest.h"
#include "orvdeveloperwindow.h"
#include "presetimportdialog.h"
#include "presetmanagerfixture.h"
#include "presetoverviewwidget.h"
#include "projectfilefixtures.h"
#include "projectmanagementui.h"
#include "projectsettings.h"
#include "scriptedprompter.h"
#include "stylecolours.h"
#include "stylesheet.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

QAction *menuNamed(QMainWindow *window, const QString &title)
{
    for (QAction *action : window->menuBar()->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

// "text [shortcut]" per entry, "menu: title" for a submenu.
QStringList entries(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions()) {
        if (action->menu())
            texts << QStringLiteral("menu: ") + action->menu()->title();
        else if (action->isSeparator())
            texts << QStringLiteral("-");
        else
            texts << QStringLiteral("%1 [%2]").arg(action->text(), action->shortcut().toString());
    }
    return texts;
}

// The designer window on a working project of device type 143 (cleared as
// at a first start).
class Designer
{
public:
    Designer()
    {
        project.db()->setDeviceTypeId(143);
        project.manager()->clearProject();
    }
    std::unique_ptr<OrvDeveloperWindow> makeWindow()
    {
        return std::make_unique<OrvDeveloperWindow>(project.registry(), project.db(), project.manager(), nullptr,
                                                    false);
    }
    QString path(const QString &name) const { return project.environment().tmp() + QLatin1Char('/') + name; }

    ManagerProject project;
    ScriptedPrompter prompts;
};

} // namespace

class TestOrvDeveloperWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void menus();
    void titleFollowsTheProject();
    void stateKeptInSettings();
    void dddExportNeedsAModel();
    void managerLookOnDialogs();
};

void TestOrvDeveloperWindow::initTestCase()
{
    QSettings::setDefaultFormat(QSettings::IniFormat);
}

void TestOrvDeveloperWindow::menus()
{
    Designer designer;
    const auto window = designer.makeWindow();
    QAction *file = menuNamed(window.get(), QStringLiteral("&File"));
    QVERIFY(file);
    const QKeySequence ctrlI(QStringLiteral("Ctrl+I"));
    QCOMPARE(entries(file->menu()),
             (QStringList{QStringLiteral("New Project [%1]").arg(QKeySequence(QKeySequence::New).toString()),
                          QStringLiteral("Open Project... [%1]").arg(QKeySequence(QKeySequence::Open).toString()),
                          QStringLiteral("menu: Recent Projects"),
                          QStringLiteral("Import Presets from Project... [%1]").arg(ctrlI.toString()),
                          QStringLiteral("Save Project [%1]").arg(QKeySequence(QKeySequence::Save).toString()),
                          QStringLiteral("Save Project as... [%1]").arg(QKeySequence(QKeySequence::SaveAs).toString()),
                          QStringLiteral("Export DDD for Dispatch... []")}));
    QCOMPARE(file->menu()->actions().at(2)->menu(), window->projectManagement()->recentProjectsMenu());
    QAction *device = menuNamed(window.get(), QStringLiteral("&Device"));
    QVERIFY(device);
    QCOMPARE(entries(device->menu()), QStringList{QStringLiteral("Demo Device Parameters... []")});

    // The entries reach the project handling: "Open Project..." asks for a
    // file, "New Project" clears the project.
    designer.project.addPreset(QStringLiteral("Second"));
    file->menu()->actions().at(1)->trigger();
    QCOMPARE(designer.prompts.fileDialogs().size(), 1);
    QCOMPARE(designer.prompts.fileDialogs().first().caption, QStringLiteral("Load Project"));
    file->menu()->actions().at(0)->trigger();
    QCOMPARE(designer.project.manager()->presetCount(), 1);
    // The project page shows the project's presets.
    QCOMPARE(window->presetOverview()->parentWidget()->objectName(), QStringLiteral("projectBox"));
}

void TestOrvDeveloperWindow::titleFollowsTheProject()
{
    Designer designer;
    const auto window = designer.makeWindow();
    ProjectManagementUI *projects = window->projectManagement();
    QCOMPARE(window->windowTitle(), QStringLiteral("Sorvane Designer"));
    QVERIFY(!window->saveAction()->isEnabled());

    const QString folder = designer.path(QStringLiteral("projects"));
    QVERIFY(QDir().mkpath(folder));
    designer.prompts.chooseFileNext(folder + QStringLiteral("/Demo.orvp"));
    projects->saveProjectAs();
    QCOMPARE(window->windowTitle(), QStringLiteral("Demo - Sorvane Designer"));
    QVERIFY(window->saveAction()->isEnabled());

    designer.project.manager()->workingPreset()->setValue(outputAddress(0).subAddress(QStringLiteral("extgain")), 2.0);
    QCOMPARE(window->windowTitle(), QStringLiteral("Demo* - Sorvane Designer"));
    window->saveAction()->trigger();
    QCOMPARE(window->windowTitle(), QStringLiteral("Demo - Sorvane Designer"));

    // A failing save forgets the file: no name, no save action.
    ProjectFiles::lockFolder(folder);
    projects->smudgeProject();
    window->saveAction()->trigger();
    QCOMPARE(designer.prompts.messages().size(), 1);
    QCOMPARE(window->windowTitle(), QStringLiteral("Sorvane Designer"));
    QVERIFY(!window->saveAction()->isEnabled());
}

void TestOrvDeveloperWindow::stateKeptInSettings()
{
    Designer designer;
    const QString file = designer.path(QStringLiteral("Kept.orvp"));
    {
        const auto window = designer.makeWindow();
        designer.prompts.chooseFileNext(file);
        window->projectManagement()->saveProjectAs();
        window->projectManagement()->smudgeProject();
        window->saveStateToSettings();
    }
    const QJsonObject general = ProjectFiles::settingsAsConfigParserReadsThem().value(QStringLiteral("General")).toObject();
    QCOMPARE(general.value(QStringLiteral("projectFnam")).toString(), QFileInfo(file).absoluteFilePath());
    QCOMPARE(general.value(QStringLiteral("isProjectDirty")).toString(), QStringLiteral("true"));

    // The next window starts where this one ended.
    const auto window = designer.makeWindow();
    QCOMPARE(window->windowTitle(), QStringLiteral("Kept* - Sorvane Designer"));
    QCOMPARE(window->projectManagement()->recentProjectsMenu()->actions().size(), 1);
    QSettings().setValue(QStringLiteral("isProjectDirty"), false);
    window->restoreStateFromSettings();
    QCOMPARE(window->windowTitle(), QStringLiteral("Kept - Sorvane Designer"));
}

// "Export DDD for Dispatch..." is offered only for a project with a model id
// (the manager refuses a DDD of the generic one as corrupt) and never for the
// device types whose projects are not exported, whichever way the model id or
// the type arrives: typed, switched or read with a project file.
void TestOrvDeveloperWindow::dddExportNeedsAModel()
{
    Designer designer;
    ProjectSettings *settings = designer.project.db()->projectSettings();
    QCOMPARE(settings->modelId(), int(ProjectSettings::NoModelId));
    const auto window = designer.makeWindow();
    QAction *exportDdd = window->exportDddAction();
    QCOMPARE(exportDdd->text(), QStringLiteral("Export DDD for Dispatch..."));
    QVERIFY(!exportDdd->isEnabled());

    // A vendor with models, so that the file with the model opens.
    QVERIFY(settings->set(QStringLiteral("vendor_id"), 2));
    QVERIFY(!exportDdd->isEnabled());
    QVERIFY(settings->set(ProjectSettings::ModelIdColumn, 12));
    QVERIFY(exportDdd->isEnabled());
    const QString withModel = designer.path(QStringLiteral("WithModel.orvp"));
    bool saved = false;
    designer.project.manager()->saveProject(withModel, [&saved] { saved = true; }, [] {});
    QVERIFY(saved);
    QVERIFY(settings->set(ProjectSettings::ModelIdColumn, ProjectSettings::NoModelId));
    QVERIFY(!exportDdd->isEnabled());

    QCOMPARE(window->projectManagement()->tryOpenFile(withModel), ProjectManagementUI::Opened);
    QCOMPARE(settings->modelId(), 12);
    QVERIFY(exportDdd->isEnabled());

    designer.project.manager()->setCurrentDeviceTypeId(134);
    QVERIFY(!exportDdd->isEnabled());
    designer.project.manager()->setCurrentDeviceTypeId(64);
    QVERIFY(!exportDdd->isEnabled());
    designer.project.manager()->setCurrentDeviceTypeId(143);
    QCOMPARE(settings->modelId(), 12);
    QVERIFY(exportDdd->isEnabled());
}

// The manager window's dark look: on the designer window and, through
// their parent, on its dialogs (the demo device editor once came out in the
// light platform look).
void TestOrvDeveloperWindow::managerLookOnDialogs()
{
    Designer designer;
    const QString file = designer.path(QStringLiteral("shots/Club Install.orvp"));
    designer.project.addPreset(QStringLiteral("Speech"));
    designer.project.addPreset(QStringLiteral("Music"));
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    bool saved = false;
    designer.project.manager()->saveProject(file, [&saved] { saved = true; }, [] {});
    QVERIFY(saved);

    const auto window = designer.makeWindow();
    QCOMPARE(window->styleSheet(), loadStyleSheet());
    window->resize(420, 560);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    GuiTest::saveScreenshot(window.get(), QStringLiteral("designer-project-page"));

    DemoDeviceEditorDialog *demo = window->demoDeviceDialog();
    demo->open();
    const QImage demoPicture = demo->grab().toImage();
    GuiTest::saveScreenshot(demo, QStringLiteral("designer-demo-device-editor"));
    demo->reject();
    QCOMPARE(demoPicture.pixelColor(1, 1), QColor(complementBlack));

    PresetImportDialog import(designer.project.registry(), designer.project.manager()->deviceTypeId(),
                              QFileInfo(file).absolutePath(), window.get());
    import.show();
    import.fileBrowser()->selectFile(file);
    import.onCurrentFileChanged(file);
    QCOMPARE(import.importState(), PresetImportDialog::SameType);
    QTest::qWait(0);
    const QImage importPicture = import.grab().toImage();
    GuiTest::saveScreenshot(&import, QStringLiteral("designer-preset-import"));
    QCOMPARE(importPicture.pixelColor(importPicture.width() - 2, importPicture.height() - 2),
             QColor(complementBlack));
}

SORVANE_GUITEST_MAIN(TestOrvDeveloperWindow)

#include "tst_orvdeveloperwindow.moc"
