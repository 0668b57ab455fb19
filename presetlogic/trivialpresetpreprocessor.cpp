/*
 * Implements a preprocessing step that ignores both of its arguments and returns an empty preset
 * list.
 */
#include "trivialpresetpreprocessor.h"

TrivialPresetPreprocessor::~TrivialPresetPreprocessor() = default;

QList<DevicePreset *> TrivialPresetPreprocessor::process(const DevicePreset &preset,
                                                         const DeviceData &deviceData) const
{
    Q_UNUSED(preset)
    Q_UNUSED(deviceData)
    return {};
}
