#include "sqltestsupport.h"
#include "workerlog.h"

#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <vector>

using namespace SqlTest;

class TestWorkerLog : public QObject
{
    Q_OBJECT

private slots:
    void keptMessagesComeInTheOrderOfTheWork();
    void othersPassAtOnce();
};

// Work done in pool threads in any order logs, once replayed, in the order
// of the pieces of work, each piece's messages in the order it logged them,
// with their types and places. (Information, not debug lines: the test
// environment switches those off before any handler sees them.)
void TestWorkerLog::keptMessagesComeInTheOrderOfTheWork()
{
    constexpr int pieces = 24;
    std::vector<WorkerLog> logs(pieces);
    MessageRecorder recorder;
    {
        WorkerLog::Handler handler;
        QThreadPool pool;
        pool.setMaxThreadCount(4);
        // Later pieces first, so that the order of logging is not the order
        // of the pieces.
        for (int piece = pieces - 1; piece >= 0; --piece) {
            pool.start([piece, &logs] {
                WorkerLog::Capture capture(&logs[size_t(piece)]);
                qInfo() << "piece" << piece << "starts";
                QThread::usleep(100 * (piece % 3));
                qWarning() << "piece" << piece << "warns";
                qCritical() << "piece" << piece << "ends";
            });
        }
        pool.waitForDone();
        QCOMPARE(recorder.count(QtWarningMsg), 0);
    }
    QStringList expected;
    for (int piece = 0; piece < pieces; ++piece) {
        QVERIFY(!logs[size_t(piece)].isEmpty());
        logs[size_t(piece)].replay();
        QVERIFY(logs[size_t(piece)].isEmpty());
        expected << QStringLiteral("piece %1 warns").arg(piece);
    }
    QCOMPARE(recorder.messages(QtWarningMsg), expected);
    QCOMPARE(recorder.count(QtInfoMsg), pieces);
    QCOMPARE(recorder.messages(QtCriticalMsg).first(), QStringLiteral("piece 0 ends"));
    QCOMPARE(recorder.messages(QtCriticalMsg).last(), QStringLiteral("piece 23 ends"));
}

// Messages of threads without a capture, and all messages once the handler
// is gone, reach the log at once.
void TestWorkerLog::othersPassAtOnce()
{
    MessageRecorder recorder;
    WorkerLog kept;
    {
        WorkerLog::Handler handler;
        qWarning("not captured");
        WorkerLog inner;
        {
            WorkerLog::Capture capture(&kept);
            qWarning("captured");
            {
                WorkerLog::Capture nested(&inner);
                qWarning("captured inside");
            }
            qWarning("captured again");
        }
        inner.replay();
        QCOMPARE(recorder.messages(QtWarningMsg), (QStringList{"not captured", "captured inside"}));
    }
    WorkerLog::Capture late(&kept);
    qWarning("after the handler");
    kept.replay();
    QCOMPARE(recorder.messages(QtWarningMsg),
             (QStringList{"not captured", "captured inside", "after the handler", "captured", "captured again"}));
}

QTEST_GUILESS_MAIN(TestWorkerLog)
#include "tst_workerlog.moc"
