#pragma once

#include "orvrecords.h"
#include "structwrapperbase.h"
#include "tbiquad.h"

namespace OrvBin {

class AddressSchemer;

// View of one input record.
class InputBlock : public StructWrapperBase<tInput>
{
public:
    using StructWrapperBase<tInput>::StructWrapperBase;

    // EQ record k of this input (checked).
    tBiquad *eq(int k) const { return resolve<tBiquad>(m_record->eqOffset(), k); }
    // Stores the offset of input n's EQ records.
    void setEqOffset(const AddressSchemer &schemer, int n);
};

} // namespace OrvBin
