#include "blocktransfer.h"

#include "abstractdataexchanger.h"
#include "blocktransferfailed.h"
#include "blocktransferstates.h"
#include "v1datagram.h"

#include <QDebug>

#include <cstring>

using V1Datagram::blockDataSize;
using V1Datagram::maxBlocks;

namespace {

// Blocks 0 .. n-1 all wanted, as a device announces a download; the empty
// mask announces nothing to send.
bool isAnnouncement(quint64 mask)
{
    return (mask & (mask + 1)) == 0;
}

int announcedBlockCount(quint64 mask)
{
    return mask ? 64 - int(qCountLeadingZeroBits(mask)) : 0;
}

QString maskText(quint64 mask)
{
    return QStringLiteral("0x") + QString::number(mask, 16);
}

} // namespace

BlockTransfer::BlockTransfer(const DeviceCommand &command, AbstractDataExchanger *dataExchanger,
                             AbstractDEProtocol *engine)
    : m_command(command)
    , m_dataExchanger(dataExchanger)
    , m_engine(engine)
{
    const AbstractHeaderPtr header = command.header();
    if (header && header->isRequest()) {
        m_download = true;
        m_state = std::make_unique<InitialTransferState>(this);
        return;
    }
    const QByteArray payload = command.payload();
    // A size that is a multiple of 504 still ends with an (empty) block.
    const int blockCount = payload.size() / blockDataSize + 1;
    if (blockCount > maxBlocks) {
        throw BlockTransferFailed(QStringLiteral("Upload of %1 bytes needs %2 blocks, more than the %3 a transfer can count.")
                                      .arg(payload.size())
                                      .arg(blockCount)
                                      .arg(maxBlocks));
    }
    m_data = payload;
    m_blockCount = blockCount;
    m_state = std::make_unique<SendingTransferState>(this);
}

BlockTransfer::~BlockTransfer() = default;

void BlockTransfer::setState(std::unique_ptr<TransferState> state)
{
    m_state = std::move(state);
}

void BlockTransfer::onBlockTxResponse(quint64 mask)
{
    m_state->onBlockTxResponse(mask);
}

void BlockTransfer::handleBlockData(const QByteArray &packet)
{
    m_state->handleBlockData(packet);
}

bool BlockTransfer::isFinished() const
{
    return m_state->isFinished();
}

bool BlockTransfer::hasReceivedData() const
{
    const auto *finished = dynamic_cast<const FinishedTransferState *>(m_state.get());
    return finished && finished->hasReceivedData();
}

bool BlockTransfer::isTrustworthy(QString *why) const
{
    if (!m_download || dynamic_cast<const InitialTransferState *>(m_state.get()))
        return true;
    QString reason = m_doubt;
    if (reason.isEmpty() && !isFinished()) {
        reason = QStringLiteral("it received %1 of its %2 announced blocks")
                     .arg(m_blockCount - qPopulationCount(m_pendingMask))
                     .arg(m_blockCount);
    }
    if (reason.isEmpty())
        return true;
    if (why)
        *why = reason;
    return false;
}

void BlockTransfer::distrust(const QString &reason)
{
    qWarning().noquote() << "Download from" << addressText() << "cannot be trusted:" << reason
                         << "(traffic of another transfer).";
    if (m_doubt.isEmpty())
        m_doubt = reason;
}

void BlockTransfer::checkLaterAnnouncement(quint64 mask)
{
    // The device announces once and before its blocks, so two announcements
    // of different lengths cannot both be this download's, whichever came
    // first and whether or not blocks came between. The same one again is a
    // copy and harmless.
    if (!m_download || !isAnnouncement(mask))
        return;
    const int blocks = announcedBlockCount(mask);
    if (blocks == m_blockCount)
        return;
    distrust(QStringLiteral("its announcement of %1 blocks was contradicted by one of %2 blocks")
                 .arg(m_blockCount)
                 .arg(blocks));
}

