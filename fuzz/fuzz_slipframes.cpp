// Bytes from a serial line: the SLIP decoder, in whatever pieces the bytes
// arrive, and the port header check of every frame it gives. Frames stay
// within 8 and 65535 bytes; an accepted frame's header holds its length, and
// its payload goes out again as a frame that decodes and checks the same.

#include "fuzzsupport.h"

#include "portheader.h"
#include "slipcodec.h"


namespace {

constexpr quint16 localPort = 5002;

void checkFrame(const QByteArray &frame)
{
    FUZZ_CHECK(frame.size() >= Slip::minFrameSize && frame.size() <= Slip::maxFrameSize);
    const PortHeader::Parsed parsed = PortHeader::parse(frame, localPort);
    if (parsed.result != PortHeader::Check::Accepted) {
        FUZZ_CHECK(parsed.payload.isEmpty());
        return;
    }
    FUZZ_CHECK(parsed.length == frame.size());
    FUZZ_CHECK(parsed.payload == frame.mid(PortHeader::size));

    const QByteArray again = PortHeader::build(parsed.payload, parsed.sourcePort, localPort);
    FUZZ_CHECK(PortHeader::internetSum(again) == 0xFFFF);
    Slip::Decoder decoder;
    const QList<QByteArray> frames = decoder.feed(Slip::encode(again));
    FUZZ_CHECK(frames.size() == 1 && frames.at(0) == again);
    const PortHeader::Parsed reparsed = PortHeader::parse(frames.at(0), localPort);
    FUZZ_CHECK(reparsed.result == PortHeader::Check::Accepted);
    FUZZ_CHECK(reparsed.payload == parsed.payload && reparsed.sourcePort == parsed.sourcePort);
}

QByteArray seedFrame(const QByteArray &payload, quint16 destination = localPort)
{
    return Slip::encode(PortHeader::build(payload, 5001, destination));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Input input(data, size);
    // The line bytes arrive in pieces of up to this many bytes.
    const int piece = input.intInRange(1, 4096);
    const QByteArray line = input.rest();

    Slip::Decoder decoder;
    for (int at = 0; at < line.size(); at += piece) {
        const QList<QByteArray> frames = decoder.feed(QByteArray::fromRawData(line.constData() + at, qMin(piece, line.size() - at)));
        for (const QByteArray &frame : frames)
            checkFrame(frame);
    }
    // Whatever the line held, a frame sent after an END comes through whole.
    const QByteArray probe = PortHeader::build("probe", 5001, localPort);
    const QList<QByteArray> frames = decoder.feed(Slip::encode(probe));
    FUZZ_CHECK(!frames.isEmpty() && frames.last() == probe);
    return 0;
}

QList<Fuzz::Seed> sorvaneFuzzSeeds()
{
    // The first four bytes choose the size of the pieces the line arrives in.
    const auto pieces = [](int size) { return Fuzz::uint32Bytes(quint32(size - 1)); };
    const QByteArray answer = QByteArray::fromHex("02010100dec0ad0b8813000000000000");
    const QByteArray block = QByteArray::fromHex("06012300dec0ad0b8913000000000200") + QByteArray(64, char(0xC0))
        + QByteArray(64, char(0xDB));
    QByteArray noChecksum = PortHeader::build(answer, 5001, localPort);
    noChecksum[6] = noChecksum[7] = 0;
    return {
        {QStringLiteral("answer"), pieces(4096) + seedFrame(answer)},
        {QStringLiteral("escapes-bytewise"), pieces(1) + seedFrame(block)},
        {QStringLiteral("glued"), pieces(7) + seedFrame(answer) + seedFrame(block) + seedFrame(answer, 5003)},
        {QStringLiteral("no-checksum"), pieces(4096) + Slip::encode(noChecksum)},
        {QStringLiteral("short-and-noise"), pieces(3) + QByteArray::fromHex("c00102c0c0dbdbdbffc0") + seedFrame(QByteArray())},
    };
}
