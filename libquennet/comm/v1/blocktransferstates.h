/*
 * Splits a transfer's reaction to masks and blocks by phase. A download goes from initial to
 * receiving to finished, or straight to finished on an empty announcement; an upload goes from
 * sending to finished. BlockTransfer owns the current state and forwards each datagram to it, and
 * no state leads back out of finished.
 */
#pragma once

#include "blocktransfer.h"

// The states of a first-generation block transfer. A state acts on its
// transfer's data, number of blocks and mask; a transition replaces it.
class BlockTransfer::TransferState
{
public:
    explicit TransferState(BlockTransfer *transfer) : m_transfer(transfer) {}
    virtual ~TransferState();

    virtual void onBlockTxResponse(quint64 mask) = 0;
    virtual void handleBlockData(const QByteArray &packet) = 0;
    virtual bool isFinished() const { return false; }
    virtual double progress() const;

protected:
    // Not owned. The transfer's setState destroys this state, so a handler copies the pointer to a
    // local before it switches and touches no member afterwards.
    BlockTransfer *m_transfer;
};

class BlockTransfer::InitialTransferState : public TransferState
{
public:
    using TransferState::TransferState;
    void onBlockTxResponse(quint64 mask) override;
    void handleBlockData(const QByteArray &packet) override;
    double progress() const override { return 0.0; }
};

class BlockTransfer::SendingTransferState : public TransferState
{
public:
    using TransferState::TransferState;
    void onBlockTxResponse(quint64 mask) override;
    void handleBlockData(const QByteArray &packet) override;
};

class BlockTransfer::ReceivingTransferState : public TransferState
{
public:
    using TransferState::TransferState;
    void onBlockTxResponse(quint64 mask) override;
    void handleBlockData(const QByteArray &packet) override;
};

class BlockTransfer::FinishedTransferState : public TransferState
{
public:
    FinishedTransferState(BlockTransfer *transfer, bool received) : TransferState(transfer), m_received(received) {}
    void onBlockTxResponse(quint64 mask) override;
    void handleBlockData(const QByteArray &packet) override;
    bool isFinished() const override { return true; }
    double progress() const override { return 1.0; }
    bool hasReceivedData() const { return m_received; }

private:
    // False for an upload, whose data is the command's own payload and must not come back as an
    // answer.
    bool m_received;
};