BlockTransfer::BlockFit BlockTransfer::fitOf(int index, const QByteArray &packet) const
{
    const int size = packet.size() - V1Datagram::blockHeadSize;
    if (index >= m_blockCount)
        return BlockFit::Beyond;
    if (size > blockDataSize)
        return BlockFit::Oversized;
    const int arrived = m_blockSizes.value(index, -1);
    if (arrived < 0)
        return BlockFit::Wanted;
    const bool same = arrived == size
                      && std::memcmp(m_data.constData() + index * blockDataSize,
                                     packet.constData() + V1Datagram::blockHeadSize, size_t(size))
                             == 0;
    return same ? BlockFit::Same : BlockFit::Other;
}

void BlockTransfer::distrustBlock(BlockFit fit, int index)
{
    if (fit == BlockFit::Beyond) {
        distrust(m_blockCount ? QStringLiteral("block %1 came beyond its %2 announced blocks").arg(index).arg(m_blockCount)
                              : QStringLiteral("block %1 came after it was announced empty").arg(index));
    } else if (fit == BlockFit::Other) {
        distrust(QStringLiteral("block %1 came again with other bytes").arg(index));
    }
}

void BlockTransfer::checkLateBlock(const QByteArray &packet)
{
    // A copy of a block that came is harmless; any other block cannot be
    // this download's, since the device sends only the blocks it announced.
    if (!m_download)
        return;
    const int index = V1Datagram::blockIndex(packet);
    distrustBlock(fitOf(index, packet), index);
}

double BlockTransfer::progress() const
{
    return m_state->progress();
}

bool BlockTransfer::resendLastPacket()
{
    if (m_lastPacket.isEmpty())
        return false;
    sendPacket(m_lastPacket);
    return true;
}

bool BlockTransfer::sendPacket(const QByteArray &packet)
{
    if (!m_dataExchanger->transmit(m_engine, packet)) {
        qCritical() << "sendData called while udpSocket unavailable.";
        return false;
    }
    m_lastPacket = packet;
    return true;
}

QString BlockTransfer::addressText() const
{
    return m_command.deviceAddress().toString();
}

int BlockTransfer::lowestPendingBlock() const
{
    return m_pendingMask ? int(qCountTrailingZeroBits(m_pendingMask)) : -1;
}

// State base

BlockTransfer::TransferState::~TransferState() = default;

double BlockTransfer::TransferState::progress() const
{
    const int lowest = m_transfer->lowestPendingBlock();
    if (lowest < 0 || m_transfer->m_blockCount <= 0)
        return 0.0;
    return qBound(0.0, double(lowest) / m_transfer->m_blockCount, 1.0);
}

// Initial: a download waits for the device to announce its blocks.

void BlockTransfer::InitialTransferState::onBlockTxResponse(quint64 mask)
{
    BlockTransfer *transfer = m_transfer;
    // A mask with a gap wants blocks of a transfer already under way, never
    // a download's first: taken as one, the gap would stay zeros in data
    // reported as whole.
    if (!isAnnouncement(mask)) {
        qWarning().noquote() << "Received BlockTxResponse from" << transfer->addressText() << "with mask"
                             << maskText(mask) << "in InitialTransferState: it announces no download. Ignoring.";
        return;
    }
    transfer->m_pendingMask = mask;
    transfer->m_blockCount = announcedBlockCount(mask);
    transfer->m_blockSizes = QVector<int>(transfer->m_blockCount, -1);
    if (mask) {
        transfer->m_data = QByteArray(transfer->m_blockCount * blockDataSize, '\0');
        transfer->setState(std::make_unique<ReceivingTransferState>(transfer));
    } else {
        transfer->setState(std::make_unique<FinishedTransferState>(transfer, true));
    }
    // `this` is gone; the transfer sends the echo.
    transfer->sendPacket(V1Datagram::blockTxResponse(mask));
}

