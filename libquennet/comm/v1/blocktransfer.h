#pragma once

#include "devicecommand.h"

#include <QByteArray>
#include <QString>

#include <memory>

class AbstractDataExchanger;
class AbstractDEProtocol;

// The first generation's block transfer for one command: data moves in blocks
// of 504 bytes (V1Datagram::BlockData), and the receiver answers each with
// the 64-bit mask of the blocks it still wants (V1Datagram::BlockTxResponse).
//
//   upload:   command -> mask -> lowest wanted block -> mask -> ... -> empty mask
//   download: command (request) -> announced mask -> mask echoed -> block ->
//             remaining mask -> ... -> empty mask
//
// A command that asks for data starts in the initial state and receives;
// any other sends its payload. At most 64 blocks, so one transfer stays below
// 32256 bytes.
//
// Masks carry nothing that names their transfer, so a copy of an earlier
// transfer's mask, or the late announcement of a command given up, can reach
// a download. A device announces every block it will send, so only a mask of
// blocks 0 .. n-1 (or the empty one) is taken as the announcement. Another
// announcement that differs from the one taken, before any block came, means
// one of the two was not this download's, and nothing tells which: the
// download is then not handed on (isTrustworthy).
class BlockTransfer
{
public:
    class TransferState;
    class InitialTransferState;
    class SendingTransferState;
    class ReceivingTransferState;
    class FinishedTransferState;

    // Throws BlockTransferFailed for an upload of 32256 bytes or more. The
    // exchanger and the engine are not owned.
    BlockTransfer(const DeviceCommand &command, AbstractDataExchanger *dataExchanger, AbstractDEProtocol *engine);
    ~BlockTransfer();

    // A BlockTxResponse with the receiver's mask arrived.
    void onBlockTxResponse(quint64 mask);
    // A BlockData packet (marker, index, data) arrived.
    void handleBlockData(const QByteArray &packet);
    bool isFinished() const;
    // Finished, and the data came from the device.
    bool hasReceivedData() const;
    // Whether what the transfer holds may be handed on as the device's data:
    // false for a download that still lacks announced blocks, or whose
    // announcement another one contradicted; `why` then says which. An
    // upload, and a download not announced yet, hold nothing doubtful.
    bool isTrustworthy(QString *why = nullptr) const;
    // 0 at the start, 1 when finished; in between the index of the lowest
    // wanted block divided by the number of blocks.
    double progress() const;
    // Sends the last packet again; false when there is none yet.
    bool resendLastPacket();

    const DeviceCommand &command() const { return m_command; }
    // When sending, the command's payload; when receiving, what arrived.
    QByteArray data() const { return m_data; }
    // Data size / 504 + 1 when sending; learned from the first mask when
    // receiving (0 until then).
    int blockCount() const { return m_blockCount; }
    quint64 pendingMask() const { return m_pendingMask; }

private:
    void setState(std::unique_ptr<TransferState> state);
    // False, and nothing remembered, when the exchanger refuses the packet.
    bool sendPacket(const QByteArray &packet);
    QString addressText() const;
    int lowestPendingBlock() const;
    // A mask that reached a download after its announcement was taken.
    void checkLaterAnnouncement(quint64 mask);

    std::unique_ptr<TransferState> m_state;
    DeviceCommand m_command;
    QByteArray m_data;
    QByteArray m_lastPacket;
    AbstractDataExchanger *m_dataExchanger;
    AbstractDEProtocol *m_engine;
    int m_blockCount = 0;
    quint64 m_pendingMask = 0;
    bool m_download = false;
    bool m_blockArrived = false;
    // The blocks of a contradicting announcement; -1 while there is none.
    int m_contradictingBlockCount = -1;
};
