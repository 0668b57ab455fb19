#pragma once

// A transport for protocol engines that moves no bytes: it records what an
// engine sends and which commands it gives up, so that engine rules that
// need no wire (timers, resends, cancel, unique id, block bookkeeping) can be
// checked message by message.

#include "abstractdataexchanger.h"
#include "basicheader.h"
#include "devicecommand.h"
#include "v2messages.h"

#include <QByteArray>
#include <QList>
#include <QSharedPointer>

class RecordingExchanger : public AbstractDataExchanger
{
public:
    bool transmit(AbstractDEProtocol *, const QByteArray &bytes) override
    {
        if (!open)
            return false;
        sent.append(bytes);
        return true;
    }
    bool reachable(AbstractDEProtocol *) override { return open; }
    void reportCmdTimeout(const DeviceCommand &command) override { timedOut.append(command); }
    void rememberRoute(AbstractDEProtocol *, const DeviceCommand &command) override { routed.append(command); }

    BasicHeader lastSent() const { return BasicHeader(sent.isEmpty() ? QByteArray() : sent.last()); }

    bool open = true;
    QList<QByteArray> sent;
    QList<DeviceCommand> timedOut;
    QList<DeviceCommand> routed;
};
