#ifndef AMPLIFIERCHARACTERISTIC_H
#define AMPLIFIERCHARACTERISTIC_H

#include <QMap>
#include <QMetaType>
#include <QPair>
#include <QVector>

#include <functional>

// One power-amplifier channel of a device. A value type: the curve map is
// implicitly shared, so copies are cheap.
struct AmplifierChannelData
{
    // Load impedance in ohms -> maximum power in W, ascending impedance.
    // Empty for amplifiers whose data the user enters.
    QMap<double, double> powerCurve;
    double minImpedance = 0.0; // ohms
    double gain = 0.0;         // dB, the output's "extgain"
    double maxLevelDbu = 0.0;  // dBu, 0 dBu = 0.7746 V
};

// Built-in data of the power amplifiers inside the devices, per device type
// id and bridging mode, one record per amplifier channel. The table is fixed
// at construction; only the selection (device type id, bridging mode) changes.
//
// Bridging mode 0 is single ended; the other modes join two neighbouring
// outputs into one bridge-tied channel. Channel i drives the i-th real output.
class AmplifierCharacteristic
{
public:
    using Key = QPair<int, int>; // (device type id, bridging mode)
    using Channels = QVector<AmplifierChannelData>;
    using Table = QMap<Key, Channels>;
    // (DSP output feeding the hardware output or -1 for none, signal inverted)
    using HardwareOutput = QPair<int, bool>;

    // Device type id -> preset type id, 0 for an unknown device type. Only
    // voltageFactor() needs it.
    using PresetTypeLookup = std::function<int(int deviceTypeId)>;

    static constexpr int DefaultDeviceTypeId = 128;
    static constexpr int AmplifierPresetTypeId = 6500;

    // Without a lookup the voltage factor is 1; enough for isUserAmp().
    explicit AmplifierCharacteristic(PresetTypeLookup presetTypeForDeviceType = nullptr);

    // Takes any device-type registry that answers presetTypeForDeviceType(int).
    // The registry is not owned and must outlive this object; null is allowed.
    template<typename Registry>
    explicit AmplifierCharacteristic(const Registry *registry)
        : AmplifierCharacteristic(registry ? PresetTypeLookup([registry](int deviceTypeId) {
            return registry->presetTypeForDeviceType(deviceTypeId);
        })
                                           : PresetTypeLookup())
    {
    }

    // Selects (deviceTypeId, bridgingMode) when the table has that row, else
    // (deviceTypeId, 0), even if the device type has no row at all.
    void setDeviceType(int deviceTypeId, int bridgingMode);

    int deviceTypeId() const { return m_deviceTypeId; }
    int bridgingMode() const { return m_bridgingMode; }
    const Table &table() const { return m_table; }

    // The selected row; empty when the table has no such key.
    Channels channels() const;
    int channelCount() const;
    bool isEmpty() const;
    // True when the selected row has no channels or its first channel has no
    // power curve: the amplifier values are then entered by the user.
    bool isUserAmp() const;

    // Per-channel values; a channel index outside the selected row gives 0.
    double minImpedance(int channel) const; // ohms; 0 for a user amplifier
    double channelGain(int channel) const;  // dB
    double maxLevelDbu(int channel) const;  // dBu
    double maxOutputLevel(int channel) const { return maxLevelDbu(channel); }
    double maxOutputVoltage(int channel) const; // V
    // Maximum power in W into a load of `impedance` ohms; 0 for an impedance
    // of 0 or less, a channel outside the row, or a channel without curve.
    double maxPower(int channel, double impedance) const;

    // 1.1817 for device types whose presets are amplifier presets, else 1.
    double voltageFactor() const;
    // dB: 0 dBu at the analog input equals minus this value in dBFS digital.
    double digitalReferenceLevel() const;
    // One entry per hardware output of the selected device type and mode;
    // empty when the amplifier prescribes no routing.
    QVector<HardwareOutput> hardwareOutputMap() const;

private:
    const AmplifierChannelData *channel(int index) const;

    PresetTypeLookup m_presetTypeForDeviceType;
    Table m_table;
    int m_deviceTypeId = DefaultDeviceTypeId;
    int m_bridgingMode = 0;
};

Q_DECLARE_METATYPE(const AmplifierCharacteristic *)

#endif // AMPLIFIERCHARACTERISTIC_H
