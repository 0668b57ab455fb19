/*
 * Builds the designer's main window around the working preset: a left column of project boxes,
 * tabbed editing pages, the plots and the menus. The constructor creates the widgets, then the
 * pages, then the menus, and connects signals before the stored state is read, because the update
 * methods use what the earlier steps made. Afterwards signals from the preset manager, the preset
 * and the project settings drive those update methods, which enable tabs and actions and set the
 * window's size limits. Pages are filled when first needed. The tabs and the signal-flow window
 * follow each other.
 */
#include "orvdeveloperwindow.h"

#include "basicconfigurationwidget.h"
#include "commonconstants.h"
#include "crossoverconfigurationwidget.h"
#include "curvewriter.h"
#include "dbmanager.h"
#include "eqconfigurationwidget.h"
#include "demodeviceeditordialog.h"
#include "devicepreset.h"
#include "exportvt3groupbox.h"
#include "glassoverlay.h"
#include "inputconfigurationwidget.h"
#include "limiterconfigurationwidget.h"
#include "measurementimportui.h"
#include "orvchanneleditor.h"
#include "orvdevicemodels.h"
#include "orvoutputorder.h"
#include "plotgroup.h"
#include "presetmanager.h"
#include "presetoverviewwidget.h"
#include "projectmanagementui.h"
#include "projectsettings.h"
#include "prompter.h"
#include "resourceoverviewwidget.h"
#include "screenroom.h"
#include "settingswritewatch.h"
#include "signalflowwindow.h"
#include "startmarker.h"
#include "stylecolours.h"
#include "stylesheet.h"
#include "treeitemaddress.h"
#include "uiscalefactor.h"
#include "zevexception.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Whole pixels of a size in units of the UI scale factor, as every size of
// the window is given.
int scaled(double scale, int size)
{
    // The fraction is cut off, not rounded: 210 at a scale of 1.25 gives 262.5 and so 262.
    return int(size * scale);
}

// Equal to Qt's QWIDGETSIZE_MAX, a widget's default maximum. Setting it as the maximum width lifts
// the limit that an earlier setFixedWidth() left on the window.
constexpr int largestWidgetSize = 16777215;

} // namespace

