/*
 * Finds devices by ping and carries commands and answers over UDP. updateSockets keeps sockets on
 * local addresses, m_protocols holds one engine per remote address, and m_routes remembers through
 * which socket an address is reached. init() starts a timer that refreshes the sockets and pings;
 * readUdpSockets takes what comes in, and processIncomingData starts an engine or feeds the one
 * there. Commands enter by queueCmd and go to the engine, which sends its bytes through
 * transmit(). An engine that goes off-line is dropped, and a later answer makes a new one.
 */
#include "ipdataexchanger.h"

#include "abstractdeprotocol.h"
#include "basicheader.h"
#include "dataexchangerprotocol.h"
#include "responseheader.h"
#include "v1datagram.h"
#include "v2dataexchangerprotocol.h"

#include <QDebug>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>

namespace {

constexpr quint8 allComponents = 254;
constexpr quint8 pingMsgType = 0;
// A first-generation answer to command 0 is a ping answer; its byte 10 is the
// device's protocol version.
constexpr int pingAnswerVersionOffset = 10;

QString socketText(const QUdpSocket *socket)
{
    return socket->localAddress().toString() + QLatin1Char(':') + QString::number(socket->localPort());
}

// The entry of a local interface that carries the address; none when no
// interface does.
QNetworkAddressEntry entryOfAddress(const QHostAddress &address)
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip() == address)
                return entry;
        }
    }
    QNetworkAddressEntry entry;
    entry.setIp(address);
    entry.setPrefixLength(address.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32);
    return entry;
}

} // namespace

IpDataExchanger::IpDataExchanger(const QHostAddress &interfaceAddress, QObject *parent)
    : DeviceCommunicator(parent)
    , m_interfaceAddress(interfaceAddress)
    , m_connectionTimeout(AbstractDEProtocol::defaultConnectionTimeout)
    , m_baseWaitTimeout(V2DataExchangerProtocol::defaultWaitTimeout)
{
    qDebug() << "New DataExchanger listening on" << interfaceAddress;
}

IpDataExchanger::~IpDataExchanger()
{
    // No event loop may run again to carry out deferred deletions.
    m_destroying = true;
    // Clearing here runs the engines' deleters while the sockets and the other members still
    // exist. m_destroying has to be set by then, as both deleters choose by it between delete and
    // deleteLater.
    m_protocols.clear();
    m_sockets.clear();
}

void IpDataExchanger::init()
{
    if (!m_pingTimer) {
        m_pingTimer = new QTimer(this);
        connect(m_pingTimer, &QTimer::timeout, this, &IpDataExchanger::poll);
    }
    // A second call keeps the timer and restarts its interval. The first ping goes out at once,
    // but after updateSockets, because it is sent through the sockets found there.
    m_pingTimer->start(m_pingInterval);
    updateSockets();
    broadcastPing();
}

void IpDataExchanger::stopSendingPing()
{
    if (m_pingTimer)
        m_pingTimer->stop();
}

void IpDataExchanger::setWatchlist(QList<QHostAddress> watchlist)
{
    qDebug() << "Setting IP watchlist:" << watchlist;
    m_watchlist = watchlist;
}

void IpDataExchanger::poll()
{
    updateSockets();
    broadcastPing();
}

void IpDataExchanger::updateSockets()
{
    // Sockets that went bad leave first, so that hasSocketFor no longer finds their address and
    // the same pass can bind a new one. Errors other than these two leave a valid socket in place.
    for (auto it = m_sockets.begin(); it != m_sockets.end();) {
        QUdpSocket *socket = it->socket.data();
        const QAbstractSocket::SocketError error = socket->error();
        if (socket->isValid() && error != QAbstractSocket::NetworkError
            && error != QAbstractSocket::SocketAddressNotAvailableError) {
            ++it;
            continue;
        }
        qDebug().noquote() << "Removing socket" << socketText(socket) << "(" + it->entry.ip().toString() + ")"
                           << "due to" << socket->errorString() << ", valid:" << socket->isValid();
        it = m_sockets.erase(it);
    }
    const auto hasSocketFor = [this](const QHostAddress &ip) {
        return std::any_of(m_sockets.cbegin(), m_sockets.cend(),
                           [&ip](const Socket &socket) { return socket.entry.ip() == ip; });
    };
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const QNetworkInterface::InterfaceFlags flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || !flags.testFlag(QNetworkInterface::CanBroadcast))
            continue;
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            // An entry without a broadcast address is passed over, which rules out IPv6 entries.
            // One that has a socket already keeps it, so repeated polls do not pile up sockets.
            if (entry.broadcast().isNull() || hasSocketFor(entry.ip()))
                continue;
            if (!m_interfaceAddress.isNull() && entry.ip() != m_interfaceAddress)
                continue;
            if (addSocket(entry, true))
                qDebug() << "Inserting socket for ip" << entry.ip() << ", broadcast:" << entry.broadcast();
        }
    }
    // The chosen address may lie on an interface that cannot broadcast, such as loopback, and so
    // was passed over above. It gets a socket without broadcasts, which still receives and still
    // pings watchlist addresses in its subnet.
    if (!m_interfaceAddress.isNull() && !hasSocketFor(m_interfaceAddress)
        && addSocket(entryOfAddress(m_interfaceAddress), false))
        qDebug().noquote() << "Inserting extra socket bound to" << socketText(m_sockets.back().socket.data());
}

