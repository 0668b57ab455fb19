#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>

class BinaryConverter;
class Device;
class DeviceConfigRepo;
class DirectlyConnectedDevice;
class IpDataExchanger;
class QTimer;
class RetrieveDeviceDataRequest;

// Turns the devices that a UDP exchanger finds into initialised
// DirectlyConnectedDevices: a device is prepared when its engine learns its
// unique id, its device data are read (again every 3 s while that fails), and
// it is announced once initialised. Devices stay, as Qt children, while the
// manager lives, also off-line; one that answers again under another IP
// keeps its object. A device that comes back (from off-line, or under
// another IP) has its device data read again, and its preset list when
// those are read: it may have restarted with a new firmware. The program
// makes none; whoever makes one starts the exchanger.
class DeviceConnectionManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int defaultRetryDelay = 3000;

    // Connects the exchanger's newProtocolStarted and onlineStateChanged.
    // Neither the exchanger, the registry nor the converter is owned.
    DeviceConnectionManager(IpDataExchanger *exchanger, const DeviceConfigRepo *registry, BinaryConverter *converter,
                            QObject *parent = nullptr);
    ~DeviceConnectionManager() override;

    // Whether found devices also get their preset list read (and announced
    // by newDeviceInitialized); off unless set.
    void setReadsPresetList(bool reads) { m_readsPresetList = reads; }
    bool readsPresetList() const { return m_readsPresetList; }
    // In ms; 3000 unless changed (tests shorten it).
    void setRetryDelay(int ms) { m_retryDelay = ms; }

    // The device prepared or initialised under the id; null when none.
    DirectlyConnectedDevice *device(quint32 uniqueId) const;
    bool isInitialized(quint32 uniqueId) const { return m_initialized.contains(uniqueId); }

signals:
    void newDeviceFound(Device *device);
    void newDeviceInitialized(Device *device);

private slots:
    void onOnlineStateChanged(QHostAddress addr, uint uniqueId, int protocolVersion, bool isOnline);
    void registerNewProtocol(QHostAddress addr, uint uniqueId, int protocolVersion);

private:
    void onDeviceDataReceived(const RetrieveDeviceDataRequest *request);
    void onDeviceDataRequestFailed(quint32 uniqueId);
    void queryDeviceData(DirectlyConnectedDevice *device);

    IpDataExchanger *m_exchanger;
    const DeviceConfigRepo *m_registry;
    BinaryConverter *m_converter;
    QHash<quint32, DirectlyConnectedDevice *> m_preparing;
    QHash<quint32, DirectlyConnectedDevice *> m_initialized;
    QHash<quint32, QTimer *> m_retryTimers;
    bool m_readsPresetList = false;
    int m_retryDelay = defaultRetryDelay;
};
