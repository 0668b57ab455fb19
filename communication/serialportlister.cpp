/*
 * Copies the ports Qt reports into SerialPortInfo values, keeping Qt's order, and lets a lister
 * that overrides nothing run in the calling thread.
 */
#include "serialportlister.h"

#include <QSerialPortInfo>

SerialPortLister::~SerialPortLister() = default;

bool SerialPortLister::listsInWorkerThread() const
{
    return false;
}

QList<SerialPortInfo> SystemSerialPortLister::availablePorts() const
{
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    QList<SerialPortInfo> result;
    result.reserve(ports.size());
    for (const QSerialPortInfo &port : ports)
        result.append(SerialPortInfo(port));
    return result;
}
