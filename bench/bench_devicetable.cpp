// The device table under a steady stream of updates: 64 simulated devices,
// each changing its device data, its active preset position and its busy
// state and sending monitoring data ten times a second. One iteration is one
// 100 ms round of all 64 devices' updates as the GUI thread handles them
// (model notifications, the view's reaction) plus an offscreen repaint of the
// view with its index widgets; the round's GUI-thread time is measured. The
// argument is the number of rows the view shows: all 64, or the 20 of a
// manager window of ordinary size. The table's debug lines are filtered out,
// as a release log without debug output would.
#include "devicetablefixture.h"
#include "monitoringdata.h"
#include "orvdeviceoverviewdelegate.h"
#include "stylesheet.h"
#include "widgetbenchmain.h"

#include <QHeaderView>
#include <QLoggingCategory>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <vector>

namespace {

constexpr int deviceCount = 64;

void updateRoundOf64Devices(benchmark::State &state)
{
    DeviceTableFixture fixture;
    if (!fixture.isValid()) {
        state.SkipWithError("no working project");
        return;
    }
    QList<SerialPortInfo> ports;
    for (int i = 0; i < deviceCount / 2; ++i)
        ports.append(DeviceTableFixture::portNamed(QStringLiteral("ttyUSB%1").arg(i)));
    if (!fixture.offer(ports)) {
        state.SkipWithError("ports not listed");
        return;
    }
    OrvDeviceOverviewModel *model = fixture.makeModel(false);
    // Half of them on ports (busy state by port), half port-less.
    std::vector<Device *> devices;
    for (int i = 0; i < deviceCount; ++i) {
        Device *device = i < deviceCount / 2 ? static_cast<Device *>(fixture.directDevice(ports.at(i)))
                                             : fixture.mockDevice(i == deviceCount / 2);
        fixture.manager()->announceDevice(device);
        devices.push_back(device);
    }

    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const int visibleRows = int(state.range(0));
    QTableView view;
    view.setStyleSheet(loadStyleSheet());
    new OrvDeviceOverviewDelegate(&view);
    view.setModel(model);
    view.verticalHeader()->hide();
    view.verticalHeader()->setDefaultSectionSize(30);
    view.resize(1000, 30 + 30 * visibleRows);
    view.show();
    QCoreApplication::processEvents();
    // The first paint makes the index widgets; it is not measured.
    view.grab();

    std::vector<double> milliseconds;
    int round = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < deviceCount; ++i) {
            Device *device = devices[size_t(i)];
            emit device->receivedMonitoringData(device, MonitoringData(), 0);
            emit device->deviceDataChanged(device);
            emit device->activePresetPositionChanged((round + i) % 3, (round + i) % 2 == 0);
            if (i < deviceCount / 2)
                emit fixture.manager()->portBusyStateChanged(ports.at(i));
        }
        QCoreApplication::processEvents();
        view.grab();
        milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
        ++round;
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    const auto at = [&](double share) { return milliseconds.at(size_t(share * double(milliseconds.size() - 1))); };
    state.counters["mean_ms"] = std::accumulate(milliseconds.begin(), milliseconds.end(), 0.0) / double(milliseconds.size());
    state.counters["p50_ms"] = at(0.5);
    state.counters["p95_ms"] = at(0.95);
    state.counters["max_ms"] = milliseconds.back();
    state.counters["rows"] = model->rowCount();
}

} // namespace

BENCHMARK(updateRoundOf64Devices)->Arg(64)->Arg(20)->Iterations(300)->Unit(benchmark::kMillisecond);

SORVANE_WIDGET_BENCHMARK_MAIN()
