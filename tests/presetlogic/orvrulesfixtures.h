#pragma once

#include "addresstext.h"
#include "amplifiercharacteristic.h"
#include "builtinresources.h"
#include "commonconstants.h"
#include "devicepreset.h"
#include "orvderivedvalues.h"
#include "orvpresetdescription.h"
#include "presetcontext.h"
#include "presetdescription.h"
#include "treeitemaddress.h"

#include <QHash>
#include <QStringList>
#include <QVariant>

#include <memory>

// Shared fixtures of the ORV rule tests: the built-in descriptions with the
// ORV rules, and a context whose answers a test sets freely (the project's
// context offers only the input lists of the device types).

inline TreeItemAddress addr(std::initializer_list<AddressPart> parts)
{
    return TreeItemAddress(parts);
}

inline TreeItemAddress out(int output, std::initializer_list<AddressPart> rest = {})
{
    TreeItemAddress address{"device", "output", output};
    address.append(TreeItemAddress(rest));
    return address;
}

inline TreeItemAddress fir(int output, const char *tag, int index = 0)
{
    return TreeItemAddress{"device", "output", output, "crossover-fir", tag, index};
}

// One description per built-in document, loaded on first use.
inline const PresetDescription *rulesDescription(const QString &path)
{
    static QHash<QString, std::shared_ptr<OrvPresetDescription>> descriptions;
    auto &description = descriptions[path];
    if (!description) {
        initBuiltinDescriptions();
        description = std::make_shared<OrvPresetDescription>(path);
    }
    return description.get();
}

// Available inputs, measurement delays (ms, by measurement id) and the
// amplifier characteristic, as a test sets them.
class TestContext : public PresetContext
{
public:
    Orv::HardwareInputList availableInputs{Orv::InputUser1,   Orv::InputUser2,  Orv::InputUserSum,
                                           Orv::InputAnalog1, Orv::InputAnalog2, Orv::InputAnalogSum,
                                           Orv::InputAnalogDrc, Orv::InputAes1,  Orv::InputAes2,
                                           Orv::InputAesSum,  Orv::InputUltimo1, Orv::InputUltimo2,
                                           Orv::InputUltimoSum12};
    QHash<int, double> measurementDelays;
    const AmplifierCharacteristic *amplifier = nullptr;

    QVariant value(const TreeItemAddress &address) const override
    {
        const QString key = address.lastTag();
        if (key == QLatin1String("available-inputs"))
            return QVariant::fromValue(availableInputs);
        if (key == QLatin1String("amplifier-characteristic"))
            return QVariant::fromValue(amplifier);
        if (key == QLatin1String("measurement-delay"))
            return measurementDelays.value(address.lastIndex());
        return QVariant();
    }
    bool has(const TreeItemAddress &address) const override
    {
        const QString key = address.lastTag();
        if (key == QLatin1String("measurement-delay"))
            return measurementDelays.contains(address.lastIndex());
        return key == QLatin1String("available-inputs")
               || (key == QLatin1String("amplifier-characteristic") && amplifier);
    }
};

// An amplifier preset (":/config") with `outputs` outputs.
inline std::unique_ptr<DevicePreset> makeOrvPreset(int outputs, PresetContext *context = nullptr,
                                                   const char *path = ":/config")
{
    auto preset = std::make_unique<DevicePreset>(rulesDescription(QLatin1String(path)));
    preset->setContext(context);
    preset->setOutputCount(outputs);
    return preset;
}
