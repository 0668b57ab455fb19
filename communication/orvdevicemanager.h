#pragma once

#include "serialportinfo.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QFutureWatcher>
#include <QObject>
#include <QSet>

#include <memory>

class BinaryConverter;
class Device;
class DeviceAddress;
class DirectlyConnectedDevice;
class IpDataExchanger;
class ORVDeviceConfigRepo;
class RetrieveDeviceDataRequest;
class SerialPortLister;
class SlipDataExchanger;
class QTimer;
class V2DeviceCommandFactory;

// Finds the devices plugged in over USB: every second it lists the serial
// ports, asks each newly seen port of the family's USB ids for its device
// data, makes a DirectlyConnectedDevice for the answer (or takes the one that
// already has its unique id), initialises it and reads its preset list. A
// port that vanishes takes its device off-line, and so does a port whose
// open line breaks: the device went away, and may come back under the same
// path before the next poll (it restarted), so a broken port that the next
// poll lists again is asked again like a new one. It also announces the
// simulated devices made elsewhere. Devices are its Qt children and live as
// long as it does. Everything runs in the thread it lives in, but for a
// lister that lists in a worker thread (the system's), whose result the poll
// takes when it arrives.
class OrvDeviceManager : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 usbVendorId = 0x1FC9;
    static constexpr quint16 usbProductId = 0x80DD;
    static constexpr int defaultPollInterval = 1000;
    static constexpr quint16 firstSeqNo = 5000;

    // The registry is not owned and must outlive the manager. The ports come
    // from the lister (the system's ports when none is given). The poll
    // starts at once.
    OrvDeviceManager(ORVDeviceConfigRepo *registry, const QHostAddress &localInterfaceAddress,
                     QObject *parent = nullptr, std::unique_ptr<SerialPortLister> lister = nullptr);
    ~OrvDeviceManager() override;

    // Asks the device on the port for its device data; the request is sent
    // and deletes itself when it ends.
    RetrieveDeviceDataRequest *queryDevice(const SerialPortInfo &port);
    // The ports as the poll lists them: those of the family's USB ids that
    // appeared are queried, those that vanished are lost.
    void updateActiveSerialPorts(QList<SerialPortInfo> ports);
    // A command is in flight to the address's device.
    bool isBusy(const DeviceAddress &address) const;
    // For devices that need no discovery (mock and demo devices): emits
    // deviceFound and then deviceInitialized.
    void announceDevice(Device *device);

    // The device ports of the last poll, in the system's order.
    QList<SerialPortInfo> activeSerialPorts() const { return m_activeSerialPorts; }
    // The device made for a unique id; null when none was found.
    DirectlyConnectedDevice *device(quint32 uniqueId) const { return m_devicesByUniqueId.value(uniqueId); }
    SlipDataExchanger *serialExchanger() const { return m_serialExchanger; }
    // Made with the local interface address and never started here.
    IpDataExchanger *ipExchanger() const { return m_ipExchanger; }
    // In ms; 1000 unless changed (tests shorten it).
    void setPollInterval(int ms);

public slots:
    // Lists the ports; with a worker-thread lister the list is taken when it
    // arrives, and a poll while one is under way does nothing.
    void poll();

signals:
    void deviceFound(Device *device);
    // Once a device's preset list has arrived, and after each later reading
    // of it.
    void deviceInitialized(Device *device);
    void activeSerialPortsChanged();
    void deviceInitFailed(SerialPortInfo info);
    void portBusyStateChanged(SerialPortInfo info);
    // A poll has taken its list of ports.
    void pollCompleted();

private:
    void onDeviceDataReceived(const SerialPortInfo &port, const RetrieveDeviceDataRequest *request);
    void onPortLost(const SerialPortInfo &port);
    void onLineBroken(const SerialPortInfo &port);

    ORVDeviceConfigRepo *m_registry;
    BinaryConverter *m_binaryConverter;
    std::unique_ptr<V2DeviceCommandFactory> m_commandFactory;
    SlipDataExchanger *m_serialExchanger;
    IpDataExchanger *m_ipExchanger;
    // Shared with a listing under way in a worker thread.
    std::shared_ptr<const SerialPortLister> m_lister;
    QFutureWatcher<QList<SerialPortInfo>> m_listing;
    QList<SerialPortInfo> m_activeSerialPorts;
    // Active ports whose line broke since the last poll.
    QSet<SerialPortInfo> m_brokenPorts;
    QTimer *m_pollTimer;
    QHash<quint32, DirectlyConnectedDevice *> m_devicesByUniqueId;
    QHash<DirectlyConnectedDevice *, SerialPortInfo> m_serialPortByDevice;
    QHash<DirectlyConnectedDevice *, QHostAddress> m_ipAddressByDevice;
};
