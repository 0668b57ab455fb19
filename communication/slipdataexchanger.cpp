/*
 * Carries device commands over serial lines with one port object and one protocol engine per
 * serial port, kept in two hashes under the same key and created by the first command for that
 * port. Commands go through queueCmd() to the engine, and transmit() puts an engine's bytes on its
 * port; received packets reach the engine through onPacketReceived(), and its responses are
 * relayed as signals of this object. When a line breaks or an engine reports offline, both entries
 * are dropped and the next command builds them again.
 */
#include "slipdataexchanger.h"

#include "basicheader.h"
#include "slipudpport.h"
#include "v2dataexchangerprotocol.h"

#include <QDebug>
#include <QTimer>

SlipDataExchanger::SlipDataExchanger(QObject *parent)
    : DeviceCommunicator(parent)
    , m_baseWaitTimeout(V2DataExchangerProtocol::defaultWaitTimeout)
{
}

SlipDataExchanger::~SlipDataExchanger()
{
    // No event loop may run again to carry out deferred deletions.
    m_destroying = true;
    // Engines go first, so their deleter fails the held commands while the port objects still
    // exist.
    m_protocols.clear();
    m_ports.clear();
}

// A null port, or one that does not open, is answered with cmdTimedOut before this returns.
// Nothing stays stored then, so the next command tries to open the port again.
void SlipDataExchanger::queueCmd(DeviceCommand cmd)
{
    const SerialPortInfo port = cmd.deviceAddress().serialPort();
    QSharedPointer<AbstractDEProtocol> protocol = m_protocols.value(port);
    if (!protocol) {
        if (port.isNull() || !openPort(port)) {
            qDebug().noquote() << "Unable to connect to" << port.portName();
            emit cmdTimedOut(cmd);
            return;
        }
        qDebug().noquote() << "Creating protocol for port" << port.portName();
        auto *engine = new V2DataExchangerProtocol(this, this);
        engine->setBaseWaitTimeout(m_baseWaitTimeout);
        engine->disableConnectionSupervision();
        connect(engine, &AbstractDEProtocol::cmdProgressed, this, &DeviceCommunicator::cmdProgressed);
        connect(engine, &AbstractDEProtocol::receivedResponse, this, &DeviceCommunicator::receivedResponse);
        connect(engine, &AbstractDEProtocol::onlineStateChanged, this, &SlipDataExchanger::onOnlineStateChanged);
        // A dropped engine first fails what it still holds, so that no
        // request waits on it forever.
        protocol = QSharedPointer<AbstractDEProtocol>(engine, [this](AbstractDEProtocol *dropped) {
            dropped->failAllCmds();
            if (m_destroying)
                delete dropped;
            else
                dropped->deleteLater();
        });
        m_protocols.insert(port, protocol);
    }
    // Read before queueing, so that a command added to a busy engine announces no change.
    const bool wasBusy = protocol->isBusy();
    protocol->queueCmd(cmd);
    if (!wasBusy)
        emit portBusyChanged(port);
}

bool SlipDataExchanger::openPort(const SerialPortInfo &port)
{
    // Deletion is deferred because the last reference can go while the port is still emitting:
    // closedOnError leads to notifyConnectionLost(), which removes it.
    auto deleter = [this](SlipUdpPort *dropped) {
        if (m_destroying)
            delete dropped;
        else
            dropped->deleteLater();
    };
    QSharedPointer<SlipUdpPort> udpPort(new SlipUdpPort(port, localPort), deleter);
    m_ports.insert(port, udpPort);
    if (!udpPort->isOpen()) {
        m_ports.remove(port);
        return false;
    }
    connect(udpPort.data(), &SlipUdpPort::packetReceived, this, &SlipDataExchanger::onPacketReceived);
    // A line that broke is a lost port: its commands fail now, and the next
    // command opens it again.
    connect(udpPort.data(), &SlipUdpPort::closedOnError, this, [this, port] {
        // Both entries are gone before connectionLost is emitted, so a listener that queues a
        // command in response gets a new port and engine.
        notifyConnectionLost(port);
        emit connectionLost(port);
    });
    return true;
}

void SlipDataExchanger::cancelCmd(DeviceCommand cmd)
{
    const SerialPortInfo port = cmd.deviceAddress().serialPort();
    const QSharedPointer<AbstractDEProtocol> protocol = m_protocols.value(port);
    if (!protocol)
        return;
    // Compared with the state afterwards: cancelling one of several commands leaves the engine
    // busy and emits nothing.
    const bool wasBusy = protocol->isBusy();
    protocol->cancelCmd(cmd);
    if (wasBusy != protocol->isBusy())
        emit portBusyChanged(port);
}

