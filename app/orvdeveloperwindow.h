#pragma once

#include "abstractinputselection.h"
#include "componentid.h"

#include <QList>
#include <QMainWindow>
#include <QSet>

class AbstractConfigurationWidget;
class CrossoverConfigurationWidget;
class CurveWriter;
class DbManager;
class DemoDeviceEditorDialog;
class EqConfigurationWidget;
class ExportVt3GroupBox;
class GlassOverlay;
class InputConfigurationWidget;
class LimiterConfigurationWidget;
class ORVDeviceConfigRepo;
class OrvChannelEditor;
class OrvDeviceManager;
class PlotGroup;
class PresetManager;
class PresetOverviewWidget;
class ProjectManagementUI;
class QAction;
class QGroupBox;
class QMenu;
class QTabWidget;
class ResourceOverviewWidget;
class RoutingSimulation;
class SignalFlowWindow;
class TreeItemAddress;

// The designer window "<application> Designer": on the left the project
// page, the output routing (device type 135), the VT3 panel (device type
// 134) and the working preset's DSP resources; in the middle the
// configuration pages as tabs; on the right the curve panel. The signal-flow
// window is its tool window; the two keep the current page and the selected
// box in step. Menus: project files ("&File"), the demo device and flashing
// ("&Device"), which parts are shown ("&Window"), virtual outputs
// ("&Preset") and, in developer mode, the exports ("&Developer").
//
// Everything edits the preset manager's working preset; the window keeps no
// design data. It follows the project's device type (what is offered) and
// the working preset (what the virtual output entries may do). It ends the
// start phase that the manager window marks before building it.
class OrvDeveloperWindow : public QMainWindow, public AbstractInputSelection
{
    Q_OBJECT

public:
    // The pages as the window knows them, whatever their tab.
    enum PageKind { InputsPage, SpeakersPage, CrossoverPage, EqGainPage, LimiterPage };

    // Nothing is owned; everything must outlive the window.
    OrvDeveloperWindow(ORVDeviceConfigRepo *registry, DbManager *database, PresetManager *presetManager,
                       OrvDeviceManager *deviceManager, bool developerMode, QWidget *parent = nullptr);
    ~OrvDeveloperWindow() override;

    DemoDeviceEditorDialog *demoDeviceDialog() const { return m_demoDeviceDialog; }
    ProjectManagementUI *projectManagement() const { return m_projectManagement; }
    PresetOverviewWidget *presetOverview() const { return m_presetOverview; }
    QAction *saveAction() const { return m_saveAction; }
    QAction *exportDddAction() const { return m_exportDddAction; }

    // The parts of the window. A page is filled when its tab first comes to
    // the front, or when it is asked for here.
    const QList<AbstractConfigurationWidget *> &pages() const;
    // The page of that kind; null while this program has none.
    AbstractConfigurationWidget *page(PageKind kind) const;
    QTabWidget *pageTabs() const { return m_pageTabs; }
    QGroupBox *outputRoutingBox() const { return m_outputRoutingBox; }
    OrvChannelEditor *channelEditor() const { return m_channelEditor; }
    ExportVt3GroupBox *vt3Panel() const { return m_vt3Panel; }
    QGroupBox *projectBox() const { return m_projectBox; }
    ResourceOverviewWidget *presetStatus() const { return m_presetStatus; }
    QWidget *leftColumn() const { return m_leftColumn; }
    PlotGroup *plotGroup() const { return m_plotGroup; }
    GlassOverlay *glassOverlay() const { return m_glassOverlay; }
    SignalFlowWindow *signalFlowWindow() const { return m_signalFlowWindow; }
    QAction *flashAction() const { return m_flashAction; }
    QAction *exportProjectAction() const { return m_exportProjectAction; }
    QAction *exportCurvesAction() const { return m_exportCurvesAction; }
    QAction *exportPresetToBinaryAction() const { return m_exportPresetToBinaryAction; }
    QAction *exportPresetToXmlAction() const { return m_exportPresetToXmlAction; }
    // "Project View", "Preset Editor View", "Plot View", "Signal Flow".
    QList<QAction *> viewActions() const;
    // Add above, add below, remove above, remove below.
    QList<QAction *> virtualOutputActions() const;

    // The input the current page has selected: the crossover page's or the
    // EQ / Gain page's, -1 on the other pages.
    int currentlySelectedInput() const override;
    QMetaObject::Connection connectCurrentlySelectedInputChanged(QObject *receiver,
                                                                 std::function<void()> slot) const override;

