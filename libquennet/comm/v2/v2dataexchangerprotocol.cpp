/*
 * Runs the block transfer of the command in flight through a state object: idle, then sending or
 * receiving, then finished. startBlockTransfer() begins an upload and a BLS message begins a
 * download; in both directions the receiver asks for blocks by number. The states work on the
 * engine's shared block data, block number and number of blocks, and the transfer is finished once
 * the last two are equal. resetBlockTransfer() must run before the next download, because a BLS is
 * taken only in the idle state.
 */
#include "v2dataexchangerprotocol.h"

#include "abstractdataexchanger.h"
#include "blocktransferfailed.h"
#include "v2blocktransferstates.h"

#include <QDebug>
#include <QtEndian>

namespace {

// In a block, blockNo is the number of the data that follows; in a request, it is the block wanted
// next.
struct BlockHead
{
    quint16 blockNo;
    quint16 nBlocks;
};

// The block head at the start of a block payload; false when the payload is
// too short for it.
bool readBlockHead(const QByteArray &payload, BlockHead *head)
{
    if (payload.size() < BasicHeader::blockHeadSize)
        return false;
    head->blockNo = qFromLittleEndian<quint16>(payload.constData());
    head->nBlocks = qFromLittleEndian<quint16>(payload.constData() + 2);
    return true;
}

} // namespace

V2DataExchangerProtocol::BlockTransferState::~BlockTransferState() = default;

V2DataExchangerProtocol::V2DataExchangerProtocol(AbstractDataExchanger *dataExchanger, QObject *parent)
    : AbstractDEProtocol(dataExchanger, parent)
    , m_state(std::make_unique<NoTransferState>(this))
{
}

// Defined here because the state class must be complete where the unique_ptr member is destroyed.
V2DataExchangerProtocol::~V2DataExchangerProtocol() = default;

void V2DataExchangerProtocol::setBaseWaitTimeout(int ms)
{
    // Unequal values mean that a WAI wait is in force, and it is kept. With a base of 1000 and a
    // wait of 5000, a new base of 2000 takes effect at the next message without WAI.
    if (m_waitTimeout == m_baseWaitTimeout)
        m_waitTimeout = ms;
    m_baseWaitTimeout = ms;
}

int V2DataExchangerProtocol::protocolVersion() const
{
    return 1;
}

void V2DataExchangerProtocol::setState(std::unique_ptr<BlockTransferState> state)
{
    // Destroys the previous state object, even when one of its own methods led here. After
    // finish() or abort() has replaced the state, that method must not touch its members again.
    m_state = std::move(state);
}

bool V2DataExchangerProtocol::isTransferring() const
{
    return m_state->isTransferring();
}

bool V2DataExchangerProtocol::isIdle() const
{
    return m_state->isIdle();
}

void V2DataExchangerProtocol::startBlockTransfer(const DeviceCommand &command)
{
    const QByteArray data = command.payload();
    // An empty payload still goes as one (empty) block.
    const int nBlocks = data.isEmpty() ? 1 : (data.size() - 1) / BasicHeader::blockSize + 1;
    // 512 bytes make one block, 513 make two. The check precedes the assignments, so a refused
    // upload leaves the current transfer state untouched.
    if (nBlocks > maxBlocks) {
        throw BlockTransferFailed(QStringLiteral("Upload of %1 bytes needs %2 blocks, more than the %3 a transfer can count.")
                                      .arg(data.size())
                                      .arg(nBlocks)
                                      .arg(maxBlocks));
    }
    m_blockData = data;
    m_nBlocks = nBlocks;
    // Nothing is requested yet; the device's first request, for block 0, is then the expected
    // m_blockNo + 1.
    m_blockNo = -1;
    setState(std::make_unique<SendingTransferState>(this));
}

void V2DataExchangerProtocol::resetBlockTransfer()
{
    setState(std::make_unique<NoTransferState>(this));
    // The values differ on purpose, as equal ones mean finished. Sent as 16 bits, -1 becomes
    // 0xFFFF, the unknown block count, and 0 is the first block to ask for.
    m_nBlocks = -1;
    m_blockNo = 0;
    m_blockData.clear();
}