OrvDeveloperWindow::OrvDeveloperWindow(ORVDeviceConfigRepo *registry, DbManager *database,
                                       PresetManager *presetManager, OrvDeviceManager *deviceManager,
                                       bool developerMode, QWidget *parent)
    : QMainWindow(parent)
    , m_registry(registry)
    , m_database(database)
    , m_presetManager(presetManager)
    , m_deviceManager(deviceManager)
    , m_routingSimulation(presetManager->routingSimulation())
    , m_developerMode(developerMode)
{
    // Before any child exists: a change of the window flags re-applies the
    // style sheet to every widget in the window, which with all pages built
    // took longer than the rest of the opening.
    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint | Qt::WindowMaximizeButtonHint);
    // The signal connections at the end of the constructor are bound to the object returned here,
    // while the later methods ask the manager for the working preset again.
    DevicePreset *preset = m_presetManager->workingPreset();
    m_curveWriter = new CurveWriter(m_routingSimulation, this);
    m_projectManagement = new ProjectManagementUI(m_presetManager, this);
    // Settings that cannot be stored did not keep the project's unsaved
    // state of the last run, and will not keep this one's. Each store is
    // checked at once, also from inside a commit of the working project
    // (the watch tells it later, from the event loop).
    SettingsWriteWatch *settingsWatch = SettingsWriteWatch::current();
    if (settingsWatch) {
        // The direct connection runs the check inside the emit, before the code that stored the
        // state goes on.
        connect(m_projectManagement, &ProjectManagementUI::stateStored, settingsWatch,
                &SettingsWriteWatch::checkAfterStore, Qt::DirectConnection);
        // Has to be said before readSettings() near the end of the constructor reads the stored
        // state back.
        if (settingsWatch->markedByEarlierRun())
            m_projectManagement->treatStoredStateAsUnknown();
    }

    // The boxes start as children of the window; the layouts further down move them to their final
    // parents, so their order here does not decide where they appear.
    m_outputRoutingBox = new QGroupBox(tr("Output Routing"), this);
    m_outputRoutingBox->setObjectName(QStringLiteral("outputRoutingBox"));
    m_vt3Panel = new ExportVt3GroupBox(m_presetManager, true, this);
    m_projectBox = new QGroupBox(tr("Project"), this);
    m_projectBox->setObjectName(QStringLiteral("projectBox"));
    m_presetStatus = new ResourceOverviewWidget(this);
    m_pageTabs = new QTabWidget(this);
    m_pageTabs->setObjectName(QStringLiteral("pageTabs"));
    m_leftColumn = new QWidget(this);
    m_leftColumn->setObjectName(QStringLiteral("leftColumn"));
    m_plotGroup = new PlotGroup(m_routingSimulation, m_database->projectSettings(),
                                m_database->extraMeasurementListModel(), this,
                                MeasurementImportUI::importMeasurementFromUserFile, this);
    // Lies in no layout, so resizeEvent() has to keep it as large as the window.
    m_glassOverlay = new GlassOverlay(this);
    m_demoDeviceDialog = new DemoDeviceEditorDialog(m_database->demoDeviceTable(), this);
    m_signalFlowWindow = new SignalFlowWindow(m_routingSimulation, preset, this);

    // These three actions are made ahead of the menus. The save and flash actions get their menu
    // places in buildMenus(), the project export only in developer mode, yet updateUIStructure()
    // switches it in either case.
    m_saveAction = new QAction(tr("Save Project"), this);
    m_saveAction->setObjectName(QStringLiteral("saveProjectAction"));
    m_flashAction = new QAction(tr("Flash Project to (non-USB) DSP-module..."), this);
    m_exportProjectAction = new QAction(tr("Export Project to Binary..."), this);
    // The manager window's look, which the designer's dialogs and boxes take
    // from their parent, with the designer's own rules for plots, tables and
    // edited values after it.
    setStyleSheet(loadStyleSheet() + developerWindowStyleSheet);

    // Runs before the status box, the channel editor and the pages are given the preset, so that
    // they are set up from the adapted one.
    if (m_presetManager->tryRepairPresets()) {
        Prompter::current().information(this, tr("Presets Were Adapted"),
                                        tr("The Presets in the current working Project have been adapted to the new "
                                           "application version. Please verify that all of the settings are as "
                                           "desired!"));
    }
    m_presetStatus->setPreset(preset);

    const double scale = uiScaleFactor(this);
    auto *central = new QWidget(this);
    auto *centralLayout = new QHBoxLayout(central);
    auto *projectLayout = new QHBoxLayout(m_projectBox);
    projectLayout->setContentsMargins(0, 0, 0, 0);
    m_presetOverview =
        new PresetOverviewWidget(m_presetManager, m_database->projectSettings(), m_projectManagement, m_projectBox);
    projectLayout->addWidget(m_presetOverview);
    m_presetStatus->setTitle(tr("Preset Status"));

    auto *routingLayout = new QVBoxLayout(m_outputRoutingBox);
    m_channelEditor = new OrvChannelEditor(m_outputRoutingBox);
    routingLayout->addWidget(m_channelEditor);
    m_channelEditor->setPreset(preset);

    auto *leftLayout = new QVBoxLayout(m_leftColumn);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives the project box the spare height of the column; the boxes below it
    // stay at the height they ask for.
    leftLayout->addWidget(m_projectBox, 1);
    leftLayout->addWidget(m_outputRoutingBox);
    leftLayout->addWidget(m_vt3Panel);
    leftLayout->addWidget(m_presetStatus);
    // The 10 pixels come off after scaling and do not grow with it: at a scale of 1.5 this is 315
    // - 10 = 305, not the 300 that scaling 200 would give.
    m_presetOverview->setFixedWidth(scaled(scale, 210) - 10);
    m_outputRoutingBox->setFixedWidth(scaled(scale, 210));
    m_vt3Panel->setFixedWidth(scaled(scale, 210));
    m_projectBox->setMaximumWidth(scaled(scale, 210));
    m_presetStatus->setMaximumWidth(scaled(scale, 210));
    m_leftColumn->setMaximumWidth(scaled(scale, 210));

    // The page tabs take their place first: a widget moved into another
    // parent is styled anew with everything in it, so the pages join the
    // window once, where they stay.
    m_pageTabs->setFixedWidth(scaled(scale, 410));
    centralLayout->addWidget(m_leftColumn);
    centralLayout->addWidget(m_pageTabs);
    centralLayout->addWidget(m_plotGroup);
    setCentralWidget(central);
    // Must come before buildMenus() and the updates below, which look pages up by kind or connect
    // to the tabs.
    createPages();

    m_saveAction->setEnabled(false);

    // Creates the view, virtual output and DDD export actions that the update methods dereference
    // without a check, so no update may run before it.
    buildMenus();

    connect(m_projectManagement, &ProjectManagementUI::projectStateChanged, this, &OrvDeveloperWindow::updateTitle);
    connect(m_presetManager, &PresetManager::projectLoaded, m_plotGroup, &PlotGroup::reloadSettings);
    // A project read from a file brings its own model id.
    connect(m_presetManager, &PresetManager::projectLoaded, this, &OrvDeveloperWindow::updateDddExportAction);
    // Saving, downloading and curve export share one overlay. Whichever of them finishes hides it,
    // without counting how many have started.
    connect(m_presetManager, &PresetManager::savingPreset, m_glassOverlay, &GlassOverlay::showComputingFir);
    connect(m_presetManager, &PresetManager::finishedSavingPreset, m_glassOverlay, &GlassOverlay::hideOverlay);
    connect(m_presetManager, &PresetManager::downloadingPreset, m_glassOverlay, &GlassOverlay::showDownloading);
    connect(m_presetManager, &PresetManager::finishedDownloadingPreset, m_glassOverlay, &GlassOverlay::hideOverlay);
    // The device type and the preset's address both decide which tabs are enabled, so a change of
    // either runs the whole update.
    connect(m_presetManager, &PresetManager::deviceTypeChanged, this, &OrvDeveloperWindow::updateUIStructure);
    connect(m_presetManager, &PresetManager::workingPresetAddrChanged, this, &OrvDeveloperWindow::updateUIStructure);
    connect(m_curveWriter, &CurveWriter::savingCurves, m_glassOverlay, &GlassOverlay::showComputingFir);
    connect(m_curveWriter, &CurveWriter::finishedSavingCurves, m_glassOverlay, &GlassOverlay::hideOverlay);
    connect(m_signalFlowWindow, &SignalFlowWindow::activeComponentChanged, this,
            &OrvDeveloperWindow::showSignalFlowComponent);
    // Qt calls slots in the order they were connected, so the handler from createPages() has
    // filled the new page before this one asks for its output.
    connect(m_pageTabs, &QTabWidget::currentChanged, this, &OrvDeveloperWindow::syncSignalFlowToPage);
    // Passed on as the window's own signal, because the answer of currentlySelectedInput() depends
    // on the tab in front and not just on the choice within a page.
    connect(m_pageTabs, &QTabWidget::currentChanged, this, &OrvDeveloperWindow::currentlySelectedInputChanged);
    // The export needs a real model id: the manager refuses a DDD of the
    // generic one as corrupt.
    connect(m_database->projectSettings(), &SqlSingeltonTable::somethingChanged, this, [this](const QString &column) {
        if (column == ProjectSettings::ModelIdColumn)
            updateDddExportAction();
    });
    connect(preset, &DevicePreset::valueChanged, this, &OrvDeveloperWindow::onPresetValueChanged);
    connect(preset, &DevicePreset::structureChanged, this, &OrvDeveloperWindow::onPresetStructureChanged);
    connect(preset, &DevicePreset::presetChanged, this, &OrvDeveloperWindow::updateVirtualOutputActions);

    // From here on the first state is set by hand, since nothing has signalled a change yet.
    updateVirtualOutputActions();
    updateTitle();
    setMinimumSize(scaled(scale, 1024), scaled(scale, 690));

    // Replaces the minimum size just set with the limits that fit the visible parts, and gives the
    // tabs and exports their first state.
    updateUIStructure();
    // Read after the connections are made, so that a project signal raised while restoring reaches
    // the title, the plots and the actions.
    m_projectManagement->readSettings();
    if (settingsWatch) {
        // Comes after readSettings(), since until then the state of the earlier run was still to
        // be read.
        if (settingsWatch->markedByEarlierRun())
            settingsWatch->earlierStateReplaced();
        connect(settingsWatch, &SettingsWriteWatch::notStored, m_projectManagement,
                &ProjectManagementUI::noteSettingsNotStored);
        // A report made before the connection above existed would be lost, so it is passed on
        // here.
        if (settingsWatch->hasReported())
            m_projectManagement->noteSettingsNotStored();
    }
    // The first tab came to the front while the pages were being added, before this window
    // listened to the tabs, so its component is marked by hand.
    syncSignalFlowToPage();
    connect(qApp, &QCoreApplication::aboutToQuit, this, &OrvDeveloperWindow::saveStateToSettings);
    // The last step on purpose: an exception thrown earlier in the constructor does not get here,
    // and the marker is then not removed by this window.
    removeStartupMarker();
}

