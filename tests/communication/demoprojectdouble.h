#pragma once

// A project database for demo devices, held in memory.

#include "abstractdemoprojectdatabase.h"
#include "devicepreset.h"

#include <QList>

#include <memory>
#include <vector>

class DemoProjectDouble : public AbstractDemoProjectDatabase
{
public:
    QString databaseName() const override { return fileName; }
    DemoDeviceRecord demoDeviceRecord() const override { return demo; }
    std::optional<DeviceSettings> deviceSettings() const override { return settings; }
    int projectPresetCount() const override { return int(presets.size()); }
    bool allProjectPresetsValid() const override { return valid; }
    std::unique_ptr<DevicePreset> projectPresetCopy(int row) const override
    {
        if (row < 0 || row >= int(presets.size()) || !presets.at(size_t(row)))
            return nullptr;
        return std::unique_ptr<DevicePreset>(presets.at(size_t(row))->clone());
    }

    QString fileName = QStringLiteral("/tmp/demo.project");
    DemoDeviceRecord demo{QStringLiteral("DEMO"), true, true, true};
    std::optional<DeviceSettings> settings = DeviceSettings{0x84, true, 2, 0x1234, QStringLiteral("Demo Line")};
    std::vector<std::unique_ptr<DevicePreset>> presets;
    bool valid = true;
};