    // Adds or removes one virtual output of the working preset: above is the
    // high-frequency side (after the real outputs), below the low-frequency
    // side (in front of them).
    void changeVirtualOutputNumber(bool add, bool above);

    // Shows the window as the manager's "open" does. The first time it opens
    // at the size that gives the plots room for their scales and titles
    // (openingSize()), or maximised where the available screen area is
    // smaller; later it comes back as the user left it, restored when
    // closed or minimised.
    void openWindow();
    // 1400 by 820 times the UI scale factor.
    QSize openingSize() const;
    // Shows, hides, enables and disables the parts by the project's device
    // type and the kind of working preset.
    void updateUIStructure();

signals:
    void currentlySelectedInputChanged();

public slots:
    void saveStateToSettings();
    void restoreStateFromSettings();

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The signal-flow window belongs to this window: it closes with it.
    void closeEvent(QCloseEvent *event) override;

private:
    // Makes the configuration pages of this program in tab order and
    // connects what is particular to each.
    void createPages();
    void addPage(PageKind kind, AbstractConfigurationWidget *page);
    // Fills the page once (its init()).
    void initPage(AbstractConfigurationWidget *page) const;
    AbstractConfigurationWidget *pageWithoutInit(PageKind kind) const;
    // The tab that shows the page of that kind; -1 without one.
    int tabOf(PageKind kind) const;
    void buildMenus();
    void updateTitle();
    // "Export DDD for Dispatch..." only for a project with a model id, and
    // not for the device types whose projects are never exported.
    void updateDddExportAction();
    void updateVirtualOutputActions();
    void updateWindowSize();
    void onPresetStructureChanged(const TreeItemAddress &address);
    void onPresetValueChanged(const TreeItemAddress &address);
    // A box picked in the signal-flow window shows its page.
    void showSignalFlowComponent(SignalFlow::ComponentId id);
    // The box of the current page (and its output or input) in the
    // signal-flow window.
    void syncSignalFlowToPage();
    // Whether the working preset comes from the project's preset list
    // rather than from a device.
    bool isProjectPreset() const;
    // The window is built: the start phase that the manager marked is over.
    void removeStartupMarker();

    ORVDeviceConfigRepo *m_registry;
    DbManager *m_database;
    PresetManager *m_presetManager;
    OrvDeviceManager *m_deviceManager;
    RoutingSimulation *m_routingSimulation;
    ProjectManagementUI *m_projectManagement = nullptr;
    QList<AbstractConfigurationWidget *> m_pages;
    EqConfigurationWidget *m_eqPage = nullptr;
    CrossoverConfigurationWidget *m_crossoverPage = nullptr;
    LimiterConfigurationWidget *m_limiterPage = nullptr;
    QList<PageKind> m_pageKinds;
    // Filling a page changes no state of the window that callers see.
    mutable QSet<AbstractConfigurationWidget *> m_initializedPages;
    QGroupBox *m_outputRoutingBox = nullptr;
    OrvChannelEditor *m_channelEditor = nullptr;
    ExportVt3GroupBox *m_vt3Panel = nullptr;
    QGroupBox *m_projectBox = nullptr;
    PresetOverviewWidget *m_presetOverview = nullptr;
    ResourceOverviewWidget *m_presetStatus = nullptr;
    QTabWidget *m_pageTabs = nullptr;
    QWidget *m_leftColumn = nullptr;
    PlotGroup *m_plotGroup = nullptr;
    GlassOverlay *m_glassOverlay = nullptr;
    DemoDeviceEditorDialog *m_demoDeviceDialog = nullptr;
    SignalFlowWindow *m_signalFlowWindow = nullptr;
    QAction *m_saveAction = nullptr;
    QAction *m_exportDddAction = nullptr;
    QAction *m_flashAction = nullptr;
    QAction *m_exportProjectAction = nullptr;
    QAction *m_exportCurvesAction = nullptr;
    QAction *m_exportPresetToBinaryAction = nullptr;
    QAction *m_exportPresetToXmlAction = nullptr;
    QAction *m_projectViewAction = nullptr;
    QAction *m_presetEditorViewAction = nullptr;
    QAction *m_plotViewAction = nullptr;
    QAction *m_signalFlowAction = nullptr;
    QAction *m_addAboveAction = nullptr;
    QAction *m_addBelowAction = nullptr;
    QAction *m_removeAboveAction = nullptr;
    QAction *m_removeBelowAction = nullptr;
    bool m_developerMode;
    bool m_openedBefore = false;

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
