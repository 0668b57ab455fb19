// Second-generation messages from a device, as the serial transport hands
// them to a protocol engine: a command is in flight (a download, an upload of
// a few blocks, or a plain command, chosen by the input), and the input's
// messages arrive one after the other. The engine may ignore them, but what
// it sends back stays well formed, and what it reports as block data is no
// more than the device sent.

#include "fuzzprotocol.h"

#include "basicheader.h"
#include "v2dataexchangerprotocol.h"

#include <QSharedPointer>
#include <QtEndian>

namespace {

constexpr int maxMessage = 2048;

void checkSent(const QByteArray &bytes)
{
    const BasicHeader header(bytes);
    FUZZ_CHECK(BasicHeader::isV2Message(bytes));
    if (header.flag(BasicHeader::BLO))
        FUZZ_CHECK(header.payload().size() <= BasicHeader::blockHeadSize + BasicHeader::blockSize);
}

DeviceCommand command(int kind)
{
    auto header = QSharedPointer<BasicHeader>::create();
    header->setMsgType(kind == 2 ? 9 : 6);
    header->setFlag(BasicHeader::EXP);
    header->setSeqNo(0x1388);
    header->appendPayload(QByteArray(4, '\0'));
    QByteArray data;
    if (kind == 0) {
        header->setFlag(BasicHeader::REQ);
    } else if (kind == 1) {
        header->setFlag(BasicHeader::BLS);
        data = QByteArray(1300, 'u');
        header->prependPayloadUint32(quint32(data.size()));
    }
    return DeviceCommand(DeviceAddress(SerialPortInfo(QStringLiteral("/dev/ttyFUZZ"))), header, data);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Input input(data, size);
    const int kind = input.intInRange(0, 2);

    Fuzz::CheckingExchanger exchanger(checkSent);
    V2DataExchangerProtocol protocol(&exchanger);
    int received = 0;
    int fed = 0;
    Fuzz::CommandInFlight inFlight(protocol, exchanger, command(kind),
                                   [&](const AbstractHeaderPtr &header, const QByteArray &blockData) {
                                       received += blockData.size();
                                       FUZZ_CHECK(header && BasicHeader::isV2Message(header->bytes()));
                                   });
    while (!input.atEnd()) {
        const QByteArray message = input.block(maxMessage);
        fed += message.size();
        const BasicHeader header(message);
        // Reads of any message stay inside it.
        FUZZ_CHECK(header.payload().size() == qMax(0, message.size() - BasicHeader::headerSize));
        (void)header.errorCode();
        (void)header.toString();
        protocol.processIncomingData(message);
        FUZZ_CHECK(received <= fed);
    }
    inFlight.end();
    return 0;
}

QList<Fuzz::Seed> sorvaneFuzzSeeds()
{
    const auto u32 = Fuzz::uint32Bytes;
    // One message as the input carries it.
    const auto message = [](std::initializer_list<int> flags, const QByteArray &payload, quint8 type = 6) -> QByteArray {
        BasicHeader header;
        header.setMsgType(type);
        header.setFlag(BasicHeader::RES);
        for (int flag : flags)
            header.setFlag(flag);
        header.setUniqueId(0x0BADC0DE);
        header.setSeqNo(0x1388);
        header.appendPayload(payload);
        return Fuzz::sizedBlock(header.bytes());
    };
    const auto block = [](int number, int count, const QByteArray &bytes) -> QByteArray {
        QByteArray head(4, '\0');
        qToLittleEndian(quint16(number), head.data());
        qToLittleEndian(quint16(count), head.data() + 2);
        return head + bytes;
    };
    const int exp = BasicHeader::EXP;
    const int blo = BasicHeader::BLO;
    QByteArray download = u32(0) + message({exp, BasicHeader::BLS}, u32(1100));
    for (int k = 0; k < 3; ++k)
        download += message({exp, blo}, block(k, 3, QByteArray(k < 2 ? 512 : 76, char('a' + k))));
    QByteArray upload = u32(1);
    for (int k = 0; k <= 3; ++k)
        upload += message({exp, blo}, block(k, 3, QByteArray()));
    upload += message({}, QByteArray(4, '\0'));
    return {
        {QStringLiteral("download"), download},
        {QStringLiteral("upload"), upload},
        {QStringLiteral("empty-download"), u32(0) + message({exp, BasicHeader::BLS}, u32(0))},
        {QStringLiteral("wait-then-answer"), u32(2) + message({BasicHeader::WAI}, QByteArray::fromHex("00002c01"), 9)
                                                 + message({}, QByteArray(8, '\0'), 9)},
        {QStringLiteral("rejected"), u32(2) + message({BasicHeader::ERR}, u32(3), 9)},
        {QStringLiteral("short-fields"), u32(0) + message({BasicHeader::WAI}, "x") + message({exp, BasicHeader::BLS}, "yy")
                                             + message({exp, blo}, "z")},
    };
}
