#include "orvcontrollerwindow.h"

#include "devicedata.h"
#include "orvdevicehelpers.h"
#include "versionnumber.h"

#include <QCloseEvent>

OrvControllerWindow::OrvControllerWindow(ORVDeviceConfigRepo *registry, Device *device, ConnectionPulser *pulser,
                                         bool developerMode, QWidget *parent)
    : QMainWindow(parent)
    , m_registry(registry)
    , m_device(device)
    , m_pulser(pulser)
    , m_developerMode(developerMode)
{
    setObjectName(QStringLiteral("OrvControllerWindow"));
    if (m_registry)
        setWindowTitle(titleForDevice(*m_registry, m_device));
    setCentralWidget(new QWidget(this));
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
