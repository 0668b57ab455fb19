#include "orvcontrollerwindow.h"

#include "connectionpulser.h"
#include "device.h"
#include "devicedata.h"
#include "devicepreset.h"
#include "ocglassoverlay.h"
#include "octabinput.h"
#include "octabmain.h"
#include "octaboutput.h"
#include "octoolbar.h"
#include "orvdeviceconfigrepo.h"
#include "orvdevicehelpers.h"
#include "syncmanager.h"
#include "treeitemaddress.h"
#include "uiscalefactor.h"
#include "versionnumber.h"

#include <QCloseEvent>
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
    for (int n = 0; n < inputTabCount; ++n) {
        auto *tab = new OcTabInput(m_preset, n, this);
        if (device)
            tab->connectDevice(device);
        m_tabs->addTab(tab, tr("In %1").arg(n + 1));
        m_inputTabs << tab;
    }

    for (int n = 0; n < outputTabCount; ++n) {
        auto *tab = new OcTabOutput(m_preset, n, this);
        if (device)
            tab->connectDevice(device, m_syncManager);
        m_tabs->addTab(tab, tr("Out %1").arg(n + 1));
        m_outputTabs << tab;
    }

    if (device) {
        m_toolbar->setDevice(device);
        m_mainTab->setDevice(device);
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
    for (int n = 0; n < m_inputTabs.size(); ++n)
        m_tabs->setTabEnabled(m_tabs->indexOf(m_inputTabs.at(n)), n < inputs);
    for (int n = 0; n < m_outputTabs.size(); ++n) {
        const TreeItemAddress active{deviceTag, QStringLiteral("output"), n, QStringLiteral("active")};
        m_tabs->setTabEnabled(m_tabs->indexOf(m_outputTabs.at(n)),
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

void OrvControllerWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit windowClosed();
}
