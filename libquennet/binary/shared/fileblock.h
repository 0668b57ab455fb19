#pragma once

#include "structwrapperbase.h"
#include "tfile.h"

class AbstractAddressSchemer;
class QByteArray;

// View of the 60-byte header at the start of an image.
class FileBlock : public StructWrapperBase<tFile>
{
public:
    // Takes the bounds and the offset base from the array's current contents
    // (detaching it). Throws TreeImportFailure when the array is shorter than
    // the header.
    explicit FileBlock(QByteArray &image);

    quint32 presetTypeId() const { return m_record->presetTypeId(); }
    quint8 inputEqCount() const { return m_record->inputEqCount(); }
    quint8 outputEqCount() const { return m_record->outputEqCount(); }
    quint8 limiterCount() const { return m_record->limiterCount(); }
    quint8 inputCount() const { return m_record->inputCount(); }
    quint8 outputCount() const { return m_record->outputCount(); }
    quint8 hardwareOutputCount() const { return m_record->hardwareOutputCount(); }
    quint8 basePresetIndex() const { return m_record->basePresetIndex(); }
    quint32 formatCode() const { return m_record->formatCode(); }
    quint16 completionFlags() const { return m_record->completionFlags(); }

    void setFormatCode(quint32 code) { m_record->setFormatCode(code); }
    void setPresetTypeId(quint32 id) { m_record->setPresetTypeId(id); }
    void setBasePresetIndex(quint8 index) { m_record->setBasePresetIndex(index); }
    void markComplete() { m_record->setCompletionFlags(quint16(m_record->completionFlags() | ImageCompleteFlag)); }

    // Fills the header of a zeroed image of the schemer's size from the layout.
    void fill(const AbstractAddressSchemer &schemer);

    // The device block that the header's device offset designates, as a view of
    // the family's device record (checked).
    template <typename DeviceBlock>
    DeviceBlock deviceBlock() const
    {
        return DeviceBlock(m_bounds, m_record->deviceOffset());
    }
};
