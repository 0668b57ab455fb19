#include "orvcontrollerwindow.h"

#include "connectionpulser.h"
#include "device.h"
#include "devicedata.h"
#include "devicepreset.h"
#include "monitoringdata.h"
#include "ocglassoverlay.h"
#include "octabinput.h"
#include "octabmain.h"
#include "octaboutput.h"
#include "octoolbar.h"
#include "orvdeviceconfigrepo.h"
#include "orvdevicehelpers.h"
#include "screenroom.h"
#include "syncmanager.h"
#include "treeitemaddress.h"
#include "uiscalefactor.h"
#include "versionnumber.h"

#include <QCloseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QMoveEvent>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int userPresetType = 6501;
constexpr int inputTabCount = 4;
constexpr int outputTabCount = 6;

const QString deviceTag = QStringLiteral("device");

} // namespace

OrvControllerWindow::OrvControllerWindow(ORVDeviceConfigRepo *registry, Device *device, ConnectionPulser *pulser,
                                         bool developerMode, QWidget *parent)
    : QMainWindow(parent)
    , m_registry(registry)
    , m_device(device)
    , m_pulser(pulser)
    , m_developerMode(developerMode)
{
    setObjectName(QStringLiteral("OrvControllerWindow"));

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    m_preset = m_registry->createPreset(userPresetType, this);
    m_syncManager = new SyncManager(m_preset, device, pulser, this);
    m_toolbar = new OcToolbar(m_preset, m_syncManager, m_registry, developerMode, this);
    m_mainTab = new OcTabMain(m_preset, m_syncManager, developerMode, this);
    m_overlay = new OcGlassOverlay(device, m_syncManager, this);

    setWindowTitle(titleForDevice(*m_registry, device));
    const double scale = uiScaleFactor(this);
    setFixedSize(int(1024 * scale), int(728 * scale));

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_tabs);
    setCentralWidget(central);

    m_tabs->addTab(m_mainTab, tr("Main"));
    for (int n = 0; n < inputTabCount; ++n)
        m_inputPages << addPage(tr("In %1").arg(n + 1));
    for (int n = 0; n < outputTabCount; ++n)
        m_outputPages << addPage(tr("Out %1").arg(n + 1));
    m_inputTabs.fill(nullptr, inputTabCount);
    m_outputTabs.fill(nullptr, outputTabCount);
    // Connected before anything else follows the tabs: a tab coming to the
    // front is built before it is painted or asked for its widgets.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) { ensureTabBuilt(index); });

    if (device) {
        m_toolbar->setDevice(device);
        m_mainTab->setDevice(device);
        connect(device, &Device::receivedMonitoringData, this, &OrvControllerWindow::onReceivedMonitoringData);
    }
    connect(m_preset, &DevicePreset::valueChanged, this, &OrvControllerWindow::onPresetValueChanged);
    updateTabs();
}

// The children go with the window; the preset's connectors are its children
// and must not outlive the tabs they feed.
OrvControllerWindow::~OrvControllerWindow()
{
    delete m_overlay;
    delete m_toolbar;
    delete m_tabs;
    delete m_syncManager;
    delete m_preset;
}

Device *OrvControllerWindow::device() const
{
    return m_device;
}

ConnectionPulser *OrvControllerWindow::connectionPulser() const
{
    return m_pulser;
}

// An empty page in the tab bar; its tab is built into it on demand.
QWidget *OrvControllerWindow::addPage(const QString &title)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tabs->addTab(page, title);
    return page;
}

bool OrvControllerWindow::isTabBuilt(int index) const
{
    const int input = index - 1;
    const int output = index - 1 - inputTabCount;
    if (index == 0)
        return true;
    if (input >= 0 && input < inputTabCount)
        return m_inputTabs.at(input) != nullptr;
    if (output >= 0 && output < outputTabCount)
        return m_outputTabs.at(output) != nullptr;
    return false;
}

QWidget *OrvControllerWindow::ensureTabBuilt(int index)
{
    if (index == 0)
        return m_mainTab;
    const int input = index - 1;
    const int output = index - 1 - inputTabCount;
    QWidget *page = nullptr;
    QWidget *tab = nullptr;
    if (input >= 0 && input < inputTabCount) {
        if (m_inputTabs.at(input))
            return m_inputTabs.at(input);
        page = m_inputPages.at(input);
        auto *inputTab = new OcTabInput(m_preset, input);
        if (m_device) {
            inputTab->connectDevice(m_device);
            if (m_lastMonitoring)
                inputTab->onReceivedMonitoringData(m_device, *m_lastMonitoring);
        }
        m_inputTabs[input] = inputTab;
        tab = inputTab;
    } else if (output >= 0 && output < outputTabCount) {
        if (m_outputTabs.at(output))
            return m_outputTabs.at(output);
        page = m_outputPages.at(output);
        auto *outputTab = new OcTabOutput(m_preset, output);
        if (m_device) {
            outputTab->connectDevice(m_device, m_syncManager);
            if (m_lastMonitoring)
                outputTab->onReceivedMonitoringData(m_device, *m_lastMonitoring);
        }
        m_outputTabs[output] = outputTab;
        tab = outputTab;
    } else {
        return nullptr;
    }
    // Built apart and only then put into its page, as every tab was built
    // before the manager gave the window its style sheet: the widths the tabs
    // measure from their texts stay those of the application's font.
    page->layout()->addWidget(tab);
    // A page in front is already shown: the tab and its layout at once, not
    // from the event loop, so that the next paint or grab shows them.
    if (page->isVisible()) {
        tab->show();
        page->layout()->activate();
    }
    return tab;
}

