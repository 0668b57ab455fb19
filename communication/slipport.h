#pragma once

#include "serialportinfo.h"
#include "slipcodec.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>

// SLIP frames (RFC 1055) on a serial port at 115200 baud, 8N1, no flow
// control. The port is opened by its system location when the object is made,
// and closed when reading from it fails (the device is gone).
class SlipPort : public QObject
{
    Q_OBJECT

public:
    static constexpr qint32 baudRate = 115200;

    // Opens the port read-write; on failure logs a warning and stays closed.
    SlipPort(const SerialPortInfo &port, QObject *parent = nullptr);
    ~SlipPort() override;

    bool isOpen() const;
    // Writes one frame; false when the port is closed or refuses the bytes.
    bool send(const QByteArray &bytes);

signals:
    // A frame of at least 8 bytes, unescaped.
    void packetReceived(QByteArray bytes);
    void error(QSerialPort::SerialPortError error);
    // Reading failed and the port has closed itself: the device is gone.
    void closedOnError();

private:
    void onReadyRead();
    void onError(QSerialPort::SerialPortError serialError);

    QSerialPort *m_serialPort;
    Slip::Decoder m_decoder;
};
