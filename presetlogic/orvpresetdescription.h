#pragma once

#include "presetdescription.h"

// The description of the ORV amplifier, T-Row, WMBR and VT3 FIR-export
// presets: the family's schema from a device-description document, with the
// cross-element rules that keep such a preset consistent while it is edited.
class OrvPresetDescription : public PresetDescription
{
public:
    // Reads the device-description document at the path (a built-in resource
    // path); a document that cannot be loaded ends the program.
    explicit OrvPresetDescription(const QString &path);
    ~OrvPresetDescription() override;
};
