#include "orvdeveloperwindow.h"

#include "commonconstants.h"
#include "dbmanager.h"
#include "demodeviceeditordialog.h"
#include "presetmanager.h"
#include "presetoverviewwidget.h"
#include "projectmanagementui.h"
#include "projectsettings.h"
#include "prompter.h"
#include "startmarker.h"
#include "stylesheet.h"
#include "uiscalefactor.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

OrvDeveloperWindow::OrvDeveloperWindow(ORVDeviceConfigRepo *registry, DbManager *database,
                                       PresetManager *presetManager, OrvDeviceManager *deviceManager,
                                       bool developerMode, QWidget *parent)
    : QMainWindow(parent)
    , m_registry(registry)
    , m_database(database)
    , m_presetManager(presetManager)
    , m_deviceManager(deviceManager)
    , m_developerMode(developerMode)
{
    m_projectManagement = new ProjectManagementUI(m_presetManager, this);
    m_demoDeviceDialog = new DemoDeviceEditorDialog(m_database->demoDeviceTable(), this);
    m_saveAction = new QAction(tr("Save Project"), this);
    m_saveAction->setObjectName(QStringLiteral("saveProjectAction"));
    // The manager window's look, which the designer's dialogs and boxes
    // take from their parent.
    setStyleSheet(loadStyleSheet());

    if (m_presetManager->tryRepairPresets()) {
        Prompter::current().information(this, tr("Presets Were Adapted"),
                                        tr("The Presets in the current working Project have been adapted to the new "
                                           "application version. Please verify that all of the settings are as "
                                           "desired!"));
    }

    const double scale = uiScaleFactor(this);
    auto *central = new QWidget(this);
    auto *centralLayout = new QHBoxLayout(central);
    auto *projectBox = new QGroupBox(tr("Project"), central);
    projectBox->setObjectName(QStringLiteral("projectBox"));
    auto *projectLayout = new QHBoxLayout(projectBox);
    projectLayout->setContentsMargins(0, 0, 0, 0);
    m_presetOverview =
        new PresetOverviewWidget(m_presetManager, m_database->projectSettings(), m_projectManagement, projectBox);
    projectLayout->addWidget(m_presetOverview);
    centralLayout->addWidget(projectBox);
    // Room for the configuration pages and plots that join the page later.
    centralLayout->addStretch(1);
    setMinimumSize(int(320 * scale), int(480 * scale));
    setCentralWidget(central);
    m_saveAction->setEnabled(false);

    buildMenus();
    // The export needs a real model id: the manager refuses a DDD of the
    // generic one as corrupt.
    connect(m_database->projectSettings(), &SqlSingeltonTable::somethingChanged, this, [this](const QString &column) {
        if (column == ProjectSettings::ModelIdColumn)
            updateDddExportAction();
    });
    connect(m_presetManager, &PresetManager::deviceTypeChanged, this, &OrvDeveloperWindow::updateDddExportAction);
    connect(m_presetManager, &PresetManager::projectLoaded, this, &OrvDeveloperWindow::updateDddExportAction);
    updateDddExportAction();
    connect(m_projectManagement, &ProjectManagementUI::projectStateChanged, this, &OrvDeveloperWindow::updateTitle);
    updateTitle();
    m_projectManagement->readSettings();
    connect(qApp, &QCoreApplication::aboutToQuit, this, &OrvDeveloperWindow::saveStateToSettings);
    removeStartupMarker();
}

OrvDeveloperWindow::~OrvDeveloperWindow() = default;

void OrvDeveloperWindow::buildMenus()
{
    ProjectManagementUI *projects = m_projectManagement;
    QMenu *fileMenu = menuBar()->addMenu(tr("&File"));
    QAction *newProject = fileMenu->addAction(QIcon(QStringLiteral("://resources/mono/paper32.png")),
                                              tr("New Project"), projects, [projects] { projects->newProject(false); });
    newProject->setShortcut(QKeySequence::New);
    QAction *open = fileMenu->addAction(QIcon(QStringLiteral("://resources/mono/folder32.png")),
                                        tr("Open Project..."), projects, &ProjectManagementUI::openProject);
    open->setShortcut(QKeySequence::Open);
    fileMenu->addMenu(projects->recentProjectsMenu());
    QAction *import = fileMenu->addAction(tr("Import Presets from Project..."), projects,
                                          &ProjectManagementUI::importPresets);
    import->setShortcut(QKeySequence(tr("Ctrl+I")));
    fileMenu->addAction(m_saveAction);
    m_saveAction->setShortcut(QKeySequence::Save);
    connect(m_saveAction, &QAction::triggered, projects, &ProjectManagementUI::saveProject);
    QAction *saveAs = fileMenu->addAction(tr("Save Project as..."), projects, &ProjectManagementUI::saveProjectAs);
    saveAs->setShortcut(QKeySequence::SaveAs);
    m_exportDddAction = fileMenu->addAction(QIcon(QStringLiteral("://resources/mono/bag32.png")),
                                            tr("Export DDD for Dispatch..."), projects,
                                            &ProjectManagementUI::exportDdd);
    m_exportDddAction->setObjectName(QStringLiteral("exportDddAction"));

    QMenu *deviceMenu = menuBar()->addMenu(tr("&Device"));
    deviceMenu->addAction(tr("Demo Device Parameters..."), m_demoDeviceDialog, &DemoDeviceEditorDialog::open);
}

void OrvDeveloperWindow::updateTitle()
{
    const QString title = tr("%1 Designer").arg(QCoreApplication::applicationName());
    const QString name = m_projectManagement->projectName();
    if (name.isEmpty())
        setWindowTitle(title);
    else if (m_projectManagement->isProjectDirty())
        setWindowTitle(tr("%1* - %2").arg(name, title));
    else
        setWindowTitle(tr("%1 - %2").arg(name, title));
    m_saveAction->setEnabled(!name.isEmpty());
}

void OrvDeveloperWindow::updateDddExportAction()
{
    const int type = m_presetManager->deviceTypeId();
    const ProjectSettings *settings = m_database->projectSettings();
    m_exportDddAction->setEnabled(!dddExportExcludedDeviceTypes.contains(type) && settings
                                  && settings->modelId() != ProjectSettings::NoModelId);
}

void OrvDeveloperWindow::saveStateToSettings()
{
    m_projectManagement->writeSettings();
}

void OrvDeveloperWindow::restoreStateFromSettings()
{
    m_projectManagement->readSettings();
}

void OrvDeveloperWindow::removeStartupMarker()
{
    qDebug() << "Application startup complete";
    StartMarker::remove(StartMarker::developerPhase);
}
