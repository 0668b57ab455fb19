#pragma once

#include <QMainWindow>

class DbManager;
class DemoDeviceEditorDialog;
class ORVDeviceConfigRepo;
class OrvDeviceManager;
class PresetManager;

// The designer window. So far its frame: titled, with the "&Device" menu
// whose "Demo Device Parameters..." edits the project's demo device, and the
// end of the start phase that the manager window marks before building it.
// The pages, plots and project handling come with their own work.
class OrvDeveloperWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Nothing is owned; everything must outlive the window.
    OrvDeveloperWindow(ORVDeviceConfigRepo *registry, DbManager *database, PresetManager *presetManager,
                       OrvDeviceManager *deviceManager, bool developerMode, QWidget *parent = nullptr);
    ~OrvDeveloperWindow() override;

    DemoDeviceEditorDialog *demoDeviceDialog() const { return m_demoDeviceDialog; }

private:
    // The window is built: the start phase that the manager marked is over.
    void removeStartupMarker();

    ORVDeviceConfigRepo *m_registry;
    DbManager *m_database;
    PresetManager *m_presetManager;
    OrvDeviceManager *m_deviceManager;
    DemoDeviceEditorDialog *m_demoDeviceDialog = nullptr;
    bool m_developerMode;
};
