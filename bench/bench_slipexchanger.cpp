// Preset transfers through the serial exchanger, a pty and the Python device
// peer, which paces both directions to a 115200-baud line (10 bits per byte).
// Reported per case: payload throughput, and line use = (bytes on the line
// both ways x 10 / 115200) / elapsed time; a line use near 100 % means our
// side adds next to nothing to the time the line itself needs. Also: how long
// a silent device takes to fail a command with the default waits.

#include "corebenchmain.h"
#include "orvpeer.h"
#include "portheader.h"
#include "slipcodec.h"
#include "slipdataexchanger.h"
#include "v2messages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

namespace {

constexpr int baud = 115200;
constexpr quint8 pulseType = 9;
constexpr quint8 presetTransferType = 6;

// The bytes one message takes on the line.
qint64 lineSize(const QByteArray &message)
{
    return Slip::encode(PortHeader::build(message, 5002, 5001)).size();
}

struct PacedLink
{
    explicit PacedLink(const QStringList &arguments)
        : peer(arguments)
    {
        started = peer.start();
        address = DeviceAddress(peer.port());
    }

    DeviceCommand command(quint8 type, std::initializer_list<int> flags, const QByteArray &arguments,
                          const QByteArray &data = QByteArray())
    {
        return v2Command(type, flags, seqNo++, arguments, data, 0, address);
    }

    // Runs one command to its end; false when it timed out.
    bool run(const DeviceCommand &command, QByteArray *data = nullptr)
    {
        QEventLoop loop;
        bool answered = false;
        const auto onResponse = QObject::connect(&exchanger, &DeviceCommunicator::receivedResponse, &loop,
                                                 [&](const DeviceCommand &cmd, const AbstractHeaderPtr &, const QByteArray &bytes) {
                                                     if (cmd != command)
                                                         return;
                                                     answered = true;
                                                     if (data)
                                                         *data = bytes;
                                                     loop.quit();
                                                 });
        const auto onTimeout = QObject::connect(&exchanger, &DeviceCommunicator::cmdTimedOut, &loop,
                                                [&](const DeviceCommand &cmd) {
                                                    if (cmd == command)
                                                        loop.quit();
                                                });
        exchanger.queueCmd(command);
        loop.exec();
        QObject::disconnect(onResponse);
        QObject::disconnect(onTimeout);
        return answered;
    }

    // The bytes on the line both ways so far, as the peer counted them when
    // it took a pulse command (that pulse's command in, its answer not yet).
    qint64 lineBytes()
    {
        const DeviceCommand pulse = command(pulseType, {BasicHeader::EXP}, QByteArray::fromHex("0000581b00000000"));
        run(pulse);
        static const QRegularExpression counts(QStringLiteral("rx=(\\d+) tx=(\\d+)"));
        const QRegularExpressionMatch match = counts.match(peer.events(QStringLiteral("command")).constLast());
        pulseLineSize = lineSize(pulse.header()->bytes());
        return match.captured(1).toLongLong() + match.captured(2).toLongLong();
    }

    OrvPeer peer;
    bool started = false;
    DeviceAddress address;
    SlipDataExchanger exchanger;
    quint16 seqNo = 5000;
    qint64 pulseLineSize = 0;
};

QByteArray position(int slot)
{
    return QByteArray::fromHex("0000") + QByteArray(1, char(slot)) + QByteArray(1, '\0');
}

void reportLine(benchmark::State &state, qint64 payloadBytes, qint64 lineBytes, double seconds)
{
    state.counters["payload_B/s"] = benchmark::Counter(double(payloadBytes) / seconds);
    state.counters["line_bytes"] = benchmark::Counter(double(lineBytes) / double(state.iterations()));
    state.counters["line_use_%"] = benchmark::Counter(100.0 * double(lineBytes) * 10.0 / baud / seconds);
}

void transfer(benchmark::State &state, bool upload)
{
    const int size = int(state.range(0));
    PacedLink link({QStringLiteral("--baud"), QString::number(baud), QStringLiteral("--preset"),
                    QStringLiteral("1:0:%1").arg(size)});
    if (!link.started) {
        state.SkipWithError("the peer did not start");
        return;
    }
    QByteArray image(size, '\0');
    QRandomGenerator generator(7);
    for (char &byte : image)
        byte = char(generator.bounded(256));

    const qint64 lineBefore = link.lineBytes();
    double seconds = 0;
    qint64 payload = 0;
    for (auto _ : state) {
        const DeviceCommand command = upload
            ? link.command(presetTransferType, {BasicHeader::EXP, BasicHeader::BLS}, position(2), image)
            : link.command(presetTransferType, {BasicHeader::EXP, BasicHeader::REQ}, position(1));
        QByteArray data;
        QElapsedTimer clock;
        clock.start();
        const bool answered = link.run(command, &data);
        const double elapsed = double(clock.nsecsElapsed()) * 1e-9;
        state.SetIterationTime(elapsed);
        if (!answered || (!upload && data.size() != size)) {
            state.SkipWithError("transfer failed");
            return;
        }
        seconds += elapsed;
        payload += size;
    }
    // Between the two counts lie the second pulse and the first one's answer,
    // about one pulse frame each.
    const qint64 lineDuring = link.lineBytes() - lineBefore - 2 * link.pulseLineSize;
    reportLine(state, payload, lineDuring, seconds);
}

void uploadPreset(benchmark::State &state)
{
    transfer(state, true);
}

void downloadPreset(benchmark::State &state)
{
    transfer(state, false);
}

void silentDeviceFailsCommand(benchmark::State &state)
{
    PacedLink link({QStringLiteral("--silent")});
    if (!link.started) {
        state.SkipWithError("the peer did not start");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const bool answered = link.run(link.command(pulseType, {BasicHeader::EXP}, QByteArray(8, '\0')));
        state.SetIterationTime(double(clock.nsecsElapsed()) * 1e-9);
        if (answered) {
            state.SkipWithError("a silent peer answered");
            return;
        }
    }
}

} // namespace

BENCHMARK(uploadPreset)->Arg(16384)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(uploadPreset)->Arg(65536)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(downloadPreset)->Arg(16384)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(downloadPreset)->Arg(65536)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(silentDeviceFailsCommand)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

SORVANE_CORE_BENCHMARK_MAIN()
