#pragma once

#include <QObject>
#include <QPointer>

class Device;
class QTimer;
class SimpleCommandRequest;

// Keeps one device in connection mode (in which it takes live values and
// sends monitoring data): sends a connection pulse at a fixed period, each
// telling the device how long to stay in that mode and how often to send
// monitoring data, and reports whether the device answers. A pulse that
// fails (but for an abort) stops pulsing, with a last pulse that lets the
// device leave connection mode at once.
class ConnectionPulser : public QObject
{
    Q_OBJECT

public:
    // With a fixed type, a value outside the list is one that receivers ignore
    // rather than undefined behaviour.
    enum ConnectionState : int {
        Off = 0,
        Pulsing = 1,   // started, no pulse answered yet
        Connected = 2, // a pulse has been answered
    };
    Q_ENUM(ConnectionState)

    enum ErrorCode {
        NoError = 0,
        PulseFailed = 1,
        PulseTimedOut = 2,
    };
    Q_ENUM(ErrorCode)

    // The device is also the Qt parent.
    explicit ConnectionPulser(Device *device);
    ~ConnectionPulser() override;

    // For the following pulses; kept in units of 10 ms (rounded down).
    void setMonitoringPeriod(int ms);
    // Both in milliseconds. A running pulser restarts its timer, drops back to
    // Pulsing until the next answer, and pulses at once unless a pulse is
    // still in flight.
    void startPulsing(int pulsePeriod, int connectionModeTimeout);
    bool isConnected() const { return m_state == Connected; }
    ConnectionState connectionState() const { return m_state; }
    // In units of 10 ms.
    int monitoringPeriod() const { return m_monitoringPeriod; }

signals:
    void connectionStateChanged(ConnectionPulser::ConnectionState connectionState, ConnectionPulser::ErrorCode errCode);

private slots:
    void sendPulse();

private:
    SimpleCommandRequest *makePulse(int connectionModeTimeout, int monitoringPeriod);
    void setState(ConnectionState state, ErrorCode error);
    void stopPulsingInternal(ErrorCode error);

    Device *m_device;
    QTimer *m_timer;
    QPointer<SimpleCommandRequest> m_pulseRequest;
    int m_monitoringPeriod = 0;
    int m_connectionModeTimeout = -1;
    ConnectionState m_state = Off;
};
