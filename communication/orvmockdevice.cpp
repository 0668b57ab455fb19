/*
 * Simulates a device in memory. Commands enter through executeCmd(), which reads or changes a
 * store of binary preset images keyed by slot and flag, a device-data record and a run of
 * extension items. One key of the store holds the working preset: a recall or a submitted user
 * preset replaces it, live commands edit it, and the output meters are scaled by its gains.
 * Helpers refuse bad input by throwing Rejection, which executeCmd() turns into an error answer.
 * Code that changes the other stored images calls rebuildPresetList() afterwards, as the directory
 * is a separate copy.
 */
#include "orvmockdevice.h"

#include "basicheader.h"
#include "binaryconverter.h"
#include "devicepreset.h"
#include "identityitems.h"
#include "livecmd.h"
#include "presetboolvalues.h"
#include "treeitem.h"
#include "userpresetsync.h"
#include "v2devicecommandfactory.h"

#include <QDebug>
#include <QSharedPointer>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using Msg = V2DeviceCommandFactory;

constexpr int monitoringMessageSize = 132;
constexpr int inputCount = 4;
constexpr int outputCount = 6;
// The blocks follow one another: four input levels of 4 bytes fill 20 to 35, six output levels
// fill 36 to 59, and the output status records start at 60.
constexpr int inputLevelOffset = 20;
constexpr int outputLevelOffset = 36;
constexpr int statusOffset = 60;
// The item form of a device-data submission: payload byte 0 bit 0.
constexpr quint8 itemsOnlyBit = 0x01;
// Bytes in front of the record or the items, in both directions.
constexpr int deviceDataHead = 2;

// The standard length of each extension item the device takes.
int itemLength(quint8 tag)
{
    switch (tag) {
    case ExtensionItem::InputSelection:
        return ExtensionItem::InputSelectionLength;
    case ExtensionItem::VendorData:
        return ExtensionItem::VendorDataLength;
    case ExtensionItem::MasterGain:
        return ExtensionItem::MasterGainLength;
    case ExtensionItem::ModelIdentity:
        return ExtensionItem::ModelIdentityLength;
    }
    // Stands for an unknown tag, which itemsIntact() accepts with whatever length fits the data.
    return 0;
}

// Whether a run of items can be taken whole: every item covers its header,
// ends inside the data, and a known tag has its standard length.
bool itemsIntact(const QByteArray &items)
{
    // An empty run passes, as the loop then never starts.
    int position = 0;
    while (position < items.size()) {
        if (position + ExtensionItem::headerSize > items.size())
            return false;
        const auto tag = quint8(items.at(position));
        const int length = quint8(items.at(position + 1));
        // A length below the header size has to be refused here: a zero would keep the loop at the
        // same position for ever.
        if (length < ExtensionItem::headerSize || position + length > items.size())
            return false;
        if (itemLength(tag) != 0 && length != itemLength(tag))
            return false;
        // Lengths include the header. A vendor item of 18 bytes and an identity item of 50 move
        // the position from 0 to 18 to 68, the end of the data.
        position += length;
    }
    return true;
}

// The caller sees to it that the four bytes from offset on lie inside the array.
void setFloatAt(QByteArray &bytes, int offset, float value)
{
    qToLittleEndian(value, bytes.data() + offset);
}

QString hex(quint32 value, int width = 0)
{
    return QStringLiteral("0x%1").arg(value, width, 16, QLatin1Char('0'));
}

} // namespace

// Gives an empty string for a null preset or one without a name item, so that log lines can call
// it without a check.
QString presetName(const DevicePreset *preset)
{
    if (!preset)
        return QString();
    const TreeItemAddress address{"device", "name"};
    return preset->hasItem(address) ? preset->value(address).toString() : QString();
}

const float OrvMockDevice::levelTable[11] = {0.2f, 0.25f, 0.5f, 0.45f, 0.6f, 0.7f, 0.9f, 1.5f, 0.6f, 0.8f, 0.4f};
// Shared by all simulated devices: two that monitor at the same time draw from one sequence.
unsigned OrvMockDevice::s_levelIndex = 0;

