#pragma once

#include "serialportinfo.h"

#include <QList>

// Where the device manager learns which serial ports the system has now. The
// system's own list comes from QSerialPortInfo; tests hand pseudo-terminals
// with chosen USB ids, which no system lists.
class SerialPortLister
{
public:
    virtual ~SerialPortLister();

    // The ports present now, in the order the system reports them.
    virtual QList<SerialPortInfo> availablePorts() const = 0;
    // Whether listing takes long enough to be run in a worker thread (then
    // availablePorts must touch nothing but the system); false unless
    // overridden.
    virtual bool listsInWorkerThread() const;
};

// The ports QSerialPortInfo lists. Listing reads every tty of the system
// (tens of milliseconds on a busy machine), so it runs in a worker thread.
class SystemSerialPortLister : public SerialPortLister
{
public:
    QList<SerialPortInfo> availablePorts() const override;
    bool listsInWorkerThread() const override { return true; }
};
