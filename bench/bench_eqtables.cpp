// The EQ plot while a marker is dragged with every move written into the
// preset, and the painting of a full EQ table with its delegate; offscreen.
#include "benchtiming.h"
#include "devicepreset.h"
#include "dynamiceqtablemodel.h"
#include "eqgui.h"
#include "eqmarker.h"
#include "eqtabledelegate.h"
#include "eqtablemodel.h"
#include "eventcounter.h"
#include "plotstyle.h"
#include "presetdescription.h"
#include "treeitemaddress.h"
#include "treeitemdescription.h"
#include "widgetbenchmain.h"

#include <qwt_plot_canvas.h>

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

namespace {

using namespace BenchTiming;

const PresetDescription &configDescription()
{
    static const PresetDescription description{QStringLiteral(":/config")};
    return description;
}

const TreeItemAddress input{"device", "input", 0};

// 20 active bands of every second-order kind, spread over the audio range.
std::unique_ptr<DevicePreset> twentyBandPreset()
{
    auto preset = std::make_unique<DevicePreset>(&configDescription());
    preset->setChildCount(input, QStringLiteral("eq"), 20);
    static const int types[] = {4, 6, 8, 4, 1, 3, 10, 4};
    for (int i = 0; i < 20; ++i) {
        const TreeItemAddress band = input + TreeItemAddress{"eq", i};
        preset->setValue(band + TreeItemAddress{"eqtype"}, types[i % 8]);
        preset->setValue(band + TreeItemAddress{"frequency"}, 25 * std::pow(1.4, i));
        preset->setValue(band + TreeItemAddress{"gain"}, (i % 2 ? 3.0 : -4.0) + i % 3);
        preset->setValue(band + TreeItemAddress{"quality"}, 0.7 + 0.2 * (i % 5));
        preset->setValue(band + TreeItemAddress{"active"}, true);
    }
    return preset;
}

// One iteration: a pointer move dragging a Bell marker (frequency and gain
// written into the preset, markers placed again, the band and the 20-band sum
// recomputed), then the plot painted.
void dragWritingEveryMove(benchmark::State &state)
{
    setUpPlotStyle();
    const auto preset = twentyBandPreset();
    EqTableModel model;
    model.setParentItem(preset.get(), input);
    EqGui plot;
    plot.setAxisScale(QwtPlot::yLeft, -20, 20);
    plot.setModel(&model, configDescription().itemDescription(QStringLiteral("eqtype"))->valueList());
    plot.setWriteWhileDragging(true);
    plot.resize(900, 420);
    plot.show();
    QCoreApplication::processEvents();

    EqMarker *marker = plot.markers().at(9);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(marker, &enter);
    const QPoint canvas = plot.canvas()->pos();
    const QPoint start = marker->pos() + marker->centreOffset() + canvas;
    QMouseEvent press(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&plot, &press);
    // A figure that shows that each move was painted.
    EventCounter counter(QEvent::Paint);
    plot.canvas()->installEventFilter(&counter);
    // And one that shows that each move was written into the preset.
    int writes = 0;
    QObject::connect(preset.get(), &DevicePreset::valueChanged, [&writes] { ++writes; });

    std::vector<double> milliseconds;
    milliseconds.reserve(state.max_iterations);
    int n = 0;
    for (auto _ : state) {
        // A slow loop over the canvas: 150 pixels wide, 80 high.
        const double phase = 2 * M_PI * (n++) / 250.0;
        const QPoint pointer = start + QPoint(int(150 * std::sin(phase)), int(80 * std::sin(2 * phase)));
        const auto begin = std::chrono::steady_clock::now();
        QMouseEvent move(QEvent::MouseMove, pointer, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&plot, &move);
        plot.repaint();
        milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    }
    QMouseEvent release(QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&plot, &release);
    setTimingCounters(state, milliseconds);
    state.counters["canvas paints"] = benchmark::Counter(counter.count, benchmark::Counter::kAvgIterations);
    state.counters["preset writes"] = benchmark::Counter(writes, benchmark::Counter::kAvgIterations);
}

// Painting a 20-row dynamic EQ table: painted cells, check boxes and remove
// buttons of every row.
void paintTwentyRowTable(benchmark::State &state)
{
    const auto preset = twentyBandPreset();
    DynamicEqTableModel model;
    model.setParentItem(preset.get(), input);
    QTableView view;
    view.setItemDelegate(new EqTableDelegate(&view));
    view.setModel(&model);
    view.verticalHeader()->setDefaultSectionSize(27);
    view.resizeColumnsToContents();
    view.resize(520, 27 * 20 + 40);
    view.show();
    QCoreApplication::processEvents();
    // The first paint makes the index widgets; it is not measured.
    view.viewport()->repaint();
    EventCounter counter(QEvent::Paint);
    view.viewport()->installEventFilter(&counter);

    std::vector<double> milliseconds;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        // The cells live on the viewport: repainting the view's frame alone
        // would not paint them.
        view.viewport()->repaint();
        milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    }
    setTimingCounters(state, milliseconds);
    state.counters["viewport paints"] = benchmark::Counter(counter.count, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(dragWritingEveryMove)->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(paintTwentyRowTable)->Iterations(300)->Unit(benchmark::kMillisecond);

SORVANE_WIDGET_BENCHMARK_MAIN()
