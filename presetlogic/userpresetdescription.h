#pragma once

#include "presetdescription.h"

// The description of the user presets (preset type 6501): the small presets
// an end user edits over a device's stored base preset.
class UserPresetDescription : public PresetDescription
{
public:
    // Reads the device-description document at the path (a built-in resource
    // path); a document that cannot be loaded ends the program.
    explicit UserPresetDescription(const QString &path);
    ~UserPresetDescription() override;
};
