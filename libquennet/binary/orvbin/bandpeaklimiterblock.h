#pragma once

#include "orvrecords.h"
#include "structwrapperbase.h"
#include "tbiquad.h"

namespace OrvBin {

class AddressSchemer;

// View of one band peak limiter record.
class BandPeaklimiterBlock : public StructWrapperBase<tBandPeaklimiter>
{
public:
    using StructWrapperBase<tBandPeaklimiter>::StructWrapperBase;

    // The limiter's EQ record (checked).
    tBiquad *biquad() const { return resolve<tBiquad>(m_record->eqOffset()); }
    // Stores the offset of band peak limiter EQ record j (counted over all outputs).
    void setBiquadOffset(const AddressSchemer &schemer, int j);
};

} // namespace OrvBin
