#include "orvdeveloperwindow.h"

#include "dbmanager.h"
#include "demodeviceeditordialog.h"
#include "startmarker.h"

#include <QCoreApplication>
#include <QDebug>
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
    setWindowTitle(tr("%1 Designer").arg(QCoreApplication::applicationName()));
    m_demoDeviceDialog = new DemoDeviceEditorDialog(m_database->demoDeviceTable(), this);
    QMenu *deviceMenu = menuBar()->addMenu(tr("&Device"));
    deviceMenu->addAction(tr("Demo Device Parameters..."), m_demoDeviceDialog, &DemoDeviceEditorDialog::open);
    removeStartupMarker();
}

OrvDeveloperWindow::~OrvDeveloperWindow() = default;

void OrvDeveloperWindow::removeStartupMarker()
{
    qDebug() << "Application startup complete";
    StartMarker::remove(StartMarker::developerPhase);
}