AbstractHeaderPtr V2DataExchangerProtocol::processIncomingDataInternal(const QByteArray &bytes)
{
    if (!BasicHeader::isV2Message(bytes)) {
        qDebug() << "Ignoring" << bytes.size() << "bytes that are no message.";
        return AbstractHeaderPtr();
    }
    const auto header = QSharedPointer<BasicHeader>::create(bytes);
    const QByteArray payload = header->payload();
    qDebug().noquote() << "Incoming packet" << header->toString() << ", msgData:" << payload.size() << "bytes";

    // Handled before the time-out is reset below, so that the longer wait lasts until the next
    // message without WAI.
    if (header->flag(BasicHeader::WAI)) {
        if (payload.size() < 4) {
            qDebug() << "Received WAI packet too short for its wait time:" << payload.size() << "bytes. Ignoring.";
            return header;
        }
        if (payload.at(0) != 0) {
            qDebug() << "Received WAI packet with unsupported flags" << quint8(payload.at(0));
            return header;
        }
        // Bytes F4 01 are 500 units of 10 ms, hence 5000 ms.
        m_waitTimeout = qFromLittleEndian<quint16>(payload.constData() + 2) * 10;
        qDebug() << "WAI packet: Setting timeout to" << m_waitTimeout << "ms";
        reportBlockProgress();
        return header;
    }

    // A further V2 message without WAI ends the extended wait, even if its block traffic is
    // ignored below.
    m_waitTimeout = m_baseWaitTimeout;
    if ((header->flag(BasicHeader::BLS) || header->flag(BasicHeader::BLO))
        && (!isBusy() || int(header->seqNo()) != currentCmd().seqNo())) {
        // Late block traffic of a command that has ended must not start or
        // feed a transfer of another command.
        qDebug().noquote() << "Ignoring block traffic for seqNo" << header->seqNo() << "from" << deviceText()
                           << ": no such command in flight.";
        return header;
    }
    if (header->flag(BasicHeader::BLS)) {
        // A repeated BLS must not restart a running download. A finished transfer refuses it too.
        if (!m_state->isIdle()) {
            qWarning() << "Received StartBlockTx (BLS), "
                          "but transfer is already in progress. Ignoring packet.";
            return header;
        }
        if (payload.size() < 4) {
            qWarning() << "Received StartBlockTx (BLS) too short for its size:" << payload.size() << "bytes. Ignoring.";
            return header;
        }
        const quint32 size = qFromLittleEndian<quint32>(payload.constData());
        // With 0 blocks and block number 0 the transfer is complete at once: the acknowledgement
        // is already the closing one, and the comparison below finishes it without a block. For
        // other sizes the number of blocks comes from the blocks themselves.
        if (size == 0)
            m_nBlocks = 0;
        qDebug() << "Expecting transfer of" << size << "bytes";
        sendAck();
        setState(std::make_unique<ReceivingTransferState>(this));
    }
    if (header->flag(BasicHeader::BLO))
        m_state->handleBlock(payload);
    // Comes after handleBlock(), so the closing acknowledgement of a download is out before the
    // state changes. An upload of 3 blocks gets here when the device requests block 3, a download
    // when block 2 has been stored. Idle holds -1 and 0, so it does not match.
    if (m_nBlocks == m_blockNo)
        m_state->finish();
    return header;
}

QByteArray V2DataExchangerProtocol::blockTransferData(quint16)
{
    // Stays empty until a download is complete, and after an upload, although m_blockData then
    // still holds the sent bytes.
    return m_state->hasReceivedData() ? m_blockData : QByteArray();
}

bool V2DataExchangerProtocol::abortCurrentCmd()
{
    return m_state->abort();
}

bool V2DataExchangerProtocol::resendBlockData()
{
    m_state->resend();
    // While a block transfer command waits, its header is not sent again.
    return true;
}

