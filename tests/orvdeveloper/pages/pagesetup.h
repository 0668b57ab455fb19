#pragma once

// What the page tests stand on: a working project of a device type whose
// new preset (row 0) is the working preset, with stored presets by name,
// and the presets of the other types that a page must take as its working
// preset without failing.

#include "presetmanagerfixture.h"

#include <QStringList>
#include <QtTest>

#include <memory>

struct PageSetup
{
    // The stored presets have `outputs` outputs each.
    explicit PageSetup(int deviceType, const QStringList &presets = {}, int outputs = 2)
    {
        project.db()->setDeviceTypeId(deviceType);
        project.manager()->clearProject();
        project.manager()->setWorkingPresetAddr({nullptr, 0});
        for (const QString &name : presets)
            project.addPreset(name, outputs);
    }
    DevicePreset *working() const { return project.manager()->workingPreset(); }

    ManagerProject project;
};

namespace PageFixture {

// The rows of a test over the other preset types, one column "presetType";
// the amplifier preset (6500) only where the page is to take it as well.
inline void addOtherPresetTypeRows(bool withAmplifier)
{
    QTest::addColumn<int>("presetType");
    QTest::newRow("VT3 FIR export") << 2000;
    QTest::newRow("WMBR") << 6401;
    if (withAmplifier)
        QTest::newRow("amplifier") << 6500;
    QTest::newRow("user preset") << 6501;
    QTest::newRow("T-Row") << 6503;
}

// A new preset of the type in the project's context, as a switch to it
// would load it; null where the registry makes none.
inline std::unique_ptr<DevicePreset> otherPreset(const ManagerProject &project, int presetType)
{
    std::unique_ptr<DevicePreset> preset(project.registry()->createPreset(presetType, nullptr));
    if (preset)
        preset->setContext(project.db()->presetContext());
    return preset;
}

} // namespace PageFixture
