/*
 * Converts between the voltage an output stores as "maxv" and a level in dBu, and builds the
 * system gain on that level. Both directions scale by the voltage factor of the amplifier
 * characteristic, which is looked up in the preset's context on each call, so a level written and
 * then read back can only match while that characteristic stays the same.
 */
#include "orvoutputlevels.h"

#include "amplifiercharacteristic.h"
#include "devicepreset.h"
#include "orvoutputorder.h"
#include "orvpresethelpers.h"
#include "treeitemaddress.h"

#include <QVariant>

#include <cmath>

namespace Orv {

namespace {

const QString maxvTag = QStringLiteral("maxv");

double voltageFactor(const AmplifierCharacteristic *characteristic)
{
    return characteristic ? characteristic->voltageFactor() : 1.0;
}

} // namespace

const AmplifierCharacteristic *amplifierCharacteristic(const DevicePreset *preset)
{
    static const TreeItemAddress address{contextAddress(), "amplifier-characteristic"};
    if (!preset || !preset->hasItem(address))
        return nullptr;
    const QVariant value = preset->value(address);
    if (!value.canConvert<const AmplifierCharacteristic *>())
        return nullptr;
    return value.value<const AmplifierCharacteristic *>();
}

double maxOutputLevelDbu(const DevicePreset *preset, const TreeItemAddress &output)
{
    const AmplifierCharacteristic *characteristic = amplifierCharacteristic(preset);
    const TreeItemAddress maxv = output.subAddress(maxvTag);
    if (preset->hasItem(maxv)) {
        const double volts = preset->value(maxv).toDouble();
        // With a voltage factor of 1, a "maxv" of 7.746 V is ten times the reference and gives 20
        // dBu.
        return 20.0 * std::log10(voltageFactor(characteristic) * volts / amplifierDbuReferenceVolts);
    }
    if (!characteristic)
        return 0.0;
    return characteristic->maxLevelDbu(amplifierChannel(preset, output));
}

void setMaxOutputLevelDbu(DevicePreset *preset, const TreeItemAddress &output, double levelDbu)
{
    // Solves the formula of maxOutputLevelDbu() for the volts, so both must change together: 20
    // dBu at factor 2 gives 3.873 V.
    const double volts = std::pow(10.0, levelDbu / 20.0) * amplifierDbuReferenceVolts
                         / voltageFactor(amplifierCharacteristic(preset));
    preset->setValue(output.subAddress(maxvTag), volts);
}

double outputSystemGain(const DevicePreset *preset, const TreeItemAddress &output)
{
    const AmplifierCharacteristic *characteristic = amplifierCharacteristic(preset);
    const double externalGain = preset->value(output.subAddress(QStringLiteral("extgain"))).toDouble();
    const double reference = characteristic ? characteristic->digitalReferenceLevel() : 0.0;
    // For example, an "extgain" of 6, a reference level of 10 and a maximum level of 20 give 16
    // dB.
    return externalGain - reference + maxOutputLevelDbu(preset, output);
}

} // namespace Orv
