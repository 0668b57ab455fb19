// The curve calculators of one output on an 8193-point speaker measurement,
// as the designer sees them: from an edit of the crossover frequency to the
// FIR curve complete (the design in the global thread pool, optimiser off),
// and from a new measurement voltage to the pre-FIR curve complete. Both
// include the 1 ms coalescing timers and the queued signals, so they are
// measured in wall-clock time.
#include "../tests/computation/calculatorfixtures.h"
#include "../tests/libquennet/algo/firdesignfixtures.h"
#include "widgetbenchmain.h"

#include <QLoggingCategory>

namespace {

constexpr int speakerId = 1;

struct MeasuredOutput : OrvPresetFixture
{
    explicit MeasuredOutput(int taps)
        : OrvPresetFixture(1)
    {
        // Every design logs its start at debug level.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        // The pre-FIR delay stays put while the crossover moves.
        preset->item(TreeItemAddress{deviceAddress(), "auto-pre-delay"})->setValue(false);
        const std::vector<std::complex<float>> speaker = speakerSpectrum(ZevAlgo::SamplingMetaData(), -20.0);
        measurements.curves[speakerId] = SampledResult(QVector<std::complex<float>>(speaker.cbegin(), speaker.cend()),
                                                       ZevAlgo::SamplingMetaData());
        measurements.voltages[speakerId] = 2.83;
        set(output(0, "measurement-id"), speakerId);
        set(crossoverFir(0, "active"), true);
        set(crossoverFir(0, "use-optimizer"), false);
        set(crossoverFir(0, "taps"), taps);
        set(crossoverFir(0, "target-delay"), 10.0);
        set(crossoverFir(0, "frequency", 0), 100.0);
        set(crossoverFir(0, "frequency", 1), 2000.0);
    }
};

void BM_CrossoverEditToFirComplete(benchmark::State &state)
{
    MeasuredOutput output(int(state.range(0)));
    OutputChain chain(output, 0);
    if (!computeAndWait(*chain.fir)) {
        state.SkipWithError("the first design did not complete");
        return;
    }
    double frequency = 2000.0;
    for (auto _ : state) {
        frequency = frequency == 2000.0 ? 2100.0 : 2000.0;
        output.set(output.crossoverFir(0, "frequency", 1), frequency);
        // The routing simulation asks an invalidated FIR curve again at once.
        if (!computeAndWait(*chain.fir)) {
            state.SkipWithError("the design did not complete");
            return;
        }
    }
}
BENCHMARK(BM_CrossoverEditToFirComplete)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VoltageChangeToPreFirComplete(benchmark::State &state)
{
    MeasuredOutput output(512);
    OutputChain chain(output, 0);
    if (!computeAndWait(*chain.source)) {
        state.SkipWithError("the first pre-FIR curve did not complete");
        return;
    }
    double volts = 2.83;
    for (auto _ : state) {
        volts = volts == 2.83 ? 2.0 : 2.83;
        output.measurements.setVoltage(speakerId, volts);
        if (!computeAndWait(*chain.source)) {
            state.SkipWithError("the pre-FIR curve did not complete");
            return;
        }
    }
}
BENCHMARK(BM_VoltageChangeToPreFirComplete)->Unit(benchmark::kMillisecond)->UseRealTime();

}

SORVANE_WIDGET_BENCHMARK_MAIN()