void OrvControllerWindow::onReceivedMonitoringData(Device *, const MonitoringData &data)
{
    if (m_lastMonitoring)
        *m_lastMonitoring = data;
    else
        m_lastMonitoring = std::make_unique<MonitoringData>(data);
}

void OrvControllerWindow::onPresetValueChanged(const TreeItemAddress &address)
{
    if (!address.isEmpty() && address.lastTag() == QLatin1String("base-preset"))
        updateTabs();
}

void OrvControllerWindow::updateTabs()
{
    const int inputs = m_preset->hasItem(TreeItemAddress{deviceTag})
        ? m_preset->childCount(TreeItemAddress{deviceTag}, QStringLiteral("input"))
        : 0;
    for (int n = 0; n < m_inputPages.size(); ++n)
        m_tabs->setTabEnabled(m_tabs->indexOf(m_inputPages.at(n)), n < inputs);
    for (int n = 0; n < m_outputPages.size(); ++n) {
        const TreeItemAddress active{deviceTag, QStringLiteral("output"), n, QStringLiteral("active")};
        m_tabs->setTabEnabled(m_tabs->indexOf(m_outputPages.at(n)),
                              m_preset->hasItem(active) && m_preset->value(active).toBool());
    }
    m_tabs->setTabEnabled(m_tabs->indexOf(m_mainTab), true);
}

bool OrvControllerWindow::needsFirmwareUpdate(const DeviceData &deviceData)
{
    return deviceData.firmwareVersion() < VersionNumber(0, 9, 9, 103);
}

QString OrvControllerWindow::titleForDevice(const ORVDeviceConfigRepo &registry, const Device *device)
{
    return tr("%1 Controller").arg(Orv::modelNameForDevice(registry, device));
}

void OrvControllerWindow::showEvent(QShowEvent *event)
{
    if (!event->spontaneous())
        fitToScreen();
    QMainWindow::showEvent(event);
}

void OrvControllerWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    // Once the window manager has framed the shown window, its own frame
    // replaces the one expected from the other windows.
    if (!m_ownFrameFitted && isVisible() && !expectedFrameMargins(this).isNull()
        && frameGeometry() != geometry()) {
        m_ownFrameFitted = true;
        fitToScreen();
    }
}

void OrvControllerWindow::fitToScreen()
{
    const double scale = uiScaleFactor(this);
    const QSize fixed(int(1024 * scale), int(728 * scale));
    const QRect room = availableWindowRoom(this);
    const bool fits = room.isEmpty() || (fixed.width() <= room.width() && fixed.height() <= room.height());
    if (fits) {
        if (m_scrollArea) {
            QWidget *content = m_scrollArea->takeWidget();
            content->setMinimumSize(0, 0);
            delete takeCentralWidget();
            m_scrollArea = nullptr;
            setCentralWidget(content);
            m_overlay->raise();
        }
        setFixedSize(fixed);
        return;
    }
    if (!m_scrollArea) {
        QWidget *content = takeCentralWidget();
        m_scrollArea = new QScrollArea;
        m_scrollArea->setObjectName(QStringLiteral("contentScrollArea"));
        m_scrollArea->setFrameShape(QFrame::NoFrame);
        m_scrollArea->setWidgetResizable(true);
        m_scrollArea->setWidget(content);
        setCentralWidget(m_scrollArea);
        // Made after the overlay, the area would cover it.
        m_overlay->raise();
    }
    // The content keeps the fixed size; the window takes what the screen
    // leaves, and the room for a scroll bar across the side that still
    // fits.
    m_scrollArea->widget()->setMinimumSize(fixed);
    m_scrollArea->ensurePolished();
    QSize size = fixed;
    if (fixed.height() > room.height())
        size.rwidth() += m_scrollArea->verticalScrollBar()->sizeHint().width();
    if (fixed.width() > room.width())
        size.rheight() += m_scrollArea->horizontalScrollBar()->sizeHint().height();
    setFixedSize(size.boundedTo(room.size()));
    moveIntoAvailableArea(this);
}

void OrvControllerWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit windowClosed();
}
