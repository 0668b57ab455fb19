#pragma once

#include "abstractdeprotocol.h"

#include <memory>

class BlockTransfer;

// The protocol engine of the first generation (V1CommandHeader out,
// ResponseHeader back, block transfer by BlockTransfer). Only network
// transports make it, for devices whose ping answer says they speak V1; the
// waits come from the command itself: its command time-out, or its block
// time-out once a transfer has made progress.
class DataExchangerProtocol : public AbstractDEProtocol
{
    Q_OBJECT

public:
    explicit DataExchangerProtocol(AbstractDataExchanger *dataExchanger, QObject *parent = nullptr);
    ~DataExchangerProtocol() override;

    int protocolVersion() const override;
    // Throws BlockTransferFailed for an upload of 32256 bytes or more.
    void startBlockTransfer(const DeviceCommand &command) override;
    void resetBlockTransfer() override;
    AbstractHeaderPtr processIncomingDataInternal(const QByteArray &bytes) override;
    QByteArray blockTransferData(quint16 seqNo) override;
    bool resendBlockData() override;
    // Throws BlockTransferFailed for the accepted final answer of a download
    // that BlockTransfer::isTrustworthy refuses.
    bool acceptResponse(const AbstractHeaderPtr &header) override;
    int currentTimeout() const override;

    // The transfer of the command in flight; null when there is none.
    const BlockTransfer *blockTransfer() const { return m_transfer.get(); }

private:
    void reportTransferProgress();

    std::unique_ptr<BlockTransfer> m_transfer;
    double m_lastProgress = 0.0;
};