OrvMockDevice::OrvMockDevice(const DeviceData &data, BinaryConverter *converter,
                             const AbstractPresetPreprocessor *preprocessor, QObject *parent)
    : MockDevice(converter, preprocessor, parent)
    , m_deviceData(data)
    , m_extension(defaultExtension())
    , m_connectionTimer(new QTimer(this))
    , m_monitoringTimer(new QTimer(this))
{
    // Fires once when the pulses stop; each pulse starts it afresh.
    m_connectionTimer->setSingleShot(true);
    connect(m_connectionTimer, &QTimer::timeout, this, &OrvMockDevice::onConnectionTimeout);
    connect(m_monitoringTimer, &QTimer::timeout, this, &OrvMockDevice::monitoringStep);
    // The signal this emits comes before a caller can have connected to the new object, so the
    // first directory has to be read rather than waited for.
    rebuildPresetList();
}

OrvMockDevice::~OrvMockDevice() = default;

QByteArray OrvMockDevice::defaultExtension()
{
    // The items put in here are the only ones a submission can change later:
    // replaceExtensionItem() overwrites an item it finds and adds none.
    QByteArray extension;
    extension.append(ExtensionItem::make(ExtensionItem::InputSelection, QByteArray(2, '\0')));
    QByteArray gain(4, '\0');
    // Stored as the bytes 0x20 0x03; the two bytes after them, the status, stay zero.
    qToLittleEndian<quint16>(800, gain.data());
    extension.append(ExtensionItem::make(ExtensionItem::MasterGain, gain));
    extension.append(IdentityItems::modelIdentity(QStringLiteral("Virtual Device"), 0xFFFF));
    return extension;
}

// Packs a position into one integer: slot 3 gives 6 without the flag and 7 with it.
// positionFromKey() undoes this, as 7 >> 1 is 3 and 7 & 1 is the flag.
int OrvMockDevice::storeKey(PresetPosition position)
{
    // Ordered by slot, then flag.
    return (int(position.slot) << 1) | int(position.flag);
}

PresetPosition OrvMockDevice::positionFromKey(int key)
{
    return PresetPosition(quint8(key >> 1), key & 1);
}

QByteArray OrvMockDevice::storedImage(PresetPosition position) const
{
    // Empty when nothing is stored there; code that must tell a missing image from an empty one
    // asks the store with contains().
    return m_store.value(storeKey(position));
}

QList<PresetPosition> OrvMockDevice::storedPositions() const
{
    QList<PresetPosition> positions;
    for (auto it = m_store.cbegin(); it != m_store.cend(); ++it)
        positions << positionFromKey(it.key());
    return positions;
}

bool OrvMockDevice::isMonitoring() const
{
    return m_monitoringTimer->isActive();
}

bool OrvMockDevice::isConnectionTimerActive() const
{
    return m_connectionTimer->isActive();
}

void OrvMockDevice::resetLevelIndex()
{
    s_levelIndex = 0;
}

std::unique_ptr<DevicePreset> OrvMockDevice::presetFromImage(const QByteArray &image) const
{
    // Thrown like a decoding failure, so that the callers' handling of unreadable images covers a
    // missing converter too.
    if (!binaryConverter())
        throw TreeImportFailure(QStringLiteral("The simulated device has no binary converter."));
    return binaryConverter()->toPreset(image);
}

bool OrvMockDevice::setWorkingPreset(const DevicePreset *preset)
{
    try {
        // The conversion is finished before the store is touched, so a preset that cannot be
        // converted leaves the old image in place. The active position and the modified mark stay
        // as they are.
        m_store.insert(storeKey(PresetPosition::workingPreset()), binaryConverter()->toBinary(preset));
    } catch (const std::exception &failure) {
        qWarning().noquote() << "Cannot store the working preset of the simulated device:" << failure.what();
        return false;
    }
    return true;
}