// What was created with the window as its parent is deleted by Qt's parent ownership.
OrvDeveloperWindow::~OrvDeveloperWindow() = default;

// Creates the five pages and puts them into the tabs in the order InputsPage, SpeakersPage,
// CrossoverPage, EqGainPage, LimiterPage. The EQ and crossover pages also keep typed pointers,
// because their input choice is not asked for through the common page class.
void OrvDeveloperWindow::createPages()
{
    m_eqPage = new EqConfigurationWidget(m_presetManager);
    m_crossoverPage = new CrossoverConfigurationWidget(m_presetManager);
    connect(m_eqPage, &EqConfigurationWidget::currentInputChanged, this,
            &OrvDeveloperWindow::currentlySelectedInputChanged);
    connect(m_crossoverPage, &CrossoverConfigurationWidget::currentInputChanged, this,
            &OrvDeveloperWindow::currentlySelectedInputChanged);
    addPage(InputsPage, new InputConfigurationWidget(m_presetManager));
    addPage(SpeakersPage, new BasicConfigurationWidget(m_presetManager, m_database->projectSettings()));
    addPage(CrossoverPage, m_crossoverPage);
    addPage(EqGainPage, m_eqPage);
    m_limiterPage = new LimiterConfigurationWidget(m_presetManager);
    addPage(LimiterPage, m_limiterPage);
    // The signal-flow window marks the master EQ of the input the EQ page shows.
    connect(m_eqPage, &EqConfigurationWidget::currentInputChanged, this, &OrvDeveloperWindow::syncSignalFlowToPage);
    // Only the page in front is filled now; together the five pages made up
    // most of the opening. Connected before anything else follows the tabs,
    // so that a page is filled before it is asked for its output or input.
    connect(m_pageTabs, &QTabWidget::currentChanged, this, [this](int tab) {
        // QTabWidget reports -1 when no tab is left, hence the range check. The first tab was
        // already in front before this connection existed, which is why addPage() fills that page
        // itself.
        if (tab >= 0 && tab < m_pages.size())
            initPage(m_pages.at(tab));
    });
}

