#pragma once

#include "bandpeaklimiterblock.h"
#include "bandrmslimiterblock.h"
#include "orvrecords.h"
#include "structwrapperbase.h"
#include "tbiquad.h"
#include "tfilter.h"

#include <QVector>

namespace OrvBin {

class AddressSchemer;

// View of one output record and the records it links to. Every lookup is
// checked against the image.
class OutputBlock : public StructWrapperBase<tOutput>
{
public:
    using StructWrapperBase<tOutput>::StructWrapperBase;

    tBiquad *eq(int k) const { return resolve<tBiquad>(m_record->eqOffset(), k); }
    tFilter *filter(int j) const { return resolve<tFilter>(m_record->filterOffset(), j); }
    tCrossoverFir *crossoverFir() const { return resolve<tCrossoverFir>(m_record->crossoverFirOffset()); }
    BandPeaklimiterBlock bandPeaklimiter(int b) const
    {
        return BandPeaklimiterBlock(m_bounds, m_record->peakLimiterOffset(), b);
    }
    BandRmslimiterBlock bandRmslimiter(int c) const
    {
        return BandRmslimiterBlock(m_bounds, m_record->rmsLimiterOffset(), c);
    }

    // The output's tap count of (still scrambled) 32-bit words; empty when the
    // count is 0. Throws when the array does not lie wholly inside the image.
    QVector<quint32> firTaps() const;
    // Writes the words into the output's tap array, at most its stored tap count.
    void setFirTaps(const QVector<quint32> &words) const;

    // Stores every offset and count of output n from the layout.
    void setup(const AddressSchemer &schemer, int n) const;
};

} // namespace OrvBin
