#pragma once

#include "abstractaddressschemer.h"

#include <QVector>

class PresetDescription;

namespace OrvBin {

// The per-output record counts that an ORV layout takes from a description.
struct LayoutCounts
{
    quint8 inputEqs = 0;       // EQ records per input
    quint8 filters = 0;        // filter records per output
    quint8 peakLimiters = 0;   // band peak limiter records per output
    quint8 rmsLimiters = 0;    // band RMS limiter records per output

    // The counts of a description: its maximum numbers of input EQs, output
    // filters and output (band) peak and RMS limiters.
    static LayoutCounts fromDescription(const PresetDescription &description);
};

// The ORV image layout, computed from the counts of one preset: header, device
// block, input and output blocks, spare block, hardware outputs, then the EQ,
// filter, crossover-FIR and limiter arrays, the name block and the FIR taps.
class AddressSchemer : public AbstractAddressSchemer
{
public:
    // EQ records per output, fixed by the layout.
    static constexpr quint8 OutputEqRecords = 32;

    // inputs, outputs (real ones) and hardware outputs of the preset, and the FIR
    // tap count of each output block. Throws TreeImportFailure when the taps
    // add up to more than the 16-bit total that the device block holds.
    AddressSchemer(const PresetDescription &description, quint8 inputs, quint8 outputs,
                   quint8 hardwareOutputs, const QVector<quint16> &taps);
    AddressSchemer(const LayoutCounts &counts, quint8 inputs, quint8 outputs, quint8 hardwareOutputs,
                   const QVector<quint16> &taps);

    quint8 inputCount() const override { return m_inputs; }
    quint8 outputCount() const override { return m_outputs; }
    quint8 spareCount1() const override { return 0; }
    quint8 hardwareOutputCount() const override { return m_hardwareOutputs; }
    quint8 inputEqCount() const override { return m_inputEqs; }
    quint8 outputEqCount() const override { return m_outputEqs; }
    quint8 spareCount2() const override { return 0; }
    quint8 limiterCount() const override { return quint8(m_peakLimiters + m_rmsLimiters); }
    quint32 deviceOffset() const override { return m_deviceOffset; }
    quint32 nameOffset() const override { return m_nameOffset; }
    quint32 spareOffset() const override { return 0; }
    quint32 inputEqOffset(quint8 input) const override;
    quint32 spareIndexedOffset1(quint8) const override { return 0; }
    quint32 spareIndexedOffset2(quint8) const override { return 0; }
    quint32 spareIndexedOffset3(quint8) const override { return 0; }

    quint8 filterCount() const { return m_filters; }
    quint8 peakLimiterCount() const { return m_peakLimiters; }
    quint8 rmsLimiterCount() const { return m_rmsLimiters; }

    quint32 inputsOffset() const { return m_inputsOffset; }
    quint32 outputsOffset() const { return m_outputsOffset; }
    quint32 spareBlockOffset() const { return m_spareBlockOffset; }
    quint32 hardwareOutputsOffset() const { return m_hardwareOutputsOffset; }
    quint32 inputEqBase() const { return m_inputEqBase; }
    quint32 outputEqBase() const { return m_outputEqBase; }
    quint32 filterBase() const { return m_filterBase; }
    quint32 crossoverFirBase() const { return m_crossoverFirBase; }
    quint32 peakBase() const { return m_peakBase; }
    quint32 rmsBase() const { return m_rmsBase; }
    quint32 peakEqBase() const { return m_peakEqBase; }
    quint32 rmsEqBase() const { return m_rmsEqBase; }
    quint32 firBlockOffset() const { return m_firBlockOffset; }

    quint32 outputEqOffset(int output) const;
    quint32 outputFilterOffset(int output) const;
    quint32 crossoverFirOffset(int output) const;
    quint32 peakLimiterOffset(int output) const;
    quint32 rmsLimiterOffset(int output) const;
    // EQ record of band limiter `index` counted over all outputs
    // (limiters per output × output + limiter).
    quint32 peakLimiterEqOffset(int index) const;
    quint32 rmsLimiterEqOffset(int index) const;
    quint32 firTapsOffset(int output) const;
    quint16 tapCount(int output) const;
    // T: the taps of all outputs.
    quint16 totalTapCount() const { return m_totalTaps; }

private:
    quint8 m_inputs;
    quint8 m_outputs;
    quint8 m_hardwareOutputs;
    quint8 m_inputEqs;
    quint8 m_outputEqs = OutputEqRecords;
    quint8 m_filters;
    quint8 m_rmsLimiters;
    quint8 m_peakLimiters;
    QVector<quint16> m_taps;
    quint16 m_totalTaps = 0;
    quint32 m_inputEqStride;
    quint32 m_outputEqStride;
    quint32 m_filterStride;
    quint32 m_deviceOffset;
    quint32 m_inputsOffset;
    quint32 m_outputsOffset;
    quint32 m_spareBlockOffset;
    quint32 m_hardwareOutputsOffset;
    quint32 m_inputEqBase;
    quint32 m_outputEqBase;
    quint32 m_filterBase;
    quint32 m_crossoverFirBase;
    quint32 m_peakBase;
    quint32 m_rmsBase;
    quint32 m_peakEqBase;
    quint32 m_rmsEqBase;
    quint32 m_nameOffset;
    quint32 m_firBlockOffset;
};

} // namespace OrvBin
