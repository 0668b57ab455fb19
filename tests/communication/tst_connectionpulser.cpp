// The connection pulser against the Python device peer over a
// pseudo-terminal, with short periods and short engine waits.

#include "connectionpulser.h"
#include "devicelink.h"
#include "logcapture.h"

#include <QTimer>
#include <QtTest>

namespace {

using State = ConnectionPulser::ConnectionState;
using Error = ConnectionPulser::ErrorCode;

QList<QPair<int, int>> transitions(const QSignalSpy &spy)
{
    QList<QPair<int, int>> list;
    for (const QList<QVariant> &arguments : spy)
        list << qMakePair(arguments.at(0).toInt(), arguments.at(1).toInt());
    return list;
}

QPair<int, int> step(State state, Error error)
{
    return qMakePair(int(state), int(error));
}

} // namespace

class TestConnectionPulser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void connectsRestartsAndStopsWhenSilent();
    void monitoringPeriodInCentiseconds_data();
    void monitoringPeriodInCentiseconds();
    void pulseInFlightIsNotDuplicated();
    void refusedPulseStopsWithPulseFailed();

private:
    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
};

void TestConnectionPulser::initTestCase()
{
    m_registry = DeviceLink::makeRegistry();
}

void TestConnectionPulser::connectsRestartsAndStopsWhenSilent()
{
    DeviceLink link(QStringList(), 100);
    QVERIFY(link.connect(*m_registry));
    auto *pulser = new ConnectionPulser(link.device.get());
    QCOMPARE(pulser->parent(), link.device.get());
    QCOMPARE(pulser->connectionState(), ConnectionPulser::Off);
    QSignalSpy states(pulser, &ConnectionPulser::connectionStateChanged);
    QSignalSpy monitoring(link.device.get(), &Device::receivedMonitoringData);

    pulser->setMonitoringPeriod(100);
    pulser->startPulsing(150, 7000);
    QCOMPARE(transitions(states), (QList<QPair<int, int>>{step(ConnectionPulser::Pulsing, ConnectionPulser::NoError)}));
    QTRY_VERIFY(pulser->isConnected());
    // Several answered pulses, one Connected; monitoring data comes at the
    // period the pulses ask for.
    QVERIFY(link.peer.waitForEvents(QStringLiteral("pulse"), 4));
    QVERIFY(monitoring.size() > 0 || monitoring.wait(2000));
    QCOMPARE(transitions(states), (QList<QPair<int, int>>{step(ConnectionPulser::Pulsing, ConnectionPulser::NoError),
                                                          step(ConnectionPulser::Connected, ConnectionPulser::NoError)}));
    QCOMPARE(link.peer.events(QStringLiteral("pulse")).first(), QStringLiteral("timeout=7000 period=10"));

    // A restart drops back to Pulsing until the next answer.
    states.clear();
    pulser->startPulsing(150, 5000);
    QCOMPARE(pulser->connectionState(), ConnectionPulser::Pulsing);
    QTRY_VERIFY(pulser->isConnected());
    QCOMPARE(transitions(states), (QList<QPair<int, int>>{step(ConnectionPulser::Pulsing, ConnectionPulser::NoError),
                                                          step(ConnectionPulser::Connected, ConnectionPulser::NoError)}));

    // The device goes silent: the pulse is given up, pulsing stops, and a
    // closing pulse lets the device leave connection mode.
    states.clear();
    link.peer.control(QStringLiteral("mute"));
    QVERIFY(link.peer.waitForEvents(QStringLiteral("muted")));
    QTRY_COMPARE_WITH_TIMEOUT(pulser->connectionState(), ConnectionPulser::Off, 5000);
    QCOMPARE(transitions(states), (QList<QPair<int, int>>{step(ConnectionPulser::Off, ConnectionPulser::PulseTimedOut)}));
    QVERIFY(!pulser->findChild<QTimer *>()->isActive());
    QTRY_COMPARE(link.peer.events(QStringLiteral("pulse")).last(), QStringLiteral("timeout=0 period=0"));

    // Back on line: a new start connects again.
    link.peer.control(QStringLiteral("unmute"));
    QVERIFY(link.peer.waitForEvents(QStringLiteral("unmuted")));
    states.clear();
    pulser->startPulsing(150, 7000);
    QTRY_VERIFY(pulser->isConnected());
    QCOMPARE(transitions(states), (QList<QPair<int, int>>{step(ConnectionPulser::Pulsing, ConnectionPulser::NoError),
                                                          step(ConnectionPulser::Connected, ConnectionPulser::NoError)}));
}

void TestConnectionPulser::monitoringPeriodInCentiseconds_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("event");

    QTest::newRow("105 ms") << 105 << "timeout=3000 period=10";
    QTest::newRow("0 ms") << 0 << "timeout=3000 period=0";
}

void TestConnectionPulser::monitoringPeriodInCentiseconds()
{
    QFETCH(int, ms);
    QFETCH(QString, event);

    DeviceLink link;
    QVERIFY(link.connect(*m_registry));
    auto *pulser = new ConnectionPulser(link.device.get());
    pulser->setMonitoringPeriod(ms);
    QCOMPARE(pulser->monitoringPeriod(), ms / 10);
    pulser->startPulsing(3000, 3000);
    QVERIFY(link.peer.waitForEvents(QStringLiteral("pulse")));
    QCOMPARE(link.peer.events(QStringLiteral("pulse")), QStringList{event});
    QTRY_VERIFY(pulser->isConnected());
}

void TestConnectionPulser::pulseInFlightIsNotDuplicated()
{
    // Answers come 400 ms late; the timer ticks every 100 ms. The engine
    // waits 2 s before it sends a command again: a repeat the peer sees is
    // then the pulser's, not a resend after a wait that a loaded machine
    // stretched past the default 500 ms.
    DeviceLink link({QStringLiteral("--delay"), QStringLiteral("400")}, 2000);
    QVERIFY(link.connect(*m_registry));
    LogCapture log;
    auto *pulser = new ConnectionPulser(link.device.get());
    pulser->startPulsing(100, 7000);
    QTRY_VERIFY_WITH_TIMEOUT(pulser->isConnected(), 5000);
    QVERIFY(log.count(QStringLiteral("Skipping LiveModePulse...")) >= 2);
    QCOMPARE(link.peer.events(QStringLiteral("repeat")).size(), 0);
}

void TestConnectionPulser::refusedPulseStopsWithPulseFailed()
{
    DeviceLink link({QStringLiteral("--reject"), QStringLiteral("9:1")});
    QVERIFY(link.connect(*m_registry));
    auto *pulser = new ConnectionPulser(link.device.get());
    QSignalSpy states(pulser, &ConnectionPulser::connectionStateChanged);
    pulser->startPulsing(3000, 7000);
    QTRY_COMPARE(pulser->connectionState(), ConnectionPulser::Off);
    QCOMPARE(transitions(states), (QList<QPair<int, int>>{step(ConnectionPulser::Pulsing, ConnectionPulser::NoError),
                                                          step(ConnectionPulser::Off, ConnectionPulser::PulseFailed)}));
    // Pulsing stopped; starting it again is up to the owner.
    QVERIFY(link.peer.waitForEvents(QStringLiteral("pulse"), 2));
    QCOMPARE(link.peer.events(QStringLiteral("pulse")).last(), QStringLiteral("timeout=0 period=0"));
}

QTEST_GUILESS_MAIN(TestConnectionPulser)
#include "tst_connectionpulser.moc"