bool OrvMockDevice::addPreset(const DevicePreset *preset, bool flag)
{
    // Slot 255 is the running preset's with either flag: nothing is stored
    // there.
    int slot = 0;
    // Takes the lowest free slot among those with the same flag: with 0, 1 and 3 taken it stops at
    // 2. A slot used with the other flag does not count as taken.
    while (slot < PresetPosition::workingSlot && m_store.contains(storeKey(PresetPosition(quint8(slot), flag))))
        ++slot;
    if (slot >= PresetPosition::workingSlot) {
        qWarning().noquote() << "No free slot left on the simulated device for" << presetName(preset);
        return false;
    }
    try {
        m_store.insert(storeKey(PresetPosition(quint8(slot), flag)), binaryConverter()->toBinary(preset));
    } catch (const std::exception &failure) {
        qWarning().noquote() << "Cannot store" << presetName(preset) << "on the simulated device:" << failure.what();
        return false;
    }
    rebuildPresetList();
    return true;
}

// Reads the image stored at the active position, not the working one, so live changes do not show
// in it. Null when the image cannot be read.
std::unique_ptr<DevicePreset> OrvMockDevice::activePreset() const
{
    try {
        return presetFromImage(storedImage(m_activePos));
    } catch (const std::exception &failure) {
        qWarning().noquote() << "The active preset of the simulated device cannot be read:" << failure.what();
        return nullptr;
    }
}

void OrvMockDevice::rebuildPresetList()
{
    QList<PresetPosition> positions = storedPositions();
    // The running state is kept in the same store but is no entry of the directory.
    positions.removeAll(PresetPosition::workingPreset());
    // Puts all unflagged entries first and orders each group by slot: slot 0, slot 0 flagged, slot
    // 1 becomes slot 0, slot 1, slot 0 flagged.
    std::stable_sort(positions.begin(), positions.end(), [](PresetPosition a, PresetPosition b) {
        return a.flag != b.flag ? !a.flag : a.slot < b.slot;
    });
    QByteArray entries;
    for (const PresetPosition &position : positions) {
        tPresetListEntry entry;
        // The name is copied without a terminator, so the zeros are what fills the rest of a short
        // name's field.
        std::memset(&entry, 0, sizeof entry);
        entry.slot = position.slot;
        entry.flags = position.flag ? 1 : 0;
        QString name;
        // Decoding is needed only for the name; a failure must not drop the entry, or the
        // directory would show a taken slot as free.
        try {
            name = presetFromImage(storedImage(position))->name();
        } catch (const std::exception &failure) {
            qWarning().noquote() << "Stored preset" << position.slot << position.flag
                                 << "cannot be read, listed without a name:" << failure.what();
        }
        // Every reader of the directory decodes names as Latin-1.
        const QByteArray bytes = name.toLatin1().left(tPresetListEntry::nameSize);
        std::memcpy(entry.name, bytes.constData(), size_t(bytes.size()));
        entries.append(reinterpret_cast<const char *>(&entry), tPresetListEntry::size);
    }
    m_presetList = DevicePresetList();
    m_presetList.addComponent(entries, -1);
    emit retrievedPresetList(this);
}

