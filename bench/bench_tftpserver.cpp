// The firmware image of a first-generation update, 4 MiB, served by the TFTP
// server in its worker thread to Debian's tftp-hpa client on loopback, while
// a 10 ms timer keeps firing in the GUI thread (the thread that must never
// stall). Reported: throughput (goal at least 10 MB/s) and the timer's worst
// gap between two firings over the transfer.

#include "corebenchmain.h"
#include "tftpserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

void serveToTftpHpa(benchmark::State &state)
{
    const int size = int(state.range(0));
    QTemporaryDir dir;
    // The path must outlive the inner scope, because that scope only exists to close the QFile.
    // Closing flushes its buffered bytes, so the image is complete on disk before a server reads
    // it.
    const QString path = dir.filePath(QStringLiteral("firmware.bin"));
    {
        QByteArray contents(size, '\0');
        QRandomGenerator generator(1);
        for (char &byte : contents)
            byte = char(generator.bounded(256));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != size) {
            state.SkipWithError("cannot write the image");
            return;
        }
    }
    double worstGapMs = 0;
    for (auto _ : state) {
        QThread thread;
        // The server has no parent because Qt refuses to move an object with a parent to another
        // thread. Port 0 lets the system pick a free port, so boundPort() is read only after the
        // loop below has ended.
        auto *server = new TftpServer(path, QHostAddress(QHostAddress::LocalHost), 0);
        server->moveToThread(&thread);
        QEventLoop loop;
        QObject::connect(&thread, &QThread::started, server, &TftpServer::start);
        QObject::connect(&thread, &QThread::finished, server, &QObject::deleteLater);
        // The loop lives in this thread, so a quit signalled by the worker is queued and cannot
        // get lost before exec() runs. The failure signal quits it too, otherwise the wait would
        // never end.
        QObject::connect(server, &TftpServer::started, &loop, &QEventLoop::quit);
        QObject::connect(server, &TftpServer::startFailed, &loop, &QEventLoop::quit);
        thread.start();
        loop.exec();
        const QString port = QString::number(server->boundPort());

        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(10);
        QElapsedTimer sinceTick;
        double gap = 0;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            // The gap includes the timer's own interval, so an undisturbed run reports about 10,
            // not 0. Firings at 10, 20 and 47 ms give gaps of 10, 10 and 27, and 27 is kept.
            gap = qMax(gap, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        QProcess client;
        QObject::connect(&client, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &loop,
                         &QEventLoop::quit);
        const QString target = dir.filePath(QStringLiteral("fetched"));
        QElapsedTimer elapsed;
        elapsed.start();
        sinceTick.start();
        ticker.start();
        client.start(QStringLiteral("tftp"), {QStringLiteral("-m"), QStringLiteral("binary"),
                                              QStringLiteral("127.0.0.1"), port, QStringLiteral("-c"),
                                              QStringLiteral("get"), QStringLiteral("firmware.bin"), target});
        loop.exec();
        // The time covers the client's process from launch to exit, but neither the server's start
        // nor the thread's end.
        state.SetIterationTime(elapsed.nsecsElapsed() / 1e9);
        ticker.stop();
        worstGapMs = qMax(worstGapMs, gap);
        QMetaObject::invokeMethod(server, "stop");
        thread.quit();
        // A QThread must not be destroyed while it runs, so the wait has to come before the end of
        // the iteration.
        thread.wait();
        if (QFile(target).size() != size) {
            state.SkipWithError("the client did not receive the whole image");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["worst_timer_gap_ms"] = worstGapMs;
}

} // namespace

BENCHMARK(serveToTftpHpa)->Arg(4 * 1024 * 1024)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

SORVANE_CORE_BENCHMARK_MAIN()