bool IpDataExchanger::addSocket(const QNetworkAddressEntry &entry, bool broadcasts)
{
    auto deleter = [this](QUdpSocket *dropped) {
        if (m_destroying)
            delete dropped;
        else
            dropped->deleteLater();
    };
    QSharedPointer<QUdpSocket> socket(new QUdpSocket, deleter);
    // Port 0 lets the system choose a free port. On failure the socket goes with its shared
    // pointer and no entry is added, so the next poll tries again.
    if (!socket->bind(entry.ip(), 0)) {
        qWarning() << "Cannot bind a socket to" << entry.ip() << ":" << socket->errorString();
        return false;
    }
    connect(socket.data(), &QUdpSocket::readyRead, this, &IpDataExchanger::readUdpSockets);
    // The lambda takes the bare pointer: a shared one, held by the socket's own connection, would
    // keep the socket alive for good.
    QUdpSocket *raw = socket.data();
    connect(raw, &QAbstractSocket::errorOccurred, this, [raw](QAbstractSocket::SocketError error) {
        qDebug().noquote() << "Socket" << socketText(raw) << "error" << error << ":" << raw->errorString();
    });
    m_sockets.push_back(Socket{entry, socket, broadcasts});
    return true;
}

void IpDataExchanger::broadcastPing()
{
    BasicHeader ping;
    ping.setMsgType(pingMsgType);
    ping.setFlag(BasicHeader::EXP);
    ping.setFlag(BasicHeader::REQ);
    ping.setComponent(allComponents);
    ping.setSeqNo(m_pingSeqNo++);
    ping.appendPayload(QByteArray(4, '\0'));
    const QByteArray bytes = ping.bytes();

    // Starts as the whole watchlist and loses each address that is pinged directly through some
    // socket; with a /24 entry, those are the addresses that share its first 24 bits. What remains
    // got no ping of its own and is only logged.
    QList<QHostAddress> unreached = m_watchlist;
    for (const Socket &socket : m_sockets) {
        if (socket.broadcasts)
            socket.socket->writeDatagram(bytes, socket.entry.broadcast(), devicePort);
        for (const QHostAddress &ip : qAsConst(m_watchlist)) {
            if (ip == socket.entry.ip() || !ip.isInSubnet(socket.entry.ip(), socket.entry.prefixLength()))
                continue;
            socket.socket->writeDatagram(bytes, ip, devicePort);
            unreached.removeAll(ip);
        }
    }
    if (!unreached.isEmpty())
        qDebug() << "Cannot reach IPs" << unreached;
}

void IpDataExchanger::readUdpSockets()
{
    // Held while datagrams are handled: a socket update never runs meanwhile,
    // but listeners of the engines' signals may.
    const std::vector<Socket> sockets = m_sockets;
    // One readyRead drains every socket, and each has to be emptied: QUdpSocket does not signal
    // again while an earlier datagram is left unread.
    for (const Socket &socket : sockets) {
        QUdpSocket *udpSocket = socket.socket.data();
        while (udpSocket->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = udpSocket->receiveDatagram();
            const QHostAddress sender = datagram.senderAddress();
            if (!processIncomingData(datagram.data(), sender))
                continue;
            // The route follows the socket that brought the latest accepted datagram. It is
            // entered after the handling, so an address heard for the first time has no route yet
            // while its engine is created.
            const QPointer<QUdpSocket> route = m_routes.value(sender);
            if (route == udpSocket)
                continue;
            if (route)
                qDebug() << "Switching socket for" << sender << "to" << udpSocket->localAddress();
            m_routes.insert(sender, udpSocket);
        }
    }
}