// The answer starts as a copy of the command's message, so whatever is not changed below goes back
// as received. What a request asks for is mostly returned beside it as data; the active preset's
// status goes into the answer's own payload.
MockDevice::Answer OrvMockDevice::executeCmd(const DeviceCommand &command)
{
    const QByteArray message = command.header() ? command.header()->bytes() : QByteArray();
    const BasicHeader received(message);
    auto answer = QSharedPointer<BasicHeader>::create(message);
    answer->setFlag(BasicHeader::RES);
    answer->setFlag(BasicHeader::EXP, false);
    answer->setUniqueId(answerUniqueId);
    QByteArray data;

    // Replaces the command's payload with a single error word.
    const auto reject = [&answer] {
        answer->setFlag(BasicHeader::ERR);
        answer->truncatePayload();
        answer->prependPayloadUint32(badRequest);
    };

    // A command without a header counts as an empty message and is refused here as well, before
    // its payload is read.
    if (message.size() < BasicHeader::headerSize) {
        qWarning() << "Got broken (too small) msg of type" << received.msgType();
        reject();
        return {answer, data};
    }
    const QByteArray payload = received.payload();
    const bool request = received.flag(BasicHeader::REQ);
    try {
        switch (received.msgType()) {
        case Msg::LiveCommand:
            processLiveCmd(payload);
            // Not reached when the command was rejected, so a refused change does not mark the
            // preset as modified.
            m_modified = true;
            break;
        case Msg::DeviceDataMsg:
            if (request) {
                // Two zero head bytes, the record, then the extension items. setDeviceData() skips
                // a head of the same size.
                data = QByteArray(deviceDataHead, '\0') + m_deviceData.toByteArray() + m_extension;
            } else {
                setDeviceData(payload);
            }
            break;
        case Msg::PresetListMsg:
            if (request) {
                // A head of four bytes with the active slot in the third, followed by the
                // directory entries.
                data = QByteArray(4, '\0');
                data[2] = char(quint8(m_presetList.activeSlot()));
                data.append(m_presetList.toByteArray());
            } else {
                qWarning() << "Preset reordering not implemented.";
                // The command's own payload stays: its first word (1) is the
                // error code the requester reads.
                answer->setFlag(BasicHeader::ERR);
            }
            break;
        case Msg::ActivePresetMsg:
            if (request) {
                answer->truncatePayload();
                answer->setMsgType(Msg::ActivePresetMsg);
                QByteArray status(4, '\0');
                // Bit 0 tells that the preset was modified, bit 1 that the active position is
                // flagged, and bit 2 is set in every answer: a modified, flagged preset gives 1 +
                // 2 + 4 = 7, an unmodified, unflagged one 4.
                status[1] = char((m_modified ? 1 : 0) | (m_activePos.flag ? 2 : 0) | 4);
                status[2] = char(m_activePos.slot);
                status[3] = char(m_basePos.slot);
                answer->appendPayload(status);
            } else {
                recall(presetIndexFrom(received, true));
            }
            break;
        case Msg::DeletePresetMsg:
            deleteStoredPreset(presetIndexFrom(received, false));
            break;
        case Msg::PresetTransferMsg: {
            const PresetPosition position = presetIndexFrom(received, false);
            // A simulated device gets the whole image at once, as the
            // command's block data.
            if (request) {
                // A position with nothing stored is answered with empty data, not with an error.
                data = storedImage(position);
            } else if (position == runningUserPosition()) {
                runUserPreset(command.payload());
            } else {
                // Stored without being decoded first: an unreadable image is still accepted and
                // listed without a name, and is refused only when it is recalled.
                m_store.insert(storeKey(position), command.payload());
                rebuildPresetList();
            }
            break;
        }
        case Msg::EraseFlashMsg:
            // This removes the working preset too, so the meters are unscaled until a new one is
            // stored. The active and base positions stay.
            m_store.clear();
            rebuildPresetList();
            break;
        case Msg::ConnectionPulseMsg:
            processConnectionPulse(payload);
            break;
        default:
            qWarning() << "Unsupported cmd:" << received.msgType();
            // Unlike reject(), this leaves the command's payload in the answer.
            answer->setFlag(BasicHeader::ERR);
            break;
        }
    } catch (const Rejection &) {
        reject();
        data.clear();
    }
    return {answer, data};
}

// Reads the four index bytes, which come after four others when the block flag is set. The slot is
// byte 2; the flag is bit 1 of byte 1 for a recall and bit 0 of byte 0 otherwise. The bytes 00 02
// 05 00 thus mean slot 5 flagged in a recall, but slot 5 unflagged in a deletion.
PresetPosition OrvMockDevice::presetIndexFrom(const BasicHeader &message, bool recall) const
{
    const QByteArray payload = message.payload();
    const int offset = message.hasBlockFlag() ? 4 : 0;
    if (payload.size() < offset + 4) {
        qCritical() << "Got broken (too small) msg of type" << message.msgType();
        throw Rejection();
    }
    const auto byteAt = [&](int i) { return quint8(payload.at(offset + i)); };
    if (recall)
        return PresetPosition(byteAt(2), byteAt(1) & 0x02);
    return PresetPosition(byteAt(2), byteAt(0) & 0x01);
}

