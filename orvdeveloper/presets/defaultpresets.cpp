#include "defaultpresets.h"

#include "deviceconfigrepo.h"
#include "devicepreset.h"
#include "orvoutputorder.h"
#include "presetxmlwriter.h"

#include <memory>

namespace {

constexpr int orvPresetType = 6500;
constexpr int vt3PresetType = 2000;
constexpr int wmbrPresetType = 6401;

} // namespace

namespace DefaultPresets {

QString fileName(Kind kind)
{
    switch (kind) {
    case OneWay:
    case TwoWay:
    case ThreeWay:
    case FourWay:
        return QStringLiteral("default-orv-%1way.xml").arg(int(kind) + 1);
    case Vt3:
        return QStringLiteral("default-vt3.xml");
    case Wmbr:
        return QStringLiteral("default-wmbr.xml");
    case Count:
        break;
    }
    return QString();
}

QString resourcePath(Kind kind)
{
    return QStringLiteral("://resources/presets/") + fileName(kind);
}

QByteArray generate(const DeviceConfigRepo &registry, Kind kind)
{
    const int presetType = kind == Vt3 ? vt3PresetType : kind == Wmbr ? wmbrPresetType : orvPresetType;
    std::unique_ptr<DevicePreset> preset(registry.createPreset(presetType));
    if (!preset)
        return QByteArray();
    if (presetType == orvPresetType) {
        preset->setOutputCount(int(kind) + 1);
        // As the Speakers page does after adding outputs: the input-type
        // rules run, so that outputs on one input carry the crossover locks
        // that pair them; without them the Crossover page of a new project
        // offers no crossover controls.
        Orv::reapplyOutputRules(preset.get());
    }
    return PresetXmlWriter::writeToArray(*preset);
}

} // namespace DefaultPresets
