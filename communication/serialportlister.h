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
};

// The ports QSerialPortInfo lists.
class SystemSerialPortLister : public SerialPortLister
{
public:
    QList<SerialPortInfo> availablePorts() const override;
};
