#include "terminationsignalwatcher.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalSockets[2] = {-1, -1};
// Set by the handler itself, so that code that runs outside the event loop
// (a start-up box's answer, a wait for another program's lock) can ask.
volatile sig_atomic_t lastSignal = 0;
const int watchedSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction previousActions[3];

extern "C" void writeSignalByte(int signalNumber)
{
    lastSignal = signalNumber;
    const char byte = char(signalNumber);
    // Async-signal-safe; a full socket only means a quit is pending already.
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
}

} // namespace

TerminationSignalWatcher::TerminationSignalWatcher(QObject *parent)
    : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0) {
        qWarning("Cannot watch termination signals: no socket pair");
        return;
    }
    lastSignal = 0;
    m_notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignalWatcher::onSignal);

    struct sigaction action = {};
    action.sa_handler = writeSignalByte;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        ::sigaction(watchedSignals[i], &action, &previousActions[i]);
}

TerminationSignalWatcher::~TerminationSignalWatcher()
{
    if (!m_notifier)
        return;
    for (int i = 0; i < 3; ++i)
        ::sigaction(watchedSignals[i], &previousActions[i], nullptr);
    delete m_notifier;
    ::close(signalSockets[0]);
    ::close(signalSockets[1]);
    signalSockets[0] = signalSockets[1] = -1;
}

int TerminationSignalWatcher::receivedSignal()
{
    return lastSignal;
}

void TerminationSignalWatcher::onSignal()
{
    char byte = 0;
    if (::read(signalSockets[1], &byte, 1) == 1)
        emit received(byte);
    QCoreApplication::quit();
}
