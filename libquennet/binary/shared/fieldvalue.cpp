/*
 * Narrows element values to the width of an image field. The overloads end in the first one, which
 * masks and logs but still returns a value, so an oversized number doesn't stop the conversion.
 */
#include "fieldvalue.h"

#include "treeitem.h"

#include <QtDebug>

namespace Shared {

quint32 fieldValue(qint32 binary, int bits, const TreeItem *item)
{
    // Shifting a 32-bit one by 32 is undefined, so full width gets its own mask.
    const quint32 mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
    const quint32 stored = quint32(binary) & mask;
    // 300 in 8 bits is stored as 44 and logged. The sign needs its own test, since -1 in 32 bits
    // equals its masked value.
    if (binary < 0 || quint32(binary) != stored) {
        qWarning().noquote() << QStringLiteral("The value %1 of \"%2\" does not fit the image's %3-bit field; stored as %4")
                                    .arg(item && item->value().isValid() ? item->value().toString()
                                                                         : QString::number(binary),
                                         item ? item->xmlTag() : QString())
                                    .arg(bits)
                                    .arg(stored);
    }
    return stored;
}

quint32 fieldValue(const TreeItem *item, int bits)
{
    return fieldValue(item->binaryValue(), bits, item);
}

quint32 childFieldValue(const TreeItem *item, const QString &xmlTag, int bits)
{
    return fieldValue(item->child(xmlTag), bits);
}

bool childFlag(const TreeItem *item, const QString &xmlTag)
{
    return item->childValue(xmlTag).toBool();
}

} // namespace Shared
