#pragma once

// A simulation whose every answer a test writes: the keys with their result
// formats (3 and 4 included), completeness and results, the routing of each
// input, the outputs' names, mute states and delays, and the signals. It
// records each computation the panel asks for. Without Qt Test, so that the
// benchmark can share it.

#include "abstractcurvesimulation.h"
#include "firfilter.h"

#include <QHash>
#include <QList>

#include <memory>

class ScriptedSimulation : public AbstractCurveSimulation
{
public:
    struct Curve
    {
        QList<CurveCalculator::ResultFormat> formats;
        bool complete = false;
        SampledResult sampled = emptySampledResult();
        GridResult grid;
        std::shared_ptr<ZevAlgo::FirFilter> fir;
    };

    explicit ScriptedSimulation(DevicePreset *preset = nullptr, QObject *parent = nullptr)
        : AbstractCurveSimulation(parent)
        , m_preset(preset)
    {
    }

    // --- what the test writes

    // A key with a calculator offering `formats`; not complete.
    void addCurve(const FullCurveId &id, const QList<CurveCalculator::ResultFormat> &formats)
    {
        Curve curve;
        curve.formats = formats;
        curves.insert(id, curve);
    }
    // Marks the key complete and announces it, as a calculator does.
    void complete(const FullCurveId &id)
    {
        curves[id].complete = true;
        emit resultCompleted(id);
    }
    void invalidate(const FullCurveId &id)
    {
        curves[id].complete = false;
        emit resultInvalidated(id);
    }
    // Completes every key without announcing it.
    void completeAllSilently()
    {
        for (Curve &curve : curves)
            curve.complete = true;
    }

    QHash<FullCurveId, Curve> curves;
    QHash<int, QList<int>> routing;
    QHash<int, QString> names;
    QHash<int, bool> muted;
    QHash<int, double> targetDelays;
    QHash<int, UnitConverters::DelayTime> firDelays;
    bool eq = true;
    bool sum = true;
    QList<FullCurveId> triggered;

    // --- what the panel reads

    DevicePreset *preset() const override { return m_preset; }
    SampledResult sampledResult(const FullCurveId &id) const override
    {
        return curves.value(id).sampled;
    }
    GridResult gridResult(const FullCurveId &id) const override { return curves.value(id).grid; }
    const ZevAlgo::FirFilter *firFilter(const FullCurveId &id) const override
    {
        return curves.value(id).fir.get();
    }
    bool isComplete(const FullCurveId &id) const override { return curves.value(id).complete; }
    void triggerComputation(const FullCurveId &id) override { triggered.append(id); }
    QList<CurveCalculator::ResultFormat> resultFormats(const FullCurveId &id) const override
    {
        return curves.value(id).formats;
    }
    bool hasCalculator(const FullCurveId &id) const override { return curves.contains(id); }
    UnitConverters::DelayTime firDelay(int output) const override { return firDelays.value(output); }
    QList<int> curvesOfInput(int input) const override { return routing.value(input); }
    QString outputName(int output) const override { return names.value(output); }
    bool isOutputMuted(int output) const override { return muted.value(output); }
    bool inputsHaveEq() const override { return eq; }
    double targetDelay(int output) const override { return targetDelays.value(output); }
    bool isSumEnabled() const override { return sum; }

private:
    DevicePreset *m_preset;
};