void OrvMockDevice::processLiveCmd(const QByteArray &data)
{
    if (data.size() < Orv::LiveCmd::size) {
        qWarning() << "Live command without a whole record:" << data.size() << "bytes";
        throw Rejection();
    }
    // Record by record, each on the image the one before left, as a device
    // applies them; a remainder shorter than a record is ignored. A rejected
    // message leaves the working preset as it was.
    const int working = storeKey(PresetPosition::workingPreset());
    // Kept apart from the image itself, so that undoing can remove the key again instead of
    // leaving an empty image under it.
    const bool hadImage = m_store.contains(working);
    const QByteArray before = m_store.value(working);
    // A message of two and a half records runs the loop twice.
    for (int offset = 0; offset + Orv::LiveCmd::size <= data.size(); offset += Orv::LiveCmd::size) {
        const Orv::LiveCmd cmd = Orv::LiveCmd::fromByteArray(data.mid(offset, Orv::LiveCmd::size));
        try {
            const std::unique_ptr<DevicePreset> preset = presetFromImage(m_store.value(working));
            const TreeItemAddress address = Orv::liveCmdAddress(cmd);
            // An address the preset lacks skips this record only; those after it are still
            // applied.
            if (!preset->hasItem(address)) {
                qDebug().noquote() << "Ignoring cmd for addr" << address.toString();
                continue;
            }
            preset->item(address)->setValueIndex(qint32(cmd.value));
            m_store.insert(working, binaryConverter()->toBinary(preset.get()));
        } catch (const std::exception &failure) {
            qWarning().noquote() << "Live command on a working preset that cannot be read:" << failure.what();
            if (hadImage)
                m_store.insert(working, before);
            else
                m_store.remove(working);
            throw Rejection();
        }
    }
}

// Takes one of two forms, told apart by a bit of the first byte. A whole record replaces the
// device data and leaves the extension items alone; a run of items changes only what its items
// name.
void OrvMockDevice::setDeviceData(const QByteArray &payload)
{
    if (payload.size() < deviceDataHead) {
        qWarning() << "Device data message without its head:" << payload.size() << "bytes";
        throw Rejection();
    }
    if (!(quint8(payload.at(0)) & itemsOnlyBit)) {
        if (payload.size() < deviceDataHead + tDeviceData::size) {
            qWarning() << "Device data message without a whole record:" << payload.size() << "bytes";
            throw Rejection();
        }
        qDebug() << "Setting device data.";
        DeviceData data;
        // Bytes after the record are dropped.
        data.append(payload.mid(deviceDataHead, tDeviceData::size));
        m_deviceData = data;
        emit deviceDataChanged(this);
        return;
    }

    const QByteArray items = payload.mid(deviceDataHead);
    // Checked whole before anything is replaced, so that a damaged
    // submission changes nothing.
    if (!itemsIntact(items)) {
        qWarning() << "Damaged extension items refused.";
        throw Rejection();
    }
    // The items are applied to copies, which become the device's state only after the last one has
    // succeeded. If the third item fails, the first two leave no trace.
    QByteArray extension = m_extension;
    DeviceData deviceData = m_deviceData;
    try {
        // The order is fixed here, whatever the order in the submission, and items with other tags
        // are passed over.
        for (const quint8 tag : {ExtensionItem::InputSelection, ExtensionItem::MasterGain,
                                 ExtensionItem::ModelIdentity, ExtensionItem::VendorData}) {
            const QByteArray item = ExtensionItem::find(items, tag);
            if (item.isEmpty())
                continue;
            // Brings the item to its standard length, so that the fixed offsets read below, up to
            // bytes 26 and 27 of a model identity, lie inside it.
            const QByteArray record = item.leftJustified(itemLength(tag), '\0', true);
            const auto *bytes = reinterpret_cast<const uchar *>(record.constData());
            switch (tag) {
            case ExtensionItem::InputSelection:
                qDebug() << "Setting input to" << bytes[2];
                break;
            case ExtensionItem::MasterGain:
                qDebug().noquote() << "Setting master gain to" << qFromLittleEndian<quint16>(bytes + 2)
                                   << ", status:" << hex(qFromLittleEndian<quint16>(bytes + 4));
                break;
            case ExtensionItem::ModelIdentity:
                // The copy made by mid() ends in a zero of its own, which stops the text after a
                // name that fills all 24 bytes.
                qDebug().noquote() << "Setting modelName:"
                                   << QString::fromLatin1(record.mid(2, 24).constData())
                                   << "modelId:" << qFromLittleEndian<quint16>(bytes + 26);
                break;
            case ExtensionItem::VendorData: {
                const quint32 features = qFromLittleEndian<quint32>(bytes + 2);
                const quint16 typeId = qFromLittleEndian<quint16>(bytes + 6);
                const quint16 serial = qFromLittleEndian<quint16>(bytes + 8);
                qDebug().noquote() << "Setting vendorId:" << hex(bytes[10])
                                   << "hwFeatures:" << QString::number(features, 2) << "deviceTypeId:" << hex(typeId)
                                   << "serial:" << serial;
                tDeviceData &first = deviceData.data();
                first.vendorId = bytes[10];
                first.deviceTypeId = typeId;
                first.hwFeatures = features;
                first.serial = serial;
                // Vendor data lives in the device-data record and not among the extension items.
                // Going on to the replacement would throw, because the extension holds no item
                // with this tag.
                continue;
            }
            }
            replaceExtensionItem(extension, record);
        }
    } catch (const ExtensionReplaceFailed &failure) {
        qWarning().noquote() << failure.message();
        throw Rejection();
    }
    m_extension = extension;
    m_deviceData = deviceData;
    emit deviceDataChanged(this);
}

