// Second-generation commands of any type, flags and payload executed by a
// simulated ORV device that holds a factory preset, a user preset and its
// working preset. It never throws, always answers with RES and its unique
// id, and its extension keeps its three items at their lengths.

#include "fuzzsupport.h"
#include "fuzzregistry.h"

#include "basicheader.h"
#include "devicepreset.h"
#include "livecmd.h"
#include "orvmockdevice.h"
#include "orvmockdevicefactory.h"
#include "userpresetsync.h"
#include "v2devicecommandfactory.h"

#include <QSharedPointer>
#include <QtEndian>

namespace {

using Msg = V2DeviceCommandFactory;

// Runs a sequence of commands against one simulated device and checks the device after each, so a
// failure points at the command that caused it. The device is built anew for every input, which
// makes a result depend on that input alone, while commands within an input build on each other's
// effects. The seeds are put together by commandBytes() in the layout the loop reads.
std::unique_ptr<OrvMockDevice> makeDevice()
{
    OrvMockDeviceFactory factory(&Fuzz::registry());
    std::unique_ptr<OrvMockDevice> device(factory.build());
    std::unique_ptr<DevicePreset> base(Fuzz::registry().createPreset(Orv::AmplifierPresetType));
    // Set before the user preset is adapted to this structure. Two outputs also give the live
    // seed's address, output 1 counted from 0, something to refer to.
    base->setOutputCount(2);
    base->setName(QStringLiteral("Base"));
    device->addPreset(base.get(), false);
    std::unique_ptr<DevicePreset> user(Fuzz::registry().createPreset(Orv::UserPresetType));
    Orv::adaptStructureToBasePreset(user.get(), base.get());
    // The name must equal the one given to the base preset above, or the reference would point to
    // no preset.
    Orv::setPresetReference(user.get(), QStringLiteral("Base"), 0);
    device->addPreset(user.get(), true);
    return device;
}

void checkExtension(const QByteArray &extension)
{
    // The three items below fill the extension completely: 4 + 6 + 50 = 60 bytes, each size
    // including a two-byte header.
    FUZZ_CHECK(extension.size() == 60);
    FUZZ_CHECK(ExtensionItem::find(extension, ExtensionItem::InputSelection).size() == 4);
    FUZZ_CHECK(ExtensionItem::find(extension, ExtensionItem::MasterGain).size() == 6);
    FUZZ_CHECK(ExtensionItem::find(extension, ExtensionItem::ModelIdentity).size() == 50);
}

QByteArray sized(const QByteArray &block)
{
    // An empty block still yields four zero bytes. Without them the target would take the start of
    // the next command for a length.
    QByteArray bytes(4, '\0');
    qToLittleEndian<quint32>(quint32(block.size()), bytes.data());
    return bytes + block;
}

// As the target reads it: type, flags (bit 0 REQ, bit 1 BLS), payload and
// block data, each behind its uint32 length.
QByteArray commandBytes(quint8 type, quint8 flags, const QByteArray &payload, const QByteArray &blockData = {})
{
    QByteArray bytes;
    bytes.append(char(type));
    bytes.append(char(flags));
    return bytes + sized(payload) + sized(blockData);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Input input(data, size);
    std::unique_ptr<OrvMockDevice> device = makeDevice();
    device->setOnline(true);
    int commands = 0;
    // At most 32 commands run, which bounds the time one long input can take.
    while (!input.atEnd() && commands++ < 32) {
        auto header = QSharedPointer<BasicHeader>::create();
        // Gives types 0 to 13.
        header->setMsgType(input.byte() % 14);
        const quint8 flags = input.byte();
        // Only the two lowest bits matter: flags 3 sets both REQ and BLS, and flags 4 sets
        // neither.
        header->setFlag(BasicHeader::REQ, flags & 1);
        header->setFlag(BasicHeader::BLS, flags & 2);
        header->appendPayload(input.block(120));
        // Read in a statement of its own after the payload, which fixes the order of the two
        // blocks in the input.
        const QByteArray blockData = input.block(200);
        const MockDevice::Answer answer = device->executeCmd(DeviceCommand(DeviceAddress(), header, blockData));
        FUZZ_CHECK(answer.first);
        FUZZ_CHECK(answer.first->flag(BasicHeader::RES));
        FUZZ_CHECK(answer.first->uniqueId() == OrvMockDevice::answerUniqueId);
        checkExtension(device->deviceDataExtension());
        // The meters run whatever the working preset holds.
        FUZZ_CHECK(MonitoringData(device->monitoringMessage()).isValid());
    }
    // Destroyed before the deferred deletes run, so that deletions its destructor leaves pending
    // are handled in this run.
    device.reset();
    Fuzz::runDeferredDeletes();
    return 0;
}

QList<Fuzz::Seed> sorvaneFuzzSeeds()
{
    const QByteArray position = QByteArray::fromHex("00000000");
    const QByteArray user = QByteArray::fromHex("01000000");
    const Orv::LiveCmd live = Orv::makeLiveCmd(TreeItemAddress{"device", "output", 1, "mute"}, 1, false);
    // Commands are simply joined, since the loop reads on until the input ends. In the extension
    // seed, two leading bytes precede an item with tag 1 and length 4 and one with tag 3 and
    // length 6.
    return {
        {"device-data-read", commandBytes(Msg::DeviceDataMsg, 1, QByteArray(4, '\0'))},
        {"extension-items", commandBytes(Msg::DeviceDataMsg, 0, QByteArray::fromHex("0100" "01040200" "030658020100"))},
        {"recall-user-then-delete", commandBytes(Msg::ActivePresetMsg, 0, QByteArray::fromHex("00020000"))
                                        + commandBytes(Msg::DeletePresetMsg, 0, user)
                                        + commandBytes(Msg::ActivePresetMsg, 1, position)},
        {"live-record", commandBytes(Msg::LiveCommand, 0, live.toByteArray())},
        {"pulse", commandBytes(Msg::ConnectionPulseMsg, 0, QByteArray::fromHex("0000e8030a000000"))},
        {"erase-then-live", commandBytes(Msg::EraseFlashMsg, 0, position)
                                + commandBytes(Msg::LiveCommand, 0, live.toByteArray())},
        {"transfer-read", commandBytes(Msg::PresetTransferMsg, 1, position)},
    };
}
