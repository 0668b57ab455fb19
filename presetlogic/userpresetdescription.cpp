/*
 * Passes the path to the base class and adds no rules.
 */
#include "userpresetdescription.h"

UserPresetDescription::UserPresetDescription(const QString &path)
    : PresetDescription(path)
{
}

UserPresetDescription::~UserPresetDescription() = default;
