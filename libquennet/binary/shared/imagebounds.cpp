#include "imagebounds.h"

#include "zevexception.h"

uchar *ImageBounds::resolve(quint32 storedOffset, qint64 recordSize, qint64 index) const
{
    // storedOffset < 2^32, index and recordSize are small: no 64-bit overflow.
    const qint64 first = position(storedOffset) + index * recordSize;
    if (!m_start || recordSize < 0 || index < 0 || first < 0 || first + recordSize > m_size)
        throw TreeImportFailure(QStringLiteral("Pointer out of bounds"));
    return m_start + first;
}
