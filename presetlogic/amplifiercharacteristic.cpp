/*
 * Answers questions about a device's amplifier from a table that the constructor fills with a few
 * shared channel records. setDeviceType() stores the key, and the channel queries look up that row
 * through channel(), which returns null for a missing row or index so that they can fall back to
 * 0. Voltage and power are computed at each call from the stored level and curve. The output
 * routing is a separate switch on the same selection, so a new device type needs an entry in both
 * places.
 */
#include "amplifiercharacteristic.h"

#include <QtMath>

#include <initializer_list>
#include <iterator>
#include <utility>

namespace {

// The map sorts the points by impedance, whatever their order in the list; maxPower() relies on
// that. A repeated impedance would replace the earlier point.
AmplifierChannelData channelKind(std::initializer_list<std::pair<double, double>> curve,
                                 double minImpedance, double gain, double maxLevelDbu)
{
    AmplifierChannelData data;
    for (const auto &point : curve)
        data.powerCurve.insert(point.first, point.second);
    data.minImpedance = minImpedance;
    data.gain = gain;
    data.maxLevelDbu = maxLevelDbu;
    return data;
}

AmplifierCharacteristic::HardwareOutput fed(int output)
{
    return {output, false};
}

// The minus side of a bridge.
AmplifierCharacteristic::HardwareOutput inverted(int output)
{
    return {output, true};
}

// Keeps the position of a hardware output that no DSP output feeds, so that the entries after it
// do not move up.
const AmplifierCharacteristic::HardwareOutput none = {-1, false};

constexpr double dbuVolts = 0.7746; // the short 0 dBu value the amplifier data use

} // namespace

AmplifierCharacteristic::AmplifierCharacteristic(PresetTypeLookup presetTypeForDeviceType)
    : m_presetTypeForDeviceType(std::move(presetTypeForDeviceType))
{
    // Curve points are (ohms, W).
    const AmplifierChannelData A = channelKind({{2.7, 725}, {4, 490}, {8, 245}}, 2, 26, 10.85);
    const AmplifierChannelData B = channelKind({{4, 800}, {8, 400}}, 4, 26, 12.06);
    const AmplifierChannelData C = channelKind({{4, 2000}, {8, 1550}}, 4, 32, 12.06);
    const AmplifierChannelData D = channelKind({{4, 500}, {8, 245}}, 4, 26, 11.34);
    const AmplifierChannelData E = channelKind({{8, 220}, {16, 120}}, 8, 26, 11.34);
    const AmplifierChannelData F = channelKind({{4, 1050}, {8, 900}}, 4, 32, 10.85);
    const AmplifierChannelData G = channelKind({{8, 1400}}, 8, 32, 12.06);
    const AmplifierChannelData H = channelKind({{8, 1550}}, 8, 32, 12.06);
    const AmplifierChannelData J = channelKind({{8, 5000}}, 8, 29.5, 12.06);
    // Without curve points, a row that starts with this record makes isUserAmp() true; the maximum
    // level still applies.
    const AmplifierChannelData K = channelKind({}, 0, 0, 18.02);
    const AmplifierChannelData L = channelKind({}, 0, 0, 11.25);

    // Inserting a key twice would replace the earlier row without notice.
    const auto row = [this](int deviceTypeId, int bridgingMode, const Channels &channels) {
        m_table.insert(Key(deviceTypeId, bridgingMode), channels);
    };
    // Bridging shortens the row: device type 128 has two channels A in mode 0 and a single channel
    // F in mode 1.
    row(128, 0, {A, A});
    row(128, 1, {F});
    row(129, 0, {B, B});
    row(129, 1, {G});
    row(130, 0, {C});
    row(131, 0, {C, B});
    row(132, 0, {C, B, B});
    row(132, 1, {C, H});
    row(133, 0, {A, A});
    row(133, 1, {F});
    row(134, 0, {K, K, K, K});
    row(136, 0, {A, A, A, A});
    row(136, 1, {F, A, A});
    row(136, 2, {A, A, F});
    row(136, 3, {F, F});
    row(137, 0, {C, B, B});
    row(137, 1, {C, H});
    row(137, 2, {H, J, J});
    row(138, 0, {D, E});
    row(139, 0, {A, A});
    row(139, 1, {F});
    row(140, 0, {D});
    row(141, 0, {D, E});
    row(142, 0, {D, E, A});
    row(143, 0, {D, E, A, A});
    row(143, 1, {D, E, F});
    row(144, 0, {A, A, A});
    row(144, 1, {F, A});
    row(145, 0, {A, A, A, A});
    row(145, 1, {F, A, A});
    row(145, 2, {A, A, F});
    row(145, 3, {F, F});
    row(146, 0, {D});
    row(147, 0, {D, E});
    row(148, 0, {D, E, A});
    row(149, 0, {D, E, A, A});
    row(149, 1, {D, E, F});
    row(150, 0, {A, A});
    row(150, 1, {F});
    row(151, 0, {A, A, A});
    row(151, 1, {F, A});
    row(152, 0, {A, A, A, A});
    row(152, 1, {F, A, A});
    row(152, 2, {A, A, F});
    row(152, 3, {F, F});
    row(153, 0, {A, A, A, A});
    row(153, 1, {F, A, A});
    row(153, 2, {A, A, F});
    row(153, 3, {F, F});
    row(154, 0, {L, L, L, L});
}

