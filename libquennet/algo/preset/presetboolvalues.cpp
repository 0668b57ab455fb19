#include "presetboolvalues.h"

#include "devicepreset.h"

QVector<bool> presetBoolValues(const DevicePreset *preset, const QList<TreeItemAddress> &patterns)
{
    const QVariantList values = preset->values(patterns);
    QVector<bool> result;
    result.reserve(values.size());
    // QVariant::toBool() keeps a bool, converts what converts and gives
    // false for everything else.
    for (const QVariant &value : values)
        result.append(value.toBool());
    return result;
}
