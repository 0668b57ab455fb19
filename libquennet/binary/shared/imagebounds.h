#pragma once

#include <QtGlobal>

// The extent of one binary preset image and the base that its stored offsets
// count from. Every record of an image is reached through resolve(), which
// checks that the whole record lies inside the image before any pointer to it
// is formed; positions are computed in 64 bits, so no stored offset or count
// can overflow the check.
class ImageBounds
{
public:
    ImageBounds() = default;
    ImageBounds(uchar *start, qint64 size, quint32 offsetBase)
        : m_start(start), m_size(size), m_offsetBase(offsetBase)
    {
    }

    uchar *start() const { return m_start; }
    qint64 size() const { return m_size; }
    quint32 offsetBase() const { return m_offsetBase; }

    // Record `index` (from 0) of an array of `recordSize`-byte records that
    // starts at the stored offset. Throws TreeImportFailure "Pointer out of
    // bounds" unless the record lies wholly inside the image.
    uchar *resolve(quint32 storedOffset, qint64 recordSize, qint64 index = 0) const;

    // The image position (bytes from its start) that a stored offset
    // designates; not checked.
    qint64 position(quint32 storedOffset) const { return qint64(storedOffset) - qint64(m_offsetBase); }

    // The stored offset that designates an image position.
    quint32 storedOffset(qint64 position) const { return quint32(position + m_offsetBase); }

private:
    uchar *m_start = nullptr;
    qint64 m_size = 0;
    quint32 m_offsetBase = 0;
};
