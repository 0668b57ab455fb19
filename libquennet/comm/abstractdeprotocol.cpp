/*
 * Runs the command conversation with one device on two single-shot timers. A queued command is
 * taken by sendNextCmd(), which starts the command timer; a matching answer, a final time-out or a
 * successful abort ends it and lets the next one go. The command timer doubles as the in-flight
 * flag, so the order in which it is stopped, signals are emitted and the next command is sent
 * matters. The connection timer runs beside it, is renewed by incoming traffic, and on expiry
 * fails everything pending and reports the device off-line.
 */
#include "abstractdeprotocol.h"

#include "abstractdataexchanger.h"
#include "blocktransferfailed.h"

#include <QDebug>
#include <QTimer>

namespace {

QString hex(quint32 value)
{
    return QStringLiteral("0x") + QString::number(value, 16);
}

} // namespace

AbstractDEProtocol::AbstractDEProtocol(AbstractDataExchanger *dataExchanger, QObject *parent)
    : QObject(parent)
    , m_dataExchanger(dataExchanger)
    , m_cmdTimer(new QTimer(this))
    , m_connectionTimer(new QTimer(this))
{
    m_cmdTimer->setSingleShot(true);
    m_connectionTimer->setSingleShot(true);
    connect(m_cmdTimer, &QTimer::timeout, this, &AbstractDEProtocol::onCmdTimeout);
    connect(m_connectionTimer, &QTimer::timeout, this, &AbstractDEProtocol::onConnectionTimeout);
    // Supervision begins before any contact, so a device that never answers also leads to
    // onConnectionTimeout().
    m_connectionTimer->start(m_connectionTimeout);
}

AbstractDEProtocol::~AbstractDEProtocol() = default;

void AbstractDEProtocol::setConnectionTimeout(int ms)
{
    m_connectionTimeout = ms;
    // A running period starts afresh with the new length; a stopped timer stays stopped and takes
    // the value at its next start.
    if (m_connectionTimer->isActive())
        m_connectionTimer->start(ms);
}

void AbstractDEProtocol::queueCmd(const DeviceCommand &command)
{
    m_queue.append(command);
    if (!isBusy())
        sendNextCmd();
}

bool AbstractDEProtocol::isBusy() const
{
    // A command that awaits an answer must keep this timer running, even for the 1 ms of
    // giveUpSoon(), or queueCmd() would send another over it.
    return m_cmdTimer->isActive();
}

void AbstractDEProtocol::disableConnectionSupervision()
{
    m_connectionSupervision = false;
    m_connectionTimer->stop();
}

// Does not check isBusy() itself; the previous command must have ended, with m_resendCount back at
// 0, or the new one would inherit used-up resends.
void AbstractDEProtocol::sendNextCmd()
{
    if (m_queue.isEmpty())
        return;
    m_currentCmd = m_queue.takeFirst();
    // The route is chosen first because reachable() has to answer for this command's device.
    m_dataExchanger->rememberRoute(this, m_currentCmd);
    if (!m_dataExchanger->reachable(this)) {
        qWarning().noquote() << "Forcing timeout, not ready for" << m_currentCmd.deviceAddress().toString();
        giveUpSoon();
        return;
    }
    const AbstractHeaderPtr header = m_currentCmd.header();
    // Block traffic that arrived between commands belongs to no command.
    resetBlockTransfer();
    if (header && header->hasBlockFlag()) {
        try {
            startBlockTransfer(m_currentCmd);
        } catch (const BlockTransferFailed &failure) {
            qWarning().noquote() << failure.message();
            giveUpSoon();
            return;
        }
    }
    // The result is not needed: if the bytes were refused, the time-out started below leads to a
    // resend. A command without a header sends nothing but still occupies the engine until it
    // ends.
    if (header)
        transmit(header->bytes());
    const int timeout = currentTimeout();
    m_cmdTimer->start(timeout);
    // A command may wait longer than the permitted silence. With a time-out of 20000 ms against
    // 5000 ms, the connection would otherwise be declared lost while the device is still working.
    if (m_connectionSupervision && timeout > m_connectionTimeout) {
        qDebug() << "Extending connection timeout to" << timeout / 1000 << "seconds";
        m_connectionTimer->start(timeout);
    }
}

