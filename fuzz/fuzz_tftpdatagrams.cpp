// TFTP datagrams as the server's sockets receive them from the network: the
// first ones are requests to the listening port (any of them may start a
// transfer), the rest reach the transfer's own socket, from its client or
// from a stranger. Whatever arrives, requests parse into pieces without zero
// bytes, a transfer acknowledges blocks one after the other without passing
// its block count, and it ends at most once: finished when every block is
// acknowledged, failed only by an ERROR from its client.

#include "fuzzsupport.h"

#include "tftppacket.h"
#include "tftpserver.h"
#include "tftpserverprotocol.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtEndian>

#include <memory>

namespace {

const QHostAddress client(QStringLiteral("127.0.0.1"));

// The served file: 1300 bytes, three blocks.
struct ServedFile
{
    ServedFile()
    {
        QFile file(dir.filePath(QStringLiteral("firmware.bin")));
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(1300, 'f'));
    }
    QString path() const { return dir.filePath(QStringLiteral("firmware.bin")); }
    QTemporaryDir dir;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static ServedFile served;
    Fuzz::Input input(data, size);

    const int requests = input.intInRange(0, 3);
    // The server is never started: requests are handed in, and transfers
    // send their blocks from loopback sockets to a discard port.
    TftpServer server(served.path(), client, 0);
    int starts = 0;
    QObject::connect(&server, &TftpServer::startingTransfer, [&] { ++starts; });
    for (int i = 0; i < requests && !input.atEnd(); ++i) {
        const QByteArray datagram = input.block(200);
        const Tftp::Request request = Tftp::parseRequest(datagram);
        if (request.verdict == Tftp::Request::Valid) {
            FUZZ_CHECK(!request.fileName.contains('\0') && !request.mode.contains('\0'));
            FUZZ_CHECK(datagram.size() >= Tftp::minRequestSize && datagram.size() <= Tftp::maxRequestSize);
        }
        server.processRequest(datagram, client, 9);
    }
    // One client address: at most one transfer.
    FUZZ_CHECK(starts <= 1);

    TftpServerProtocol protocol(client, 9, server.contents(), client, nullptr);
    FUZZ_CHECK(protocol.blockCount() == 3);
    int finishes = 0;
    int failures = 0;
    bool clientErred = false;
    int lastAcknowledged = 0;
    QObject::connect(&protocol, &TftpServerProtocol::finished, [&] { ++finishes; });
    QObject::connect(&protocol, &TftpServerProtocol::failed, [&] { ++failures; });
    while (!input.atEnd()) {
        const bool fromClient = input.boolean();
        const QByteArray datagram = input.block(600);
        clientErred = clientErred || (fromClient && Tftp::isErrorPacket(datagram));
        const std::optional<quint16> block = Tftp::ackBlock(datagram);
        FUZZ_CHECK(!block || datagram.size() >= 4);
        protocol.processDatagram(datagram, fromClient ? client : QHostAddress(QStringLiteral("127.0.0.3")),
                                 fromClient ? 9 : 10);
        FUZZ_CHECK(protocol.lastAcknowledgedBlock() >= lastAcknowledged);
        FUZZ_CHECK(protocol.lastAcknowledgedBlock() <= lastAcknowledged + 1);
        FUZZ_CHECK(protocol.lastAcknowledgedBlock() <= protocol.blockCount());
        lastAcknowledged = protocol.lastAcknowledgedBlock();
    }
    FUZZ_CHECK(finishes + failures <= 1);
    FUZZ_CHECK(finishes == (lastAcknowledged == protocol.blockCount() ? 1 : 0));
    FUZZ_CHECK(failures == 0 || clientErred);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}

QList<Fuzz::Seed> sorvaneFuzzSeeds()
{
    const auto u32 = [](quint32 value) {
        QByteArray bytes(4, '\0');
        qToLittleEndian(value, bytes.data());
        return bytes;
    };
    // Fuzz::Input::block reads a 32-bit count before the bytes.
    const auto sized = [&](const QByteArray &bytes) -> QByteArray { return u32(quint32(bytes.size())) + bytes; };
    const auto rrq = [](const QByteArray &name, const QByteArray &mode) -> QByteArray {
        return QByteArray::fromHex("0001") + name + '\0' + mode + '\0';
    };
    const auto ack = [](int block) {
        QByteArray bytes = QByteArray::fromHex("0004");
        bytes.append(char(block >> 8)).append(char(block & 0xFF));
        return bytes;
    };
    const QByteArray oneRequest = u32(1);
    const QByteArray fromClient(1, '\1');
    const QByteArray fromStranger(1, '\0');
    QByteArray whole = oneRequest + sized(rrq("firmware.bin", "octet"));
    for (int block = 1; block <= 3; ++block)
        whole += fromClient + sized(ack(block));
    QByteArray odd = u32(3) + sized(rrq("firmware.bin", "OCTET")) + sized(rrq("firmware.bin", "octet"))
                     + sized(QByteArray::fromHex("0002") + "x.bin" + '\0' + "octet" + '\0');
    odd += fromStranger + sized(ack(1)) + fromClient + sized(ack(3)) + fromClient + sized(ack(1))
           + fromClient + sized(ack(1)) + fromClient + sized(QByteArray::fromHex("0005000100"));
    // Refused requests (another mode, another file), then strangers' ACK
    // and ERROR on the transfer of a third, accepted one.
    QByteArray refused = u32(3) + sized(rrq("firmware.bin", "netascii")) + sized(rrq("other.bin", "octet"))
                         + sized(rrq("firmware.bin", "octet"));
    refused += fromStranger + sized(ack(1)) + fromStranger + sized(QByteArray::fromHex("00050005") + "x" + '\0')
               + fromClient + sized(ack(1));
    // Refused before their name is read: too short, too long without a zero
    // byte, a write, no zero byte at all; then an accepted one, which the
    // client ends with an ERROR after block 1.
    QByteArray malformed = u32(4) + sized(QByteArray::fromHex("0001612e62006f6300"))
                           + sized(QByteArray::fromHex("0001") + QByteArray(126, 'f'))
                           + sized(QByteArray::fromHex("0002") + "firmware.bin" + '\0' + "octet" + '\0')
                           + sized(QByteArray::fromHex("0001") + "firmware.binoctet");
    QByteArray abandoned = oneRequest + sized(rrq("firmware.bin", "octet")) + fromClient + sized(ack(1));
    abandoned += fromClient + sized(QByteArray::fromHex("00050000") + "Cancelled" + '\0') + fromClient + sized(ack(2));
    return {
        {QStringLiteral("malformed-requests"), malformed},
        {QStringLiteral("abandoned-by-the-client"), abandoned},
        {QStringLiteral("refused-requests-and-strangers"), refused},
        {QStringLiteral("whole-transfer"), whole},
        {QStringLiteral("odd-requests-and-acks"), odd},
        {QStringLiteral("options"), oneRequest + sized(rrq("firmware.bin", "octet") + "blksize" + '\0' + "1428" + '\0')},
    };
}
