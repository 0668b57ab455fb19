#include "axisadjuster.h"
#include "curveplot.h"
#include "eventcounter.h"
#include "frequencyscaledraw.h"
#include "plotstyle.h"
#include "scalelevelmeter.h"
#include "widgetbenchmain.h"

#include <qwt_scale_engine.h>

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>

#include <vector>

namespace {

// One 20 ms tick of the controller's 16 meters: each computes its fall from
// the clock and repaints its bar. The bars fall from staggered levels on a
// clock that advances 20 ms per tick; new levels arrive every 5 ticks, as
// monitoring data does.
void levelMeterTick(benchmark::State &state)
{
    setUpPlotStyle();
    QWidget panel;
    auto *layout = new QHBoxLayout(&panel);
    qint64 now = 0;
    // A figure that shows that painting took place.
    EventCounter counter(QEvent::Paint);
    std::vector<ScaleLevelMeter *> meters;
    for (int i = 0; i < 16; ++i) {
        auto *meter = new ScaleLevelMeter(&panel);
        meter->meter()->setClock([&now] { return now; });
        meter->setRange(-60, 0, 7);
        meter->setInverted(i >= 12);
        meter->setWidth(11);
        meter->setCornerRadius(5);
        meter->setLeftSideUnrounded(true);
        meter->setMinimumHeight(150);
        layout->addWidget(meter);
        meters.push_back(meter);
        meter->meter()->installEventFilter(&counter);
    }
    panel.show();
    // No event loop runs below: the meters' own timers stay silent and the
    // benchmark drives the ticks.
    QCoreApplication::processEvents();
    counter.count = 0;

    int tick = 0;
    for (auto _ : state) {
        now += 20;
        if (tick++ % 5 == 0) {
            for (size_t i = 0; i < meters.size(); ++i)
                meters[i]->setLevel(-3.0 * ((tick + int(i) * 7) % 20));
        }
        for (ScaleLevelMeter *meter : meters) {
            QMetaObject::invokeMethod(meter->meter(), "onRedrawTimout", Qt::DirectConnection);
            meter->meter()->repaint();
        }
    }
    state.counters["meter paints"] = benchmark::Counter(counter.count, benchmark::Counter::kAvgIterations);
}

// A designer plot with its grid, the frequency axis and the gain axis's
// editors open, resized back and forth and painted each time.
void curvePlotResize(benchmark::State &state)
{
    setUpPlotStyle();
    CurvePlot plot(nullptr, QStringLiteral("frequency [Hz]"), QStringLiteral("SPL [dB]"));
    plot.setAxisScaleEngine(QwtPlot::xBottom, new QwtLogScaleEngine(10));
    plot.setAxisScale(QwtPlot::xBottom, 20, 20000);
    plot.setAxisScaleDiv(QwtPlot::xBottom, frequencyScaleDiv());
    plot.setAxisScaleDraw(QwtPlot::xBottom, new FrequencyScaleDraw);
    plot.setAxisScale(QwtPlot::yLeft, 60, 120);
    auto *adjuster = new AxisAdjuster(QwtPlot::yLeft, 0, 200, 5, &plot);
    plot.resize(900, 400);
    plot.show();
    adjuster->showEditors(true);
    QCoreApplication::processEvents();
    // A figure that shows that painting took place.
    EventCounter counter(QEvent::Paint);
    plot.canvas()->installEventFilter(&counter);

    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        plot.resize(wide ? QSize(1100, 480) : QSize(900, 400));
        plot.repaint();
    }
    state.counters["canvas paints"] = benchmark::Counter(counter.count, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(levelMeterTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(curvePlotResize)->Unit(benchmark::kMicrosecond);

SORVANE_WIDGET_BENCHMARK_MAIN()
