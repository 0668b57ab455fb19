/*
 * Reads one preset value as bool or int and answers with the caller's fallback when the value
 * cannot be read.
 */
#include "presetvalueor.h"

#include "devicepreset.h"
#include "treeitemaddress.h"

#include <QVariant>

bool boolValueOr(const DevicePreset *preset, const TreeItemAddress &address, bool fallback)
{
    if (!preset || address.isEmpty() || !preset->hasItem(address))
        return fallback;
    try {
        return preset->value(address).toBool();
    } catch (...) {
        return fallback;
    }
}

int intValueOr(const DevicePreset *preset, const TreeItemAddress &address, int defaultValue)
{
    if (!preset || address.isEmpty() || !preset->hasItem(address))
        return defaultValue;
    try {
        const QVariant value = preset->value(address);
        // An invalid QVariant would convert to 0, which would hide a default such as 5.
        if (!value.isValid())
            return defaultValue;
        return value.toInt();
    } catch (...) {
        return defaultValue;
    }
}
