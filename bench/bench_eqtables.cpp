// The EQ plot while a marker is dragged with every move written into the
// preset, the painting of a full EQ table with its delegate, and the
// controller's output plot, whose every redraw adds the output's active
// crossover filters to its bands; offscreen.
#include "benchtiming.h"
#include "curveplotcurve.h"
#include "devicepreset.h"
#include "dynamiceqtablemodel.h"
#include "eqgui.h"
#include "eqmarker.h"
#include "eqtabledelegate.h"
#include "eqtablemodel.h"
#include "eventcounter.h"
#include "filterforeqitem.h"
#include "filterfromitem.h"
#include "biquadfilter.h"
#include "iirfilter.h"
#include "ochelper.h"
#include "oceqgui.h"
#include "oceqtablemodel.h"
#include "orvdeviceconfigrepo.h"
#include "plotstyle.h"
#include "presetdescription.h"
#include "serialfilter.h"
#include "treeitem.h"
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

const ORVDeviceConfigRepo &registry()
{
    static const ORVDeviceConfigRepo repo(QStringLiteral(":/config"), QStringLiteral(":/vt3config"),
                                          QStringLiteral(":/wmbrconfig"), QStringLiteral(":/userconfig"),
                                          QStringLiteral(":/vmconfig"));
    return repo;
}

const TreeItemAddress output{"device", "output", 0};

// A user preset (type 6501) whose output has the most it can: 20 active
// bands of every second-order kind and three active crossover filters (a
// subsonic Bessel high pass, an 8th-order Linkwitz-Riley high pass and a
// 4th-order Butterworth low pass), each designed on the default sampling
// of 8193 points.
std::unique_ptr<DevicePreset> crossoverOutputPreset()
{
    std::unique_ptr<DevicePreset> preset(registry().createPreset(6501));
    preset->setOutputCount(1);
    TreeItem *channel = preset->item(output);
    channel->setChildCount(QStringLiteral("eq"), 20);
    static const int types[] = {4, 6, 8, 4, 1, 3, 10, 4};
    const QList<TreeItem *> bands = channel->children(QStringLiteral("eq"));
    for (int i = 0; i < bands.size(); ++i) {
        TreeItem *band = bands.at(i);
        band->setChildValueIndex(QStringLiteral("eqtype"), types[i % 8]);
        band->setChildValue(QStringLiteral("frequency"), 25 * std::pow(1.4, i));
        band->setChildValue(QStringLiteral("gain"), (i % 2 ? 3.0 : -4.0) + i % 3);
        band->setChildValue(QStringLiteral("quality"), 0.7 + 0.2 * (i % 5));
        band->setChildValue(QStringLiteral("active"), true);
    }
    struct Crossover
    {
        int filterType; // 0 low pass, 1 high pass
        int characteristic; // 1 Bessel, 2 Butterworth, 3 Linkwitz-Riley
        int order;
        double frequency;
    };
    static const Crossover crossovers[] = {{1, 1, 2, 25.0}, {1, 3, 8, 80.0}, {0, 2, 4, 3000.0}};
    channel->setChildCount(QStringLiteral("filter"), 3);
    const QList<TreeItem *> filters = channel->children(QStringLiteral("filter"));
    for (int k = 0; k < 3; ++k) {
        TreeItem *filter = filters.at(k);
        filter->setChildValueIndex(QStringLiteral("filtertype"), crossovers[k].filterType);
        filter->setChildValueIndex(QStringLiteral("characteristic"), crossovers[k].characteristic);
        filter->setChildValue(QStringLiteral("order"), crossovers[k].order);
        filter->setChildValue(QStringLiteral("frequency"), crossovers[k].frequency);
        filter->setChildValue(QStringLiteral("active"), true);
    }
    return preset;
}

// An output tab's EQ part as the tabs set it up: plot over the band table,
// the plot drawn over the output's filters.
struct OutputEqPage
{
    OutputEqPage()
        : preset(crossoverOutputPreset())
        , model(preset.get(), output)
    {
        setUpPlotStyle();
        gui = new OcEqGui(&page);
        view = new QTableView(&page);
        gui->setGeometry(0, 0, 900, 420);
        view->setGeometry(0, 420, 900, 182);
        OcHelper::setupEqTable(gui, view, &model, preset->description());
        gui->setPresetOutput(preset.get(), output);
        gui->updateCurves();
        page.resize(900, 602);
        page.show();
        QCoreApplication::processEvents();
    }

