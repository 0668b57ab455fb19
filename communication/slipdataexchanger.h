#pragma once

#include "abstractdataexchanger.h"
#include "devicecommunicator.h"
#include "serialportinfo.h"

#include <QHash>
#include <QSharedPointer>

class AbstractDEProtocol;
class SlipUdpPort;

// The serial transport: one SLIP port with the port header, and one
// second-generation protocol engine, per serial port, opened by the first
// command for the port and dropped when the port is lost. Everything runs in
// the thread the exchanger lives in; reception is driven by the ports.
class SlipDataExchanger : public DeviceCommunicator, public AbstractDataExchanger
{
    Q_OBJECT

public:
    static constexpr quint16 localPort = 5002;
    static constexpr quint16 devicePort = 5001;

    explicit SlipDataExchanger(QObject *parent = nullptr);
    ~SlipDataExchanger() override;

    bool transmit(AbstractDEProtocol *engine, const QByteArray &bytes) override;
    bool reachable(AbstractDEProtocol *engine) override;
    // Emits cmdTimedOut and then portBusyChanged for the command's port, from
    // the event loop.
    void reportCmdTimeout(const DeviceCommand &command) override;
    // Serial links have one way to each device.
    void rememberRoute(AbstractDEProtocol *engine, const DeviceCommand &command) override;

    // The port has an engine with a command in flight.
    bool isBusy(const SerialPortInfo &port) const;
    // Drops the port's transport and engine; the engine's commands time out.
    void notifyConnectionLost(const SerialPortInfo &port);

    // The wait of each attempt of the engines made from now on, in ms
    // (default 500; tests shorten it).
    void setBaseWaitTimeout(int ms) { m_baseWaitTimeout = ms; }

public slots:
    void queueCmd(DeviceCommand cmd) override;
    void cancelCmd(DeviceCommand cmd) override;

signals:
    // The busy state of the port may have changed; ask isBusy.
    void portBusyChanged(SerialPortInfo port);
    // The port's line broke (the device behind it went away) and was
    // dropped as by notifyConnectionLost.
    void connectionLost(SerialPortInfo port);

private:
    bool openPort(const SerialPortInfo &port);
    void onPacketReceived(const QByteArray &payload);
    void onOnlineStateChanged(AbstractDEProtocol *proto, uint uniqueId, int version, bool isOnline);
    SerialPortInfo portOf(const AbstractDEProtocol *engine) const;
    QSharedPointer<SlipUdpPort> udpPortOf(const AbstractDEProtocol *engine) const;

    QHash<SerialPortInfo, QSharedPointer<SlipUdpPort>> m_ports;
    QHash<SerialPortInfo, QSharedPointer<AbstractDEProtocol>> m_protocols;
    int m_baseWaitTimeout;
    bool m_destroying = false;
};