// Walks from item to item by their lengths until the tag matches and overwrites that item in the
// caller's array. It throws before changing anything when the item is absent, cut short or of
// another size.
void OrvMockDevice::replaceExtensionItem(QByteArray &extension, const QByteArray &record)
{
    const auto tag = quint8(record.at(0));
    int position = 0;
    while (position + ExtensionItem::headerSize <= extension.size()) {
        const int length = quint8(extension.at(position + 1));
        if (quint8(extension.at(position)) == tag) {
            // Equal sizes keep the items behind this one where they are.
            if (length != record.size())
                throw ExtensionReplaceFailed(QStringLiteral("size mismatch"));
            if (position + length > extension.size())
                throw ExtensionReplaceFailed(QStringLiteral("current value incomplete"));
            extension.replace(position, length, record);
            return;
        }
        // Such a length could stall the walk, so the tag then counts as not available.
        if (length < ExtensionItem::headerSize)
            break;
        position += length;
    }
    throw ExtensionReplaceFailed(QStringLiteral("not available"));
}

// Lays the user preset's values over a decoded copy of the base it names and returns the result as
// an image; the stored base is not changed. The base argument is set even if a later step throws,
// so callers pass a local and copy it to m_basePos only after success.
QByteArray OrvMockDevice::userPresetOnItsBase(const QByteArray &userImage, PresetPosition &base) const
{
    const std::unique_ptr<DevicePreset> user = presetFromImage(userImage);
    base = Orv::basePresetReference(user.get());
    if (!m_store.contains(storeKey(base)))
        throw TreeImportFailure(QStringLiteral("its base preset is not stored"));
    const std::unique_ptr<DevicePreset> basePreset = presetFromImage(storedImage(base));
    qDebug().noquote() << "Updating base preset" << presetName(basePreset.get()) << "with user preset"
                       << presetName(user.get());
    Orv::applyToBasePreset(user.get(), basePreset.get());
    return binaryConverter()->toBinary(basePreset.get());
}