bool V2DataExchangerProtocol::acceptResponse(const AbstractHeaderPtr &header)
{
    // A message with EXP or WAI set ends the command only if a download has been completed, since
    // its last block may still carry EXP.
    if (header->isFinalResponse())
        return true;
    return m_state->hasReceivedData();
}

int V2DataExchangerProtocol::currentTimeout() const
{
    return m_waitTimeout;
}

void V2DataExchangerProtocol::reportBlockProgress()
{
    // Before the number of blocks is known there is nothing to measure.
    const double progress = m_nBlocks > 0 ? qBound(0.0, double(m_blockNo) / m_nBlocks, 1.0) : 0.0;
    // At block 1 of 4 this is 0.25; the -1 before an upload's first request is clamped to 0.
    reportProgress(progress);
}

BasicHeader V2DataExchangerProtocol::currentHeaderCopy() const
{
    // Starting from the command's own header gives block traffic the same type, sequence number
    // and component, which ties it to the command.
    const AbstractHeaderPtr header = currentCmd().header();
    return BasicHeader(header ? header->bytes() : QByteArray(BasicHeader::headerSize, '\0'));
}

bool V2DataExchangerProtocol::sendOwnMessage(const BasicHeader &header)
{
    // The senders below ignore the result, so a failed send leaves block number and state as they
    // are.
    if (transmit(header.bytes()))
        return true;
    qCritical() << "sendData called while udpSocket unavailable.";
    return false;
}

void V2DataExchangerProtocol::sendAck()
{
    BasicHeader header = currentHeaderCopy();
    // Names the next block wanted, which also confirms those before it: (2, 5) says that blocks 0
    // and 1 have arrived.
    header.setBlockPayload(quint16(m_blockNo), quint16(m_nBlocks));
    qDebug().noquote() << "Sending block request for (" << m_blockNo << "," << m_nBlocks << "):" << header.toString();
    sendOwnMessage(header);
}

void V2DataExchangerProtocol::sendBlock()
{
    BasicHeader header = currentHeaderCopy();
    // BLS announces a transfer and belongs to the opening command; left in the copy, it would mark
    // each block as a new start.
    header.setFlag(BasicHeader::BLS, false);
    // mid() stops at the end of the data, so the last block may be short: of 1000 bytes, block 1
    // starts at 512 and holds 488.
    const QByteArray data = m_blockNo >= 0 ? m_blockData.mid(m_blockNo * BasicHeader::blockSize, BasicHeader::blockSize)
                                           : QByteArray();
    header.setBlockPayload(quint16(m_blockNo), quint16(m_nBlocks), data);
    qDebug().noquote() << "Sending block (" << m_blockNo << "," << m_nBlocks << "):" << header.toString()
                       << "block size:" << data.size();
    sendOwnMessage(header);
}

void V2DataExchangerProtocol::sendCancel()
{
    BasicHeader header = currentHeaderCopy();
    header.truncatePayload();
    // A cancel is the bare header with RES as its single flag; the command's REQ and BLS must not
    // remain.
    header.clearFlags();
    header.setFlag(BasicHeader::RES);
    qDebug() << "Sending cancel request.";
    sendOwnMessage(header);
}

// No transfer

void V2DataExchangerProtocol::NoTransferState::handleBlock(const QByteArray &)
{
    qWarning().noquote() << "Received BlockData from" << m_protocol->deviceText() << "in NoTransferState. Ignoring.";
}

// Sending

void V2DataExchangerProtocol::SendingTransferState::handleBlock(const QByteArray &payload)
{
    BlockHead head;
    if (!readBlockHead(payload, &head)) {
        qWarning().noquote() << "tBlock Request missing in message from" << m_protocol->deviceText();
        return;
    }
    // Only the next number moves the upload on. At block 2 a second request for 2 is ignored; a
    // lost block is sent again by resend() after the time-out.
    if (int(head.blockNo) != m_protocol->m_blockNo + 1) {
        qDebug().noquote() << "Received block request from" << m_protocol->deviceText() << "for blockNo"
                           << head.blockNo << ", but we are at" << m_protocol->m_blockNo << "Ignoring.";
        return;
    }
    m_protocol->m_blockNo = head.blockNo;
    m_protocol->reportBlockProgress();
    // The request numbered m_nBlocks asks for no data: it confirms the last block, and the engine
    // then finishes the transfer.
    if (m_protocol->m_blockNo < m_protocol->m_nBlocks)
        m_protocol->sendBlock();
}

