#pragma once

#include <QString>

class DevicePreset;

// The presets of the open project as the device-family checks read them. The
// project's preset list model implements it; it reads every stored preset
// once and keeps it, so a list that changes between two calls is seen as it
// is at each call.
class AbstractPresetList
{
public:
    virtual ~AbstractPresetList();

    // Number of presets (rows) of the list.
    virtual int presetCount() const = 0;
    // The preset of the row, owned by the list and valid until the list
    // reads its rows again; null for a row outside the list or a preset
    // that cannot be read.
    virtual const DevicePreset *presetAt(int row) const = 0;
    // The row's preset name; empty for a row outside the list.
    virtual QString presetName(int row) const = 0;
};
