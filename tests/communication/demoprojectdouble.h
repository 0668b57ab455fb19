/*
 * Answers both interfaces from public fields that a test sets directly, so a change to the presets
 * shows at once in counts, names and copies.
 */
#pragma once

// A project database for demo devices and project uploads, held in memory:
// its presets are also its preset list, each row named after its preset.

#include "abstractdemoprojectdatabase.h"
#include "abstractpresetlist.h"
#include "devicepreset.h"

#include <QList>

#include <memory>
#include <vector>

class DemoProjectDouble : public AbstractDemoProjectDatabase, public AbstractPresetList
{
public:
    QString databaseName() const override { return fileName; }
    DemoDeviceRecord demoDeviceRecord() const override { return demo; }
    std::optional<DeviceSettings> deviceSettings() const override { return settings; }
    int projectPresetCount() const override { return int(presets.size()); }
    bool allProjectPresetsValid() const override { return valid; }
    // The caller owns the clone, which outlives a change to the stored presets. A row outside the
    // list, or one holding null, gives null.
    std::unique_ptr<DevicePreset> projectPresetCopy(int row) const override
    {
        if (row < 0 || row >= int(presets.size()) || !presets.at(size_t(row)))
            return nullptr;
        return std::unique_ptr<DevicePreset>(presets.at(size_t(row))->clone());
    }
    // The list is this same object, so it must not be deleted through the pointer.
    const AbstractPresetList *projectPresetList() const override { return this; }

    int presetCount() const override { return int(presets.size()); }
    // Only lends the preset, which the vector goes on owning; presetName() turns null into a null
    // string.
    const DevicePreset *presetAt(int row) const override
    {
        return row < 0 || row >= int(presets.size()) ? nullptr : presets.at(size_t(row)).get();
    }
    QString presetName(int row) const override
    {
        const DevicePreset *preset = presetAt(row);
        return preset ? preset->name() : QString();
    }

    QString fileName = QStringLiteral("/tmp/demo.project");
    DemoDeviceRecord demo{QStringLiteral("DEMO"), true, true, true};
    std::optional<DeviceSettings> settings = DeviceSettings{0x84, true, 2, 0x1234, QStringLiteral("Demo Line")};
    std::vector<std::unique_ptr<DevicePreset>> presets;
    // Set by hand, not worked out from the presets.
    bool valid = true;
};