void OrvMockDevice::recall(PresetPosition position)
{
    // Worked out in full before anything changes: an image that is missing
    // or cannot be read is refused and the device stays as it was.
    PresetPosition base = position;
    QByteArray working;
    try {
        if (!m_store.contains(storeKey(position)))
            throw TreeImportFailure(QStringLiteral("nothing is stored there"));
        // An unflagged preset is its own base, so base keeps the position it was given.
        if (!position.flag) {
            working = storedImage(position);
            // The decoded preset is dropped; the call is there to throw if the image cannot be
            // read.
            presetFromImage(working);
        } else {
            working = userPresetOnItsBase(storedImage(position), base);
        }
    } catch (const std::exception &failure) {
        qWarning().noquote() << "Cannot recall preset" << position.slot << (position.flag ? "(user)" : "")
                             << "on the simulated device:" << failure.what();
        throw Rejection();
    }
    // These four change together, as the status answer reports them side by side. Recalling
    // flagged slot 4 whose base is slot 1 reports active slot 4 and base slot 1, unmodified.
    m_activePos = position;
    m_basePos = base;
    m_store.insert(storeKey(PresetPosition::workingPreset()), working);
    m_modified = false;
}

void OrvMockDevice::runUserPreset(const QByteArray &userImage)
{
    // The user's values go onto the base preset the user preset names, as a
    // recall of a stored user preset does; the active preset stays the one
    // recalled, now changed. Nothing is stored or listed under the position
    // itself.
    PresetPosition base;
    QByteArray working;
    try {
        working = userPresetOnItsBase(userImage, base);
    } catch (const std::exception &failure) {
        qWarning().noquote() << "Cannot run the submitted user preset on the simulated device:" << failure.what();
        throw Rejection();
    }
    m_basePos = base;
    m_store.insert(storeKey(PresetPosition::workingPreset()), working);
    // Set here, where a recall clears it, since the working preset no longer comes from the image
    // at the active position.
    m_modified = true;
}

void OrvMockDevice::deleteStoredPreset(PresetPosition position)
{
    // Deleting the active user preset makes its base the active one. The working image keeps the
    // user's values, so it now counts as a modified base. Other deletions leave the active
    // position alone.
    if (position.flag && position == m_activePos) {
        // The base of the user preset is known since its recall; the stored
        // reference is read again as the device does, where it can be.
        PresetPosition base = m_basePos;
        // Has to run before the removal below, since it reads the image about to be deleted. If
        // that cannot be decoded, the base from the last recall or run stands.
        if (const std::unique_ptr<DevicePreset> user = activePreset())
            base = Orv::basePresetReference(user.get());
        m_activePos = base;
        m_modified = true;
    }
    m_store.remove(storeKey(position));
    rebuildPresetList();
}

void OrvMockDevice::processConnectionPulse(const QByteArray &payload)
{
    // The timeout takes bytes 2 and 3 and the period byte 4, so five bytes are the least that can
    // be read.
    if (payload.size() < 5) {
        qWarning() << "Connection pulse without its fields:" << payload.size() << "bytes";
        throw Rejection();
    }
    const quint16 timeout = qFromLittleEndian<quint16>(payload.constData() + 2);
    const quint8 period = quint8(payload.at(4));
    // The timer is idle only before the first pulse or after a timeout, so a steady connection is
    // logged once.
    if (!m_connectionTimer->isActive())
        qDebug().noquote() << "Connection, monitoring period:" << period << "cs," << "timeout:" << timeout << "ms";
    // The period is in hundredths of a second and the timer runs in milliseconds: 20 gives 200 ms.
    // A period of 0 stops the meters but keeps the connection.
    if (period != 0)
        m_monitoringTimer->start(period * 10);
    else
        m_monitoringTimer->stop();
    // Starts the countdown again at each pulse; when it runs out, onConnectionTimeout() stops the
    // meters. The bytes F4 01 give 500 ms.
    m_connectionTimer->start(timeout);
}

void OrvMockDevice::onConnectionTimeout()
{
    qDebug() << "Live Mode connection timed out";
    m_monitoringTimer->stop();
}

