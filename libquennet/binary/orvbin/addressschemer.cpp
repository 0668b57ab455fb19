/*
 * Turns the record counts of a preset into the byte offsets of an image. The constructor lays the
 * blocks end to end, each base being the previous base plus the previous block's size, and gets
 * the image size last. The offset methods then only combine these stored bases with strides or
 * record sizes. Apart from the FIR tap lookups they do not check their index, so callers must stay
 * within the counts given to the constructor.
 */
#include "addressschemer.h"

#include "orvrecords.h"
#include "presetdescription.h"
#include "tbiquad.h"
#include "tfile.h"
#include "tfilter.h"
#include "zevexception.h"

namespace OrvBin {

namespace {
constexpr quint32 SpareBlockSize = 8;
}

LayoutCounts LayoutCounts::fromDescription(const PresetDescription &description)
{
    const QString input = QStringLiteral("input");
    const QString output = QStringLiteral("output");
    LayoutCounts counts;
    // The counts must fit in 8 bits, as the cast keeps only the low byte.
    counts.inputEqs = quint8(description.maxChildren(input, QStringLiteral("eq")));
    counts.filters = quint8(description.maxChildren(output, QStringLiteral("filter")));
    // Plain and band limiters share one array, so both maxima count towards its size.
    counts.peakLimiters = quint8(description.maxChildren(output, QStringLiteral("peaklimiter"))
                                 + description.maxChildren(output, QStringLiteral("band-peaklimiter")));
    counts.rmsLimiters = quint8(description.maxChildren(output, QStringLiteral("rmslimiter"))
                                + description.maxChildren(output, QStringLiteral("band-rmslimiter")));
    return counts;
}

AddressSchemer::AddressSchemer(const PresetDescription &description, quint8 inputs, quint8 outputs,
                               quint8 hardwareOutputs, const QVector<quint16> &taps)
    : AddressSchemer(LayoutCounts::fromDescription(description), inputs, outputs, hardwareOutputs, taps)
{
}

AddressSchemer::AddressSchemer(const LayoutCounts &counts, quint8 inputs, quint8 outputs,
                               quint8 hardwareOutputs, const QVector<quint16> &taps)
    : m_inputs(inputs),
      m_outputs(outputs),
      m_hardwareOutputs(hardwareOutputs),
      m_inputEqs(counts.inputEqs),
      m_filters(counts.filters),
      m_rmsLimiters(counts.rmsLimiters),
      m_peakLimiters(counts.peakLimiters),
      m_taps(taps)
{
    // One tap count per output block; a short list means outputs without taps.
    m_taps.resize(outputs);
    // Summed in 32 bits so that the test sees the true total: even 255 outputs of 65535 taps do
    // not overflow it.
    quint32 total = 0;
    for (quint16 t : qAsConst(m_taps))
        total += t;
    if (total > 0xFFFF)
        throw TreeImportFailure(QStringLiteral("The outputs hold %1 FIR taps in total, an image holds at most 65535")
                                    .arg(total));
    m_totalTaps = quint16(total);

    m_inputEqStride = quint32(tBiquad::Size) * m_inputEqs;
    // m_outputEqs keeps its default of OutputEqRecords, so this stride does not depend on the
    // description.
    m_outputEqStride = quint32(tBiquad::Size) * m_outputEqs;
    m_filterStride = quint32(tFilter::Size) * m_filters;

    const quint32 in = m_inputs;
    const quint32 out = m_outputs;
    // The order of these lines is the order of the blocks in the image. Each base needs the one
    // before it, so a changed block size moves everything behind it.
    m_deviceOffset = tFile::Size;
    m_inputsOffset = m_deviceOffset + tDevice::Size;
    m_outputsOffset = m_inputsOffset + tInput::Size * in;
    m_spareBlockOffset = m_outputsOffset + tOutput::Size * out;
    m_hardwareOutputsOffset = m_spareBlockOffset + SpareBlockSize;
    m_inputEqBase = m_hardwareOutputsOffset + tHardwareOutput::Size * quint32(m_hardwareOutputs);
    m_outputEqBase = m_inputEqBase + m_inputEqStride * in;
    m_filterBase = m_outputEqBase + m_outputEqStride * out;
    m_crossoverFirBase = m_filterBase + m_filterStride * out;
    m_peakBase = m_crossoverFirBase + tCrossoverFir::Size * out;
    m_rmsBase = m_peakBase + tBandPeaklimiter::Size * quint32(m_peakLimiters) * out;
    // Each limiter record has one biquad of its own in these two later arrays, peak limiters
    // first.
    m_peakEqBase = m_rmsBase + tBandRmslimiter::Size * quint32(m_rmsLimiters) * out;
    m_rmsEqBase = m_peakEqBase + tBiquad::Size * quint32(m_peakLimiters) * out;
    m_nameOffset = m_rmsEqBase + tBiquad::Size * quint32(m_rmsLimiters) * out;
    m_firBlockOffset = m_nameOffset + NameBlockSize;
    // A tap takes 4 bytes, so 1000 taps in total add 4000.
    imageSize = m_firBlockOffset + 4u * m_totalTaps;
}

quint32 AddressSchemer::inputEqOffset(quint8 input) const
{
    return m_inputEqBase + input * m_inputEqStride;
}

quint32 AddressSchemer::outputEqOffset(int output) const
{
    return m_outputEqBase + quint32(output) * m_outputEqStride;
}

quint32 AddressSchemer::outputFilterOffset(int output) const
{
    return m_filterBase + quint32(output) * m_filterStride;
}

quint32 AddressSchemer::crossoverFirOffset(int output) const
{
    return m_crossoverFirBase + quint32(output) * tCrossoverFir::Size;
}

quint32 AddressSchemer::peakLimiterOffset(int output) const
{
    // Gives the first of the output's consecutive records; limiter k follows k record sizes later.
    return m_peakBase + quint32(output) * tBandPeaklimiter::Size * m_peakLimiters;
}

quint32 AddressSchemer::rmsLimiterOffset(int output) const
{
    return m_rmsBase + quint32(output) * tBandRmslimiter::Size * m_rmsLimiters;
}

quint32 AddressSchemer::peakLimiterEqOffset(int index) const
{
    // With 3 peak limiters per output, limiter 1 of output 2 has index 3 * 2 + 1 = 7.
    return m_peakEqBase + quint32(index) * tBiquad::Size;
}

quint32 AddressSchemer::rmsLimiterEqOffset(int index) const
{
    return m_rmsEqBase + quint32(index) * tBiquad::Size;
}

quint32 AddressSchemer::firTapsOffset(int output) const
{
    // Tap counts differ between outputs, so there is no fixed stride and the earlier ones are
    // added up. For taps 100, 0, 50 outputs 1 and 2 both start 400 bytes into the block. An output
    // past the end gives the end of the image.
    quint32 before = 0;
    for (int n = 0; n < output && n < m_taps.size(); ++n)
        before += m_taps.at(n);
    return m_firBlockOffset + 4u * before;
}

quint16 AddressSchemer::tapCount(int output) const
{
    // QVector::value returns 0 for an index outside the list, where at() would assert.
    return m_taps.value(output);
}

} // namespace OrvBin
