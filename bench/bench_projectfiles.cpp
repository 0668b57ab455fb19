/*
 * Times work on a stored preset project: loading the preset list, the steps of that load on their
 * own, reading a saved copy, and writing, exporting and reopening files. The benchmarks work on
 * the one project that project() returns, so those that change how its list is read or filled put
 * it back before they end. Files go into the project's folder under a name per benchmark. Inputs
 * are gathered before the timing loop, so only the loop bodies count.
 */
#include "benchproject.h"
#include "corebenchmain.h"
#include "dbmanager.h"
#include "defaultflatmeasurementlistmodel.h"
#include "devicepreset.h"
#include "orvdeviceconfigrepo.h"
#include "orvpresetcontext.h"
#include "orvpresetrepairs.h"
#include "presetissue.h"
#include "presetlistsqlmodel.h"
#include "presetxmlreader.h"
#include "resourceset.h"
#include "treeitem.h"
#include "treeitemaddress.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QSqlRecord>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

// Opening, saving and exporting a designer project of 200 enciphered 4-way
// presets (benchproject.h).

namespace {

using namespace BenchProject;

// Argument pool: 0 reads row by row in the GUI thread, as landed; 1 parses
// in the thread pool.
void selectPresets(benchmark::State &state)
{
    // The setting is static and holds for the whole process, so it is turned on again at the end;
    // otherwise the run with argument 0 would slow or change the benchmarks after it.
    PresetListSqlModel::setReadsInPool(state.range(0) != 0);
    PresetListSqlModel *presets = project().db->presetList();
    for (auto _ : state)
        benchmark::DoNotOptimize(presets->select());
    state.counters["presets"] = presets->rowCount();
    state.counters["per preset"] = perPreset(presets->rowCount());
    PresetListSqlModel::setReadsInPool(true);
}

// The open dialog's verdict on a saved project: every stored preset parsed.
void readProjectFileVerdict(benchmark::State &state)
{
    PresetListSqlModel::setReadsInPool(state.range(0) != 0);
    Project &p = project();
    const QString path = p.folder.filePath(QStringLiteral("verdict.orvp"));
    // Copied once, ahead of the timing. The file has the rows of the open project, so that
    // project's row count serves for the figure per preset.
    p.db->backupDb(path);
    for (auto _ : state)
        benchmark::DoNotOptimize(DbManager::readProjectFileInfo(p.registry.get(), path));
    state.counters["per preset"] = perPreset(p.db->presetList()->rowCount());
    PresetListSqlModel::setReadsInPool(true);
}

// The parts of select() per preset, on their own: reading the rows,
// deciphering, parsing, checking.
void readRows(benchmark::State &state)
{
    PresetListSqlModel *presets = project().db->presetList();
    for (auto _ : state) {
        // The qualified call runs the base class's select() and so leaves out what the preset list
        // adds to it.
        presets->QSqlTableModel::select();
        // With SQLite the base model fetches rows in batches of 255: 200 presets come with the
        // first, 600 would take two more calls.
        while (presets->canFetchMore())
            presets->fetchMore();
    }
    state.counters["per preset"] = perPreset(presets->rowCount());
    // Runs the list's own select() again, so that the next benchmark finds the presets loaded and
    // not just the rows.
    presets->select();
}

// Takes the stored values out of the model first, so the loop times plainPresetXml() without the
// record lookups.
void decipherPresets(benchmark::State &state)
{
    PresetListSqlModel *presets = project().db->presetList();
    QList<QByteArray> stored;
    for (int row = 0; row < presets->rowCount(); ++row)
        stored.append(presets->record(row).value(QStringLiteral("xml")).toByteArray());
    for (auto _ : state) {
        for (const QByteArray &value : qAsConst(stored))
            benchmark::DoNotOptimize(PresetListSqlModel::plainPresetXml(value));
    }
    state.counters["per preset"] = perPreset(stored.size());
}

// Each pass builds and destroys a preset for every row, so the time includes freeing them.
void parsePresets(benchmark::State &state)
{
    Project &p = project();
    PresetListSqlModel *presets = p.db->presetList();
    QList<QByteArray> plain;
    for (int row = 0; row < presets->rowCount(); ++row)
        plain.append(presets->rawPresetXml(row));
    for (auto _ : state) {
        // The reference is not const because QBuffer takes a pointer to a modifiable array and
        // works on it without a copy.
        for (QByteArray &xml : plain) {
            QBuffer buffer(&xml);
            std::unique_ptr<DevicePreset> preset(PresetXmlReader::loadPreset(&buffer, p.registry.get()));
            benchmark::DoNotOptimize(preset.get());
        }
    }
    state.counters["per preset"] = perPreset(plain.size());
    // Size of the first preset only; value(0) gives an empty array, and so 0, if the list has no
    // rows.
    state.counters["XML bytes"] = double(plain.value(0).size());
}

// Works on presets the list has already parsed and still owns; they are not deleted here.
void checkPresets(benchmark::State &state)
{
    PresetListSqlModel *presets = project().db->presetList();
    for (auto _ : state) {
        for (int row = 0; row < presets->rowCount(); ++row) {
            const DevicePreset *preset = presets->presetAt(row);
            benchmark::DoNotOptimize(ResourceSet(preset).allFit());
            benchmark::DoNotOptimize(preset->findIssues());
        }
    }
    state.counters["per preset"] = perPreset(presets->rowCount());
}

void saveProject(benchmark::State &state)
{
    Project &p = project();
    const QString path = p.folder.filePath(QStringLiteral("saved.orvp"));
    for (auto _ : state)
        benchmark::DoNotOptimize(p.db->backupDb(path));
    // Read after the loop, so it is the size of the last copy; each pass writes to the same path.
    state.counters["bytes"] = double(QFile(path).size());
}

void exportDeviceDefinition(benchmark::State &state)
{
    Project &p = project();
    const QString path = p.folder.filePath(QStringLiteral("hall.ddd"));
    for (auto _ : state)
        benchmark::DoNotOptimize(p.db->exportProject(path));
    state.counters["bytes"] = double(QFile(path).size());
}

// What the manager window does before it uploads a device definition.
void openAndVerifyDeviceDefinition(benchmark::State &state)
{
    Project &p = project();
    const QString path = p.folder.filePath(QStringLiteral("check.ddd"));
    p.db->exportProject(path);
    bool valid = false;
    for (auto _ : state) {
        // The file is opened and, as the pointer leaves scope, closed in each pass; both are part
        // of the time.
        const std::unique_ptr<DbManager> file = DbManager::openReadOnly(p.registry.get(), path);
        valid = file->hasValidDddSignature();
    }
    // Shown as 1 or 0, from the last pass.
    state.counters["valid"] = valid;
}

} // namespace

// Each Arg is a run of its own, so the results for pool:0 and pool:1 stand side by side.
BENCHMARK(selectPresets)->ArgName("pool")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(readProjectFileVerdict)->ArgName("pool")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(readRows)->Unit(benchmark::kMillisecond);
BENCHMARK(decipherPresets)->Unit(benchmark::kMillisecond);
BENCHMARK(parsePresets)->Unit(benchmark::kMillisecond);
BENCHMARK(checkPresets)->Unit(benchmark::kMillisecond);
BENCHMARK(saveProject)->Unit(benchmark::kMillisecond);
BENCHMARK(exportDeviceDefinition)->Unit(benchmark::kMillisecond);
BENCHMARK(openAndVerifyDeviceDefinition)->Unit(benchmark::kMillisecond);

SORVANE_PROJECT_BENCHMARK_MAIN()
