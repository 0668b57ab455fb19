#pragma once

// The device-type registry over the built-in device descriptions, as the
// program makes it; for tests that link presetlogic.

#include "builtinresources.h"
#include "orvdeviceconfigrepo.h"

#include <memory>

inline std::unique_ptr<ORVDeviceConfigRepo> makeBuiltinRegistry()
{
    initBuiltinDescriptions();
    return std::make_unique<ORVDeviceConfigRepo>(QStringLiteral(":/config"), QStringLiteral(":/vt3config"),
                                                 QStringLiteral(":/wmbrconfig"), QStringLiteral(":/userconfig"),
                                                 QStringLiteral(":/vmconfig"));
}
