/*
 * Tracks devices by unique id in two hashes: m_preparing until their data have been read once,
 * m_initialized from then on. A new engine or an on-line report leads to registerNewProtocol,
 * which makes, moves or revives the device and calls queryDeviceData. The request ends in
 * onDeviceDataReceived, which initialises and announces the device, or in
 * onDeviceDataRequestFailed, which starts a timer that queries again. These handlers find the
 * device by its id, so it has to be in a hash before its query goes out.
 */
#include "deviceconnectionmanager.h"

#include "deviceconfigrepo.h"
#include "directlyconnecteddevice.h"
#include "ipdataexchanger.h"
#include "retrievedevicedatarequest.h"

#include <QDebug>
#include <QTimer>

namespace {

QString hex(quint32 uniqueId)
{
    return QStringLiteral("0x%1").arg(uniqueId, 0, 16);
}

bool isOnline(const DirectlyConnectedDevice *device)
{
    return device->onlineComponents().testBit(0);
}

} // namespace

DeviceConnectionManager::DeviceConnectionManager(IpDataExchanger *exchanger, const DeviceConfigRepo *registry,
                                                 BinaryConverter *converter, QObject *parent)
    : QObject(parent)
    , m_exchanger(exchanger)
    , m_registry(registry)
    , m_converter(converter)
{
    connect(exchanger, &IpDataExchanger::newProtocolStarted, this, &DeviceConnectionManager::registerNewProtocol);
    connect(exchanger, &IpDataExchanger::onlineStateChanged, this, &DeviceConnectionManager::onOnlineStateChanged);
}

DeviceConnectionManager::~DeviceConnectionManager() = default;

DirectlyConnectedDevice *DeviceConnectionManager::device(quint32 uniqueId) const
{
    if (DirectlyConnectedDevice *device = m_initialized.value(uniqueId))
        return device;
    return m_preparing.value(uniqueId);
}

void DeviceConnectionManager::registerNewProtocol(QHostAddress addr, uint uniqueId, int protocolVersion)
{
    const DeviceAddress address(addr);
    if (DirectlyConnectedDevice *device = m_initialized.value(uniqueId)) {
        // A new protocol version at the same address counts as a move too, as when an engine of
        // version 0 is replaced by one of version 1.
        const bool moved = device->address() != address || device->protocolVersion() != protocolVersion;
        if (moved) {
            qDebug().noquote() << "Device" << hex(uniqueId) << "moved:" << device->address().toString() << "pv#"
                               << device->protocolVersion() << "->" << addr.toString() << "pv#" << protocolVersion;
            device->updateAddress(address, protocolVersion);
        }
        // Has to be worked out before setOnline(true), which would hide that the device was away.
        // The query in turn needs the device on-line, or queryDeviceData returns without asking.
        const bool returned = moved || !isOnline(device);
        device->setOnline(true);
        // A device that was away may have restarted with other data: after a
        // firmware update, its version is new.
        if (returned)
            queryDeviceData(device);
        return;
    }
    if (DirectlyConnectedDevice *device = m_preparing.value(uniqueId)) {
        const bool moved = device->address() != address || device->protocolVersion() != protocolVersion;
        if (moved) {
            qDebug().noquote() << "Moving uninitialized device: uniqueId" << hex(uniqueId) << ", IP"
                               << device->address().toString() << "->" << addr.toString() << ", pv#"
                               << protocolVersion;
            device->updateAddress(address, protocolVersion);
        }
        // Back on-line, or at another address: its query had nowhere to go.
        if (moved || !isOnline(device)) {
            // Set on-line first, since queryDeviceData sends nothing for an off-line device. A
            // preparing device that is on-line at the same address gets no second query here.
            device->setOnline(true);
            queryDeviceData(device);
        }
        return;
    }
    qDebug().noquote() << "Preparing device: uniqueId" << hex(uniqueId) << ", IP" << addr.toString() << ", pv#"
                       << protocolVersion;
    auto *device = new DirectlyConnectedDevice(m_exchanger, address, uniqueId, protocolVersion, this);
    // Entered before the query: without the entry an answer would end in the unique ID warning and
    // a failure would get no retry.
    m_preparing.insert(uniqueId, device);
    queryDeviceData(device);
}

