/*
 * Sorts each incoming datagram by kind: a response goes back to the caller as a header, while
 * masks and blocks feed the single BlockTransfer of the current command. Without a started
 * transfer, block traffic is logged and dropped. A final answer is checked against the transfer in
 * acceptResponse, and blockTransferData gives out bytes only from a finished transfer with the
 * same sequence number.
 */
#include "dataexchangerprotocol.h"

#include "blocktransfer.h"
#include "blocktransferfailed.h"
#include "responseheader.h"
#include "v1datagram.h"

#include <QDebug>
#include <QSharedPointer>

DataExchangerProtocol::DataExchangerProtocol(AbstractDataExchanger *dataExchanger, QObject *parent)
    : AbstractDEProtocol(dataExchanger, parent)
{
}

DataExchangerProtocol::~DataExchangerProtocol() = default;

int DataExchangerProtocol::protocolVersion() const
{
    return 0;
}

void DataExchangerProtocol::startBlockTransfer(const DeviceCommand &command)
{
    // If the constructor throws, m_transfer keeps its former value. m_lastProgress is not touched
    // here, so resetBlockTransfer belongs between two transfers.
    m_transfer = std::make_unique<BlockTransfer>(command, dataExchanger(), this);
}

void DataExchangerProtocol::resetBlockTransfer()
{
    m_transfer.reset();
    m_lastProgress = 0.0;
}

AbstractHeaderPtr DataExchangerProtocol::processIncomingDataInternal(const QByteArray &bytes)
{
    const V1Datagram::Kind kind = V1Datagram::classify(bytes);
    const auto warnOfSize = [&bytes] {
        qWarning() << "Command size differs from the size of received data:" << V1Datagram::headerSize << "vs."
                   << bytes.size();
    };
    switch (kind) {
    case V1Datagram::Command:
        qWarning() << "Received cmdHeader. Not supported.";
        warnOfSize();
        return AbstractHeaderPtr();
    case V1Datagram::Response:
        if (bytes.size() != V1Datagram::headerSize)
            warnOfSize();
        // A wrong size is only logged, since ResponseHeader drops surplus bytes and gives defaults
        // for missing fields.
        return QSharedPointer<ResponseHeader>::create(bytes);
    case V1Datagram::BlockTxResponse:
        if (bytes.size() != V1Datagram::headerSize)
            warnOfSize();
        if (!m_transfer) {
            qWarning() << "Received BlockTxResponse, but no BlockTransfer going on here.";
            return AbstractHeaderPtr();
        }
        m_transfer->onBlockTxResponse(V1Datagram::blockTxMask(bytes));
        reportTransferProgress();
        return AbstractHeaderPtr();
    case V1Datagram::BlockData:
        if (!m_transfer) {
            qWarning() << "Received BlockData, but no BlockTransfer going on here.";
            return AbstractHeaderPtr();
        }
        m_transfer->handleBlockData(bytes);
        reportTransferProgress();
        return AbstractHeaderPtr();
    case V1Datagram::V2Message:
    case V1Datagram::Invalid:
        break;
    }
    qWarning() << "Failed to determine header type of received data."
               << "Ignoring block of size:" << bytes.size();
    return AbstractHeaderPtr();
}

void DataExchangerProtocol::reportTransferProgress()
{
    const double progress = m_transfer->progress();
    // Only growth is reported. If blocks 0, 2 and 1 of 4 arrive in that order, progress is 0.25,
    // 0.25 and 0.75, and the second value is not announced.
    if (progress > m_lastProgress) {
        m_lastProgress = progress;
        reportProgress(progress);
    }
}

QByteArray DataExchangerProtocol::blockTransferData(quint16 seqNo)
{
    if (!m_transfer)
        return QByteArray();
    if (!m_transfer->isFinished()) {
        qWarning() << "Attempt to access blockTransferData, but block transfer isn't finished yet.";
        return QByteArray();
    }
    // Compared as int, so a command number outside 0 to 65535 matches no header.
    if (m_transfer->command().seqNo() != int(seqNo)) {
        qWarning() << "BlockTransfer: Checksum mismatch";
        qWarning() << "Attempt to access blockTranferData, but checksum doesn't match";
        return QByteArray();
    }
    // An upload brings nothing back.
    return m_transfer->hasReceivedData() ? m_transfer->data() : QByteArray();
}

bool DataExchangerProtocol::resendBlockData()
{
    // True tells that there was a packet to repeat, not that the exchanger took it.
    return m_transfer && m_transfer->resendLastPacket();
}

bool DataExchangerProtocol::acceptResponse(const AbstractHeaderPtr &header)
{
    if (!header->isFinalResponse())
        return false;
    // The device's final answer does not make a download whole: one that
    // lacks announced blocks, or that has seen traffic of another transfer,
    // fails rather than hand on cut or foreign data. A rejection is reported
    // as it is.
    QString why;
    // The sequence number must match, so that a late answer to an earlier command cannot fail the
    // current download. A download that was never announced passes as trustworthy, so an answer
    // without block data is accepted.
    if (m_transfer && isBusy() && !header->isError() && int(header->seqNo()) == m_transfer->command().seqNo()
        && !m_transfer->isTrustworthy(&why)) {
        throw BlockTransferFailed(QStringLiteral("Giving up %1: %2.").arg(currentCmd().toString(), why));
    }
    return true;
}

int DataExchangerProtocol::currentTimeout() const
{
    const DeviceCommand command = currentCmd();
    // Progress stays 0 until block 0 is through, so the wait for the first mask or block gets the
    // command time-out; so does the wait for the final answer once the transfer is finished.
    if (m_transfer && !m_transfer->isFinished() && m_transfer->progress() > 0.0)
        return command.blockTimeout();
    return command.cmdTimeout();
}
