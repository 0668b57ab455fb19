#pragma once

#include "inputblock.h"
#include "orvrecords.h"
#include "outputblock.h"
#include "structwrapperbase.h"

#include <QString>

namespace OrvBin {

class AddressSchemer;

// View of the device record, the entry to every other record of an ORV image.
class DeviceBlock : public StructWrapperBase<tDevice>
{
public:
    using StructWrapperBase<tDevice>::StructWrapperBase;

    InputBlock input(int n) const { return InputBlock(m_bounds, m_record->inputsOffset(), n); }
    OutputBlock output(int n) const { return OutputBlock(m_bounds, m_record->outputsOffset(), n); }
    tHardwareOutput *hardwareOutput(int n) const
    {
        return resolve<tHardwareOutput>(m_record->hardwareOutputsOffset(), n);
    }

    // The Latin-1 text before the first zero byte of the name block. Throws
    // TreeImportFailure "Name misses 0 termination" when the block has none.
    QString name() const;
    // Writes the name in Latin-1, at most 23 bytes, so that the block always
    // keeps a terminating zero; the rest of the block is zeroed.
    void setName(const QString &text) const;

    bool stereoLink(int n) const { return n >= 0 && n < 8 && ((m_record->stereoLinks() >> n) & 1u); }
    void setStereoLink(int n, bool on) const;

    // Stores every block offset and count of a freshly filled image.
    void writeDeviceBlock(const AddressSchemer &schemer) const;
};

} // namespace OrvBin