// Returns whether the datagram was accepted, in which case readUdpSockets makes its socket the
// route to the sender. A second-generation response or a first-generation ping answer can start an
// engine; other responses need one already there.
bool IpDataExchanger::processIncomingData(const QByteArray &bytes, const QHostAddress &sender)
{
    bool isPingAnswer = false;
    quint32 uniqueId = AbstractDEProtocol::unknownUniqueId;
    const bool isV2 = BasicHeader::isV2Message(bytes);
    if (isV2) {
        const BasicHeader header(bytes);
        // A message that is not a response goes to the listeners alone, with no engine made or
        // asked, yet it still sets the route.
        if (!header.flag(BasicHeader::RES)) {
            emit receivedNonResponse(header);
            return true;
        }
        updateProtocol(sender, 1);
        isPingAnswer = header.msgType() == pingMsgType;
        uniqueId = header.uniqueId();
    } else if (V1Datagram::classify(bytes) == V1Datagram::Response) {
        const ResponseHeader header(bytes);
        if (header.msgType() == pingMsgType) {
            // The cast matters where char is signed: a byte of 200 would read as -56 and slip
            // under the check below, while as quint8 it is refused there.
            const int version = quint8(bytes.at(pingAnswerVersionOffset));
            if (version > 1) {
                qWarning() << "Unknown Protocol version" << version << "from" << sender;
                return false;
            }
            // The version comes from byte 10, not from the format: a device that answers in
            // first-generation form but reports 1 gets the V2DataExchangerProtocol engine.
            updateProtocol(sender, version);
            isPingAnswer = true;
            uniqueId = header.uniqueId();
        }
    }
    // Held while the engine works: a changed unique id drops it from the hash.
    const QSharedPointer<AbstractDEProtocol> protocol = m_protocols.value(sender);
    if (!protocol) {
        qWarning() << "Received unexpected message (" << bytes.size() << "bytes) from" << sender;
        return false;
    }
    if (isPingAnswer) {
        // Ping answers stop here: they refresh the connection and tell the engine the unique id,
        // but are not passed on as answers to a command.
        protocol->refreshConnection(uniqueId);
        return true;
    }
    if (protocol->protocolVersion() == 1 && !isV2) {
        qWarning() << "Received a packet without BasicHeader for pv# 1 protocol from" << sender << ". Ignoring.";
        return false;
    }
    protocol->processIncomingData(bytes);
    return true;
}

void IpDataExchanger::updateProtocol(const QHostAddress &ip, int version)
{
    const QSharedPointer<AbstractDEProtocol> existing = m_protocols.value(ip);
    if (existing && existing->protocolVersion() == version)
        return;
    AbstractDEProtocol *engine = nullptr;
    if (version == 1) {
        qDebug() << "Creating v2 protocol for IP" << ip;
        auto *v2 = new V2DataExchangerProtocol(this, this);
        v2->setBaseWaitTimeout(m_baseWaitTimeout);
        engine = v2;
    } else if (version == 0) {
        qDebug() << "Creating v1 protocol for IP" << ip;
        engine = new DataExchangerProtocol(this, this);
    } else {
        qWarning() << "Unsupported protocol version" << version;
        return;
    }
    // The local pointer keeps the old engine alive until this function returns, so its deleter
    // fails the old commands when the new engine is already entered and ipOf() no longer finds the
    // old one.
    if (existing)
        dropProtocol(ip);
    engine->setConnectionTimeout(m_connectionTimeout);
    connect(engine, &AbstractDEProtocol::cmdProgressed, this, &DeviceCommunicator::cmdProgressed);
    connect(engine, &AbstractDEProtocol::receivedResponse, this, &DeviceCommunicator::receivedResponse);
    connect(engine, &AbstractDEProtocol::newProtocolStarted, this,
            [this, ip](AbstractDEProtocol *, uint uniqueId, int protocolVersion) {
                emit newProtocolStarted(ip, uniqueId, protocolVersion);
            });
    connect(engine, &AbstractDEProtocol::onlineStateChanged, this,
            [this, ip](AbstractDEProtocol *, uint uniqueId, int protocolVersion, bool isOnline) {
                // An engine that went off-line (silence, or another unique id
                // at the address) is dropped: the next answer from the
                // address starts a new one, which learns the id afresh.
                if (!isOnline)
                    dropProtocol(ip);
                // Sent after the drop: a listener that asks protocolVersion() for this address
                // gets -1, and a command it queues times out at once.
                emit onlineStateChanged(ip, uniqueId, protocolVersion, isOnline);
            });
    // A dropped engine first fails what it still holds, so that no request
    // waits on it forever.
    m_protocols.insert(ip, QSharedPointer<AbstractDEProtocol>(engine, [this](AbstractDEProtocol *dropped) {
                           // An engine can be dropped from within its own onlineStateChanged, so
                           // outside the destructor it is deleted only once control is back in the
                           // event loop.
                           dropped->failAllCmds();
                           if (m_destroying)
                               delete dropped;
                           else
                               dropped->deleteLater();
                       }));
}

