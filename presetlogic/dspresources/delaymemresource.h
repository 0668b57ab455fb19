#pragma once

#include "abstractresource.h"

class ResourceSet;

// Delay memory in samples: the delay lines of the inputs and, per input
// channel, the longest output delay plus the longest FIR of the outputs that
// the channel feeds. An output on a summed source (such as "Analog 1+2")
// counts for both of its channels.
class DelayMemResource : public AbstractResource
{
public:
    // Samples of delay memory that the DSP offers.
    static constexpr int memorySamples = 9548;

    explicit DelayMemResource(const ResourceSet *set) : m_set(set) {}

    int used() const override;
    int capacity() const override { return memorySamples; }

    // Per single input channel in ascending channel order, the outputs whose
    // input type draws on it. Channels that no output uses have no group;
    // an output that is Off is in none.
    OutputGroups channelGroups() const;

private:
    const ResourceSet *m_set;
};