// Keeps the gains together with the image they came from and decodes again only when the working
// image differs, so code that stores a working preset has nothing to reset here.
QVector<float> OrvMockDevice::outputGains()
{
    const QByteArray working = storedImage(PresetPosition::workingPreset());
    // The separate mark is needed because a missing working preset reads as an empty image, which
    // would equal an m_gainImage that was never filled.
    if (m_gainsValid && working == m_gainImage)
        return m_gains;
    QVector<float> gains;
    try {
        const std::unique_ptr<DevicePreset> preset = presetFromImage(working);
        const QVariantList values = preset->values({TreeItemAddress{"device", "output", -1, "gain"}});
        const QVector<bool> mutes = presetBoolValues(preset.get(), {TreeItemAddress{"device", "output", -1, "mute"}});
        // Turns decibels into factors: 0 dB gives 1, -20 dB gives 0.1, and a muted output gives 0.
        // An output without a mute value counts as not muted.
        for (int i = 0; i < values.size(); ++i)
            gains << (mutes.value(i) ? 0.0f : float(std::pow(10.0, values.at(i).toDouble() / 20.0)));
    } catch (const std::exception &) {
        // Unscaled meters for a working preset that is missing or cannot be
        // read (after an erase, for example).
        gains.clear();
    }
    // A failure is kept as well, as an empty list, so that an unreadable image is not decoded
    // again for each message.
    m_gainImage = working;
    m_gains = gains;
    m_gainsValid = true;
    return gains;
}

// Fills a zeroed message with the counts, the input levels, and for each output its level after
// gain and a status record derived from that level.
QByteArray OrvMockDevice::monitoringMessage()
{
    QByteArray message(monitoringMessageSize, '\0');
    message[0] = 1;
    message[1] = inputCount;
    message[2] = outputCount;
    message[3] = 2;
    message[4] = 1;
    message[5] = 4;
    message[6] = MonitoringData::statusOptionId;
    message[7] = 8;
    const auto nextLevel = [] {
        // The index moves before it is used, so the first level after a reset is 0.25, the second
        // entry. A message takes ten of the eleven levels, so the next one starts at another entry
        // and the meters appear to move.
        s_levelIndex = (s_levelIndex + 1) % 11;
        return levelTable[s_levelIndex];
    };
    for (int i = 0; i < inputCount; ++i)
        setFloatAt(message, inputLevelOffset + 4 * i, nextLevel());
    float levels[outputCount];
    for (float &level : levels)
        level = nextLevel();
    // May hold fewer gains than there are outputs, or none; outputs without one keep the level
    // from the table.
    const QVector<float> gains = outputGains();
    for (int i = 0; i < outputCount; ++i) {
        // Outputs beyond the sixth have no level in the message.
        if (i < gains.size())
            levels[i] *= gains.at(i);
        setFloatAt(message, outputLevelOffset + 4 * i, levels[i]);
        const float v = levels[i];
        const int status = statusOffset + tOutputStatus::size * i;
        // Above 1 this is the factor that brings the level back to 1: a level of 2 gives 0.5. Up
        // to 1 it stays 1.
        setFloatAt(message, status, v > 1.0f ? 1.0f / v : 1.0f);
        setFloatAt(message, status + 4, 1.0f);
        // A level of 0.5 gives 125. Only the low byte is sent, so a level of 4 gives 300 and is
        // sent as 44. The test for a finite, moderate value comes before the cast because
        // converting a number outside the range of qint64 is undefined.
        const double temperature = std::trunc(50.0 * double(v) + 100.0);
        message[status + 8] = char(std::isfinite(temperature) && std::abs(temperature) < 1e15
                                       ? quint8(qint64(temperature) & 0xFF)
                                       : 0);
    }
    return message;
}

void OrvMockDevice::monitoringStep()
{
    // The timer is left running, so the messages go on by themselves if the device comes back
    // on-line before the connection times out.
    if (!isOnline())
        return;
    emit receivedMonitoringData(this, MonitoringData(monitoringMessage()), 0);
}
