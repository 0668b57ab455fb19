/*
 * Holds the input channel count of a preset against a fixed limit.
 */
#pragma once

#include "abstractresource.h"

class ResourceSet;

// Input channels of the preset.
class InputsResource : public AbstractResource
{
public:
    static constexpr int maxInputs = 4;

    // Keeps only the pointer, so the set must outlive this object.
    explicit InputsResource(const ResourceSet *set) : m_set(set) {}

    int used() const override;
    int capacity() const override { return maxInputs; }

private:
    const ResourceSet *m_set;
};
