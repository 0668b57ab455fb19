#pragma once

#include "abstractdataexchanger.h"
#include "devicecommunicator.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QPointer>
#include <QSharedPointer>

#include <vector>

class AbstractDEProtocol;
class QTimer;
class QUdpSocket;

// The transport of devices reached over UDP: one socket per usable local
// address, a ping every 2000 ms to find devices, and one protocol engine (V1
// or V2, as the device's ping answer says) per device IP. Nothing happens
// before init(); the program makes one and leaves it idle.
//
// Pings go to the broadcast address of every interface that has one and to
// the watched IPs in each socket's subnet. A socket bound to the interface
// address that no broadcast-capable interface carries (the loopback address
// most of all) sends no broadcast: it pings only the watched IPs in that
// address's subnet.
class IpDataExchanger : public DeviceCommunicator, public AbstractDataExchanger
{
    Q_OBJECT

public:
    static constexpr quint16 devicePort = 5001;
    static constexpr int defaultPingInterval = 2000;

    // A null address: sockets on every broadcast-capable interface.
    explicit IpDataExchanger(const QHostAddress &interfaceAddress, QObject *parent = nullptr);
    ~IpDataExchanger() override;

    // One datagram to the device on port 5001 from the socket remembered for it.
    bool transmit(AbstractDEProtocol *engine, const QByteArray &bytes) override;
    bool reachable(AbstractDEProtocol *engine) override;
    // Emits cmdTimedOut from the event loop.
    void reportCmdTimeout(const DeviceCommand &command) override;
    // The socket of the command's local address when it has one, else the one
    // that serves the device's IP.
    void rememberRoute(AbstractDEProtocol *engine, const DeviceCommand &command) override;

    // The IP has an engine with a command in flight.
    bool isBusy(const QHostAddress &ip) const;
    // The local address of the socket that reaches the IP; null when none
    // does. Requests ask it by meta-call (the V1 firmware upload).
    Q_INVOKABLE QHostAddress localIpForIpAddr(QHostAddress ip) const;

    QHostAddress interfaceAddress() const { return m_interfaceAddress; }
    QList<QHostAddress> watchlist() const { return m_watchlist; }
    // Open sockets; none before init().
    int socketCount() const { return int(m_sockets.size()); }
    bool isStarted() const { return m_pingTimer != nullptr; }
    // What the sockets do with each datagram they read: a V2 message that is
    // no response goes out as receivedNonResponse; a V2 answer or a V1 ping
    // answer makes (or replaces) the sender's engine of that generation;
    // ping answers refresh the engine's connection, anything else is the
    // engine's. False when the datagram was dropped.
    bool processIncomingData(const QByteArray &bytes, const QHostAddress &sender);
    // 0 first generation, 1 second; -1 when the IP has no engine.
    int protocolVersion(const QHostAddress &ip) const;

    // Taken by init() (default 2000 ms; tests shorten it).
    void setPingInterval(int ms) { m_pingInterval = ms; }
    // For the engines made from now on: their connection time-out (default
    // 5000 ms) and the base wait of second-generation ones (default 500 ms).
    void setConnectionTimeout(int ms) { m_connectionTimeout = ms; }
    void setBaseWaitTimeout(int ms) { m_baseWaitTimeout = ms; }

public slots:
    void queueCmd(DeviceCommand cmd) override;
    void cancelCmd(DeviceCommand cmd) override;
    // Opens the sockets, pings at once and then at every ping interval.
    void init();
    void stopSendingPing();
    void setWatchlist(QList<QHostAddress> watchlist);

signals:
    void newProtocolStarted(QHostAddress ip, uint uniqueId, int version);
    void onlineStateChanged(QHostAddress ip, uint uniqueId, int version, bool isOnline);

private slots:
    void poll();
    void readUdpSockets();

private:
    struct Socket
    {
        QNetworkAddressEntry entry;
        // Deleted later: it may be the sender of the signal being handled.
        QSharedPointer<QUdpSocket> socket;
        bool broadcasts = false;
    };

    void updateSockets();
    bool addSocket(const QNetworkAddressEntry &entry, bool broadcasts);
    void broadcastPing();
    void updateProtocol(const QHostAddress &ip, int version);
    void dropProtocol(const QHostAddress &ip);
    QUdpSocket *socketFor(const QHostAddress &ip) const;
    QHostAddress ipOf(const AbstractDEProtocol *engine) const;

    QHostAddress m_interfaceAddress;
    QList<QHostAddress> m_watchlist;
    std::vector<Socket> m_sockets;
    QHash<QHostAddress, QSharedPointer<AbstractDEProtocol>> m_protocols;
    QHash<QHostAddress, QPointer<QUdpSocket>> m_routes;
    QTimer *m_pingTimer = nullptr;
    quint16 m_pingSeqNo = 0;
    int m_pingInterval = defaultPingInterval;
    int m_connectionTimeout;
    int m_baseWaitTimeout;
    bool m_destroying = false;
};
