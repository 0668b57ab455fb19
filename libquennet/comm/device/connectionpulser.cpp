/*
 * Runs a timer that sends one connection pulse per period and turns the outcome of each into a
 * state. startPulsing() enters Pulsing, the first answered pulse enters Connected, and a failed
 * one goes through stopPulsingInternal() to Off. A pulse still under way makes the next timer tick
 * pass without a new one.
 */
#include "connectionpulser.h"

#include "abstractdevicecommandfactory.h"
#include "device.h"
#include "simplecommandrequest.h"

#include <QDebug>
#include <QTimer>

ConnectionPulser::ConnectionPulser(Device *device)
    : QObject(device)
    , m_device(device)
    , m_timer(new QTimer(this))
{
    // The names match the signal's qualified parameter types, which queued connections look up at
    // run time.
    qRegisterMetaType<ConnectionPulser::ConnectionState>("ConnectionPulser::ConnectionState");
    qRegisterMetaType<ConnectionPulser::ErrorCode>("ConnectionPulser::ErrorCode");
    connect(m_timer, &QTimer::timeout, this, &ConnectionPulser::sendPulse);
}

ConnectionPulser::~ConnectionPulser() = default;

void ConnectionPulser::setMonitoringPeriod(int ms)
{
    // Integer division: 105 ms gives 10, and anything from 0 to 9 ms gives 0.
    m_monitoringPeriod = ms / 10;
}

void ConnectionPulser::startPulsing(int pulsePeriod, int connectionModeTimeout)
{
    qDebug().noquote() << "Start pulsing" << m_device->name() << "with pulsePeriod" << pulsePeriod / 1000.0
                       << "s and connectionModeTimeout" << connectionModeTimeout / 1000.0 << "s.";
    if (m_state != Pulsing)
        setState(Pulsing, NoError);
    m_connectionModeTimeout = connectionModeTimeout;
    m_timer->start(pulsePeriod);
    // The timer first fires after a full period, so the first pulse is sent by hand.
    sendPulse();
}

SimpleCommandRequest *ConnectionPulser::makePulse(int connectionModeTimeout, int monitoringPeriod)
{
    // The values are captured by copy, so a later setMonitoringPeriod() does not change a pulse
    // already made.
    return new SimpleCommandRequest(m_device, [connectionModeTimeout, monitoringPeriod](
                                                  const AbstractDeviceCommandFactory *factory) {
        return QList<DeviceCommand>{factory->connectionPulseCmd(connectionModeTimeout, monitoringPeriod)};
    });
}

void ConnectionPulser::sendPulse()
{
    // The QPointer turns null when the request object is destroyed, which clears the way for the
    // next pulse.
    if (m_pulseRequest) {
        qDebug() << "Skipping LiveModePulse...";
        return;
    }
    SimpleCommandRequest *request = makePulse(m_connectionModeTimeout, m_monitoringPeriod);
    m_pulseRequest = request;
    connect(request, &BasicRequest::finished, this, [this] {
        if (m_state != Connected)
            setState(Connected, NoError);
    });
    connect(request, &BasicRequest::failed, this, [this](BasicRequest::FailureReason reason) {
        // stopPulsingInternal() aborts while the state is not yet Off, so an abort must not lead
        // back into it.
        if (reason == BasicRequest::Aborted) {
            qDebug() << "ConnectionPulse aborted.";
            return;
        }
        qDebug().nospace() << "ConnectionPulse failed. (" << int(reason) << ") Turning it off.";
        stopPulsingInternal(reason == BasicRequest::TimedOut ? PulseTimedOut : PulseFailed);
    });
    request->send();
}

void ConnectionPulser::stopPulsingInternal(ErrorCode error)
{
    if (m_state == Off)
        return;
    qDebug().noquote() << "Stop pulsing" << m_device->name();
    // Stopped before the closing pulse, so that no timer tick can renew connection mode after it.
    m_timer->stop();
    if (m_pulseRequest)
        m_pulseRequest->abort();
    // Lets the device leave connection mode at once; nobody waits for it.
    makePulse(0, 0)->send();
    setState(Off, error);
}

void ConnectionPulser::setState(ConnectionState state, ErrorCode error)
{
    // Stored before the signal, so a receiver that asks connectionState() gets the new state.
    m_state = state;
    emit connectionStateChanged(state, error);
}