void AmplifierCharacteristic::setDeviceType(int deviceTypeId, int bridgingMode)
{
    m_deviceTypeId = deviceTypeId;
    // Mode 2 of device type 128 has no row and becomes 0. The id is kept even when it has no row,
    // because digitalReferenceLevel() has a value of its own for 64, which the table lacks.
    m_bridgingMode = m_table.contains(Key(deviceTypeId, bridgingMode)) ? bridgingMode : 0;
}

AmplifierCharacteristic::Channels AmplifierCharacteristic::channels() const
{
    return m_table.value(Key(m_deviceTypeId, m_bridgingMode));
}

int AmplifierCharacteristic::channelCount() const
{
    const auto it = m_table.constFind(Key(m_deviceTypeId, m_bridgingMode));
    return it == m_table.constEnd() ? 0 : it->size();
}

bool AmplifierCharacteristic::isEmpty() const
{
    return channelCount() == 0;
}

bool AmplifierCharacteristic::isUserAmp() const
{
    const AmplifierChannelData *first = channel(0);
    return !first || first->powerCurve.isEmpty();
}

// The pointer leads into the table, so it must not be kept beyond a change to this object's table
// or the object's end.
const AmplifierChannelData *AmplifierCharacteristic::channel(int index) const
{
    const auto it = m_table.constFind(Key(m_deviceTypeId, m_bridgingMode));
    if (it == m_table.constEnd() || index < 0 || index >= it->size())
        return nullptr;
    return &it->at(index);
}

double AmplifierCharacteristic::minImpedance(int channel) const
{
    // The first channel decides for the whole row. The other getters have no such test: for device
    // type 134 the minimum impedance is 0, yet maxLevelDbu() gives 18.02.
    if (isUserAmp())
        return 0.0;
    // The parameter hides the method of the same name, hence this->.
    const AmplifierChannelData *data = this->channel(channel);
    return data ? data->minImpedance : 0.0;
}

double AmplifierCharacteristic::channelGain(int channel) const
{
    const AmplifierChannelData *data = this->channel(channel);
    return data ? data->gain : 0.0;
}

double AmplifierCharacteristic::maxLevelDbu(int channel) const
{
    const AmplifierChannelData *data = this->channel(channel);
    return data ? data->maxLevelDbu : 0.0;
}

double AmplifierCharacteristic::maxOutputVoltage(int channel) const
{
    const AmplifierChannelData *data = this->channel(channel);
    if (!data)
        return 0.0;
    // Converts dBu to volts. 12.06 dBu gives 10^0.603 * 0.7746, about 3.105 V; with the factor
    // 1.1817 it is about 2.628 V.
    return qPow(10.0, data->maxLevelDbu / 20.0) * dbuVolts / voltageFactor();
}

