#include "devicedataextension.h"

namespace ExtensionItem {

QByteArray find(const DeviceDataExtension &extension, quint8 tag, int maxSize)
{
    const int size = extension.size();
    int position = 0;
    while (position <= size - headerSize) {
        const quint8 itemTag = static_cast<quint8>(extension.at(position));
        const int itemLength = static_cast<quint8>(extension.at(position + 1));
        // The lengths come from a device: an item that does not cover its own
        // header would keep the scan in place, and nothing behind it can be
        // trusted.
        if (itemLength < headerSize)
            return QByteArray();
        if (itemTag == tag) {
            if (position + itemLength > size)
                return QByteArray();
            return extension.mid(position, qMin(itemLength, qMax(0, maxSize)));
        }
        position += itemLength;
    }
    return QByteArray();
}

QByteArray make(quint8 tag, const QByteArray &data)
{
    const int length = headerSize + data.size();
    if (length > 255)
        return QByteArray();
    QByteArray item;
    item.reserve(length);
    item.append(static_cast<char>(tag));
    item.append(static_cast<char>(length));
    item.append(data);
    return item;
}

} // namespace ExtensionItem
