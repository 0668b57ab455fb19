/*
 * Measures what single writes to a large preset cost and how many signals they set off. Both
 * benchmarks build the same preset over a shared description, attach a counting listener and then
 * call setValue in a loop, with a clock reading on either side of each call. The individual times
 * and the listener's counts become the reported counters. Those counters describe the last pass
 * alone, while the benchmark's own time covers whole passes, including the building of addresses
 * and the bookkeeping.
 */
#include "builtinresources.h"
#include "devicepreset.h"
#include "orvpresetdescription.h"
#include "presetcontext.h"
#include "presetdescription.h"
#include "treeitem.h"
#include "treeitemaddress.h"

#include <QVector>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

// Every output refers to a measurement of 12 ms.
class MeasurementContext : public PresetContext
{
public:
    // Gives the same 12.0 for whatever address is asked; has() alone decides which addresses count
    // as present.
    QVariant value(const TreeItemAddress &) const override { return 12.0; }
    bool has(const TreeItemAddress &address) const override
    {
        return address.lastTag() == QLatin1String("measurement-delay");
    }
};

const PresetDescription *description()
{
    // Built once, on the first call, and kept until the program ends, so the presets can hold the
    // raw pointer. The built-in descriptions are initialised before the object is constructed from
    // the resource path.
    static std::unique_ptr<OrvPresetDescription> d = [] {
        initBuiltinDescriptions();
        return std::make_unique<OrvPresetDescription>(QStringLiteral(":/config"));
    }();
    return d.get();
}

// The index picks one of several items with the same tag. It stays 0 for target-delay, while the
// frequency writes pass 1.
TreeItemAddress firValue(int output, const char *tag, int index = 0)
{
    return TreeItemAddress{"device", "output", output, "crossover-fir", tag, index};
}

// Six outputs on one input (five crossover locks), 20 EQs and 3 filters
// each, FIR crossovers equalizing measurements, automatic pre-FIR delays,
// and every lock set.
std::unique_ptr<DevicePreset> maximalPreset(MeasurementContext *context)
{
    // The caller keeps ownership of the context and declares it before the preset, so that it is
    // destroyed after it.
    auto preset = std::make_unique<DevicePreset>(description());
    preset->setContext(context);
    preset->setOutputCount(6);
    // The output count is set first, because this loop addresses outputs 0 to 5. The measurement
    // ids become 1 to 6, a different one for each output.
    for (int i = 0; i < 6; ++i) {
        preset->output(i)->setChildCount("eq", 20);
        preset->output(i)->setChildCount("filter", 3);
        preset->setValue(TreeItemAddress{"device", "output", i, "inputtype"}, 3);
        preset->setValue(TreeItemAddress{"device", "output", i, "measurement-id"}, i + 1);
    }
    preset->setValue(TreeItemAddress{"device", "xover-type"}, 2);
    for (int k = 0; k < 5; ++k) {
        for (const char *lock : {"frequency-locked", "order-locked", "characteristic-locked"})
            preset->setValue(TreeItemAddress{"device", "xover-lock", k, lock}, true);
    }
    return preset;
}

// The handlers capture this, so a listener must stay at its address for as long as the attached
// preset can emit. A valueChanged signal raises both counts.
struct Listener
{
    long long signalCount = 0; // every preset signal
    long long valueChanges = 0; // valueChanged alone

    void attach(DevicePreset *preset)
    {
        QObject::connect(preset, &DevicePreset::valueChanged, [this](const TreeItemAddress &a) {
            benchmark::DoNotOptimize(a.size());
            ++signalCount;
            ++valueChanges;
        });
        QObject::connect(preset, &DevicePreset::itemChanged, [this](const QList<TreeItem *> &) {
            ++signalCount;
        });
        QObject::connect(preset, &DevicePreset::recommendedRangeChanged,
                         [this](const TreeItemAddress &) { ++signalCount; });
        QObject::connect(preset, &DevicePreset::structureChanged,
                         [this](const TreeItemAddress &) { ++signalCount; });
    }
};

