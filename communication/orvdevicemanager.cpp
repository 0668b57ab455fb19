/*
 * Keeps track of devices on serial ports by comparing one listing with the next. A timer calls
 * poll(), whose list goes to updateActiveSerialPorts(); that drops vanished ports and queries new
 * ones. The answer to a query creates the device for its unique id or takes up the existing one,
 * initialises it and asks for its preset list. A line that breaks between polls drops its port at
 * once and marks it, so that the next listing queries it again.
 */
#include "orvdevicemanager.h"

#include "binaryconverter.h"
#include "directlyconnecteddevice.h"
#include "ipdataexchanger.h"
#include "orvdeviceconfigrepo.h"
#include "retrievedevicedatarequest.h"
#include "serialportlister.h"
#include "slipdataexchanger.h"
#include "v2devicecommandfactory.h"

#include <QDebug>
#include <QTimer>
#include <QtConcurrent>

namespace {

// The second-generation protocol, which every device on a serial line speaks.
constexpr int serialProtocolVersion = 1;

bool isDevicePort(const SerialPortInfo &port)
{
    return port.hasVendorIdentifier() && port.vendorIdentifier() == OrvDeviceManager::usbVendorId
        && port.hasProductIdentifier() && port.productIdentifier() == OrvDeviceManager::usbProductId;
}

} // namespace

OrvDeviceManager::OrvDeviceManager(ORVDeviceConfigRepo *registry, const QHostAddress &localInterfaceAddress,
                                   QObject *parent, std::unique_ptr<SerialPortLister> lister)
    : QObject(parent)
    , m_registry(registry)
    , m_binaryConverter(new BinaryConverter(registry, this))
    , m_commandFactory(std::make_unique<V2DeviceCommandFactory>(DeviceAddress(), 1, firstSeqNo))
    , m_serialExchanger(new SlipDataExchanger(this))
    , m_ipExchanger(new IpDataExchanger(localInterfaceAddress, this))
    , m_lister(lister ? std::move(lister) : std::make_unique<SystemSerialPortLister>())
    , m_pollTimer(new QTimer(this))
{
    // The watcher reports in the manager's thread, so the port lists and device tables need no
    // lock although the listing ran in a worker.
    connect(&m_listing, &QFutureWatcher<QList<SerialPortInfo>>::finished, this,
            [this] { updateActiveSerialPorts(m_listing.result()); });
    connect(m_pollTimer, &QTimer::timeout, this, &OrvDeviceManager::poll);
    connect(m_serialExchanger, &SlipDataExchanger::portBusyChanged, this, &OrvDeviceManager::portBusyStateChanged);
    connect(m_serialExchanger, &SlipDataExchanger::connectionLost, this, &OrvDeviceManager::onLineBroken);
    m_pollTimer->start(defaultPollInterval);
}

// A listing under way ends on its own; it holds the lister.
OrvDeviceManager::~OrvDeviceManager() = default;

void OrvDeviceManager::setPollInterval(int ms)
{
    // A running timer starts its wait over with the new interval.
    m_pollTimer->setInterval(ms);
}

void OrvDeviceManager::poll()
{
    if (!m_lister->listsInWorkerThread()) {
        updateActiveSerialPorts(m_lister->availablePorts());
        return;
    }
    // A listing slower than the interval is left to finish; a new future would make the watcher
    // drop its result.
    if (m_listing.isRunning())
        return;
    // The worker gets only the lister, not the manager, so it touches none of the manager's state.
    const std::shared_ptr<const SerialPortLister> lister = m_lister;
    m_listing.setFuture(QtConcurrent::run([lister] { return lister->availablePorts(); }));
}

void OrvDeviceManager::updateActiveSerialPorts(QList<SerialPortInfo> ports)
{
    ports.erase(std::remove_if(ports.begin(), ports.end(), [](const SerialPortInfo &port) { return !isDevicePort(port); }),
                ports.end());
    // Broken ports are left out because onLineBroken() has already called onPortLost() for them.
    for (const SerialPortInfo &port : qAsConst(m_activeSerialPorts)) {
        if (!ports.contains(port) && !m_brokenPorts.contains(port))
            onPortLost(port);
    }
    // With A and B active, B broken and a new list of B and C, the loop above loses A and this one
    // queries B and C.
    for (const SerialPortInfo &port : qAsConst(ports)) {
        if (!m_activeSerialPorts.contains(port) || m_brokenPorts.contains(port))
            queryDevice(port);
    }
    // Cleared only after both loops have read it; a mark left here would have the port queried
    // again at every poll.
    m_brokenPorts.clear();
    // Lists compare position by position, so a swap counts as a change.
    if (ports != m_activeSerialPorts) {
        m_activeSerialPorts = ports;
        emit activeSerialPortsChanged();
    }
    emit pollCompleted();
}

