#include "slipport.h"

#include <QDebug>
#include <QMetaEnum>

SlipPort::SlipPort(const SerialPortInfo &port, QObject *parent)
    : QObject(parent)
    , m_serialPort(new QSerialPort(this))
{
    m_serialPort->setPortName(port.systemLocation());
    m_serialPort->setBaudRate(baudRate);
    connect(m_serialPort, &QSerialPort::readyRead, this, &SlipPort::onReadyRead);
    connect(m_serialPort, &QSerialPort::errorOccurred, this, &SlipPort::onError);
    if (!m_serialPort->open(QIODevice::ReadWrite)) {
        const char *name = QMetaEnum::fromType<QSerialPort::SerialPortError>().valueToKey(m_serialPort->error());
        qWarning().noquote() << "Open failed:" << name << "(" + m_serialPort->errorString() + ")";
    }
}

SlipPort::~SlipPort() = default;

bool SlipPort::isOpen() const
{
    return m_serialPort->isOpen();
}

bool SlipPort::send(const QByteArray &bytes)
{
    if (!m_serialPort->isOpen())
        return false;
    // One write per frame: the same bytes on the line as one at a time.
    const QByteArray line = Slip::encode(bytes);
    return m_serialPort->write(line) == line.size();
}

void SlipPort::onError(QSerialPort::SerialPortError serialError)
{
    emit error(serialError);
    // A line that is gone keeps its read notifier firing: without closing,
    // the event loop would spin on the same error until somebody noticed.
    if ((serialError == QSerialPort::ResourceError || serialError == QSerialPort::ReadError) && m_serialPort->isOpen()) {
        qWarning().noquote() << "Closing" << m_serialPort->portName() << "after" << m_serialPort->errorString();
        m_serialPort->close();
        emit closedOnError();
    }
}

void SlipPort::onReadyRead()
{
    const QList<QByteArray> frames = m_decoder.feed(m_serialPort->readAll());
    for (const QByteArray &frame : frames)
        emit packetReceived(frame);
}
