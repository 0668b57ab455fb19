#pragma once

#include "presetdescription.h"

// The description of the user presets (preset type 6501): the small presets
// an end user edits over a device's stored base preset. Its rules:
// - a value below an input also goes to the inputs that stereo links join to
//   it (direct neighbours only, written without further rules);
// - a filter's characteristic first limits the sibling order (Bessel at most
//   10, Linkwitz-Riley even);
// - inputs that are added start at -48 dB gain.
class UserPresetDescription : public PresetDescription
{
public:
    // Reads the device-description document at the path (a built-in resource
    // path); a document that cannot be loaded ends the program.
    explicit UserPresetDescription(const QString &path);
    ~UserPresetDescription() override;

    bool setValue(DevicePreset *preset, const TreeItemAddress &address,
                  const QVariant &value) const override;
    void setChildCount(DevicePreset *preset, const TreeItemAddress &parentAddress,
                       const QString &childTag, int n) const override;
};
