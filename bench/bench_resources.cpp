#include "builtinresources.h"
#include "devicepreset.h"
#include "orvdevicemodels.h"
#include "presetdescription.h"
#include "resourceoverviewwidget.h"
#include "resourceset.h"
#include "treeitem.h"
#include "treeitemaddress.h"
#include "widgetbenchmain.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

const PresetDescription &orvDescription()
{
    static const PresetDescription description{QStringLiteral(":/config")};
    return description;
}

// A fully used amplifier preset: six outputs, each with an active FIR, 20
// EQs and three filters, on mixed single and summed inputs, four inputs with
// delays. Varies with n so that the presets differ.
std::unique_ptr<DevicePreset> makeFullPreset(int n)
{
    static const int inputTypes[] = {3, 4, 5, 7, 9, 14};
    auto preset = std::make_unique<DevicePreset>(&orvDescription());
    preset->setPresetTypeId(Orv::AmplifierPresetType);
    TreeItem *device = preset->deviceItem();
    device->setChildCount(QStringLiteral("input"), 4);
    for (int i = 0; i < 4; ++i)
        device->child(QStringLiteral("input"), i)->setChildValue(QStringLiteral("delay"), 10 * i + n % 7);
    device->setChildCount(QStringLiteral("output"), 6);
    for (int i = 0; i < 6; ++i) {
        TreeItem *output = device->child(QStringLiteral("output"), i);
        output->setChildValueIndex(QStringLiteral("inputtype"), inputTypes[(i + n) % 6]);
        output->setChildValue(QStringLiteral("delay"), 50 * i + n);
        TreeItem *fir = output->child(QStringLiteral("crossover-fir"));
        fir->setChildValue(QStringLiteral("active"), true);
        fir->setChildValue(QStringLiteral("taps"), 256 + 16 * ((i + n) % 8));
        output->setChildCount(QStringLiteral("eq"), 20);
        for (TreeItem *eq : output->children(QStringLiteral("eq")))
            eq->setChildValue(QStringLiteral("active"), (n + i) % 3 != 0);
        output->setChildCount(QStringLiteral("filter"), 3);
        for (TreeItem *filter : output->children(QStringLiteral("filter"))) {
            filter->setChildValue(QStringLiteral("active"), true);
            filter->setChildValue(QStringLiteral("order"), 1 + (n + i) % 8);
        }
    }
    return preset;
}

// The preset list evaluates every stored preset when the project opens.
void allFitOf200Presets(benchmark::State &state)
{
    std::vector<std::unique_ptr<DevicePreset>> presets;
    for (int n = 0; n < 200; ++n)
        presets.push_back(makeFullPreset(n));
    for (auto _ : state) {
        int fitting = 0;
        for (const auto &preset : presets)
            fitting += ResourceSet(preset.get()).allFit() ? 1 : 0;
        benchmark::DoNotOptimize(fitting);
    }
    state.SetItemsProcessed(state.iterations() * 200);
}

// The designer refreshes the overview on every value change of the working preset.
void overviewRefresh(benchmark::State &state)
{
    const auto preset = makeFullPreset(1);
    ResourceOverviewWidget widget;
    widget.setPreset(preset.get());
    const TreeItemAddress gain{"device", "output", 2, "gain"};
    for (auto _ : state)
        widget.onValueChanged(gain);
}

// One value edit through the preset, with the panel listening.
void valueEditWithOverview(benchmark::State &state)
{
    const auto preset = makeFullPreset(1);
    ResourceOverviewWidget widget;
    widget.setPreset(preset.get());
    const TreeItemAddress taps{"device", "output", 2, "crossover-fir", "taps"};
    int n = 0;
    for (auto _ : state)
        preset->setValue(taps, 300 + (++n % 2));
}

} // namespace

BENCHMARK(allFitOf200Presets)->Unit(benchmark::kMicrosecond);
BENCHMARK(overviewRefresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(valueEditWithOverview)->Unit(benchmark::kMicrosecond);

SORVANE_WIDGET_BENCHMARK_MAIN()