// Mean and 95th percentile of the per-write times, in microseconds.
void reportTimes(benchmark::State &state, QVector<double> &micros, long long signalCount,
                 long long valueChanges)
{
    // Sorts the caller's vector in place, which loses the order of the writes. It must not be
    // empty, since the code divides by its size and reads its last element.
    std::sort(micros.begin(), micros.end());
    double sum = 0.0;
    for (double t : qAsConst(micros))
        sum += t;
    state.counters["mean_us"] = sum / micros.size();
    // With 10,000 times this is index 9500 of the sorted values, with 1,000 it is index 950.
    state.counters["p95_us"] = micros.at(int(micros.size() * 0.95));
    state.counters["max_us"] = micros.last();
    state.counters["signals_per_write"] = double(signalCount) / micros.size();
    state.counters["value_changes_per_write"] = double(valueChanges) / micros.size();
}

// 10,000 mixed writes: output gain, EQ frequency, a locked crossover
// frequency, a target delay with the delays locked.
void mixedWrites(benchmark::State &state)
{
    MeasurementContext context;
    auto preset = maximalPreset(&context);
    Listener listener;
    listener.attach(preset.get());
    constexpr int writes = 10000;
    QVector<double> micros;
    micros.reserve(writes);
    long long signalsBefore = 0;
    long long changesBefore = 0;
    for (auto _ : state) {
        // Times and count baselines start afresh in each pass, so that the signal counts and the
        // number of writes they are divided by belong to the same pass.
        micros.clear();
        signalsBefore = listener.signalCount;
        changesBefore = listener.valueChanges;
        for (int n = 0; n < writes; ++n) {
            // The output and the kind of write both follow from n: n = 0 sets the gain of output
            // 0, n = 1 EQ 1 of output 1 to 101, n = 2 the frequency at output 2 to 502, n = 3 the
            // target delay of output 3 to 10.3.
            const int output = n % 6;
            TreeItemAddress address;
            QVariant value;
            switch (n % 4) {
            case 0:
                address = TreeItemAddress{"device", "output", output, "gain"};
                value = -double(n % 40);
                break;
            case 1:
                address = TreeItemAddress{"device", "output", output, "eq", n % 20, "frequency"};
                value = 100.0 + n % 1000;
                break;
            case 2:
                // Here n is 2, 6, 10 and so on, so output is 0, 2 or 4 and the index stays below
                // 5.
                address = firValue(output % 5, "frequency", 1);
                value = 500.0 + n % 2000;
                break;
            default:
                address = firValue(output, "target-delay");
                value = 10.0 + (n % 100) * 0.1;
                break;
            }
            const auto start = std::chrono::steady_clock::now();
            // The listener's handlers are called directly when a signal is emitted, so their small
            // cost is part of the measured time.
            preset->setValue(address, value);
            const auto end = std::chrono::steady_clock::now();
            micros.append(std::chrono::duration<double, std::micro>(end - start).count());
        }
    }
    reportTimes(state, micros, listener.signalCount - signalsBefore,
                listener.valueChanges - changesBefore);
}

// Switching the crossover type between the two FIR types, which adapts every
// output and recomputes every pre-FIR delay.
void crossoverTypeToggles(benchmark::State &state)
{
    MeasurementContext context;
    auto preset = maximalPreset(&context);
    Listener listener;
    listener.attach(preset.get());
    constexpr int toggles = 1000;
    QVector<double> micros;
    long long signalsBefore = 0;
    long long changesBefore = 0;
    for (auto _ : state) {
        micros.clear();
        signalsBefore = listener.signalCount;
        changesBefore = listener.valueChanges;
        for (int n = 0; n < toggles; ++n) {
            const auto start = std::chrono::steady_clock::now();
            // The preset starts at type 2, so n = 0 writes 1 and n = 1 writes 2. The even number
            // of toggles ends on 2 again, and thus the first write of the next pass is a change
            // too.
            preset->setValue(TreeItemAddress{"device", "xover-type"}, n % 2 ? 2 : 1);
            const auto end = std::chrono::steady_clock::now();
            micros.append(std::chrono::duration<double, std::micro>(end - start).count());
        }
    }
    reportTimes(state, micros, listener.signalCount - signalsBefore,
                listener.valueChanges - changesBefore);
}

} // namespace

// The iteration count is fixed at three passes over one preset, so later passes start from the
// values the earlier ones left.
BENCHMARK(mixedWrites)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(crossoverTypeToggles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
