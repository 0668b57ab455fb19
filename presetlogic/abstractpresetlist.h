#pragma once

#include <QString>

#include <memory>

class DevicePreset;

// The presets of the open project as the device-family checks read them. The
// project's preset list model implements it; rows are read when asked, so a
// list that changes between two calls is seen as it is at each call.
class AbstractPresetList
{
public:
    virtual ~AbstractPresetList();

    // Number of presets (rows) of the list.
    virtual int presetCount() const = 0;
    // The preset stored in the row, read afresh; null for a row outside the
    // list or a preset that cannot be read.
    virtual std::unique_ptr<DevicePreset> presetAt(int row) const = 0;
    // The row's preset name; empty for a row outside the list.
    virtual QString presetName(int row) const = 0;
};
