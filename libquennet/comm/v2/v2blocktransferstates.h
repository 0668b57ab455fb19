#pragma once

#include "v2dataexchangerprotocol.h"

// The states of a block transfer. Each state acts on its engine's block data,
// block number and number of blocks; a transition replaces the state object.
class V2DataExchangerProtocol::BlockTransferState
{
public:
    explicit BlockTransferState(V2DataExchangerProtocol *protocol) : m_protocol(protocol) {}
    virtual ~BlockTransferState();

    // A message with the BLO flag arrived; payload from offset 12.
    virtual void handleBlock(const QByteArray &payload) = 0;
    virtual bool isTransferring() const { return false; }
    virtual bool abort() { return false; }
    // Repeats the last block traffic after a time-out.
    virtual void resend() {}
    virtual bool hasReceivedData() const { return false; }
    virtual bool isIdle() const { return false; }
    // Sending and receiving move to the finished state.
    virtual void finish() {}

protected:
    V2DataExchangerProtocol *m_protocol;
};

class V2DataExchangerProtocol::NoTransferState : public BlockTransferState
{
public:
    using BlockTransferState::BlockTransferState;
    void handleBlock(const QByteArray &payload) override;
    bool isIdle() const override { return true; }
};

class V2DataExchangerProtocol::SendingTransferState : public BlockTransferState
{
public:
    using BlockTransferState::BlockTransferState;
    void handleBlock(const QByteArray &payload) override;
    bool isTransferring() const override { return true; }
    bool abort() override;
    void resend() override;
    void finish() override;
};

class V2DataExchangerProtocol::ReceivingTransferState : public BlockTransferState
{
public:
    using BlockTransferState::BlockTransferState;
    void handleBlock(const QByteArray &payload) override;
    bool isTransferring() const override { return true; }
    bool abort() override;
    void finish() override;
};

class V2DataExchangerProtocol::FinishedTransferState : public BlockTransferState
{
public:
    FinishedTransferState(V2DataExchangerProtocol *protocol, bool received)
        : BlockTransferState(protocol), m_received(received) {}
    void handleBlock(const QByteArray &payload) override;
    bool hasReceivedData() const override { return m_received; }

private:
    bool m_received;
};