// Appends to both lists and to the tabs in step, so that one index serves all three:
// m_pages.at(i), m_pageKinds.at(i) and tab i belong together. syncSignalFlowToPage() relies on
// this, so moving, inserting or removing tabs would need the lists changed with them.
void OrvDeveloperWindow::addPage(PageKind kind, AbstractConfigurationWidget *page)
{
    m_pages.append(page);
    m_pageKinds.append(kind);
    // The first tab is in front at once. It is filled before it joins the
    // window, as every page was: filled inside the hidden window, its
    // boxes came out too narrow for their texts.
    if (m_pageTabs->count() == 0)
        initPage(page);
    // The tab widget becomes the page's parent. For every page but the first, title() is called
    // here before init(), so a title must not depend on what init() builds.
    m_pageTabs->addTab(page, page->title());
    connect(page, &AbstractConfigurationWidget::currentOutputTabChanged, this,
            &OrvDeveloperWindow::syncSignalFlowToPage);
}

// Fills a page at its first use and does nothing on later calls. It is const so that the const
// accessors below can fill pages on demand.
void OrvDeveloperWindow::initPage(AbstractConfigurationWidget *page) const
{
    if (m_initializedPages.contains(page))
        return;
    // Noted before init() runs, so that a call coming back here for the same page from inside
    // init() returns at once instead of filling it twice.
    m_initializedPages.insert(page);
    page->init();
}

// Fills every page that is still empty before handing out the list, so the first call bears the
// cost that the opening put off.
const QList<AbstractConfigurationWidget *> &OrvDeveloperWindow::pages() const
{
    for (AbstractConfigurationWidget *each : m_pages)
        initPage(each);
    return m_pages;
}

// The page of a kind, filled if it was not yet, or null when no page of that kind was added.
AbstractConfigurationWidget *OrvDeveloperWindow::page(PageKind kind) const
{
    AbstractConfigurationWidget *found = pageWithoutInit(kind);
    if (found)
        initPage(found);
    return found;
}

// For callers that need only the pointer. tabOf() goes this way: with page() instead, the first
// updateUIStructure() would fill all five pages during the opening.
AbstractConfigurationWidget *OrvDeveloperWindow::pageWithoutInit(PageKind kind) const
{
    const int i = m_pageKinds.indexOf(kind);
    return i < 0 ? nullptr : m_pages.at(i);
}

// The tab index of a kind, or -1 without such a page; callers that act on the tab check for that
// first.
int OrvDeveloperWindow::tabOf(PageKind kind) const
{
    AbstractConfigurationWidget *shown = pageWithoutInit(kind);
    return shown ? m_pageTabs->indexOf(shown) : -1;
}

// The actions exist from buildMenus() on. The order is that of the Window menu.
QList<QAction *> OrvDeveloperWindow::viewActions() const
{
    return {m_projectViewAction, m_presetEditorViewAction, m_plotViewAction, m_signalFlowAction};
}

QList<QAction *> OrvDeveloperWindow::virtualOutputActions() const
{
    return {m_addAboveAction, m_addBelowAction, m_removeAboveAction, m_removeBelowAction};
}

