/*
 * Points an RMS limiter record at its EQ record, chosen by index.
 */
#include "bandrmslimiterblock.h"

#include "addressschemer.h"

namespace OrvBin {

void BandRmslimiterBlock::setBiquadOffset(const AddressSchemer &schemer, int j)
{
    m_record->setEqOffset(schemer.rmsLimiterEqOffset(j));
}

} // namespace OrvBin
