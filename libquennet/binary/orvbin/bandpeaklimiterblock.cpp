/*
 * Points a peak limiter record at the EQ record that biquad() resolves.
 */
#include "bandpeaklimiterblock.h"

#include "addressschemer.h"

namespace OrvBin {

void BandPeaklimiterBlock::setBiquadOffset(const AddressSchemer &schemer, int j)
{
    m_record->setEqOffset(schemer.peakLimiterEqOffset(j));
}

} // namespace OrvBin