double AmplifierCharacteristic::maxPower(int channel, double impedance) const
{
    const AmplifierChannelData *data = this->channel(channel);
    // Written as a negated comparison so that NaN is rejected as well as 0 and negative loads.
    if (!data || data->powerCurve.isEmpty() || !(impedance > 0.0))
        return 0.0;

    const QMap<double, double> &curve = data->powerCurve;
    // The last point fixes the voltage limit: A has 245 W at 8 ohms, so 16 ohms give 245 * 8 / 16
    // = 122.5 W. A curve with one point has no segment and uses this formula below its point too:
    // G gives 1400 * 8 / 4 = 2800 W at 4 ohms.
    const double lastZ = curve.lastKey();
    const double lastP = curve.last();
    // Beyond the last point the amplifier is voltage limited: P = U^2 / z.
    if (impedance >= lastZ || curve.size() < 2)
        return lastP * lastZ / impedance;

    // Below it, power is linear in the load conductance 1/z between two
    // neighbouring points; below the first point the first segment extends.
    auto current = curve.constBegin();
    // Stopping at the last but one point guarantees that a next point exists. At least two points
    // are certain here, as shorter curves have returned above.
    const auto secondToLast = std::prev(curve.constEnd(), 2);
    while (current != secondToLast && impedance > current.key())
        ++current;
    const auto next = std::next(current);
    const double z1 = current.key();
    const double p1 = current.value();
    const double z2 = next.key();
    const double p2 = next.value();
    // For B at 6 ohms, 1/6 lies a third of the way from 1/8 to 1/4, so the result is 400 + 400 /
    // 3, about 533 W. At z1 and z2 the formula returns p1 and p2.
    return (1.0 / impedance - 1.0 / z2) * (p1 - p2) / (1.0 / z1 - 1.0 / z2) + p2;
}

double AmplifierCharacteristic::voltageFactor() const
{
    // The lookup may be empty, and calling an empty std::function throws.
    const int presetType = m_presetTypeForDeviceType ? m_presetTypeForDeviceType(m_deviceTypeId) : 0;
    return presetType == AmplifierPresetTypeId ? 1.1817 : 1.0;
}

double AmplifierCharacteristic::digitalReferenceLevel() const
{
    switch (m_deviceTypeId) {
    case 64: // WMBR: digital input only
        return 0.0;
    case 134: // VT3 FIR export
        return 28.47;
    default:
        return 22.88;
    }
}

// The position in the result is the hardware output, and the number in each entry is the
// zero-based DSP output feeding it. setDeviceType() has already replaced modes without a row by 0,
// so a branch for the remaining modes sees only modes that the table has for that device type.
QVector<AmplifierCharacteristic::HardwareOutput> AmplifierCharacteristic::hardwareOutputMap() const
{
    const bool single = m_bridgingMode == 0;
    switch (m_deviceTypeId) {
    case 130:
    case 140:
    case 146:
        return {fed(0)};
    case 132:
        if (single)
            return {fed(0), fed(1), fed(2)};
        // The second and third hardware outputs carry the same signal with opposite polarity and
        // so form the bridge.
        return {fed(0), fed(1), inverted(1)};
    case 136:
    case 145:
    case 152:
    case 153:
        switch (m_bridgingMode) {
        case 0:
            return {fed(0), fed(1), fed(2), fed(3)};
        case 1:
            return {fed(0), inverted(0), fed(1), fed(2)};
        case 2:
            return {fed(0), fed(1), fed(2), inverted(2)};
        case 3:
            return {fed(0), inverted(0), fed(1), inverted(1)};
        default:
            return {};
        }
    case 137:
        if (single)
            return {fed(0), fed(1), fed(2)};
        if (m_bridgingMode == 1)
            return {fed(0), fed(1), inverted(1)};
        // Six hardware outputs: DSP output 0 feeds the first and the bridge on the second and
        // third, the fourth is unfed, and the last two take DSP outputs 2 and 1 in that swapped
        // order.
        return {fed(0), fed(0), inverted(0), none, fed(2), fed(1)};
    case 142:
    case 144:
    case 148:
    case 151:
        // The third hardware output stays unfed, so DSP output 2 goes to the fourth.
        if (single)
            return {fed(0), fed(1), none, fed(2)};
        return {fed(0), inverted(0), none, fed(1)};
    case 143:
    case 149:
        if (single)
            return {fed(0), fed(1), fed(2), fed(3)};
        return {fed(0), fed(1), fed(2), inverted(2)};
    case 128:
    case 129:
    case 131:
    case 133:
    case 138:
    case 139:
    case 141:
    case 147:
    case 150:
        if (single)
            return {fed(0), fed(1)};
        return {fed(0), inverted(0)};
    default: // 134, 135 and every id outside 128 to 153
        return {};
    }
}
