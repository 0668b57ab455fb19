#pragma once

#include "abstractheader.h"
#include "basicheader.h"
#include "devicecommand.h"

#include <QObject>

// Base of every transport that requests talk to. Requests reach it only by
// queued calls of queueCmd and cancelCmd, and learn the outcome of their
// commands from its signals.
class DeviceCommunicator : public QObject
{
    Q_OBJECT

public:
    // Registers the types that travel through queued connections.
    explicit DeviceCommunicator(QObject *parent = nullptr);
    ~DeviceCommunicator() override;

public slots:
    virtual void queueCmd(DeviceCommand cmd);
    virtual void cancelCmd(DeviceCommand cmd);

signals:
    void cmdTimedOut(DeviceCommand cmd);
    // progress: 0 to 1 through the command's block transfer.
    void cmdProgressed(DeviceCommand cmd, double progress);
    // blockData: what came by block transfer; empty for a plain answer.
    void receivedResponse(DeviceCommand cmd, AbstractHeaderPtr header, QByteArray blockData);
    // A message the device sent unasked (monitoring data, a recall notice);
    // the header holds the whole message.
    void receivedNonResponse(BasicHeader header);
};
