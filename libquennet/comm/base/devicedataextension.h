#pragma once

#include <QByteArray>

// The bytes that follow the identity record in a device-data answer, and that
// are sent by themselves to change single items: a run of items, each with a
// uint16 little-endian header (low byte: tag, high byte: the item's length in
// bytes, header included) followed by the item's data.
using DeviceDataExtension = QByteArray;

namespace ExtensionItem {

enum Tag : quint8 {
    InputSelection = 1, // byte 2: the selected user input
    VendorData = 2,     // edited in the vendor data dialog
    MasterGain = 3,     // bytes 2-3: raw master gain; byte 4 bit 0: mute
    ModelIdentity = 4,  // bytes 2-25: Latin-1 model name; bytes 26-27: model id
};

constexpr int headerSize = 2;
constexpr int InputSelectionLength = 4;
constexpr int VendorDataLength = 18;
constexpr int MasterGainLength = 6;
constexpr int ModelIdentityLength = 50;

// The first item with the tag, header included, cut to at most `maxSize`
// bytes; empty when there is none, when it would end past the data, or when
// an item before it is damaged. The scan ends at an item whose length is
// below its own header size, since such an item cannot be stepped over.
QByteArray find(const DeviceDataExtension &extension, quint8 tag, int maxSize = 255);

// An item with the tag whose data are `data`; empty when the item would be
// longer than 255 bytes.
QByteArray make(quint8 tag, const QByteArray &data);

} // namespace ExtensionItem
