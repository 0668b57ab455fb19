#pragma once

#include "builtinresources.h"
#include "orvdeviceconfigrepo.h"
#include "orvdevicemodels.h"

#include <QVector>

namespace Fuzz {

// The program's device-type registry on the built-in descriptions, made once.
inline const ORVDeviceConfigRepo &registry()
{
    static const ORVDeviceConfigRepo *repo = [] {
        initBuiltinDescriptions();
        return new ORVDeviceConfigRepo(QStringLiteral(":/config"), QStringLiteral(":/vt3config"),
                                       QStringLiteral(":/wmbrconfig"), QStringLiteral(":/userconfig"),
                                       QStringLiteral(":/vmconfig"));
    }();
    return *repo;
}

// Every preset type with a description.
inline QVector<int> presetTypes()
{
    return {Orv::Vt3FirPresetType, Orv::WmbrPresetType, Orv::AmplifierPresetType,
            Orv::UserPresetType, Orv::VirtualMatrixPresetType, Orv::TRowPresetType};
}

} // namespace Fuzz
