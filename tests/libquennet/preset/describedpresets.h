#pragma once

#include "devicepreset.h"
#include "maximalpreset.h"
#include "presetdescription.h"
#include "presetfixtures.h"

#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <vector>

// Descriptions read once for a test and registered under their preset type
// ids, and the presets the test makes of them, kept to the test's end.
struct DescribedPresets
{
    struct Description
    {
        QList<int> typeIds;
        QString path;
        // Whether the description allows a maximal preset.
        bool bounded;
    };

    // Returns the path of the first description that does not read, or an
    // empty string.
    QString load(const QList<Description> &list)
    {
        for (const Description &entry : list) {
            descriptions.push_back(std::make_unique<PresetDescription>());
            if (!descriptions.back()->readFile(entry.path))
                return entry.path;
            for (int typeId : entry.typeIds) {
                repo.add(typeId, descriptions.back().get());
                typeNames.insert(typeId, entry.path.section(QLatin1Char('/'), -1));
            }
            if (entry.bounded)
                boundedTypes << entry.typeIds.first();
        }
        return QString();
    }

    DevicePreset *keep(DevicePreset *preset)
    {
        presets.emplace_back(preset);
        return preset;
    }
    DevicePreset *fresh(int presetTypeId)
    {
        auto *preset = new DevicePreset(repo.presetDescription(presetTypeId));
        preset->setPresetTypeId(presetTypeId);
        return keep(preset);
    }
    DevicePreset *maximal(int presetTypeId, int taps = 64)
    {
        return keep(makeMaximalPreset(repo.presetDescription(presetTypeId), presetTypeId, taps));
    }

    std::vector<std::unique_ptr<PresetDescription>> descriptions;
    std::vector<std::unique_ptr<DevicePreset>> presets;
    TestRepo repo;
    // The first type id of each description that allows a maximal preset.
    QList<int> boundedTypes;
    // The description's file name by type id.
    QMap<int, QString> typeNames;
};
