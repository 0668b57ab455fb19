#pragma once

#include "imagebounds.h"

// A typed view of one record of type T inside a binary preset image. The view
// does not own the image and must not outlive the byte array it was made on.
// Copying a view copies the record pointer and the image bounds.
template <typename T>
class StructWrapperBase
{
public:
    StructWrapperBase() = default;

    // The record at the stored offset (plus index records of T); checked.
    StructWrapperBase(const ImageBounds &bounds, quint32 storedOffset, qint64 index = 0)
        : m_bounds(bounds),
          m_record(reinterpret_cast<T *>(bounds.resolve(storedOffset, sizeof(T), index)))
    {
    }

    virtual ~StructWrapperBase() = default;
    StructWrapperBase(const StructWrapperBase &) = default;
    StructWrapperBase &operator=(const StructWrapperBase &) = default;

    T *record() const { return m_record; }
    T *operator->() const { return m_record; }
    const ImageBounds &bounds() const { return m_bounds; }

protected:
    // Record `index` of an array of U at a stored offset; checked.
    template <typename U>
    U *resolve(quint32 storedOffset, qint64 index = 0) const
    {
        return reinterpret_cast<U *>(m_bounds.resolve(storedOffset, sizeof(U), index));
    }

    // The stored offset of this view's record.
    quint32 ownOffset() const
    {
        return m_bounds.storedOffset(reinterpret_cast<const uchar *>(m_record) - m_bounds.start());
    }

    ImageBounds m_bounds;
    T *m_record = nullptr;
};