void BlockTransfer::InitialTransferState::handleBlockData(const QByteArray &)
{
    qWarning().noquote() << "Received BlockData from" << m_transfer->addressText()
                         << "in InitialTransferState. Ignoring.";
}

// Sending: each mask asks for the lowest block still wanted.

void BlockTransfer::SendingTransferState::onBlockTxResponse(quint64 mask)
{
    BlockTransfer *transfer = m_transfer;
    transfer->m_pendingMask = mask;
    if (!mask) {
        transfer->setState(std::make_unique<FinishedTransferState>(transfer, false));
        return;
    }
    const int index = transfer->lowestPendingBlock();
    transfer->sendPacket(V1Datagram::blockData(index, transfer->m_data.mid(index * blockDataSize, blockDataSize)));
}

void BlockTransfer::SendingTransferState::handleBlockData(const QByteArray &)
{
    qWarning().noquote() << "Received BlockData from" << m_transfer->addressText()
                         << "in SendingTransferState. Ignoring.";
}

// Receiving: each block goes to its place, and the remaining mask goes back.

void BlockTransfer::ReceivingTransferState::onBlockTxResponse(quint64 mask)
{
    // The mask is ours while receiving; a stray one must not mark blocks as
    // arrived that never came.
    qWarning().noquote() << "Received BlockTxResponse from" << m_transfer->addressText()
                         << "in ReceivingTransferState. Ignoring.";
    m_transfer->checkLaterAnnouncement(mask);
}

void BlockTransfer::ReceivingTransferState::handleBlockData(const QByteArray &packet)
{
    BlockTransfer *transfer = m_transfer;
    const int index = V1Datagram::blockIndex(packet);
    const int size = packet.size() - V1Datagram::blockHeadSize;
    const int count = transfer->m_blockCount;
    const BlockFit fit = transfer->fitOf(index, packet);
    switch (fit) {
    case BlockFit::Beyond:
    case BlockFit::Oversized:
        qWarning().noquote() << "Dropping block" << index << "of" << size << "bytes from" << transfer->addressText()
                             << ": the transfer has" << count << "blocks of at most" << blockDataSize << "bytes.";
        transfer->distrustBlock(fit, index);
        return;
    case BlockFit::Other:
        // Either copy may be the stale one; the first stays, and the
        // download will not be handed on.
        transfer->distrustBlock(fit, index);
        return;
    case BlockFit::Wanted:
    case BlockFit::Same:
        break;
    }
    if (index == count - 1)
        transfer->m_data.resize((count - 1) * blockDataSize + size);
    else if (size != blockDataSize)
        qWarning() << "Received block with unexpected size:" << size << "(expected" << blockDataSize << ")";
    // Every block but the last ends at or before (count - 1) x 504, which the
    // buffer always holds; the last one has just sized it.
    transfer->m_data.replace(index * blockDataSize, size, packet.constData() + V1Datagram::blockHeadSize, size);
    transfer->m_blockSizes[index] = size;
    transfer->m_pendingMask &= ~(quint64(1) << index);
    const quint64 remaining = transfer->m_pendingMask;
    if (!remaining)
        transfer->setState(std::make_unique<FinishedTransferState>(transfer, true));
    transfer->sendPacket(V1Datagram::blockTxResponse(remaining));
}

// Finished

void BlockTransfer::FinishedTransferState::onBlockTxResponse(quint64 mask)
{
    qWarning().noquote() << "Received BlockTxResponse from" << m_transfer->addressText()
                         << "in FinishedTransferState. Ignoring.";
    m_transfer->checkLaterAnnouncement(mask);
}

void BlockTransfer::FinishedTransferState::handleBlockData(const QByteArray &packet)
{
    qWarning().noquote() << "Received BlockData from" << m_transfer->addressText()
                         << "in FinishedTransferState. Ignoring.";
    m_transfer->checkLateBlock(packet);
}