RetrieveDeviceDataRequest *OrvDeviceManager::queryDevice(const SerialPortInfo &port)
{
    // One factory serves every query, so it is pointed at this port before the request is built
    // from it.
    m_commandFactory->setDeviceAddress(DeviceAddress(port));
    auto *request = new RetrieveDeviceDataRequest(m_commandFactory.get(), m_serialExchanger);
    // Both outcomes are connected before send(), so that a request that ends at once is still
    // heard.
    connect(request, &BasicRequest::finished, this, [this, port, request] { onDeviceDataReceived(port, request); });
    connect(request, &BasicRequest::failed, this, [this, port](BasicRequest::FailureReason reason) {
        qWarning().noquote() << "No device data from" << port.portName() << ":"
                             << BasicRequest::failureReasonText(reason);
        emit deviceInitFailed(port);
    });
    request->send();
    return request;
}

void OrvDeviceManager::onDeviceDataReceived(const SerialPortInfo &port, const RetrieveDeviceDataRequest *request)
{
    const quint32 uniqueId = request->uniqueId();
    const DeviceAddress address(port);
    // A device that returns, even on another port, keeps its object; only its exchanger and
    // address are renewed.
    DirectlyConnectedDevice *device = m_devicesByUniqueId.value(uniqueId);
    if (device) {
        device->setCommunicator(m_serialExchanger);
        device->updateAddress(address, serialProtocolVersion);
    } else {
        device = new DirectlyConnectedDevice(m_serialExchanger, address, uniqueId, serialProtocolVersion, this);
        m_devicesByUniqueId.insert(uniqueId, device);
    }
    const DeviceData deviceData = request->deviceData();
    device->init(deviceData, m_binaryConverter, m_registry->presetPreprocessor(deviceData.deviceTypeId()),
                 m_registry->componentCount(deviceData), request->extension(0));
    device->setOnline(true);
    // Lets onPortLost() find the device by its port. For a device that moved, this replaces the
    // old port.
    m_serialPortByDevice.insert(device, port);
    emit deviceFound(device);
    // One forwarding per device, however often it is found again.
    connect(device, &Device::retrievedPresetList, this, &OrvDeviceManager::deviceInitialized, Qt::UniqueConnection);
    // Asked for last, since the list's arrival is what leads to deviceInitialized.
    device->refreshPresetList();
}

void OrvDeviceManager::onPortLost(const SerialPortInfo &port)
{
    // The exchanger is told even when no device has answered on the port.
    m_serialExchanger->notifyConnectionLost(port);
    // A search by value through the table; null when no query on this port succeeded.
    DirectlyConnectedDevice *device = m_serialPortByDevice.key(port);
    if (!device)
        return;
    m_serialPortByDevice.remove(device);
    const QHostAddress ipAddress = m_ipAddressByDevice.value(device);
    if (!ipAddress.isNull()) {
        device->setCommunicator(m_ipExchanger);
        device->updateAddress(DeviceAddress(ipAddress), serialProtocolVersion);
        return;
    }
    device->setOnline(false);
}

void OrvDeviceManager::onLineBroken(const SerialPortInfo &port)
{
    // A second break before the next poll finds the port already marked and is ignored.
    if (!m_activeSerialPorts.contains(port) || m_brokenPorts.contains(port))
        return;
    qDebug().noquote() << "Line of" << port.portName() << "broke; asking it again if it is still listed.";
    onPortLost(port);
    m_brokenPorts.insert(port);
}

bool OrvDeviceManager::isBusy(const DeviceAddress &address) const
{
    if (!address.serialPort().isNull())
        return m_serialExchanger->isBusy(address.serialPort());
    if (!address.ipAddress().isNull())
        return m_ipExchanger->isBusy(address.ipAddress());
    return false;
}

void OrvDeviceManager::announceDevice(Device *device)
{
    emit deviceFound(device);
    emit deviceInitialized(device);
}
