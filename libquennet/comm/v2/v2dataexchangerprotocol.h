#pragma once

#include "abstractdeprotocol.h"
#include "basicheader.h"

#include <memory>

// The protocol engine of the second generation. Large data moves in blocks of
// 512 bytes, each answered by a block request from the receiver:
//
//   download: command (EXP|REQ) -> answer BLS with the size -> request (0, ?)
//             -> block 0 -> request (1, n) -> ... -> block n-1 -> request (n, n)
//   upload:   command (EXP|BLS, size + arguments) -> request 0 -> block 0 -> ...
//             -> request n -> final answer
//
// The transfer is a small state machine (no transfer, sending, receiving,
// finished). A wait message from the device sets the wait for the next answer.
class V2DataExchangerProtocol : public AbstractDEProtocol
{
    Q_OBJECT

public:
    static constexpr int defaultWaitTimeout = 500;
    // One transfer stays below the block count that means "unknown".
    static constexpr int maxBlocks = BasicHeader::unknownBlockCount - 1;

    class BlockTransferState;
    class NoTransferState;
    class SendingTransferState;
    class ReceivingTransferState;
    class FinishedTransferState;

    explicit V2DataExchangerProtocol(AbstractDataExchanger *dataExchanger, QObject *parent = nullptr);
    ~V2DataExchangerProtocol() override;

    // The wait of every attempt when the device's last message was no wait
    // message, in ms; 500 unless changed (tests shorten it).
    int baseWaitTimeout() const { return m_baseWaitTimeout; }
    void setBaseWaitTimeout(int ms);

    int protocolVersion() const override;
    void startBlockTransfer(const DeviceCommand &command) override;
    void resetBlockTransfer() override;
    AbstractHeaderPtr processIncomingDataInternal(const QByteArray &bytes) override;
    QByteArray blockTransferData(quint16 seqNo) override;
    bool abortCurrentCmd() override;
    bool resendBlockData() override;
    bool acceptResponse(const AbstractHeaderPtr &header) override;
    int currentTimeout() const override;

    bool isTransferring() const;
    bool isIdle() const;
    int blockNo() const { return m_blockNo; }
    int nBlocks() const { return m_nBlocks; }

private:
    void setState(std::unique_ptr<BlockTransferState> state);
    void reportBlockProgress();
    void sendAck();
    void sendBlock();
    void sendCancel();
    bool sendOwnMessage(const BasicHeader &header);
    BasicHeader currentHeaderCopy() const;

    QByteArray m_blockData;
    int m_blockNo = 0;
    int m_nBlocks = -1;
    int m_waitTimeout = defaultWaitTimeout;
    std::unique_ptr<BlockTransferState> m_state;
    int m_baseWaitTimeout = defaultWaitTimeout;
};
