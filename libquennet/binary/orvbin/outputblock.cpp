/*
 * Moves FIR tap words in and out of an output record and links that record to its EQs, filters,
 * limiters and taps. In a new image setup() must come first, since both tap methods take position
 * and length from what it stores.
 */
#include "outputblock.h"

#include "addressschemer.h"

namespace OrvBin {

QVector<quint32> OutputBlock::firTaps() const
{
    const int count = m_record->tapCount();
    QVector<quint32> words;
    if (count == 0)
        return words;
    const uchar *p = m_bounds.resolve(m_record->firTapsOffset(), 4 * qint64(count));
    words.resize(count);
    for (int i = 0; i < count; ++i)
        words[i] = qFromLittleEndian<quint32>(p + 4 * i);
    return words;
}

void OutputBlock::setFirTaps(const QVector<quint32> &words) const
{
    // Surplus words are dropped; with 3 words for 5 taps, 12 bytes are written and the last two
    // taps stay as they were.
    const int count = qMin<int>(words.size(), m_record->tapCount());
    if (count == 0)
        return;
    uchar *p = m_bounds.resolve(m_record->firTapsOffset(), 4 * qint64(count));
    for (int i = 0; i < count; ++i)
        qToLittleEndian<quint32>(words.at(i), p + 4 * i);
}

void OutputBlock::setup(const AddressSchemer &schemer, int n) const
{
    m_record->setEqOffset(schemer.outputEqOffset(n));
    m_record->setFilterOffset(schemer.outputFilterOffset(n));
    m_record->setCrossoverFirOffset(schemer.crossoverFirOffset(n));
    m_record->setPeakLimiterOffset(schemer.peakLimiterOffset(n));
    // The limiter offset must be stored by now, as bandPeaklimiter(b) reads it. Biquads are
    // numbered through all outputs: with 2 peak limiters, band 1 of output 3 gets 2 * 3 + 1 = 7.
    const int peaks = schemer.peakLimiterCount();
    for (int b = 0; b < peaks; ++b)
        bandPeaklimiter(b).setBiquadOffset(schemer, peaks * n + b);
    m_record->setRmsLimiterOffset(schemer.rmsLimiterOffset(n));
    const int rmss = schemer.rmsLimiterCount();
    for (int c = 0; c < rmss; ++c)
        bandRmslimiter(c).setBiquadOffset(schemer, rmss * n + c);
    m_record->setFirTapsOffset(schemer.firTapsOffset(n));
    m_record->setTapCount(schemer.tapCount(n));
}

} // namespace OrvBin