// Fills the menu bar and creates the actions whose state the update methods set later. Needs the
// left column, the tabs, the plots and the signal-flow window, since the view actions connect to
// them.
void OrvDeveloperWindow::buildMenus()
{
    ProjectManagementUI *projects = m_projectManagement;
    QMenu *fileMenu = menuBar()->addMenu(tr("&File"));
    // The lambda fixes the argument to false, so the checked state that triggered() carries is not
    // passed on.
    QAction *newProject = fileMenu->addAction(QIcon(QStringLiteral("://resources/mono/paper32.png")),
                                              tr("New Project"), projects, [projects] { projects->newProject(false); });
    newProject->setShortcut(QKeySequence::New);
    QAction *open = fileMenu->addAction(QIcon(QStringLiteral("://resources/mono/folder32.png")),
                                        tr("Open Project..."), projects, &ProjectManagementUI::openProject);
    open->setShortcut(QKeySequence::Open);
    // QMenu::addMenu() does not take ownership of a menu handed to it, so this one still belongs
    // to the project management.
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
    deviceMenu->addSeparator();
    deviceMenu->addAction(m_flashAction);
    connect(m_flashAction, &QAction::triggered, this, &OrvDeveloperWindow::flashProject);

    QMenu *windowMenu = menuBar()->addMenu(tr("&Window"));
    m_projectViewAction = windowMenu->addAction(tr("Project View"));
    m_projectViewAction->setShortcut(QKeySequence(tr("Alt+0")));
    m_presetEditorViewAction = windowMenu->addAction(tr("Preset Editor View"));
    m_presetEditorViewAction->setShortcut(QKeySequence(tr("Alt+1")));
    m_plotViewAction = windowMenu->addAction(tr("Plot View"));
    m_plotViewAction->setShortcut(QKeySequence(tr("Alt+2")));
    for (QAction *view : {m_projectViewAction, m_presetEditorViewAction, m_plotViewAction}) {
        view->setCheckable(true);
        // Checked before the toggled signals are connected further down, so that the initial state
        // triggers neither a change of visibility nor a new window size.
        view->setChecked(true);
    }
    windowMenu->addSeparator();
    m_signalFlowAction = windowMenu->addAction(tr("Signal Flow"));
    m_signalFlowAction->setShortcut(QKeySequence(tr("Alt+4")));
    m_signalFlowAction->setCheckable(true);
    // Needs no updateWindowSize(), unlike the two views below: the size limits depend on the plots
    // and the pages alone.
    connect(m_projectViewAction, &QAction::toggled, m_leftColumn, &QWidget::setVisible);
    connect(m_presetEditorViewAction, &QAction::toggled, this, [this](bool on) {
        // Visibility first, then the size, because updateWindowSize() reads which parts are
        // visible.
        m_pageTabs->setVisible(on);
        updateWindowSize();
    });
    connect(m_plotViewAction, &QAction::toggled, this, [this](bool on) {
        m_plotGroup->setVisible(on);
        updateWindowSize();
    });
    connect(m_signalFlowAction, &QAction::toggled, this, [this](bool on) {
        if (on)
            m_signalFlowWindow->showNormal();
        else
            m_signalFlowWindow->close();
    });
    // The way back, for when the window is closed by its own button. The two connections do not
    // chase each other: setChecked() with the state the action already has emits no toggled
    // signal.
    connect(m_signalFlowWindow, &SignalFlowWindow::visibilityChanged, m_signalFlowAction, &QAction::setChecked);

    QMenu *presetMenu = menuBar()->addMenu(tr("&Preset"));
    const QIcon plus(QStringLiteral("://resources/mono/plus32.png"));
    const QIcon minus(QStringLiteral(":/zev_icons/remove_icon"));
    // The two flags are "add" and "above", in that order, in all four actions.
    m_addAboveAction = presetMenu->addAction(plus, tr("Add virtual output above"), this,
                                             [this] { changeVirtualOutputNumber(true, true); });
    m_addBelowAction = presetMenu->addAction(plus, tr("Add virtual output below"), this,
                                             [this] { changeVirtualOutputNumber(true, false); });
    m_removeAboveAction = presetMenu->addAction(minus, tr("Remove virtual output above"), this,
                                                [this] { changeVirtualOutputNumber(false, true); });
    m_removeBelowAction = presetMenu->addAction(minus, tr("Remove virtual output below"), this,
                                                [this] { changeVirtualOutputNumber(false, false); });

    // The exports exist without developer mode too (the project export
    // follows the device type all the same); only the menu is left out.
    m_exportCurvesAction = new QAction(tr("Export Curves as spks..."), this);
    m_exportPresetToBinaryAction = new QAction(tr("Export current Preset to binary..."), this);
    m_exportPresetToXmlAction = new QAction(tr("Export current Preset to xml..."), this);
    connect(m_exportCurvesAction, &QAction::triggered, this, &OrvDeveloperWindow::saveCurves);
    connect(m_exportProjectAction, &QAction::triggered, this, &OrvDeveloperWindow::exportProjectToBinary);
    connect(m_exportPresetToBinaryAction, &QAction::triggered, this, &OrvDeveloperWindow::exportPresetToBinary);
    connect(m_exportPresetToXmlAction, &QAction::triggered, this, &OrvDeveloperWindow::exportPresetToXml);
    if (m_developerMode) {
        QMenu *developerMenu = menuBar()->addMenu(tr("&Developer"));
        developerMenu->addAction(m_exportCurvesAction);
        developerMenu->addSeparator();
        developerMenu->addAction(m_exportProjectAction);
        developerMenu->addAction(m_exportPresetToBinaryAction);
        developerMenu->addAction(m_exportPresetToXmlAction);
    }
}

