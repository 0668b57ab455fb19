#pragma once

#include "abstractresource.h"
#include "biquadsresource.h"
#include "delaymemresource.h"
#include "firtapsresource.h"
#include "inputsresource.h"

#include <QtGlobal>

class DevicePreset;

// The DSP budget of one preset: FIR taps, biquads per output, input channels
// and delay memory, and whether the preset fits the DSP. Nothing is cached:
// every query walks the preset again, so build a set on the stack for one
// evaluation and drop it; it must not outlive its preset.
class ResourceSet
{
public:
    explicit ResourceSet(const DevicePreset *preset);

    const DevicePreset *preset() const { return m_preset; }

    // True when every counter's need is at most its capacity. Tests FIR
    // taps, biquads, inputs, delay memory in this order and stops at the
    // first that does not fit.
    bool allFit() const;

    // The outputs that count for FIR taps and biquads, one group each. With
    // a device output map: one group per map entry that names an existing
    // output (an entry twice gives two groups). Without: every real output
    // whose input type is not Off.
    OutputGroups outputGroups() const;

    const DelayMemResource &delayMem() const { return m_delayMem; }
    const FirTapsResource &firTaps() const { return m_firTaps; }
    const BiquadsResource &biquads() const { return m_biquads; }
    const InputsResource &inputs() const { return m_inputs; }

    // used / capacity in double precision: 0 / 0 gives NaN, which fits nothing.
    static double ratio(const AbstractResource &resource);
    static bool fits(const AbstractResource &resource);

private:
    Q_DISABLE_COPY(ResourceSet)

    const DevicePreset *m_preset;
    DelayMemResource m_delayMem;
    FirTapsResource m_firTaps;
    BiquadsResource m_biquads;
    InputsResource m_inputs;
};