bool V2DataExchangerProtocol::SendingTransferState::abort()
{
    // Once the last block is out, the device is about to answer.
    if (m_protocol->m_blockNo >= m_protocol->m_nBlocks - 1)
        return false;
    m_protocol->sendCancel();
    m_protocol->resetBlockTransfer();
    return true;
}

void V2DataExchangerProtocol::SendingTransferState::resend()
{
    // Before the device's first block request this is block 0xFFFF, empty.
    m_protocol->sendBlock();
}

void V2DataExchangerProtocol::SendingTransferState::finish()
{
    // False marks an upload, so its own data is not handed out as received.
    m_protocol->setState(std::make_unique<FinishedTransferState>(m_protocol, false));
}

// Receiving

void V2DataExchangerProtocol::ReceivingTransferState::handleBlock(const QByteArray &payload)
{
    BlockHead head;
    if (!readBlockHead(payload, &head)) {
        qWarning().noquote() << "tBlock Request missing in message from" << m_protocol->deviceText();
        return;
    }
    // Duplicates and blocks out of order are not stored, so the data stays gapless and in
    // sequence.
    if (int(head.blockNo) == m_protocol->m_blockNo) {
        if (m_protocol->m_nBlocks >= 0 && m_protocol->m_nBlocks != head.nBlocks) {
            qDebug().noquote() << "nBlocks changed during block transfer from" << m_protocol->deviceText() << ":"
                               << m_protocol->m_nBlocks << "->" << head.nBlocks;
        }
        // The latest count wins, even over a different earlier one, and decides when the download
        // ends.
        m_protocol->m_nBlocks = head.nBlocks;
        m_protocol->m_blockData.append(payload.constData() + BasicHeader::blockHeadSize,
                                       payload.size() - BasicHeader::blockHeadSize);
        m_protocol->m_blockNo = head.blockNo + 1;
        m_protocol->reportBlockProgress();
    } else {
        qDebug().noquote() << "Received tBlock from" << m_protocol->deviceText() << "indexed as blockNo"
                           << head.blockNo << ", but I need blockNo" << m_protocol->m_blockNo << ". Repeating request.";
    }
    // Sent in both cases: after a stored block it asks for the next one, otherwise it repeats the
    // request for the missing one.
    m_protocol->sendAck();
}

bool V2DataExchangerProtocol::ReceivingTransferState::abort()
{
    // Unlike an upload, a download can be cancelled at any block until it is finished.
    m_protocol->sendCancel();
    m_protocol->resetBlockTransfer();
    return true;
}

void V2DataExchangerProtocol::ReceivingTransferState::finish()
{
    m_protocol->setState(std::make_unique<FinishedTransferState>(m_protocol, true));
}

// Finished

void V2DataExchangerProtocol::FinishedTransferState::handleBlock(const QByteArray &payload)
{
    if (!m_received) {
        qWarning().noquote() << "Received BlockData from" << m_protocol->deviceText()
                             << "in FinishedTransferState (Sending). Ignoring.";
        return;
    }
    BlockHead head;
    const int blockNo = readBlockHead(payload, &head) ? head.blockNo : -1;
    qDebug().noquote() << "Received tBlock from" << m_protocol->deviceText() << "indexed as blockNo" << blockNo
                       << ", although transfer is finished. Repeating last ACK.";
    // The device repeats its last block when the closing acknowledgement was lost. Block number
    // and count are still equal, so the same closing message goes out, and the data is not
    // appended twice.
    m_protocol->sendAck();
}
