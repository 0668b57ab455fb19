#pragma once

#include "abstractresource.h"

class ResourceSet;

// Biquad sections of the most demanding output. The budget is per output, so
// the need is a maximum over the outputs in use, not a sum. VT3 FIR-export
// presets use no biquads.
class BiquadsResource : public AbstractResource
{
public:
    // Biquad sections per output.
    static constexpr int perOutputCapacity = 32;

    explicit BiquadsResource(const ResourceSet *set) : m_set(set) {}

    int used() const override;
    int capacity() const override { return perOutputCapacity; }

    // Sections one output needs: one per EQ that is active or special; per
    // filter (max-order + 1) / 2 when it is special (active or not), else
    // (order + 1) / 2 when it is active. Missing children read as 0/false.
    static int biquadsOfOutput(const TreeItem *output);

private:
    const ResourceSet *m_set;
};