void DeviceConnectionManager::onOnlineStateChanged(QHostAddress addr, uint uniqueId, int protocolVersion,
                                                   bool isOnline)
{
    if (isOnline) {
        registerNewProtocol(addr, uniqueId, protocolVersion);
        return;
    }
    if (DirectlyConnectedDevice *device = m_initialized.value(uniqueId)) {
        // An old engine can fall silent after its device was found elsewhere. If the device moved
        // from address A to B, the late off-line report for A must not switch off the device that
        // now answers at B.
        if (device->address().ipAddress() != addr) {
            qDebug().noquote() << "Device" << hex(uniqueId) << "has been reported to go offline from IP"
                               << addr.toString() << ". However, we have already found it under"
                               << device->address().toString();
            return;
        }
        device->setOnline(false);
        return;
    }
    if (DirectlyConnectedDevice *device = m_preparing.value(uniqueId)) {
        qDebug().noquote() << "onlineStateChange to offline for uninitialized device" << hex(uniqueId);
        device->setOnline(false);
        return;
    }
    qDebug().noquote() << "onlineStateChange to offline for uninitialized device" << hex(uniqueId)
                       << "... not found in uninitialized list.";
}

void DeviceConnectionManager::queryDeviceData(DirectlyConnectedDevice *device)
{
    if (!isOnline(device)) {
        qDebug().noquote() << "Wanted queryDeviceData, but device (last seen under" << device->address().toString()
                           << ") isn't found online.";
        return;
    }
    const quint32 uniqueId = device->uniqueId();
    auto *request = new RetrieveDeviceDataRequest(device);
    // Both connections come before send(), since a request can fail within that call: for an
    // address without an engine, IpDataExchanger::queueCmd emits cmdTimedOut at once.
    connect(request, &BasicRequest::finished, this, [this, request] { onDeviceDataReceived(request); });
    connect(request, &BasicRequest::failed, this, [this, uniqueId] { onDeviceDataRequestFailed(uniqueId); });
    request->send();
}

void DeviceConnectionManager::onDeviceDataReceived(const RetrieveDeviceDataRequest *request)
{
    const quint32 uniqueId = request->uniqueId();
    DirectlyConnectedDevice *device = m_preparing.value(uniqueId);
    // With two queries under way for one new device, the first answer moves it to m_initialized
    // and the second then counts as a return: the data are applied again, but newDeviceFound is
    // not emitted twice.
    const bool returned = !device;
    if (returned)
        device = m_initialized.value(uniqueId);
    if (!device) {
        qWarning().noquote() << "Unique ID confusion - received" << hex(uniqueId);
        return;
    }
    const DeviceData deviceData = request->deviceData();
    // init takes a count below 1 as 1, with a log line; a device that
    // returned is initialised again, which announces its new data.
    device->init(deviceData, m_converter, m_registry->presetPreprocessor(deviceData.deviceTypeId()),
                 deviceData.componentCount(), request->extension(0));
    if (QTimer *timer = m_retryTimers.take(uniqueId))
        timer->deleteLater();
    if (!returned) {
        m_preparing.remove(uniqueId);
        m_initialized.insert(uniqueId, device);
        emit newDeviceFound(device);
    }
    if (m_readsPresetList) {
        // The connection outlasts this read, so each later preset list of the device emits
        // newDeviceInitialized again. Qt::UniqueConnection keeps it single when the device
        // returns; without it, a second pass would double the signal.
        connect(device, &Device::retrievedPresetList, this, &DeviceConnectionManager::newDeviceInitialized,
                Qt::UniqueConnection);
        device->refreshPresetList();
    }
}

void DeviceConnectionManager::onDeviceDataRequestFailed(quint32 uniqueId)
{
    DirectlyConnectedDevice *device = this->device(uniqueId);
    if (!device) {
        qWarning().noquote() << "Failed request for unknown uniqueId" << hex(uniqueId);
        return;
    }
    qWarning().noquote() << "Failed to initialize device on" << device->address().toString() << ". Retry in"
                         << m_retryDelay / 1000.0 << "seconds.";
    // One timer per id: start() on a running timer begins its wait anew, so failures that come
    // close together lead to one retry. The tries have no upper limit while the device is on-line.
    QTimer *timer = m_retryTimers.value(uniqueId);
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        // A device that went away meanwhile is asked when it returns.
        connect(timer, &QTimer::timeout, this, [this, uniqueId] {
            if (DirectlyConnectedDevice *device = this->device(uniqueId))
                queryDeviceData(device);
        });
        m_retryTimers.insert(uniqueId, timer);
    }
    timer->start(m_retryDelay);
}
