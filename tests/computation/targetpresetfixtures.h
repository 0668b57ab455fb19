#pragma once

// Presets of the built-in ":/config" description for the crossover target
// tests: five bands from a low-pass-only output to a tweeter, EQs in the
// targets, crossover locks with and without overlap compensation; and a
// comparison of responses bit for bit.
#include "../presetlogic/crossoverlocks.h"
#include "biquadfilter.h"
#include "devicepreset.h"
#include "iirfilter.h"
#include "presetaddresses.h"
#include "presetdescription.h"

#include <QString>
#include <QVector>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace TargetPresetFixtures {

using ZevAlgo::IirFilter;

using Response = std::vector<std::complex<double>>;

struct Cut
{
    int characteristic;
    int order;
    double frequency;
};

struct Band
{
    bool lowPassOnly;
    Cut low;
    Cut high;
    int eqs; // active bells in the target (at most 9: one more, inactive, follows)
};

using Lock = CrossoverLock;

using Bands = QVector<Band>;
using Locks = QVector<Lock>;

inline TreeItemAddress crossoverFir(int output)
{
    return outputAddress(output) + TreeItemAddress{"crossover-fir"};
}

// The target plot's grid: 20 exp(i / 72.5) Hz, in rad/s.
inline std::vector<double> plotGrid()
{
    std::vector<double> w;
    for (int i = 0; i < 500; ++i)
        w.push_back(2 * M_PI * 20.0 * std::exp(i / 72.5));
    return w;
}

// 0 rad/s, the Nyquist frequency and a NaN, where sections meet their edge
// cases (a NaN response becomes 0).
inline std::vector<double> edgeGrid()
{
    return {0.0, 2 * M_PI * 1000.0, M_PI * 48000.0, std::numeric_limits<double>::quiet_NaN(),
            2 * M_PI * 30000.0};
}

// Empty when the two agree in every bit, else the first difference.
inline QString bitDifference(const Response &actual, const Response &expected)
{
    if (actual.size() != expected.size())
        return QStringLiteral("%1 values against %2").arg(actual.size()).arg(expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        if (std::memcmp(&actual[i], &expected[i], sizeof(std::complex<double>)) != 0) {
            return QStringLiteral("value %1: %2%3%4j against %5%6%7j")
                .arg(i)
                .arg(actual[i].real(), 0, 'g', 17)
                .arg(actual[i].imag() < 0 ? "" : "+")
                .arg(actual[i].imag(), 0, 'g', 17)
                .arg(expected[i].real(), 0, 'g', 17)
                .arg(expected[i].imag() < 0 ? "" : "+")
                .arg(expected[i].imag(), 0, 'g', 17);
        }
    }
    return QString();
}

inline const Band lowPassOnly = {true, {IirFilter::Butterworth, 2, 100}, {IirFilter::LinkwitzRiley, 4, 300}, 3};
inline const Band lowMid = {false, {IirFilter::LinkwitzRiley, 4, 300}, {IirFilter::Butterworth, 3, 900}, 0};
inline const Band mid = {false, {IirFilter::Butterworth, 3, 900}, {IirFilter::Bessel, 5, 2500}, 5};
inline const Band highMid = {false, {IirFilter::Bessel, 5, 2500}, {IirFilter::Critical, 2, 6000}, 2};
inline const Band high = {false, {IirFilter::Critical, 2, 6000}, {IirFilter::LinkwitzRiley, 8, 18000}, 9};

// Outputs with the bands (their targets' EQs after them, the last one off)
// and the crossover locks; the description must outlive the preset.
inline std::unique_ptr<DevicePreset> presetWith(const PresetDescription *description, const Bands &bands,
                                               const Locks &locks)
{
    auto preset = std::make_unique<DevicePreset>(description);
    preset->setOutputCount(bands.size());
    for (int n = 0; n < bands.size(); ++n) {
        const Band &band = bands.at(n);
        const TreeItemAddress item = crossoverFir(n);
        preset->setValue(item + TreeItemAddress{"low-pass-only"}, band.lowPassOnly);
        const Cut cuts[] = {band.low, band.high};
        for (int side = 0; side < 2; ++side) {
            preset->setValue(item + TreeItemAddress{"characteristic", side}, cuts[side].characteristic);
            preset->setValue(item + TreeItemAddress{"order", side}, cuts[side].order);
            preset->setValue(item + TreeItemAddress{"frequency", side}, cuts[side].frequency);
        }
        preset->setChildCount(item, QStringLiteral("eq"), band.eqs + 1);
        for (int b = 0; b <= band.eqs; ++b) {
            const TreeItemAddress eq = item + TreeItemAddress{"eq", b};
            preset->setValue(eq + TreeItemAddress{"eqtype"}, int(ZevAlgo::Bell));
            preset->setValue(eq + TreeItemAddress{"frequency"}, 250.0 * std::pow(2.0, b % 6) + b);
            preset->setValue(eq + TreeItemAddress{"gain"}, b % 2 ? -3.0 : 2.5);
            preset->setValue(eq + TreeItemAddress{"quality"}, 1.4);
            // The last one is off: it must not count.
            preset->setValue(eq + TreeItemAddress{"active"}, b < band.eqs);
        }
    }
    writeCrossoverLocks(preset.get(), locks);
    return preset;
}

} // namespace TargetPresetFixtures

Q_DECLARE_METATYPE(TargetPresetFixtures::Bands)
Q_DECLARE_METATYPE(TargetPresetFixtures::Locks)