    // The filters must shape the curve, or the figures would not be about
    // them: far below 0 dB at the plot's lowest frequency (the 80 Hz high
    // pass), close to the bands' sum in the middle.
    bool drawsTheCrossovers() const { return gui->sumCurve()->sample(0).y() < -60; }

    std::unique_ptr<DevicePreset> preset;
    OcEqTableModel model;
    QWidget page;
    OcEqGui *gui = nullptr;
    QTableView *view = nullptr;
};

// One redraw of the output plot: 20 bands and the serial chain of three
// crossover filters evaluated on the plot's grid, the curve set and the
// canvas replotted.
void ocUpdateCurvesOverCrossovers(benchmark::State &state)
{
    OutputEqPage page;
    if (!page.drawsTheCrossovers()) {
        state.SkipWithError("the crossover filters are not in the curve");
        return;
    }
    std::vector<double> milliseconds;
    milliseconds.reserve(state.max_iterations);
    for (auto _ : state) {
        const auto begin = Clock::now();
        page.gui->updateCurves();
        milliseconds.push_back(millisecondsSince(begin));
    }
    setTimingCounters(state, milliseconds);
}

// One pointer move dragging a marker of that output plot: frequency and
// gain written into the preset (the table follows), the curves redrawn
// over the crossover filters, the plot painted.
void ocDragOverCrossoversEveryMove(benchmark::State &state)
{
    OutputEqPage page;
    if (!page.drawsTheCrossovers()) {
        state.SkipWithError("the crossover filters are not in the curve");
        return;
    }
    OcEqGui &plot = *page.gui;
    EqMarker *marker = plot.markers().at(9);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(marker, &enter);
    const QPoint start = marker->pos() + marker->centreOffset() + plot.canvas()->pos();
    QMouseEvent press(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&plot, &press);
    EventCounter counter(QEvent::Paint);
    plot.canvas()->installEventFilter(&counter);
    int writes = 0;
    QObject::connect(page.preset.get(), &DevicePreset::valueChanged, [&writes] { ++writes; });

    std::vector<double> milliseconds;
    milliseconds.reserve(state.max_iterations);
    int n = 0;
    for (auto _ : state) {
        const double phase = 2 * M_PI * (n++) / 250.0;
        const QPoint pointer = start + QPoint(int(150 * std::sin(phase)), int(80 * std::sin(2 * phase)));
        const auto begin = Clock::now();
        QMouseEvent move(QEvent::MouseMove, pointer, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&plot, &move);
        plot.repaint();
        milliseconds.push_back(millisecondsSince(begin));
    }
    QMouseEvent release(QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&plot, &release);
    setTimingCounters(state, milliseconds);
    state.counters["canvas paints"] = benchmark::Counter(counter.count, benchmark::Counter::kAvgIterations);
    state.counters["preset writes"] = benchmark::Counter(writes, benchmark::Counter::kAvgIterations);
}

// The sum of 20 bands over the three crossover filters on all 8193 bins of
// the default sampling, in dB, computed as each filter's sampled response
// does: every filter works out e^(-jw) for each bin and each bin's level
// takes one logarithm per filter.
std::vector<double> sumBySampledResponses(const OcEqTableModel &model, const DevicePreset &preset)
{
    std::vector<double> sum(size_t(ZevAlgo::SamplingMetaData().pointCount), 0.0);
    const auto add = [&sum](const ZevAlgo::Filter &filter) {
        const std::vector<std::complex<float>> response = filter.sampledResponse();
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] += 10 * std::log10(std::norm(std::complex<double>(response[i])));
    };
    for (int row = 0; row < model.rowCount(); ++row)
        add(*filterForEqItem(model, row));
    ZevAlgo::SerialFilter chain;
    for (const TreeItem *item : preset.item(output)->children(QStringLiteral("filter")))
        chain.filters.push_back(std::shared_ptr<ZevAlgo::Filter>(filterFromItem(item)));
    add(chain);
    return sum;
}

