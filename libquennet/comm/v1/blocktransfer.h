#pragma once

#include "devicecommand.h"

#include <QByteArray>
#include <QString>
#include <QVector>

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
// Masks and blocks carry nothing that names their transfer, so a copy of an
// earlier transfer's datagram, or the late traffic of a command given up,
// can reach a download. A device announces every block it will send, so only
// a mask of blocks 0 .. n-1 (or the empty one) is taken as the announcement.
// Traffic that cannot all belong to one download makes it doubtful, and a
// doubtful download is never handed on (isTrustworthy): an announcement of
// another number of blocks, a block that came before with other bytes, a
// block beyond the announced ones (any block after an empty announcement),
// whenever it comes before the command ends, since the stale datagram may
// well be the one that came first and was taken. A stale block or mask whose
// genuine counterpart never arrives cannot be told apart and stays unseen.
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
    // false for a download that still lacks announced blocks, or that has
    // seen traffic of another transfer (see above); `why` then says which.
    // An upload, and a download not announced yet, hold nothing doubtful.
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
    // How a received block relates to what the download holds.
    enum class BlockFit {
        Wanted,    // not arrived yet
        Same,      // arrived before with the same bytes
        Other,     // arrived before with other bytes
        Beyond,    // index not below the announced number of blocks
        Oversized, // more than 504 bytes of data
    };
    BlockFit fitOf(int index, const QByteArray &packet) const;
    // Distrusts the download for a block beyond its announced ones or one
    // that came again with other bytes; any other fit is no sign.
    void distrustBlock(BlockFit fit, int index);
    // A block that reached a download after it was finished.
    void checkLateBlock(const QByteArray &packet);
    // A mask that reached a download after its announcement was taken.
    void checkLaterAnnouncement(quint64 mask);
    // The download has seen traffic that cannot all be its own; the first
    // reason is kept.
    void distrust(const QString &reason);

    std::unique_ptr<TransferState> m_state;
    DeviceCommand m_command;
    QByteArray m_data;
    QByteArray m_lastPacket;
    AbstractDataExchanger *m_dataExchanger;
    AbstractDEProtocol *m_engine;
    int m_blockCount = 0;
    quint64 m_pendingMask = 0;
    bool m_download = false;
    // Data bytes of each block that arrived, -1 for one still missing.
    QVector<int> m_blockSizes;
    // Why the download cannot be trusted; empty while nothing says so.
    QString m_doubt;
};
