// The Inputs page on a maximal preset (six outputs, eight inputs, 20 EQs on
// each channel) of the generic device type, over the preset manager of the
// benchmark project (benchproject.h): a full refresh as a loaded preset
// causes it, an output added and removed with the page listening, and a
// copy of the page's settings into a stored preset (parse, copy, encipher,
// write). Goals: refresh and each output change under 50 ms, a copy under
// 200 ms.
#include "benchproject.h"
#include "inputconfigurationwidget.h"
#include "presetmanager.h"
#include "widgetbenchmain.h"

#include <QAction>
#include <QMenu>

using namespace BenchProject;

namespace {

std::unique_ptr<DevicePreset> maximalPreset(const Project &p)
{
    std::unique_ptr<DevicePreset> preset(p.registry->createPreset(6500));
    preset->setContext(p.db->presetContext());
    preset->setOutputCount(6);
    preset->deviceItem()->setChildCount(QStringLiteral("input"), 8);
    for (TreeItem *channel : preset->deviceItem()->children(QStringLiteral("output"))
                                 + preset->deviceItem()->children(QStringLiteral("input")))
        channel->setChildCount(QStringLiteral("eq"), 20);
    Orv::fixPresetIssues(preset.get(), preset->findIssues());
    return preset;
}

struct Page
{
    std::unique_ptr<PresetManager> manager;
    std::unique_ptr<InputConfigurationWidget> page;
    int targetRow = -1;

    Page()
    {
        Project &p = project();
        p.db->setDeviceTypeId(135);
        const std::unique_ptr<DevicePreset> maximal = maximalPreset(p);
        PresetListSqlModel *presets = p.db->presetList();
        presets->appendEmptyRow();
        presets->savePresetToNewRow(QStringLiteral("Maximal"), maximal.get());
        p.db->refreshTableObjects();
        targetRow = presets->rowCount() - 1;
        manager = std::make_unique<PresetManager>(p.registry.get(), p.db.get(), 16);
        manager->workingPreset()->copyFrom(*maximal);
        page = std::make_unique<InputConfigurationWidget>(manager.get());
        page->init();
    }
};

Page &page()
{
    static Page pg;
    return pg;
}

void refreshInputsPage(benchmark::State &state)
{
    Page &pg = page();
    for (auto _ : state)
        emit pg.manager->workingPreset()->presetChanged();
    state.counters["outputs"] = pg.manager->workingPreset()->outputCount();
}

// Down to five outputs and back to six, each step with its rules and the
// page's refresh; the time per step.
void addAndRemoveOutput(benchmark::State &state)
{
    Page &pg = page();
    for (auto _ : state) {
        pg.page->removeOutput();
        pg.page->addOutput();
    }
    state.counters["outputs"] = pg.manager->workingPreset()->outputCount();
    state.counters["per step"] = benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate
                                                           | benchmark::Counter::kInvert);
}

void copyIntoStoredPreset(benchmark::State &state)
{
    Page &pg = page();
    emit pg.page->copyMenu()->aboutToShow();
    QAction *target = nullptr;
    for (QAction *action : pg.page->copyMenu()->actions()) {
        if (action->data().toInt() == pg.targetRow)
            target = action;
    }
    if (!target || !target->isEnabled()) {
        state.SkipWithError("the maximal preset is not offered");
        return;
    }
    for (auto _ : state)
        target->trigger();
}

} // namespace

BENCHMARK(refreshInputsPage)->Unit(benchmark::kMillisecond);
BENCHMARK(addAndRemoveOutput)->Unit(benchmark::kMillisecond);
BENCHMARK(copyIntoStoredPreset)->Unit(benchmark::kMillisecond);

SORVANE_WIDGET_BENCHMARK_MAIN();