void AbstractDEProtocol::giveUpSoon()
{
    // The next time-out finds the resends used up and gives the command up.
    m_resendCount = maxResends;
    // Going through the timer reports the failure from the event loop, not from inside the
    // queueCmd() call that met it.
    m_cmdTimer->start(1);
}

void AbstractDEProtocol::onCmdTimeout()
{
    qDebug().noquote() << m_currentCmd.toString() << "timed out after" << m_cmdTimer->interval() << "ms.";
    // The count is compared before it is incremented: time-outs at 0, 1 and 2 resend, and the
    // fourth, at 3, gives up.
    if (m_resendCount++ >= maxResends) {
        m_dataExchanger->reportCmdTimeout(m_currentCmd);
        finishCurrentCmd();
        return;
    }
    resendLastPackage();
}

// An unreachable device ends the command at once instead of using up the remaining tries.
void AbstractDEProtocol::resendLastPackage()
{
    if (!m_dataExchanger->reachable(this)) {
        giveUpSoon();
        return;
    }
    const AbstractHeaderPtr header = m_currentCmd.header();
    bool resent = false;
    if (header && header->hasBlockFlag()) {
        try {
            resent = resendBlockData();
        } catch (const BlockTransferFailed &failure) {
            qWarning().noquote() << failure.message();
            giveUpSoon();
            return;
        }
    }
    qDebug() << "Resend: try #" << m_resendCount;
    // The header goes out again only when the block transfer did not handle the resend itself.
    if (!resent && header)
        transmit(header->bytes());
    m_cmdTimer->start(currentTimeout());
}

// m_currentCmd is left as it is, so currentCmd() still names the ended command when the queue is
// empty.
void AbstractDEProtocol::finishCurrentCmd()
{
    m_resendCount = 0;
    m_cmdTimer->stop();
    resetBlockTransfer();
    sendNextCmd();
}

void AbstractDEProtocol::reportProgress(double progress)
{
    // A late wait message must not bring back a command that has ended: it
    // would be sent again and reported timed out after its answer.
    if (!isBusy())
        return;
    // Progress restores all three resends, so a long transfer is limited by silence, not by its
    // total duration.
    m_resendCount = 0;
    m_cmdTimer->start(currentTimeout());
    emit cmdProgressed(m_currentCmd, progress);
}

bool AbstractDEProtocol::transmit(const QByteArray &bytes)
{
    return m_dataExchanger->transmit(this, bytes);
}

QString AbstractDEProtocol::deviceText() const
{
    // Gives 0xffffffff until the device's id is known.
    return hex(m_uniqueId);
}

void AbstractDEProtocol::processIncomingData(const QByteArray &bytes)
{
    const AbstractHeaderPtr header = processIncomingDataInternal(bytes);
    // The tests run in this order so that a message carrying another device's id never reaches
    // acceptResponse().
    if (header && checkUniqueId(header->uniqueId()) && acceptsResponse(header))
        reportResponse(header);
    refreshConnectionTimer();
}

bool AbstractDEProtocol::acceptsResponse(const AbstractHeaderPtr &header)
{
    try {
        return acceptResponse(header);
    } catch (const BlockTransferFailed &failure) {
        qWarning().noquote() << failure.message();
        // Without a command in flight, giveUpSoon() would start the timer and make a finished
        // command look pending again.
        if (isBusy())
            giveUpSoon();
        return false;
    }
}

