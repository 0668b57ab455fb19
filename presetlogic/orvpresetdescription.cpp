#include "orvpresetdescription.h"

OrvPresetDescription::OrvPresetDescription(const QString &path)
    : PresetDescription(path)
{
}

OrvPresetDescription::~OrvPresetDescription() = default;
