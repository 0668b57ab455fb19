#pragma once

#include "abstractpresetpreprocessor.h"

// The preprocessor of every ORV device: a preset goes to the device as it is.
class TrivialPresetPreprocessor : public AbstractPresetPreprocessor
{
public:
    ~TrivialPresetPreprocessor() override;
    // Always empty; the preset is left unchanged.
    QList<DevicePreset *> process(const DevicePreset &preset, const DeviceData &deviceData) const override;
};
