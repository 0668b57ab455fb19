#include <QObject>
#include <QtTest>

// Has a signal, so that it builds only with its moc output.
class TestProbe : public QObject
{
    Q_OBJECT

signals:
    void probed(int value);

private slots:
    void signalReachesSpy()
    {
        QSignalSpy spy(this, &TestProbe::probed);
        emit probed(7);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().toInt(), 7);
    }
};

QTEST_APPLESS_MAIN(TestProbe)
#include "tst_probe.moc"