// An engine that is no longer in m_protocols yields a null port, which makes transmit() and
// reachable() return false.
SerialPortInfo SlipDataExchanger::portOf(const AbstractDEProtocol *engine) const
{
    for (auto it = m_protocols.cbegin(); it != m_protocols.cend(); ++it) {
        if (it.value().data() == engine)
            return it.key();
    }
    return SerialPortInfo();
}

QSharedPointer<SlipUdpPort> SlipDataExchanger::udpPortOf(const AbstractDEProtocol *engine) const
{
    const SerialPortInfo port = portOf(engine);
    return port.isNull() ? QSharedPointer<SlipUdpPort>() : m_ports.value(port);
}

bool SlipDataExchanger::transmit(AbstractDEProtocol *engine, const QByteArray &bytes)
{
    const QSharedPointer<SlipUdpPort> udpPort = udpPortOf(engine);
    if (!udpPort || !udpPort->isOpen())
        return false;
    return udpPort->send(bytes, devicePort);
}

bool SlipDataExchanger::reachable(AbstractDEProtocol *engine)
{
    const QSharedPointer<SlipUdpPort> udpPort = udpPortOf(engine);
    return udpPort && udpPort->isOpen();
}

void SlipDataExchanger::reportCmdTimeout(const DeviceCommand &command)
{
    // The zero timer lets the calling engine finish before listeners run. The command is captured
    // by value to outlive the call, and `this` as context discards the timer's call if the
    // exchanger is destroyed first.
    QTimer::singleShot(0, this, [this, command] {
        emit cmdTimedOut(command);
        emit portBusyChanged(command.deviceAddress().serialPort());
    });
}

// Nothing to remember: transmit() finds the route from the engine's port and the fixed devicePort.
void SlipDataExchanger::rememberRoute(AbstractDEProtocol *, const DeviceCommand &)
{
}

bool SlipDataExchanger::isBusy(const SerialPortInfo &port) const
{
    const QSharedPointer<AbstractDEProtocol> protocol = m_protocols.value(port);
    return protocol && protocol->isBusy();
}

void SlipDataExchanger::notifyConnectionLost(const SerialPortInfo &port)
{
    qDebug().noquote() << "Lost connection to" << port.portName();
    // A port waiting for its deferred deletion may still read; nobody listens.
    if (const QSharedPointer<SlipUdpPort> udpPort = m_ports.value(port))
        disconnect(udpPort.data(), nullptr, this, nullptr);
    // The port goes before the engine, so nothing can be transmitted any more while the engine's
    // deleter fails its commands.
    m_ports.remove(port);
    m_protocols.remove(port);
}

void SlipDataExchanger::onPacketReceived(const QByteArray &payload)
{
    // Works only as a slot of packetReceived, since the port is identified by the emitting object.
    const auto *sender = qobject_cast<SlipUdpPort *>(QObject::sender());
    SerialPortInfo port;
    for (auto it = m_ports.cbegin(); it != m_ports.cend(); ++it) {
        if (it.value().data() == sender) {
            port = it.key();
            break;
        }
    }
    if (port.isNull()) {
        qCritical() << "Received packet (size=" << payload.size() << ") from port which shouldn't even exist.";
        return;
    }
    // Held while the engine works: a changed unique id drops it from the hash.
    const QSharedPointer<AbstractDEProtocol> protocol = m_protocols.value(port);
    if (!protocol) {
        qCritical() << "Received packet from port for which there is no protocol.";
        return;
    }
    if (!BasicHeader::isV2Message(payload)) {
        qDebug() << "Received packet (size=" << payload.size() << ") has no BasicHeader. Ignoring.";
        return;
    }
    const BasicHeader header(payload);
    if (!header.flag(BasicHeader::RES)) {
        emit receivedNonResponse(header);
        return;
    }
    // Type 0 responses only refresh the connection with their unique id and are not processed as
    // answers to a command.
    if (header.msgType() == 0) {
        protocol->refreshConnection(header.uniqueId());
        return;
    }
    protocol->processIncomingData(payload);
    // Emitted after each processed response that leaves the engine idle, even if it was idle
    // before.
    if (!protocol->isBusy())
        emit portBusyChanged(port);
}

// Only going offline matters here. An engine already removed has a null port and is skipped, so
// its port is not dropped twice.
void SlipDataExchanger::onOnlineStateChanged(AbstractDEProtocol *proto, uint uniqueId, int, bool isOnline)
{
    if (isOnline)
        return;
    qCritical().noquote() << "Unexpected onlineStateChanged:" << QStringLiteral("0x") + QString::number(uniqueId, 16);
    const SerialPortInfo port = portOf(proto);
    if (!port.isNull())
        notifyConnectionLost(port);
}
