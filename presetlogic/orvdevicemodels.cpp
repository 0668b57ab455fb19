/*
 * Holds the fixed knowledge about device types: a table that links each type id to a model name
 * and a preset type, and the input sources a type offers. ORVDeviceConfigRepo copies the table
 * into its hashes when it is constructed, so a new model becomes known there by a row in this
 * table. The input lists are chosen by type id alone, without a look at the table, so an id that
 * has no row still gets the default list.
 */
#include "orvdevicemodels.h"

namespace Orv {

const QVector<DeviceModel> &deviceModels()
{
    // Built at the first call and shared by reference from then on; the language guarantees that
    // this happens once, even with several threads. Ids are hexadecimal here but decimal in the
    // switch statements: 0x40 is 64, 0x86 is 134 and 0x9A is 154.
    static const QVector<DeviceModel> models = {
        {0x40, "WMBR", WmbrPresetType},
        {0x80, "ORV 1000-2", AmplifierPresetType},
        {0x81, "ORV 1600-2", AmplifierPresetType},
        {0x82, "ORV 2200-1", AmplifierPresetType},
        {0x83, "ORV 2200-2", AmplifierPresetType},
        {0x84, "ORV 2200-3", AmplifierPresetType},
        {0x85, "KD 1000-2-DSP", AmplifierPresetType},
        {0x86, "VT3 FIR Export", Vt3FirPresetType},
        {0x87, "Generic Device", AmplifierPresetType},
        {0x88, "Brel ORV-3", AmplifierPresetType},
        {0x89, "Brel ORV-Vanta", AmplifierPresetType},
        {0x8A, "Brel ORV-1", AmplifierPresetType},
        {0x8B, "Brel ORV-2", AmplifierPresetType},
        {0x8C, "ORV 500-1", AmplifierPresetType},
        {0x8D, "ORV 500-2", AmplifierPresetType},
        {0x8E, "ORV 500-3", AmplifierPresetType},
        {0x8F, "ORV 500-4", AmplifierPresetType},
        {0x90, "ORV 1000-3", AmplifierPresetType},
        {0x91, "ORV 1000-4", AmplifierPresetType},
        {0x92, "ORV 500-1-OC", AmplifierPresetType},
        {0x93, "ORV 500-2-OC", AmplifierPresetType},
        {0x94, "ORV 500-3-OC", AmplifierPresetType},
        {0x95, "ORV 500-4-OC", AmplifierPresetType},
        {0x96, "ORV 1000-2-OC", AmplifierPresetType},
        {0x97, "ORV 1000-3-OC", AmplifierPresetType},
        {0x98, "ORV 1000-4-OC", AmplifierPresetType},
        {0x99, "Brel ORV-Lumo", AmplifierPresetType},
        {0x9A, "T-Row 4 Channel DSP", TRowPresetType},
    };
    return models;
}

HardwareInputList availableInputs(int deviceTypeId)
{
    switch (deviceTypeId) {
    case 64: // WMBR: analog and Dante only, and the only one that can switch an input off
        return {InputAnalog1,  InputAnalog2,      InputAnalogSum, InputUltimo1,
                InputUltimo2,  InputUltimoSum12,  InputUltimo3,   InputUltimo4,
                InputUltimoSum34, InputOff};
    case 134: // VT3 FIR export: the signal comes from the host
        return {InputUser1};
    case 154: // T-Row: four channels per input family
        return {InputUser1,   InputUser2,   InputUserSum,   InputUser3,   InputUser4,   InputUserSum34,
                InputAnalog1, InputAnalog2, InputAnalogSum, InputAnalog3, InputAnalog4, InputAnalogSum34,
                InputAes1,    InputAes2,    InputAesSum,    InputAes3,    InputAes4,    InputAesSum34,
                InputUltimo1, InputUltimo2, InputUltimoSum12, InputUltimo3, InputUltimo4, InputUltimoSum34};
    // Lists InputAnalogDrc next to the two analog inputs and their sum, although
    // installedInputsFromFeatures treats these as alternatives. The result is therefore what the
    // type can offer, not what one device has.
    default:
        return {InputUser1,   InputUser2,   InputUserSum, InputAnalog1, InputAnalog2,
                InputAnalogSum, InputAnalogDrc, InputAes1,  InputAes2,    InputAesSum,
                InputUltimo1, InputUltimo2, InputUltimoSum12};
    }
}

} // namespace Orv
