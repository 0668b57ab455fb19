#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

class AbstractPresetList;
class DevicePreset;

// What a demo device and the project upload read of a project database, which
// lives in a higher layer (the project database implements it): the
// demo-device record, the project settings, the project's presets and the
// database's file name.
class AbstractDemoProjectDatabase
{
public:
    // The one row of "demo_devices".
    struct DemoDeviceRecord
    {
        QString name;
        bool hasAnalog2 = false;
        bool hasAes = false;
        bool hasDante = false;
    };

    // What the project settings row says of the device.
    struct DeviceSettings
    {
        int deviceTypeId = 0;
        // "vendor_id", "model_id" and "model_name" exist; the three values
        // below mean nothing otherwise.
        bool hasVendorColumns = false;
        int vendorId = 0;
        int modelId = 0xFFFF;
        QString modelName;
    };

    virtual ~AbstractDemoProjectDatabase();

    // The file name of the database.
    virtual QString databaseName() const = 0;
    // The default record (DEMO, all three flags set) when the row is
    // missing.
    virtual DemoDeviceRecord demoDeviceRecord() const = 0;
    // Nothing when the project has no settings row.
    virtual std::optional<DeviceSettings> deviceSettings() const = 0;
    virtual int projectPresetCount() const = 0;
    // Every preset of the project can be read and passes its checks.
    virtual bool allProjectPresetsValid() const = 0;
    // A new copy of the row's preset with the row's name, owned by the
    // caller; null when the row has no readable preset.
    virtual std::unique_ptr<DevicePreset> projectPresetCopy(int row) const = 0;
    // The project's presets by row, with the rows' names; null when the
    // database has no preset list.
    virtual const AbstractPresetList *projectPresetList() const = 0;

    // The vendor id as stored in "vendor_id"; 0 without a settings row or
    // without vendor columns, which is what the row answers for a column it
    // lacks.
    static int plainVendorId(const std::optional<DeviceSettings> &settings);
    // The vendor id a device can carry: 255 (no vendor set) without a settings
    // row, without vendor columns and for a stored value outside 0 to 255.
    static quint8 clampedVendorId(const std::optional<DeviceSettings> &settings);
};
