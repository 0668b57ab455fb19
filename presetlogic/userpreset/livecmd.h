#pragma once

#include "treeitemaddress.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVector>

class DevicePreset;
class PresetDescription;

namespace Orv {

// One preset value on its way to a running device: 16 bytes, little-endian.
//   0      reserved, 0
//   1      flags: bit 0 delayRecompute
//   2..11  five address words; word 1 names the element itself, each word
//          the segment's tag code in its low byte and its index in the high
//          byte, 0 where the address has no more segments
//   12..15 the element's binary value, unsigned
// The first segment of the address (the "device" root) is implied.
struct LiveCmd
{
    static constexpr int size = 16;
    static constexpr int addressWordCount = 5;
    // A live address has at most this many segments, the root included.
    static constexpr int maxAddressSegments = addressWordCount + 1;
    static constexpr quint8 delayRecomputeFlag = 0x01;

    quint8 reserved = 0;
    quint8 flags = 0;
    // addressWords[0] is address word 1.
    quint16 addressWords[addressWordCount] = {};
    quint32 value = 0;

    // More values of the same EQ band follow: the device may wait with the
    // recomputation of the band.
    bool delayRecompute() const { return flags & delayRecomputeFlag; }
    // No address word is set: the record names no element (a refused address).
    bool isNull() const;

    QByteArray toByteArray() const;
    // The record in the first 16 bytes of `bytes`; false in *ok (and a
    // null record) when there are fewer.
    static LiveCmd fromByteArray(const QByteArray &bytes, bool *ok = nullptr);

    bool operator==(const LiveCmd &other) const;
    bool operator!=(const LiveCmd &other) const { return !(*this == other); }
};

// The code of each tag that a live record can carry, ordered by tag. Code 0
// belongs to no tag and marks an unused address word.
extern const QMap<QString, quint8> liveAddressCodes;

// The record of the address with the value. Tags outside the code table
// travel as code 0 and indexes keep their low 8 bits. An address of more
// than maxAddressSegments segments does not fit: it is refused with a
// warning and the result is a null record.
LiveCmd makeLiveCmd(const TreeItemAddress &address, quint32 value, bool delayRecompute);

// The record with the value in the binary form of the element description of
// the address's last tag; 0 (with a warning) when the description has none.
LiveCmd liveCmdForValue(const PresetDescription &description, const TreeItemAddress &address,
                        const QVariant &value, bool delayRecompute);

// The address a record names, from /device[0]. Words with a code that no tag
// has add nothing.
TreeItemAddress liveCmdAddress(const LiveCmd &cmd);

// Whether changes at the address can travel in live records: every tag
// below the first segment is in the code table and the record has room for
// the address.
bool isLiveAddress(const TreeItemAddress &address);

// Every record one change of the element at `address` needs, in sending
// order: a crossover filter element also rewrites the EQ slots that realise
// the filter, and a post-FIR delay is preceded by the output's total delay.
// The preset is a user preset: the EQ slots and the pre-FIR delay come from
// the base preset of its context (without one: no slots, pre-FIR delay 0).
// An address too deep for a record gives no record (with a warning). Throws
// ChildNotFoundError when the preset has no element at the address.
QVector<LiveCmd> liveCmdsForAddress(const TreeItemAddress &address, const DevicePreset *preset,
                                    bool delayRecompute);

// Log texts: "[code, index]" per used address word, then " -> value".
QString liveCmdToString(const LiveCmd &cmd);
// "Cmd" and the text of a single record; otherwise "Group { ", the texts
// joined by "; ", and " }".
QString liveCmdsToString(const QVector<LiveCmd> &cmds);

} // namespace Orv

Q_DECLARE_TYPEINFO(Orv::LiveCmd, Q_PRIMITIVE_TYPE);
