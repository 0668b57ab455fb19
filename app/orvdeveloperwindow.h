#pragma once

#include <QMainWindow>

class DbManager;
class DemoDeviceEditorDialog;
class ORVDeviceConfigRepo;
class OrvDeviceManager;
class PresetManager;
class PresetOverviewWidget;
class ProjectManagementUI;
class CurveWriter;
class QAction;

// The designer window. So far its project side: the title with the project's
// name, the "&File" menu of the project handling with its recent projects,
// the project page, the "&Device" menu whose "Demo Device Parameters..."
// edits the project's demo device, the project state kept in the settings,
// and the end of the start phase that the manager window marks before
// building it. The configuration pages and plots come with their own work.
class OrvDeveloperWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Nothing is owned; everything must outlive the window.
    OrvDeveloperWindow(ORVDeviceConfigRepo *registry, DbManager *database, PresetManager *presetManager,
                       OrvDeviceManager *deviceManager, bool developerMode, QWidget *parent = nullptr);
    ~OrvDeveloperWindow() override;

    DemoDeviceEditorDialog *demoDeviceDialog() const { return m_demoDeviceDialog; }
    ProjectManagementUI *projectManagement() const { return m_projectManagement; }
    PresetOverviewWidget *presetOverview() const { return m_presetOverview; }
    QAction *saveAction() const { return m_saveAction; }
    QAction *exportDddAction() const { return m_exportDddAction; }

public slots:
    void saveStateToSettings();
    void restoreStateFromSettings();

private:
    void buildMenus();
    void updateTitle();
    // "Export DDD for Dispatch..." only for a project with a model id, and
    // not for the device types whose projects are never exported.
    void updateDddExportAction();
    // The window is built: the start phase that the manager marked is over.
    void removeStartupMarker();

    ORVDeviceConfigRepo *m_registry;
    DbManager *m_database;
    PresetManager *m_presetManager;
    OrvDeviceManager *m_deviceManager;
    ProjectManagementUI *m_projectManagement = nullptr;
    PresetOverviewWidget *m_presetOverview = nullptr;
    DemoDeviceEditorDialog *m_demoDeviceDialog = nullptr;
    QAction *m_saveAction = nullptr;
    QAction *m_exportDddAction = nullptr;
    bool m_developerMode;

    // --- Exports and flashing (orvdeveloperwindowexports.cpp) ---
    // File names are asked through the Prompter, the last folders kept in
    // the settings; the work is the preset manager's or the curve writer's.
private slots:
    // The simulated curves of the working preset as .spk files in a new folder.
    void saveCurves();
    void exportPresetToBinary();
    void exportPresetToXml();
    // The whole project as a binary flash image.
    void exportProjectToBinary();
    // Flashes the project onto a DSP module without USB connector, in a
    // FlashLogBox that lives as long as this call.
    void flashProject();

private:
    // Made with the window; the first curve export makes it when the
    // window has not.
    CurveWriter *curveWriter();

    CurveWriter *m_curveWriter = nullptr;
    // --- End of exports and flashing ---
};