// The powers e^(-j theta) and e^(-2j theta) of every bin, made once, as the
// plot makes them once for its own grid.
struct BinPowers
{
    BinPowers()
    {
        const ZevAlgo::SamplingMetaData sampling;
        for (int i = 0; i < sampling.pointCount; ++i) {
            const double theta = i * sampling.angularStep / sampling.sampleRate;
            z1.push_back(std::polar(1.0, -theta));
            z2.push_back(std::polar(1.0, -2.0 * theta));
        }
    }
    std::vector<std::complex<double>> z1;
    std::vector<std::complex<double>> z2;
};

// The same sum with the bins' powers made once and every biquad (band or
// crossover section) evaluated through them, the squared magnitudes
// multiplied per bin and one logarithm taken at the end.
std::vector<double> sumByBinPowers(const OcEqTableModel &model, const DevicePreset &preset, const BinPowers &bins)
{
    std::vector<const ZevAlgo::BiquadFilter *> sections;
    std::vector<std::unique_ptr<ZevAlgo::Filter>> owned;
    for (int row = 0; row < model.rowCount(); ++row)
        owned.push_back(filterForEqItem(model, row));
    for (const TreeItem *item : preset.item(output)->children(QStringLiteral("filter")))
        owned.push_back(filterFromItem(item));
    for (const auto &filter : owned) {
        if (const auto *biquad = dynamic_cast<const ZevAlgo::BiquadFilter *>(filter.get())) {
            sections.push_back(biquad);
        } else if (const auto *iir = dynamic_cast<const ZevAlgo::IirFilter *>(filter.get())) {
            for (const auto &section : iir->sections())
                sections.push_back(section.get());
        } else {
            return {}; // a kind this way does not cover
        }
    }
    std::vector<double> power(bins.z1.size(), 1.0);
    for (const ZevAlgo::BiquadFilter *section : sections) {
        for (size_t i = 0; i < power.size(); ++i)
            power[i] *= std::norm(section->responseAt(bins.z1[i], bins.z2[i]));
    }
    for (double &value : power)
        value = 10 * std::log10(value);
    return power;
}

// Both sums per move; the second is only timed when it gives the first's
// levels (within 1e-3 dB wherever the first is above -200 dB; the first
// rounds each response to single precision).
void ocCurvesOnDefaultSampling(benchmark::State &state)
{
    const auto preset = crossoverOutputPreset();
    OcEqTableModel model(preset.get(), output);
    const BinPowers bins;
    const bool byPowers = state.range(0) == 1;
    const std::vector<double> reference = sumBySampledResponses(model, *preset);
    const std::vector<double> fast = sumByBinPowers(model, *preset, bins);
    double worst = 0;
    for (size_t i = 1; i < reference.size() && fast.size() == reference.size(); ++i) {
        if (reference[i] > -200)
            worst = std::max(worst, std::abs(reference[i] - fast[i]));
    }
    if (!(reference.at(1) < -100) || fast.size() != reference.size() || worst > 1e-3) {
        state.SkipWithError("the sums differ or miss the crossover filters");
        return;
    }
    std::vector<double> milliseconds;
    milliseconds.reserve(state.max_iterations);
    for (auto _ : state) {
        const auto begin = Clock::now();
        std::vector<double> sum = byPowers ? sumByBinPowers(model, *preset, bins) : sumBySampledResponses(model, *preset);
        benchmark::DoNotOptimize(sum.data());
        milliseconds.push_back(millisecondsSince(begin));
    }
    setTimingCounters(state, milliseconds);
    state.counters["max_diff_dB"] = worst;
}

} // namespace

BENCHMARK(dragWritingEveryMove)->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(paintTwentyRowTable)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(ocUpdateCurvesOverCrossovers)->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(ocDragOverCrossoversEveryMove)->Iterations(1000)->Unit(benchmark::kMillisecond);
// Argument 0: through the sampled responses; 1: through the bins' powers.
BENCHMARK(ocCurvesOnDefaultSampling)->Arg(0)->Arg(1)->Iterations(300)->Unit(benchmark::kMillisecond);

SORVANE_WIDGET_BENCHMARK_MAIN()