// The input chosen on the page in front, or -1 while a page without an input choice is shown. The
// EQ and crossover pages each keep their own choice, so changing between the two tabs can change
// the result.
int OrvDeveloperWindow::currentlySelectedInput() const
{
    const int tab = m_pageTabs->currentIndex();
    if (tab == tabOf(CrossoverPage))
        return m_crossoverPage->currentInput();
    if (tab == tabOf(EqGainPage))
        return m_eqPage->currentInput();
    return -1;
}

// The slot gets no argument and has to ask currentlySelectedInput() itself. With the receiver as
// context, Qt ends the connection when the receiver is destroyed; the returned handle lets the
// caller end it earlier.
QMetaObject::Connection OrvDeveloperWindow::connectCurrentlySelectedInputChanged(QObject *receiver,
                                                                                 std::function<void()> slot) const
{
    return connect(this, &OrvDeveloperWindow::currentlySelectedInputChanged, receiver, std::move(slot));
}

// An address without a device stands for a preset of the project itself; with a device, the preset
// is edited on that device.
bool OrvDeveloperWindow::isProjectPreset() const
{
    return m_presetManager->workingPresetAddr().device == nullptr;
}

// Brings tabs, boxes, exports, signal-flow components and window size in line with the device type
// and the preset's address. It derives everything from the present state, so it can be called
// again at any time after buildMenus().
void OrvDeveloperWindow::updateUIStructure()
{
    const int type = m_presetManager->deviceTypeId();
    // Logged in hexadecimal, while the comparisons below are decimal: type 134 appears as 0x86 and
    // type 135 as 0x87.
    qDebug() << "Updating UI structure... Current device type is:" << QStringLiteral("0x%1").arg(type, 0, 16);
    const bool vt3 = type == 134;
    const bool projectPreset = isProjectPreset();
    const auto enableTab = [this](PageKind kind, bool enabled) {
        const int tab = tabOf(kind);
        if (tab >= 0)
            m_pageTabs->setTabEnabled(tab, enabled);
    };
    // Two independent conditions: a project preset on type 134 keeps the speakers, crossover and
    // limiter tabs, while a device's preset on another type keeps inputs, EQ and limiter. The
    // limiter tab is thus enabled in every combination.
    enableTab(InputsPage, !vt3);
    enableTab(EqGainPage, !vt3);
    enableTab(SpeakersPage, projectPreset);
    enableTab(CrossoverPage, projectPreset);
    enableTab(LimiterPage, true);

    m_vt3Panel->setVisible(vt3);
    // Type 135 shows the routing box and type 134 the panel above; other types show neither.
    m_outputRoutingBox->setVisible(type == 135);

    m_flashAction->setEnabled(!vt3);
    m_exportProjectAction->setEnabled(!vt3);
    updateDddExportAction();

    // The same conditions as for the tabs, so that a component is not offered while the page it
    // leads to is disabled. Speaker and ChannelEqDelay share the speakers page and so its
    // condition.
    m_signalFlowWindow->setComponentTypeEnabled(SignalFlow::Speaker, projectPreset);
    m_signalFlowWindow->setComponentTypeEnabled(SignalFlow::ChannelEqDelay, projectPreset);
    m_signalFlowWindow->setComponentTypeEnabled(SignalFlow::Crossover, projectPreset);
    m_signalFlowWindow->setComponentTypeEnabled(SignalFlow::MasterEq, !vt3);
    m_signalFlowWindow->setComponentTypeEnabled(SignalFlow::Limiter, true);

    // The View choices are applied again from the checked states, so a change of device does not
    // bring back a part the user has hidden.
    m_leftColumn->setVisible(m_projectViewAction->isChecked());
    m_pageTabs->setVisible(m_presetEditorViewAction->isChecked());
    m_plotGroup->setVisible(m_plotViewAction->isChecked());
    m_projectBox->show();
    updateWindowSize();
}

// The export needs both a device type outside the excluded list and a real model id. It is reached
// from three sides: a loaded project, a changed model id and every updateUIStructure().
void OrvDeveloperWindow::updateDddExportAction()
{
    const int type = m_presetManager->deviceTypeId();
    const ProjectSettings *settings = m_database->projectSettings();
    m_exportDddAction->setEnabled(!deviceTypesWithoutDddExport.contains(type) && settings
                                  && settings->modelId() != ProjectSettings::NoModelId);
}

