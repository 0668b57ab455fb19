#pragma once

#include <QtGlobal>

class TreeItem;

namespace Shared {

// The binary value of an element for an image field that is `bits` wide: its
// low bits, as the fixed layout stores them. A value outside the field's
// unsigned range does not survive a round trip; it is logged as a warning
// naming the element.
quint32 fieldValue(qint32 binary, int bits, const TreeItem *item);

// fieldValue of the item's binary value.
quint32 fieldValue(const TreeItem *item, int bits);

// fieldValue of the binary value of the first child with the tag; throws
// ChildNotFoundError when the item has none.
quint32 childFieldValue(const TreeItem *item, const QString &xmlTag, int bits);

// The value of the first child with the tag as a boolean; false when the item
// has no such child.
bool childFlag(const TreeItem *item, const QString &xmlTag);

} // namespace Shared
