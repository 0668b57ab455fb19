#include "orvpeer.h"
#include "requestdoubles.h"
#include "simplecommandrequest.h"
#include "slipdataexchanger.h"
#include "v2devicecommandfactory.h"

#include <QSignalSpy>
#include <QtTest>

// Requests over the serial transport, against the Python device peer on a
// pseudo-terminal.
class TestSimpleCommandRequest : public QObject
{
    Q_OBJECT

private slots:
    void overTheLine_data();
    void overTheLine();
};

using Builder = SimpleCommandRequest::CommandBuilder;
Q_DECLARE_METATYPE(Builder)

void TestSimpleCommandRequest::overTheLine_data()
{
    QTest::addColumn<QStringList>("peerArguments");
    QTest::addColumn<Builder>("builder");
    QTest::addColumn<int>("reason"); // -1: finished
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<QString>("event");

    const Builder pulse = [](const AbstractDeviceCommandFactory *factory) {
        return QList<DeviceCommand>{factory->connectionPulseCmd(7000, 50)};
    };
    const Builder recall = [](const AbstractDeviceCommandFactory *factory) {
        return QList<DeviceCommand>{factory->recallPresetCmd(2, 0, true)};
    };
    const Builder erase = [](const AbstractDeviceCommandFactory *factory) { return factory->eraseFlashCmds(); };
    QTest::newRow("pulse answered") << QStringList() << pulse << -1 << "(no error code)" << "pulse timeout=7000 period=50";
    QTest::newRow("recall answered") << QStringList() << recall << -1 << "(no error code)" << "recall slot=2 flag=1";
    QTest::newRow("erase refused as busy") << QStringList{QStringLiteral("--reject"), QStringLiteral("7:3")} << erase
                                           << int(BasicRequest::Rejected) << "BUSY" << QString();
    QTest::newRow("silent device") << QStringList{QStringLiteral("--silent")} << erase << int(BasicRequest::TimedOut)
                                   << "(no error code)" << QString();
}

void TestSimpleCommandRequest::overTheLine()
{
    QFETCH(QStringList, peerArguments);
    QFETCH(Builder, builder);
    QFETCH(int, reason);
    QFETCH(QString, errorText);
    QFETCH(QString, event);

    OrvPeer peer(peerArguments);
    QVERIFY(peer.start());
    SlipDataExchanger exchanger;
    // Short waits, so that the silent device gives up within a second.
    exchanger.setBaseWaitTimeout(100);
    FactoryDevice device(&exchanger);
    device.addFactory(std::make_unique<V2DeviceCommandFactory>(DeviceAddress(peer.port()), 1, 5000));

    auto *request = new SimpleCommandRequest(&device, builder);
    QPointer<SimpleCommandRequest> alive(request);
    QSignalSpy finished(request, &BasicRequest::finished);
    QSignalSpy failed(request, &BasicRequest::failed);
    // Read while the request ends: it deletes itself once control is back in
    // the event loop, maybe before the wait below sees the signal.
    QString endErrorText;
    const auto readErrorCode = [&] { endErrorText = request->errorCode().toString(); };
    connect(request, &BasicRequest::finished, this, readErrorCode);
    connect(request, &BasicRequest::failed, this, readErrorCode);
    request->send();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size() + failed.size(), 1, 5000);
    if (reason < 0) {
        QCOMPARE(finished.size(), 1);
    } else {
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().value<BasicRequest::FailureReason>(), BasicRequest::FailureReason(reason));
    }
    QCOMPARE(endErrorText, errorText);
    if (!event.isEmpty()) {
        QVERIFY(peer.waitForEvents(event.section(QLatin1Char(' '), 0, 0)));
        QCOMPARE(peer.events(event.section(QLatin1Char(' '), 0, 0)), QStringList{event.section(QLatin1Char(' '), 1)});
    }
    QTRY_VERIFY(alive.isNull());
    QCOMPARE(finished.size() + failed.size(), 1);
}

QTEST_GUILESS_MAIN(TestSimpleCommandRequest)
#include "tst_simplecommandrequest.moc"