void OrvDeveloperWindow::updateWindowSize()
{
    const double scale = uiScaleFactor(this);
    // isVisibleTo() answers as if the window itself were shown. isVisible() would be false for
    // every part while the constructor runs, and the window would get the narrow limits of the
    // last case.
    if (m_plotGroup->isVisibleTo(this)) {
        // The other two cases fix the width, which sets the minimum and the maximum. Without
        // lifting the maximum here, the window would stay narrow after the plots return.
        setMaximumWidth(largestWidgetSize);
        setMinimumSize(scaled(scale, 1024), scaled(scale, 690));
    } else if (m_pageTabs->isVisibleTo(this)) {
        // Room for the left column and the pages: at scale 1 they take 210 + 410 = 620 of the 640
        // pixels, and the rest is left for margins and spacing.
        setFixedWidth(scaled(scale, 640));
        setMinimumHeight(scaled(scale, 690));
    } else {
        // The left column's 210 plus 10 pixels. The same width applies when that column is hidden
        // too.
        setFixedWidth(scaled(scale, 220));
        setMinimumHeight(scaled(scale, 400));
    }
}

// Adds or removes one virtual output at either end of the preset's outputs, then applies the
// output rules again. Adding also adapts the preset to the available inputs; removing leaves that
// step out.
void OrvDeveloperWindow::changeVirtualOutputNumber(bool add, bool above)
{
    qDebug() << (add ? "add" : "remove") << "virtual output" << (above ? "above" : "below") << "speaker.";
    DevicePreset *preset = m_presetManager->workingPreset();
    // A preset the rules refuse stays as it is; the actions follow it.
    try {
        if (add) {
            // The outputs are ordered from bottom to top: "above" means the end of the list,
            // "below" its beginning. Swapping the calls would change the wrong side of the
            // speaker.
            if (above)
                Orv::appendVirtualOutput(preset);
            else
                Orv::prependVirtualOutput(preset);
            Orv::reapplyOutputRules(preset);
            Orv::adaptToAvailableInputs(preset);
        } else {
            if (above)
                Orv::removeLastOutput(preset);
            else
                Orv::removeFirstOutput(preset);
            Orv::reapplyOutputRules(preset);
        }
    } catch (const ZevException &error) {
        qCritical() << "Changing the virtual outputs failed:" << error.message();
        // Called directly, since a change that broke off need not have raised the preset signals
        // that otherwise lead here.
        updateVirtualOutputActions();
    }
}

// Enables the four actions from the preset's present outputs and refreshes the curve list, which
// depends on the same outputs.
void OrvDeveloperWindow::updateVirtualOutputActions()
{
    const DevicePreset *preset = m_presetManager->workingPreset();
    // All three must hold: a project preset, of the amplifier type, with a device item. The counts
    // below are asked for only then, as && stops at the first false.
    const bool editable =
        isProjectPreset() && preset->presetTypeId() == Orv::AmplifierPresetType && preset->deviceItem();
    // At most six outputs, virtual ones included. With five outputs, one of them virtual above and
    // none below, both add actions and "remove above" are enabled; after one more output, both add
    // actions are off.
    const bool room = editable && Orv::outputCount(preset) < 6;
    m_addAboveAction->setEnabled(room);
    m_addBelowAction->setEnabled(room);
    m_removeAboveAction->setEnabled(editable && Orv::upperVirtualOutputCount(preset) >= 1);
    m_removeBelowAction->setEnabled(editable && Orv::lowerVirtualOutputCount(preset) >= 1);
    m_plotGroup->updateCurveList();
}

void OrvDeveloperWindow::onPresetStructureChanged(const TreeItemAddress &address)
{
    // Just the "device" node itself counts; a change of structure deeper in the tree has a longer
    // address and is passed over.
    if (address == TreeItemAddress{"device"})
        updateVirtualOutputActions();
}

void OrvDeveloperWindow::onPresetValueChanged(const TreeItemAddress &address)
{
    // An empty address has no last tag to look at.
    if (address.isEmpty())
        return;
    const QString tag = address.lastTag();
    // The last tag alone decides, whichever output it belongs to. "virtual" refreshes the curve
    // list as well, through updateVirtualOutputActions(), so "mute" needs only the list.
    if (tag == QLatin1String("virtual"))
        updateVirtualOutputActions();
    else if (tag == QLatin1String("mute"))
        m_plotGroup->updateCurveList();
}

// The counterpart of syncSignalFlowToPage(): brings the page of a chosen component to the front
// and selects its input or output there. Components without a case here, such as Input, leave the
// tabs as they are.
void OrvDeveloperWindow::showSignalFlowComponent(SignalFlow::ComponentId id)
{
    PageKind kind;
    switch (id.type) {
    case SignalFlow::MasterEq:
        kind = EqGainPage;
        break;
    case SignalFlow::Crossover:
        kind = CrossoverPage;
        break;
    // Both lead to the speakers page. In the other direction that page is marked as Speaker.
    case SignalFlow::ChannelEqDelay:
    case SignalFlow::Speaker:
        kind = SpeakersPage;
        break;
    case SignalFlow::Limiter:
        kind = LimiterPage;
        break;
    default:
        return;
    }
    const int tab = tabOf(kind);
    if (tab < 0)
        return;
    // The tab goes first: the change fills the page and marks its current component before the
    // index is set. The id is a copy, so the index stays the chosen one through those signals.
    m_pageTabs->setCurrentIndex(tab);
    // The master EQ is counted by inputs, the other components by outputs.
    if (kind == EqGainPage)
        m_eqPage->setCurrentInput(id.index);
    else
        page(kind)->setCurrentOutput(id.index);
}

