// The EQ editor and the copy-EQs dialog on the maximal amplifier preset:
// frequency writes through the table model into a 20-band output EQ whose
// plot follows each write (markers, sum of 20 biquads on 1000 points) and is
// painted, and one accept() that copies 20 bands to five sibling outputs,
// each shown by a table model. Offscreen, with the designer's style sheet.
#include "benchtiming.h"
#include "copyeqstosiblingsdialog.h"
#include "developereqtablemodel.h"
#include "devicepreset.h"
#include "editorfixtures.h"
#include "eqeditor.h"
#include "eqgui.h"
#include "plotstyle.h"
#include "stylecolours.h"
#include "stylesheet.h"
#include "widgetbenchmain.h"

#include <QListView>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <vector>

using namespace EditorFixtures;

namespace {

using namespace BenchTiming;

// One iteration: a band's frequency written through the model (preset rules,
// dataChanged, the plot's markers and sum recomputed), then the plot painted.
void frequencyWriteWithPlot(benchmark::State &state)
{
    setUpPlotStyle();
    auto preset = maximalAmplifierPreset();
    DeveloperEqTableModel model;
    auto *editor = new EqEditor;
    editor->setup(preset.get(), &model, QStringLiteral("EQ"), outputAddress(0), true);
    editor->setColumnWidths({0.09, 0.3, 0.22, 0.15, 0.15, 0.09});
    QWidget form;
    form.setStyleSheet(loadStyleSheet() + developerWindowStyleSheet);
    auto *layout = new QVBoxLayout(&form);
    layout->addWidget(editor);
    form.resize(410, 720);
    form.show();
    QApplication::processEvents();
    EqGui *plot = editor->eqGui();
    plot->repaint();

    std::vector<double> milliseconds;
    milliseconds.reserve(state.max_iterations);
    int step = 0;
    for (auto _ : state) {
        const int row = step % MaximalEqBands;
        const double frequency = 40.0 + (step * 37) % 15000;
        ++step;
        const auto begin = Clock::now();
        model.setData(model.index(row, 2), frequency);
        plot->repaint();
        milliseconds.push_back(millisecondsSince(begin));
    }
    setTimingCounters(state, milliseconds);
    state.counters["sum points"] = double(plot->frequencyGrid().size());
}
BENCHMARK(frequencyWriteWithPlot)->Iterations(1000)->Unit(benchmark::kMillisecond);

// One iteration: all 20 bands of output 0 copied to outputs 1 to 5 in one
// accept(), each target's "iirs-configurable" written back; a fresh preset
// for each, made outside the timing.
void copyTwentyBandsToFiveSiblings(benchmark::State &state)
{
    std::vector<double> milliseconds;
    milliseconds.reserve(state.max_iterations);
    int copied = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto preset = maximalAmplifierPreset();
        std::vector<std::unique_ptr<DeveloperEqTableModel>> models;
        for (int output = 1; output < MaximalOutputs; ++output) {
            models.push_back(std::make_unique<DeveloperEqTableModel>());
            models.back()->setParentItem(preset.get(), outputAddress(output));
        }
        CopyEqsToSiblingsDialog dialog(preset.get(), outputAddress(0), 0, QStringLiteral("EQ"));
        state.ResumeTiming();
        const auto begin = Clock::now();
        dialog.accept();
        milliseconds.push_back(millisecondsSince(begin));
        state.PauseTiming();
        copied = 0;
        for (const auto &model : models)
            copied += model->rowCount();
        preset.reset();
        QApplication::processEvents(); // the removed bands are deleted later
        state.ResumeTiming();
    }
    setTimingCounters(state, milliseconds);
    state.counters["bands copied"] = copied;
}
BENCHMARK(copyTwentyBandsToFiveSiblings)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace

SORVANE_WIDGET_BENCHMARK_MAIN()