void IpDataExchanger::dropProtocol(const QHostAddress &ip)
{
    const QSharedPointer<AbstractDEProtocol> protocol = m_protocols.take(ip);
    // A dropped engine reports nothing more; what it holds times out.
    if (protocol) {
        disconnect(protocol.data(), &AbstractDEProtocol::newProtocolStarted, this, nullptr);
        disconnect(protocol.data(), &AbstractDEProtocol::onlineStateChanged, this, nullptr);
    }
}

void IpDataExchanger::queueCmd(DeviceCommand cmd)
{
    const QHostAddress ip = cmd.deviceAddress().ipAddress();
    const QSharedPointer<AbstractDEProtocol> protocol = m_protocols.value(ip);
    if (!protocol) {
        qDebug() << "Command goes to unknown host." << ip << "Ignoring.";
        // The request learns at once that nobody will answer.
        emit cmdTimedOut(cmd);
        return;
    }
    // A command without a header counts as -1, which equals neither engine version (0 or 1), so it
    // ends as a timeout too.
    const int commandVersion = cmd.header() ? cmd.header()->protocolVersion() : -1;
    if (commandVersion != protocol->protocolVersion()) {
        qWarning().noquote() << "pv mismatch for IP" << ip.toString() << "... protocol has pv#"
                             << protocol->protocolVersion() << ", cmd has pv#" << commandVersion
                             << "... Faking timeout.";
        emit cmdTimedOut(cmd);
        return;
    }
    protocol->queueCmd(cmd);
}

void IpDataExchanger::cancelCmd(DeviceCommand cmd)
{
    if (const QSharedPointer<AbstractDEProtocol> protocol = m_protocols.value(cmd.deviceAddress().ipAddress()))
        protocol->cancelCmd(cmd);
}

// A null address means that the engine is not, or no longer, entered. transmit() and reachable()
// then return false and rememberRoute() does nothing, so a replaced engine can neither send to the
// address nor change its route.
QHostAddress IpDataExchanger::ipOf(const AbstractDEProtocol *engine) const
{
    for (auto it = m_protocols.cbegin(); it != m_protocols.cend(); ++it) {
        if (it.value().data() == engine)
            return it.key();
    }
    return QHostAddress();
}

QUdpSocket *IpDataExchanger::socketFor(const QHostAddress &ip) const
{
    if (QUdpSocket *socket = m_routes.value(ip))
        return socket;
    qDebug().noquote() << "Yet no valid socket cached for" << ip.toString() << ". Returning " << "nullptr";
    return nullptr;
}

bool IpDataExchanger::transmit(AbstractDEProtocol *engine, const QByteArray &bytes)
{
    const QHostAddress ip = ipOf(engine);
    QUdpSocket *socket = ip.isNull() ? nullptr : socketFor(ip);
    return socket && socket->writeDatagram(bytes, ip, devicePort) == bytes.size();
}

bool IpDataExchanger::reachable(AbstractDEProtocol *engine)
{
    const QHostAddress ip = ipOf(engine);
    return !ip.isNull() && m_routes.value(ip);
}

void IpDataExchanger::reportCmdTimeout(const DeviceCommand &command)
{
    // Deferred to the event loop, so that a listener that queues its next command does not run in
    // the middle of the engine's call. With this object as context, nothing is emitted once the
    // exchanger is gone.
    QTimer::singleShot(0, this, [this, command] { emit cmdTimedOut(command); });
}

void IpDataExchanger::rememberRoute(AbstractDEProtocol *engine, const DeviceCommand &command)
{
    const QHostAddress ip = ipOf(engine);
    if (ip.isNull())
        return;
    QUdpSocket *socket = nullptr;
    if (!command.localAddress().isNull()) {
        // updateSockets keeps one socket per address, so at most one matches. If none does, the
        // route stays as it was.
        for (const Socket &candidate : m_sockets) {
            if (candidate.entry.ip() == command.localAddress())
                socket = candidate.socket.data();
        }
    } else {
        socket = socketFor(ip);
    }
    if (socket)
        m_routes.insert(ip, socket);
}

bool IpDataExchanger::isBusy(const QHostAddress &ip) const
{
    const QSharedPointer<AbstractDEProtocol> protocol = m_protocols.value(ip);
    return protocol && protocol->isBusy();
}

QHostAddress IpDataExchanger::localIpForIpAddr(QHostAddress ip) const
{
    const QUdpSocket *socket = m_routes.value(ip);
    return socket ? socket->localAddress() : QHostAddress();
}

int IpDataExchanger::protocolVersion(const QHostAddress &ip) const
{
    const QSharedPointer<AbstractDEProtocol> protocol = m_protocols.value(ip);
    return protocol ? protocol->protocolVersion() : -1;
}