// Marks in the signal-flow window what the front page edits. Runs on a change of tab, of a page's
// output and of the EQ page's input; without a tab the default component is passed.
void OrvDeveloperWindow::syncSignalFlowToPage()
{
    const int tab = m_pageTabs->currentIndex();
    SignalFlow::ComponentId component;
    if (tab >= 0) {
        AbstractConfigurationWidget *current = m_pages.at(tab);
        switch (m_pageKinds.at(tab)) {
        case InputsPage:
            // The inputs page has no single current input to ask for, so index 0 is used.
            component = {SignalFlow::Input, 0};
            break;
        case SpeakersPage:
            component = {SignalFlow::Speaker, current->currentOutput()};
            break;
        case CrossoverPage:
            component = {SignalFlow::Crossover, current->currentOutput()};
            break;
        case EqGainPage:
            component = {SignalFlow::MasterEq, currentlySelectedInput()};
            break;
        case LimiterPage:
            component = {SignalFlow::Limiter, current->currentOutput()};
            break;
        }
    }
    m_signalFlowWindow->setActiveComponent(component);
}

QSize OrvDeveloperWindow::openingSize() const
{
    const double scale = uiScaleFactor(this);
    // At a scale of 1.25 this is 1750 x 1025, above the minimum of 1280 x 862. expandedTo() keeps
    // the result valid should the minimum ever be the larger one.
    return QSize(scaled(scale, 1400), scaled(scale, 820)).expandedTo(minimumSize());
}

// The first call chooses size and place; later calls just bring a hidden or minimised window back
// and leave a visible one alone. At scale 1, room of 1920 x 1040 gives 1400 x 820, room of 1366 x
// 728 a maximised window, and room of 1280 x 680, lower than 690, the minimum size.
void OrvDeveloperWindow::openWindow()
{
    if (m_openedBefore) {
        if (isHidden() || isMinimized())
            showNormal();
        return;
    }
    // Set before the cases below, as two of them return early.
    m_openedBefore = true;
    // At its minimum size the plots' frequency labels run into each other
    // and their axis titles wrap.
    const QRect room = availableWindowRoom(this);
    const QSize wanted = openingSize();
    if (room.width() >= wanted.width() && room.height() >= wanted.height()) {
        resize(wanted);
        show();
        moveIntoAvailableArea(this);
        return;
    }
    // A screen without room for the minimum size gets the window at its
    // minimum size; maximised it would be squeezed below it.
    if (room.width() < minimumWidth() || room.height() < minimumHeight()) {
        resize(minimumSize());
        show();
        return;
    }
    // The screen's room as the size to restore to; without a window
    // manager that maximises, it is also the size shown.
    setGeometry(room);
    showMaximized();
}

void OrvDeveloperWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    // Follows the main window only once its own close is accepted; a refused close leaves both
    // open. Closing it also unchecks its action through visibilityChanged.
    if (event->isAccepted() && m_signalFlowWindow->isVisible())
        m_signalFlowWindow->close();
}

void OrvDeveloperWindow::resizeEvent(QResizeEvent *event)
{
    m_glassOverlay->resize(event->size());
    QMainWindow::resizeEvent(event);
}

// An application named App with a changed project Hall shows "Hall* - App Designer"; without a
// project name just "App Designer" remains.
void OrvDeveloperWindow::updateTitle()
{
    const QString title = tr("%1 Designer").arg(QCoreApplication::applicationName());
    const QString name = m_projectManagement->projectName();
    // Name and title go into one arg() call below, which replaces both places at once, so a "%2"
    // within a project name is not taken for a placeholder.
    if (name.isEmpty())
        setWindowTitle(title);
    else if (m_projectManagement->isProjectDirty())
        setWindowTitle(tr("%1* - %2").arg(name, title));
    else
        setWindowTitle(tr("%1 - %2").arg(name, title));
    // Follows the name, not the unsaved state: a named project can be saved even when nothing has
    // changed.
    m_saveAction->setEnabled(!name.isEmpty());
}

// Connected to aboutToQuit, so the state is written as the event loop ends and not when the window
// is closed.
void OrvDeveloperWindow::saveStateToSettings()
{
    m_projectManagement->writeSettings();
}

void OrvDeveloperWindow::restoreStateFromSettings()
{
    m_projectManagement->readSettings();
}

// Called at the end of the constructor, before openWindow() shows anything: "complete" means
// built, not visible.
void OrvDeveloperWindow::removeStartupMarker()
{
    qDebug() << "Application startup complete";
    StartMarker::remove(StartMarker::developerPhase);
}
