// What devices send: identity records with their extension items, preset
// directories, monitoring messages and live command records, the latter
// also turned into the records a user preset's change needs. The first
// input byte chooses the record kind.

#include "fuzzregistry.h"
#include "fuzzsupport.h"

#include "devicedata.h"
#include "devicedataextension.h"
#include "devicepreset.h"
#include "devicepresetlist.h"
#include "livecmd.h"
#include "monitoringdata.h"
#include "presetdescription.h"
#include "treeitem.h"
#include "userpresetcontext.h"
#include "userpresetsync.h"
#include "zevexception.h"

#include <QHash>

#include <memory>

namespace {

// Runs one device record parser per input and compares what it returns with facts worked out from
// the same bytes. The entry point takes one byte modulo KindCount and hands the same Fuzz::Input
// on, so a record function starts reading where the choice ended. Parameters such as counts and
// limits are read before the record bytes, and the seeds at the end write their fields in that
// reading order. A change to the reads in one place therefore needs the same change in the other.
// Rejected records end the run early.
enum Kind { Identity, Directory, Monitoring, Live, KindCount };

void identity(Fuzz::Input &input)
{
    // Read before rest(), which takes everything that remains. The range reaches below zero so
    // that find() also meets a negative limit.
    const int maxSize = input.intInRange(-1, 300);
    const QByteArray answer = input.rest();
    DeviceData device;
    if (!device.append(answer)) {
        // Refusal is allowed for one reason only: the answer is shorter than the fixed record. The
        // device must then have stayed empty.
        FUZZ_CHECK(answer.size() < tDeviceData::size && device.isEmpty());
        return;
    }
    FUZZ_CHECK(device.toByteArray() == answer.left(tDeviceData::size));
    FUZZ_CHECK(device.name().size() <= tDeviceData::nameSize);
    (void)device.firmwareVersion().toFirmwareString();
    // Bits -1 and 32 lie just outside 0 to 31. The results are dropped, as the calls only have to
    // return.
    for (int bit = -1; bit <= 32; ++bit)
        (void)device.hasHwFeature(bit);

    // Whatever follows the fixed record is the extension, which is empty when the answer ends
    // there.
    const DeviceDataExtension extension = answer.mid(tDeviceData::size);
    // Walked here independently: in an extension whose items end exactly at
    // its end, the first item of each tag is found whole.
    QHash<int, QByteArray> firstItems;
    int position = 0;
    while (position + ExtensionItem::headerSize <= extension.size()) {
        // The length byte counts the two header bytes too, so an item 01 04 02 00 has two bytes of
        // content and moves the position by 4.
        const int length = quint8(extension.at(position + 1));
        // A length of 0 would leave the position where it is and loop forever. Breaking here also
        // leaves the position short of the end, which skips the strict comparison below.
        if (length < ExtensionItem::headerSize || position + length > extension.size())
            break;
        // Later items with a tag already seen are passed over, because find() has to return the
        // first one.
        if (!firstItems.contains(quint8(extension.at(position))))
            firstItems.insert(quint8(extension.at(position)), extension.mid(position, length));
        position += length;
    }
    if (position == extension.size()) {
        for (auto it = firstItems.cbegin(); it != firstItems.cend(); ++it)
            FUZZ_CHECK(ExtensionItem::find(extension, quint8(it.key())) == it.value());
    }
    for (int tag = 0; tag <= 5; ++tag) {
        const QByteArray item = ExtensionItem::find(extension, quint8(tag), maxSize);
        if (item.isEmpty())
            continue;
        // With maxSize at -1 the bound becomes 0. The item is not empty here, so the check then
        // fails for whatever find() returned.
        FUZZ_CHECK(item.size() <= qMax(0, maxSize));
        FUZZ_CHECK(quint8(item.at(0)) == tag);
        FUZZ_CHECK(extension.contains(item));
        // An item made of what was found is found again whole.
        const QByteArray made = ExtensionItem::make(quint8(tag), item.mid(ExtensionItem::headerSize));
        FUZZ_CHECK(ExtensionItem::find(made, quint8(tag)) == made);
    }
}

void directory(Fuzz::Input &input)
{
    DevicePresetList list;
    const int components = input.intInRange(0, 3);
    for (int c = 0; c < components; ++c) {
        // The count is chosen apart from the block's length, so the two may disagree. Count and
        // slot go into locals first because C++ leaves the evaluation order of call arguments
        // open, and the bytes must be read as count, slot, block.
        const int count = input.intInRange(-1, 12);
        const int activeSlot = input.intInRange(-1, 255);
        list.addComponent(input.block(12 * tPresetListEntry::size), count, activeSlot);
    }
    // A component is counted even if its count was negative or its block too short.
    FUZZ_CHECK(list.componentCount() == components);
    for (int c = -1; c <= components; ++c) {
        // Indexes just outside the list read as missing entries.
        for (int i = -1; i <= list.count(c); ++i) {
            const QString name = list.nameAt(i, c);
            FUZZ_CHECK(name.size() <= tPresetListEntry::nameSize);
            const PresetPosition position = list.positionAt(i, c);
            // Two entries may hold the same position, and the lookup may then answer with the
            // earlier one: if entries 0 and 2 are equal, asking for entry 2 may give 0.
            if (c == 0 && i >= 0 && i < list.count(0))
                FUZZ_CHECK(list.indexOf(position) <= i);
        }
        FUZZ_CHECK(list.names(c).size() == list.count(c));
    }
    // Only component 0 is serialised, however many others were added.
    FUZZ_CHECK(list.toByteArray().size() == list.count(0) * tPresetListEntry::size);
}

void monitoring(Fuzz::Input &input)
{
    const MonitoringData message(input.rest());
    if (!message.isValid()) {
        // A rejected message must not expose levels it had partly read.
        FUZZ_CHECK(message.inputLevels().isEmpty() && message.outputLevels().isEmpty());
        return;
    }
    FUZZ_CHECK(message.inputLevels().size() == message.inputCount());
    FUZZ_CHECK(message.outputLevels().size() == message.outputCount());
    for (int i = -1; i <= message.outputCount(); ++i)
        (void)message.outputStatus(i);
}

// A user preset on a default ORV base preset shaped by the input, with its
// context; made once per shape would be faster, but the shape is part of
// what the input chooses.
struct UserPreset
{
    // Declared before the preset so that it is destroyed after it: the preset is given a raw
    // pointer to this context. Moving the struct keeps that pointer good, since the context itself
    // stays in place on the heap.
    std::unique_ptr<UserPresetContext> context = std::make_unique<UserPresetContext>();
    std::unique_ptr<DevicePreset> preset;
};

UserPreset makeUserPreset(Fuzz::Input &input)
{
    const ORVDeviceConfigRepo &registry = Fuzz::registry();
    std::unique_ptr<DevicePreset> base(registry.createPreset(Orv::AmplifierPresetType));
    const PresetDescription &description = *base->description();
    const QString device = QStringLiteral("device");
    base->setChildCount(deviceAddress(), QStringLiteral("input"),
                        input.intInRange(1, description.maxChildren(device, QStringLiteral("input"))));
    base->setOutputCount(input.intInRange(1, description.maxChildren(device, QStringLiteral("output"))));
    const quint32 specialBits = input.uint32();
    int bit = 0;
    // Bits are handed out output by output, equalisers before filters. The modulo keeps the shift
    // below 32 and reuses the bits, so the 33rd element takes bit 0 again.
    for (TreeItem *output : base->deviceItem()->children(QStringLiteral("output"))) {
        for (const QString &tag : {QStringLiteral("eq"), QStringLiteral("filter")}) {
            for (TreeItem *child : output->children(tag))
                child->setChildValue(QStringLiteral("is-special"), bool(specialBits & (1u << (bit++ % 32))));
        }
    }
    UserPreset user;
    user.preset.reset(registry.createPreset(Orv::UserPresetType));
    // Must come before the base is moved into the context below, after which the local pointer is
    // null.
    Orv::adaptStructureToBasePreset(user.preset.get(), base.get());
    user.preset->setContext(user.context.get());
    user.context->setBasePreset(std::move(base));
    return user;
}

void live(Fuzz::Input &input)
{
    const bool delayRecompute = input.boolean();
    bool ok = false;
    // The block may be up to twice a record's size, so records that are too short and too long are
    // both tried.
    const Orv::LiveCmd cmd = Orv::LiveCmd::fromByteArray(input.block(2 * Orv::LiveCmd::size), &ok);
    if (!ok)
        return;
    // The parsed commands are compared, not the bytes, since the block may be longer than what
    // toByteArray() writes.
    FUZZ_CHECK(Orv::LiveCmd::fromByteArray(cmd.toByteArray()) == cmd);
    (void)Orv::liveCmdToString(cmd);

    const TreeItemAddress address = Orv::liveCmdAddress(cmd);
    FUZZ_CHECK(address.size() >= 1 && address.size() <= Orv::LiveCmd::maxAddressSegments);
    if (!Orv::isLiveAddress(address))
        return;
    const Orv::LiveCmd again = Orv::makeLiveCmd(address, cmd.value, delayRecompute);
    // Only the address is compared: the delay flag comes from the input and need not match the one
    // in cmd.
    FUZZ_CHECK(Orv::liveCmdAddress(again) == address);

    // Built only once the address is known to be live, which spares other inputs the cost of two
    // presets.
    const UserPreset user = makeUserPreset(input);
    try {
        const QVector<Orv::LiveCmd> cmds = Orv::liveCmdsForAddress(address, user.preset.get(), delayRecompute);
        FUZZ_CHECK(!cmds.isEmpty());
        (void)Orv::liveCmdsToString(cmds);
    } catch (const ChildNotFoundError &) {
        // The user preset has no element at the address, as documented.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Input input(data, size);
    switch (input.byte() % KindCount) {
    case Identity:
        identity(input);
        break;
    case Directory:
        directory(input);
        break;
    case Monitoring:
        monitoring(input);
        break;
    case Live:
        live(input);
        break;
    }
    // Called after the switch, when the presets local to live() are already gone, so that
    // deletions they left pending do not pile up over many inputs.
    Fuzz::runDeferredDeletes();
    return 0;
}

QList<Fuzz::Seed> sorvaneFuzzSeeds()
{
    QList<Fuzz::Seed> seeds;
    const auto kind = [](Kind k) { return QByteArray(1, char(k)); };
    // The QByteArray constructor copies the four bytes, so the result outlives the parameter.
    const auto le32 = [](quint32 v) {
        return QByteArray(reinterpret_cast<const char *>(&v), 4);
    };

    DeviceData device;
    device.setName(QStringLiteral("Stage left"));
    device.data().firmwareVersion = VersionNumber(2, 1, 0, 7).toWord();
    // With their headers the items take 4, 6 and 50 bytes. The seed's 255 is counted from the
    // lower bound -1 and gives a maxSize of 254, so all three fit.
    const QByteArray extension = ExtensionItem::make(ExtensionItem::InputSelection, QByteArray(2, '\1'))
        + ExtensionItem::make(ExtensionItem::MasterGain, QByteArray::fromHex("10270001"))
        + ExtensionItem::make(ExtensionItem::ModelIdentity, QByteArray(48, 'M'));
    seeds.append({QStringLiteral("identity"), kind(Identity) + le32(255) + device.toByteArray() + extension});

    tPresetListEntry entry = {};
    entry.slot = 3;
    entry.flags = 1;
    qstrncpy(entry.name, "Concert", sizeof entry.name);
    // Both entries have slot 3, so this seed already reaches the case of equal positions.
    const QByteArray entries = QByteArray(reinterpret_cast<const char *>(&entry), tPresetListEntry::size).repeated(2);
    // One component: count 2, active slot 3, a block of two entries.
    seeds.append({QStringLiteral("directory"), kind(Directory) + le32(1) + le32(3) + le32(4) + le32(52) + entries});

    // Format 1, two inputs, two outputs, option 4 of no data, levels, two status records.
    QByteArray message = QByteArray::fromHex("0102020104" "00");
    for (int i = 0; i < 4; ++i)
        message += le32(0x3f000000);
    message += QByteArray(2 * tOutputStatus::size, '\0');
    seeds.append({QStringLiteral("monitoring"), kind(Monitoring) + message});

    const TreeItemAddress filter{QStringLiteral("device"), QStringLiteral("output"), 0,
                                 QStringLiteral("filter"), 0, QStringLiteral("frequency")};
    // The address names output 0 and filter 0, so the single output requested by the seed below is
    // enough.
    const Orv::LiveCmd cmd = Orv::makeLiveCmd(filter, 2000, false);
    // Live: no delay flag, a 16-byte block, then one input and output, every element special.
    seeds.append({QStringLiteral("live"), kind(Live) + QByteArray(1, '\0') + le32(16) + cmd.toByteArray()
                                             + le32(0) + le32(0) + le32(0xffffffff)});
    return seeds;
}
