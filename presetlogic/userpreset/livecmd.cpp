/*
 * Translates preset elements into binary live commands and back, and renders commands as text. A
 * command holds an element's path as address words, the element first, together with a 32-bit
 * value and flags. liveCmdsForAddress() starts from a changed element and adds the commands that
 * its change entails: the EQ slots for a crossover filter, the output delay for a post-FIR delay.
 * The tag codes are shared by encoding, decoding and the check in isLiveAddress(), so a change to
 * the table affects all three.
 */
#include "livecmd.h"

#include "biquadfilter.h"
#include "devicepreset.h"
#include "filterfromitem.h"
#include "iirfilter.h"
#include "orvpresethelpers.h"
#include "presetdescription.h"
#include "treeitem.h"
#include "treeitemdescription.h"
#include "userpresetsync.h"

#include <QStringList>
#include <QtEndian>
#include <QtGlobal>

#include <cstring>

namespace Orv {

// Code 0 must stay unused: it marks an empty address word and is also what makeLiveCmd() writes
// for a tag that is not in this map. The codes have to be unique for tagForCode() to find the way
// back.
const QMap<QString, quint8> liveAddressCodes = {
    {QStringLiteral("input"), 1},
    {QStringLiteral("output"), 2},
    {QStringLiteral("eq"), 3},
    {QStringLiteral("gain"), 4},
    {QStringLiteral("eqtype"), 5},
    {QStringLiteral("frequency"), 6},
    {QStringLiteral("quality"), 7},
    {QStringLiteral("active"), 8},
    {QStringLiteral("mute"), 9},
    {QStringLiteral("delay"), 10},
    {QStringLiteral("phase-inversion"), 11},
    {QStringLiteral("post-fir-delay"), 12},
    {QStringLiteral("filter"), 13},
    {QStringLiteral("characteristic"), 14},
    {QStringLiteral("order"), 15},
};

namespace {

// An address word carries the tag code in its low byte and the index in its high byte: 0x0302 is
// code 2, "output", with index 3.
quint8 wordCode(quint16 word)
{
    return quint8(word & 0xFF);
}

quint8 wordIndex(quint16 word)
{
    return quint8(word >> 8);
}

// The tag of a code: the first entry in tag order that has it.
QString tagForCode(quint8 code)
{
    if (code == 0)
        return QString();
    for (auto it = liveAddressCodes.cbegin(); it != liveAddressCodes.cend(); ++it) {
        if (it.value() == code)
            return it.key();
    }
    return QString();
}

} // namespace

// Judges by the address words alone. A command refused for its depth is null, and so is one for
// the device itself, whatever its value.
bool LiveCmd::isNull() const
{
    for (quint16 word : addressWords) {
        if (word != 0)
            return false;
    }
    return true;
}

QByteArray LiveCmd::toByteArray() const
{
    QByteArray bytes(size, '\0');
    uchar *data = reinterpret_cast<uchar *>(bytes.data());
    data[0] = reserved;
    data[1] = flags;
    // Word i starts at byte 2 + 2 * i, after the reserved byte and the flags, so word 1 takes
    // bytes 4 and 5. Writing in little-endian order makes the bytes independent of the host.
    for (int i = 0; i < addressWordCount; ++i)
        qToLittleEndian<quint16>(addressWords[i], data + 2 + 2 * i);
    qToLittleEndian<quint32>(value, data + 12);
    return bytes;
}

// Input that is too short gives a default command and sets *ok to false; bytes beyond the
// command's size are ignored. `ok` may be null.
LiveCmd LiveCmd::fromByteArray(const QByteArray &bytes, bool *ok)
{
    LiveCmd cmd;
    const bool complete = bytes.size() >= size;
    if (ok)
        *ok = complete;
    if (!complete)
        return cmd;
    const uchar *data = reinterpret_cast<const uchar *>(bytes.constData());
    cmd.reserved = data[0];
    cmd.flags = data[1];
    for (int i = 0; i < addressWordCount; ++i)
        cmd.addressWords[i] = qFromLittleEndian<quint16>(data + 2 + 2 * i);
    cmd.value = qFromLittleEndian<quint32>(data + 12);
    return cmd;
}

bool LiveCmd::operator==(const LiveCmd &other) const
{
    return reserved == other.reserved && flags == other.flags && value == other.value
        && std::memcmp(addressWords, other.addressWords, sizeof addressWords) == 0;
}

LiveCmd makeLiveCmd(const TreeItemAddress &address, quint32 value, bool delayRecompute)
{
    LiveCmd cmd;
    const int n = address.size();
    if (n > LiveCmd::maxAddressSegments) {
        qWarning() << "Address too deep for a live command, not sent:" << address.toString();
        return cmd;
    }
    cmd.value = value;
    if (delayRecompute)
        cmd.flags |= LiveCmd::delayRecomputeFlag;
    // Segment i goes to word n - i, so word 1 always names the element itself.
    for (int i = 1; i < n; ++i) {
        // For device / output 2 / eq 4 / gain 0, n is 4: the gain goes to addressWords[0] as
        // 0x0004, the EQ to [1] as 0x0403 and the output to [2] as 0x0202. The device segment is
        // not encoded. The index has eight bits, so its range is 0 to 255.
        const TreeItemAddress::Segment &segment = address.segment(i);
        const quint8 code = liveAddressCodes.value(segment.tag, 0);
        cmd.addressWords[n - i - 1] = quint16((quint16(segment.index & 0xFF) << 8) | code);
    }
    return cmd;
}

// Converts the value to the element's binary form through its description, which allows sending
// values that are not stored in the preset. Without a description, the command carries the value
// 0.
LiveCmd liveCmdForValue(const PresetDescription &description, const TreeItemAddress &address,
                        const QVariant &value, bool delayRecompute)
{
    const TreeItemDescription *itemDescription =
        address.isEmpty() ? nullptr : description.itemDescription(address.lastTag());
    if (!itemDescription) {
        qWarning() << "No element description for the live command of" << address.toString();
        return makeLiveCmd(address, 0, delayRecompute);
    }
    return makeLiveCmd(address, quint32(itemDescription->binaryValueFromVariant(value)), delayRecompute);
}

TreeItemAddress liveCmdAddress(const LiveCmd &cmd)
{
    TreeItemAddress address = deviceAddress();
    // Goes from the last word to the first, because the segment nearest the device is in the
    // highest used word. Words with code 0 add nothing, and the device segment, which is not
    // encoded, is put in front.
    for (int word = LiveCmd::addressWordCount - 1; word >= 0; --word) {
        const quint16 bits = cmd.addressWords[word];
        const QString tag = tagForCode(wordCode(bits));
        if (!tag.isEmpty())
            address.append(TreeItemAddress{tag, int(wordIndex(bits))});
    }
    return address;
}

bool isLiveAddress(const TreeItemAddress &address)
{
    if (address.isEmpty() || address.size() > LiveCmd::maxAddressSegments)
        return false;
    // Starts at 1, since the device segment needs no code; the address of the device alone
    // therefore passes.
    for (int i = 1; i < address.size(); ++i) {
        if (!liveAddressCodes.contains(address.tagAt(i)))
            return false;
    }
    return true;
}

namespace {

// The EQ slots of the output that realise the crossover filter at
// `filterAddress`: the sections of the filter's IIR realisation in the first
// slots, the rest switched off; all of them switched off for an inactive
// filter.
void appendFilterSlotCmds(QVector<LiveCmd> &cmds, const DevicePreset *preset,
                          const TreeItemAddress &filterAddress)
{
    const PresetDescription &description = *preset->description();
    const TreeItemAddress outputAddress = filterAddress.parentAddress();
    const bool active = preset->value(filterAddress.subAddress(QStringLiteral("active"))).toBool();
    const QVector<int> eqSlots = filterEqSlots(preset, filterAddress);

    if (!active) {
        // Switching the slots off is enough here; their type, frequency and quality are not sent.
        for (int slot : eqSlots)
            cmds.append(makeLiveCmd(TreeItemAddress{outputAddress, "eq", slot, "active", 0}, 0, false));
        return;
    }

    const std::unique_ptr<ZevAlgo::IirFilter> filter = iirFilterFromItem(preset->item(filterAddress));
    const auto &sections = filter->sections();
    // Section k goes to slot k. With three slots and two sections, the first two slots get four
    // commands each and the third only its "active" 0, nine in all.
    for (int k = 0; k < eqSlots.size(); ++k) {
        const TreeItemAddress eq{outputAddress, "eq", eqSlots.at(k)};
        const bool used = k < int(sections.size());
        if (used) {
            // More values of the band follow in this command: the flag lets the
            // device wait with recomputing it.
            const ZevAlgo::BiquadFilter &section = *sections.at(size_t(k));
            cmds.append(makeLiveCmd(eq.subAddress(QStringLiteral("eqtype")), quint32(section.type() & 0x0F), true));
            cmds.append(liveCmdForValue(description, eq.subAddress(QStringLiteral("frequency")),
                                        section.frequency(), true));
            cmds.append(liveCmdForValue(description, eq.subAddress(QStringLiteral("quality")),
                                        section.quality(), true));
        }
        // Sent last for the slot and without the flag, so the recomputation covers the values sent
        // before it.
        cmds.append(liveCmdForValue(description, eq.subAddress(QStringLiteral("active")), used, false));
    }
}

// The output's delay record that goes with a changed post-FIR delay: the
// device holds one delay per output, the base preset's pre-FIR delay plus the
// user's post-FIR delay (samples).
void prependOutputDelayCmd(QVector<LiveCmd> &cmds, const DevicePreset *preset, const TreeItemAddress &address)
{
    const int outputSegment = address.indexOfTag(QStringLiteral("output"));
    if (outputSegment < 0) {
        qWarning() << "Post-FIR delay outside an output, no delay sent:" << address.toString();
        return;
    }
    const int output = address.indexAt(outputSegment);
    const TreeItemAddress preFirDelay{contextAddress(), "base-preset", 0, "device", 0, "output", output,
                                      "pre-fir-delay", 0};
    const double pre = preset->value(preFirDelay).toDouble();
    const double post = preset->value(address).toDouble();
    // Put in front, so the summed delay precedes the command of the post-FIR delay itself. A
    // pre-FIR delay of 96 and a post-FIR delay of 20 give 116.
    cmds.prepend(liveCmdForValue(*preset->description(), address.parentAddress().subAddress(QStringLiteral("delay")),
                                 pre + post, false));
}

} // namespace

// The element must exist in the preset, because its binary value is read from the item. An address
// that is too deep gives an empty list.
QVector<LiveCmd> liveCmdsForAddress(const TreeItemAddress &address, const DevicePreset *preset,
                                    bool delayRecompute)
{
    const TreeItem *item = preset->item(address);
    if (address.size() > LiveCmd::maxAddressSegments) {
        makeLiveCmd(address, 0, delayRecompute); // refuses, with the warning
        return {};
    }
    QVector<LiveCmd> cmds{makeLiveCmd(address, quint32(item->binaryValue()), delayRecompute)};
    // The parent address is taken as the filter, so the changed element has to be its direct
    // child. All slots are sent again, since one new value can alter every section.
    if (address.containsTag(QStringLiteral("filter")))
        appendFilterSlotCmds(cmds, preset, address.parentAddress());
    else if (address.lastTag() == QLatin1String("post-fir-delay"))
        prependOutputDelayCmd(cmds, preset, address);
    return cmds;
}

QString liveCmdToString(const LiveCmd &cmd)
{
    QString text;
    // Stops at the first word without a code. The text runs from the element towards the device,
    // so gain 0 of EQ 4 on output 2 begins "[4, 0][3, 4][2, 2]".
    for (quint16 word : cmd.addressWords) {
        if (wordCode(word) == 0)
            break;
        text += QStringLiteral("[%1, %2]").arg(wordCode(word)).arg(wordIndex(word));
    }
    return text + QStringLiteral(" -> %1").arg(cmd.value);
}

QString liveCmdsToString(const QVector<LiveCmd> &cmds)
{
    // A single command gets the prefix "Cmd"; any other number, including none, is written as a
    // group.
    if (cmds.size() == 1)
        return QStringLiteral("Cmd") + liveCmdToString(cmds.constFirst());
    QStringList texts;
    texts.reserve(cmds.size());
    for (const LiveCmd &cmd : cmds)
        texts.append(liveCmdToString(cmd));
    return QStringLiteral("Group { ") + texts.join(QStringLiteral("; ")) + QStringLiteral(" }");
}

} // namespace Orv
