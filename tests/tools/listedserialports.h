#pragma once

// The serial ports a test chooses, as the device manager lists them: the
// pseudo-terminals of device peers, with the USB ids the test gives them.

#include "serialportlister.h"

#include <QString>

class ListedSerialPorts : public SerialPortLister
{
public:
    QList<SerialPortInfo> availablePorts() const override { return ports; }

    // A port with the family's USB ids unless others are given.
    static SerialPortInfo usbPort(const QString &path, quint16 vendorId = 0x1FC9, quint16 productId = 0x80DD)
    {
        return SerialPortInfo(path, vendorId, productId);
    }

    QList<SerialPortInfo> ports;
};
