// Answers of a device to the device data, preset list and active preset
// requests, and the messages a device sends unasked (recall notices,
// monitoring data), as a DirectlyConnectedDevice receives them from its
// communicator. Requests end at most once, read nothing past the answer, and
// a directory holds no more entries than the answer's bytes.

#include "fuzzsupport.h"

#include "activepresetidrequest.h"
#include "basicheader.h"
#include "devicecommunicator.h"
#include "directlyconnecteddevice.h"
#include "retrievedevicedatarequest.h"
#include "retrievepresetlistrequest.h"

#include <QCoreApplication>
#include <QSharedPointer>

namespace {

constexpr quint32 uid = 0x0BADC0DE;
constexpr int maxAnswer = 4096;

class QueueingCommunicator : public DeviceCommunicator
{
public:
    void queueCmd(DeviceCommand cmd) override { queued.append(cmd); }
    void cancelCmd(DeviceCommand) override {}
    QList<DeviceCommand> queued;
};

// The command's header answered: RES, the input's flags byte and uid choice,
// the input's payload.
AbstractHeaderPtr answerTo(const DeviceCommand &command, Fuzz::Input &input)
{
    auto header = QSharedPointer<BasicHeader>::create(command.header()->bytes());
    header->truncatePayload();
    header->clearFlags();
    header->setFlag(BasicHeader::RES);
    const quint8 flags = input.byte();
    for (int bit : {BasicHeader::BLS, BasicHeader::BLO})
        header->setFlag(bit, flags & (1 << bit));
    header->setUniqueId(input.boolean() ? uid : input.uint32());
    header->appendPayload(input.block(64));
    return header;
}

QByteArray v2Message(quint8 type, quint32 uniqueId, const QByteArray &payload)
{
    BasicHeader header;
    header.setMsgType(type);
    header.setUniqueId(uniqueId);
    header.appendPayload(payload);
    return header.bytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Input input(data, size);
    QueueingCommunicator communicator;
    DirectlyConnectedDevice device(&communicator, DeviceAddress(SerialPortInfo(QStringLiteral("/dev/ttyFUZZ"))),
                                   uid, 1);
    device.init(DeviceData(), nullptr, nullptr, input.intInRange(1, 3), QByteArray());

    const int kind = input.intInRange(0, 2);
    BasicRequest *request = nullptr;
    if (kind == 0)
        request = device.refreshDeviceData();
    else if (kind == 1)
        request = device.retrievePresetList();
    else
        request = device.retrieveActivePresetId();
    int ends = 0;
    QObject::connect(request, &BasicRequest::finished, [&] { ++ends; });
    QObject::connect(request, &BasicRequest::failed, [&] { ++ends; });
    QCoreApplication::processEvents();

    int answeredBytes = 0;
    for (const DeviceCommand &command : qAsConst(communicator.queued)) {
        if (input.atEnd())
            break;
        const AbstractHeaderPtr header = answerTo(command, input);
        const QByteArray blockData = input.block(maxAnswer);
        answeredBytes += blockData.size();
        emit communicator.receivedResponse(command, header, blockData);
        FUZZ_CHECK(ends <= 1);
    }
    const DevicePresetList list = device.presetList();
    int entries = 0;
    for (int c = 0; c < list.componentCount(); ++c)
        entries += list.count(c);
    FUZZ_CHECK(entries * tPresetListEntry::size <= answeredBytes);

    // Whatever is left arrives unasked.
    while (!input.atEnd()) {
        const quint8 type = input.boolean() ? 4 : 10;
        const quint32 from = input.boolean() ? uid : input.uint32();
        emit communicator.receivedNonResponse(BasicHeader(v2Message(type, from, input.block(maxAnswer))));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}

QList<Fuzz::Seed> sorvaneFuzzSeeds()
{
    // Integers as Fuzz::Input reads them: 16-bit halves, low first, each
    // low byte first.
    const auto le32 = [](quint32 value) -> QByteArray {
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = char((value >> (8 * i)) & 0xFF);
        return bytes;
    };
    const auto block = [&](const QByteArray &bytes) -> QByteArray { return le32(quint32(bytes.size())) + bytes; };
    // One answer: flags (BLS), our uid, payload, block data.
    const auto answer = [&](const QByteArray &payload, const QByteArray &blockData) -> QByteArray {
        return QByteArray(1, char(1 << BasicHeader::BLS)) + char(1) + block(payload) + block(blockData);
    };
    // One unasked message: a recall notice (odd) or monitoring data, ours.
    const auto unasked = [&](bool recall, const QByteArray &payload) -> QByteArray {
        return QByteArray(1, char(recall ? 1 : 0)) + char(1) + block(payload);
    };
    const auto seed = [&](int kind, const QByteArray &answers, const QByteArray &more) -> QByteArray {
        return le32(0) + le32(quint32(kind)) + answers + more;
    };
    QByteArray record(70, '\0');
    record.replace(35, 6, "Fuzzed");
    QByteArray directory = QByteArray::fromHex("00000300");
    for (int slot = 0; slot < 3; ++slot)
        directory += char(slot) + QByteArray(1, '\1') + QByteArray(1, '\0')
                     + QByteArray("Preset").leftJustified(23, '\0');
    const QByteArray recall = unasked(true, QByteArray::fromHex("00070509"));
    const QByteArray monitoring = unasked(false, QByteArray::fromHex("01010200") + QByteArray(12, '\0'));
    return {
        {QStringLiteral("device-data"), seed(0, answer(QByteArray(), record + QByteArray("\x01\x04\x00\x02", 4)), recall)},
        {QStringLiteral("preset-list"), seed(1, answer(QByteArray(), directory), monitoring)},
        {QStringLiteral("active-preset"), seed(2, answer(QByteArray::fromHex("00070509"), QByteArray()), recall + monitoring)},
    };
}
