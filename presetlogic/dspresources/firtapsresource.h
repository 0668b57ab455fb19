#pragma once

#include "abstractresource.h"

class ResourceSet;

// FIR taps that the active crossover FIRs of the preset need. Outputs of one
// group share their FIR engine, so of a group only the largest need counts.
class FirTapsResource : public AbstractResource
{
public:
    // Taps that the DSP offers to VT3 FIR-export presets and to all others.
    static constexpr int vt3Capacity = 5200;
    static constexpr int defaultCapacity = 2048;

    explicit FirTapsResource(const ResourceSet *set) : m_set(set) {}

    int used() const override;
    int capacity() const override;

private:
    const ResourceSet *m_set;
};