void AbstractDEProtocol::reportResponse(const AbstractHeaderPtr &header)
{
    // Only a command in flight takes an answer: a late copy of an answer
    // (to a resend) must not end the finished command a second time.
    if (isBusy() && int(header->seqNo()) == m_currentCmd.seqNo()) {
        qDebug().noquote() << "Reporting response for seqNo" << hex(header->seqNo());
        // Fetched before resetBlockTransfer(), which ends the transfer that the data belongs to.
        const QByteArray data = blockTransferData(header->seqNo());
        // A copy, because a listener that queues a command can replace m_currentCmd while the
        // signal is being delivered.
        const DeviceCommand command = m_currentCmd;
        // The command ends before listeners hear of it, so that a listener
        // that queues or cancels sees the engine as it will be.
        m_resendCount = 0;
        m_cmdTimer->stop();
        resetBlockTransfer();
        emit receivedResponse(command, header, data);
        sendNextCmd();
        return;
    }
    if (header->msgType() != 0) {
        qDebug().noquote() << "Received an unasked response from" << hex(m_uniqueId) << ","
                           << "seqNumber:" << hex(header->seqNo()) << "version:" << hex(quint32(header->protocolVersion()))
                           << "type:" << hex(quint32(header->msgType()));
    }
}

void AbstractDEProtocol::refreshConnectionTimer()
{
    if (m_uniqueId == unknownUniqueId || !m_connectionSupervision)
        return;
    // A stopped timer stands for an off-line device, so the signal marks the change and is not
    // repeated with each message.
    if (!m_connectionTimer->isActive())
        emit onlineStateChanged(this, m_uniqueId, protocolVersion(), true);
    if (!m_connectionTimer->isActive() || m_connectionTimer->remainingTime() < m_connectionTimer->interval())
        m_connectionTimer->start(m_connectionTimeout);
}

void AbstractDEProtocol::refreshConnection(quint32 uniqueId)
{
    checkUniqueId(uniqueId);
    refreshConnectionTimer();
}

// The first real id is adopted and announced; after that a different one, unknownUniqueId
// included, is refused. While no id is known, an unknown one passes without an announcement.
bool AbstractDEProtocol::checkUniqueId(quint32 uniqueId)
{
    if (m_uniqueId != unknownUniqueId && m_uniqueId != uniqueId) {
        qWarning().noquote() << "uniqueId changed from" << hex(m_uniqueId) << "to" << hex(uniqueId)
                             << ". It seems we're not talking to the device we addressed.";
        m_connectionTimer->stop();
        // Called directly to fail the pending commands and signal off-line under the old id, which
        // m_uniqueId still holds.
        onConnectionTimeout();
        return false;
    }
    if (m_uniqueId == unknownUniqueId && uniqueId != unknownUniqueId) {
        // Stored before the signal, so that listeners calling uniqueId() get the new id.
        m_uniqueId = uniqueId;
        emit newProtocolStarted(this, uniqueId, protocolVersion());
    }
    m_uniqueId = uniqueId;
    return true;
}

void AbstractDEProtocol::onConnectionTimeout()
{
    qDebug() << "Connection timed out.";
    // Commands are reported as timed out before listeners hear that the device is off-line.
    failAllCmds();
    emit onlineStateChanged(this, m_uniqueId, protocolVersion(), false);
    m_resendCount = 0;
    m_cmdTimer->stop();
    resetBlockTransfer();
}

void AbstractDEProtocol::failAllCmds()
{
    if (isBusy()) {
        m_cmdTimer->stop();
        m_dataExchanger->reportCmdTimeout(m_currentCmd);
    }
    // Each command leaves the queue before it is reported, so none is reported twice.
    while (!m_queue.isEmpty())
        m_dataExchanger->reportCmdTimeout(m_queue.takeFirst());
}

void AbstractDEProtocol::cancelCmd(const DeviceCommand &command)
{
    // The queue is searched first: if an equal command is both waiting and in flight, the waiting
    // one goes. It disappears without a time-out report or a response.
    const int index = m_queue.indexOf(command);
    if (index >= 0) {
        qDebug().noquote() << "Cancelled cmd seqNumber:" << hex(quint32(m_queue.at(index).seqNo()));
        m_queue.removeAt(index);
        return;
    }
    if (command == m_currentCmd) {
        if (abortCurrentCmd()) {
            qDebug().noquote() << "Successfully aborted" << command.toString();
            finishCurrentCmd();
        } else {
            qDebug().noquote() << command.toString() << "could not be aborted.";
        }
    }
}

bool AbstractDEProtocol::abortCurrentCmd()
{
    // The default for generations that cannot abort: cancelCmd() then leaves the command to end by
    // its answer or time-out.
    return false;
}
