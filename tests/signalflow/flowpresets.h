#pragma once

// ORV presets for the signal-flow window's tests and benchmark: input and
// output types that decide the routing, crossovers of each kind (FIR, IIR,
// both, none) and input EQs, on the preset fixture of the curve
// calculators, whose routing simulation is the real one.

#include "../computation/calculatorfixtures.h"
#include "routingsimulation.h"
#include "treeitem.h"

#include <QList>

namespace FlowPresets {

constexpr int inputTypeOff = 16;

// What is active in an output's crossover; the numbers are the crossover
// preview's kinds.
enum CrossoverKind {
    NoFilter = 0,
    FirOnly = 1,
    IirOnly = 3,
    FirAndIir = 4,
};

// Output types through the description's rules (which derive the inputs
// from them), then the input types written directly (value positions), so
// that any layout can be routed.
inline void setLayout(OrvPresetFixture &fixture, const QList<int> &inputTypes, const QList<int> &outputTypes)
{
    const QString inputTypeTag = QStringLiteral("inputtype");
    fixture.preset->setOutputCount(outputTypes.size());
    for (int o = 0; o < outputTypes.size(); ++o) {
        const TreeItemAddress type = outputAddress(o) + TreeItemAddress{inputTypeTag};
        if (fixture.preset->value(type).toInt() != outputTypes.at(o))
            fixture.set(type, outputTypes.at(o));
    }
    fixture.preset->setChildCount(deviceAddress(), QStringLiteral("input"), inputTypes.size());
    for (int i = 0; i < inputTypes.size(); ++i)
        fixture.preset->item(inputAddress(i) + TreeItemAddress{inputTypeTag})->setValueIndex(inputTypes.at(i));
}

// A band from `low` to `high` Hz: a FIR crossover (128 taps, so that its
// design is quick) and one IIR low pass, each active by `kind`.
inline void setCrossover(OrvPresetFixture &fixture, int output, int kind, double low, double high)
{
    const bool fir = kind == FirOnly || kind == FirAndIir;
    const bool iir = kind == IirOnly || kind == FirAndIir;
    fixture.set(fixture.crossoverFir(output, "taps"), 128);
    fixture.set(fixture.crossoverFir(output, "equalize-measurement"), false);
    fixture.set(fixture.crossoverFir(output, "frequency", 0), low);
    fixture.set(fixture.crossoverFir(output, "frequency", 1), high);
    fixture.set(fixture.crossoverFir(output, "active"), fir);
    fixture.preset->setChildCount(outputAddress(output), QStringLiteral("filter"), 1);
    const TreeItemAddress filter = fixture.output(output, "filter");
    fixture.set(filter + TreeItemAddress{"frequency"}, high);
    fixture.set(filter + TreeItemAddress{"active"}, iir);
}

// One active bell on the input.
inline void setInputEq(OrvPresetFixture &fixture, int input, double frequency, double gain)
{
    fixture.preset->setChildCount(inputAddress(input), QStringLiteral("eq"), 1);
    const TreeItemAddress eq = inputAddress(input) + TreeItemAddress{"eq", 0};
    fixture.set(eq + TreeItemAddress{"frequency"}, frequency);
    fixture.set(eq + TreeItemAddress{"gain"}, gain);
    fixture.set(eq + TreeItemAddress{"active"}, true);
}

inline FullCurveId inputEqCurve(int input)
{
    return FullCurveId(CurveType::Iir, ChannelKind::Input, input);
}

inline FullCurveId crossoverCurve(int output)
{
    return FullCurveId(CurveType::CrossoverResponse, ChannelKind::Output, output);
}

inline bool allComplete(const RoutingSimulation &simulation, const QList<FullCurveId> &ids)
{
    for (const FullCurveId &id : ids) {
        if (!simulation.isComplete(id))
            return false;
    }
    return true;
}

} // namespace FlowPresets
