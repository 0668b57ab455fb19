#include "benchfixture.h"
#include "benchproject.h"
#include "benchtiming.h"
#include "corebenchmain.h"
#include "dbmanager.h"
#include "presetlistsqlmodel.h"
#include "presetmanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <numeric>

#include <benchmark/benchmark.h>

// The preset manager on the project of 200 enciphered 4-way presets
// (benchproject.h): opening a project file, saving it, a device-type switch
// that adapts every preset, and the flash image built by the real srec_cat.

namespace {

using namespace BenchProject;

// The tool folder of the flash image: srec_cat and the loader it writes.
// Made before the project: starting a process marks every page of the
// process copy-on-write, and the first open would pay a page fault for each
// page of the project's presets that it frees.
struct Tools
{
    QTemporaryDir folder;

    Tools()
    {
        QFile::link(QStringLiteral("/usr/bin/srec_cat"), folder.filePath(PresetManager::srecCatProgramName()));
        QProcess::execute(QStringLiteral("/usr/bin/srec_cat"),
                          {QStringLiteral("-generate"), QStringLiteral("0"), QStringLiteral("0x4000"),
                           QStringLiteral("-repeat-string"), QStringLiteral("loader"), QStringLiteral("-o"),
                           folder.filePath(QStringLiteral("orv_v1.0.ldr")), QStringLiteral("-intel")});
    }
};

struct Manager
{
    QString projectFile;
    // The same project with presets that every load repairs.
    QString unrepairedFile;
    Tools tools;
    std::unique_ptr<PresetManager> manager;

    Manager()
    {
        Project &p = project();
        projectFile = p.folder.filePath(QStringLiteral("bench.orvp"));
        p.db->backupDb(projectFile);
        unrepairedFile = p.folder.filePath(QStringLiteral("unrepaired.orvp"));
        p.db->backupDb(unrepairedFile);
        {
            QSqlDatabase file = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("unrepaired"));
            file.setDatabaseName(unrepairedFile);
            file.open();
            QSqlQuery update(file);
            update.prepare(QStringLiteral("UPDATE presets SET xml=? WHERE pos=?"));
            for (int n = 0; n < presetCount; ++n) {
                update.addBindValue(PresetListSqlModel::storedPresetXml(*p.fourWayPreset(n, false)));
                update.addBindValue(n);
                update.exec();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("unrepaired"));
        manager = std::make_unique<PresetManager>(p.registry.get(), p.db.get(), 16);
        manager->setToolDirectory(tools.folder.path());
    }
};

Manager &manager()
{
    return BenchFixture::shared<Manager>();
}

// What opening a project file does: the open dialog's summary, the read
// into the working project, the repairs and the reload of the working preset.
// Argument pool: 0 reads row by row in the GUI thread, as landed; 1 reads,
// checks and writes in the thread pool.
void open(benchmark::State &state, const QString &file)
{
    Manager &m = manager();
    PresetListSqlModel::setReadsInPool(state.range(0) != 0);
    bool read = false;
    bool repaired = false;
    // Each step's share, as means over the iterations.
    std::vector<double> verdict, load, finish, total;
    for (auto _ : state) {
        const auto begin = BenchTiming::Clock::now();
        benchmark::DoNotOptimize(DbManager::readProjectFileInfo(project().registry.get(), file));
        verdict.push_back(BenchTiming::millisecondsSince(begin));
        const auto loading = BenchTiming::Clock::now();
        read = m.manager->loadProject(file);
        load.push_back(BenchTiming::millisecondsSince(loading));
        const auto finishing = BenchTiming::Clock::now();
        repaired = m.manager->finishProjectLoad();
        finish.push_back(BenchTiming::millisecondsSince(finishing));
        total.push_back(BenchTiming::millisecondsSince(begin));
    }
    const auto mean = [](const std::vector<double> &ms) {
        return std::accumulate(ms.begin(), ms.end(), 0.0) / double(std::max<size_t>(ms.size(), 1));
    };
    BenchTiming::setTimingCounters(state, total);
    state.counters["verdict_ms"] = mean(verdict);
    state.counters["load_ms"] = mean(load);
    state.counters["finish_ms"] = mean(finish);
    state.counters["file_kB"] = double(QFileInfo(file).size()) / 1024.0;
    state.counters["read"] = read;
    state.counters["repaired"] = repaired;
    state.counters["presets"] = m.manager->presetCount();
    PresetListSqlModel::setReadsInPool(true);
}

void openProject(benchmark::State &state)
{
    open(state, manager().projectFile);
}

// Every preset of the file is repaired and written back.
void openProjectNeedingRepairs(benchmark::State &state)
{
    open(state, manager().unrepairedFile);
}

// Its three steps apart.
void readFileInfo(benchmark::State &state)
{
    Manager &m = manager();
    for (auto _ : state)
        benchmark::DoNotOptimize(DbManager::readProjectFileInfo(project().registry.get(), m.projectFile));
}

void loadProjectFile(benchmark::State &state)
{
    Manager &m = manager();
    for (auto _ : state)
        benchmark::DoNotOptimize(m.manager->loadProject(m.projectFile));
}

void finishProjectLoad(benchmark::State &state)
{
    Manager &m = manager();
    for (auto _ : state) {
        state.PauseTiming();
        m.manager->loadProject(m.projectFile);
        state.ResumeTiming();
        m.manager->finishProjectLoad();
    }
}

void saveProject(benchmark::State &state)
{
    Manager &m = manager();
    const QString path = project().folder.filePath(QStringLiteral("saved.orvp"));
    int saved = 0;
    for (auto _ : state)
        m.manager->saveProject(path, [&saved] { ++saved; }, [] {});
    state.counters["saved"] = double(saved) / double(state.iterations());
}

// Two device types of one description: every preset is rewritten and
// repaired, nothing is reset.
void switchDeviceType(benchmark::State &state)
{
    Manager &m = manager();
    int type = 136;
    for (auto _ : state) {
        type = type == 136 ? 145 : 136;
        m.manager->setCurrentDeviceTypeId(type);
    }
    state.counters["presets"] = m.manager->presetCount();
    state.counters["per preset"] = perPreset(m.manager->presetCount());
}

// The image of the first n presets (the others are removed from the working
// project first), 16 Mbit.
void buildFlashImage(benchmark::State &state)
{
    Manager &m = manager();
    const int n = int(state.range(0));
    QSqlQuery query(project().db->database());
    query.prepare(QStringLiteral("DELETE FROM presets WHERE pos >= ?"));
    query.addBindValue(n);
    query.exec();
    project().db->refreshTableObjects();
    const QString path = project().folder.filePath(QStringLiteral("image.flash"));
    int built = 0;
    for (auto _ : state)
        m.manager->exportBinaryProject(path, [&built] { ++built; }, [] {});
    state.counters["presets"] = m.manager->presetCount();
    state.counters["built"] = double(built) / double(state.iterations());
    state.counters["bytes"] = double(QFile(path).size());
}

} // namespace

BENCHMARK(openProject)->ArgName("pool")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(openProjectNeedingRepairs)->ArgName("pool")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(readFileInfo)->Unit(benchmark::kMillisecond);
BENCHMARK(loadProjectFile)->Unit(benchmark::kMillisecond);
BENCHMARK(finishProjectLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(saveProject)->Unit(benchmark::kMillisecond);
BENCHMARK(switchDeviceType)->Unit(benchmark::kMillisecond);
// Removes presets: runs last, the larger project first.
BENCHMARK(buildFlashImage)->Arg(32)->Arg(8)->Unit(benchmark::kMillisecond);

SORVANE_PROJECT_BENCHMARK_MAIN()
