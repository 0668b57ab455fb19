/*
 * Times what a project open does to its presets, in separate parts: the check alone, the generic
 * range check alone, check with repair, reading stored XML, and all of these together. Each
 * benchmark first builds a Project, whose presets share one context and one static description,
 * outside the timed loop. The stored-preset benchmarks then write those presets to XML and read
 * them back through ProjectRepo, which supplies the same description. Work that would distort a
 * result, such as cloning and freeing presets, runs while timing is paused.
 */
#include "amplifiercharacteristic.h"
#include "builtinresources.h"
#include "commonconstants.h"
#include "deviceconfigrepo.h"
#include "devicepreset.h"
#include "orvdevicemodels.h"
#include "orvpresetdescription.h"
#include "orvpresetrepairs.h"
#include "presetcontext.h"
#include "presetxmlreader.h"
#include "presetxmlwriter.h"
#include "treeitem.h"
#include "treeitemaddress.h"

#include <QBuffer>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <vector>

// The check and repair pass that opening a project runs over its presets:
// 200 amplifier presets of one to six outputs with 20 EQs and 3 filters per
// output, every other one broken in several ways (old presets that predate
// the current rules, a measurement that is gone, a different amplifier).

namespace {

constexpr int presetCount = 200;

// Every repair logs a warning; the terminal would dominate the timing.
[[maybe_unused]] const bool quiet = [] {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return true;
}();

// Stands in for the project around a preset. It answers by the address's last tag alone, so
// outputs that ask for the same key get the same value.
class ProjectContext : public PresetContext
{
public:
    ProjectContext()
    {
        amplifier.setDeviceType(136, 0);
    }

    QVariant value(const TreeItemAddress &address) const override
    {
        const QString key = address.lastTag();
        if (key == QLatin1String("available-inputs"))
            return QVariant::fromValue(Orv::availableInputs(128));
        // The variant holds a pointer into this object, so it is valid only as long as the context
        // lives.
        if (key == QLatin1String("amplifier-characteristic"))
            return QVariant::fromValue(static_cast<const AmplifierCharacteristic *>(&amplifier));
        if (key == QLatin1String("measurement-delay"))
            return 12.0;
        return QVariant();
    }
    bool has(const TreeItemAddress &address) const override
    {
        const QString key = address.lastTag();
        // Measurements count as present for indices below 8. That covers the ids 1 to 6 of the
        // intact presets but not the 40 that the broken ones carry.
        if (key == QLatin1String("measurement-delay"))
            return address.lastIndex() < 8;
        return key == QLatin1String("available-inputs") || key == QLatin1String("amplifier-characteristic");
    }

    AmplifierCharacteristic amplifier;
};

const OrvPresetDescription *description()
{
    // Built on the first call, which comes from a Project's constructor, so the loading falls
    // before the timed loops. The built-in descriptions are initialised before the description is
    // made from its resource path.
    static std::unique_ptr<OrvPresetDescription> d = [] {
        initBuiltinDescriptions();
        return std::make_unique<OrvPresetDescription>(QStringLiteral(":/config"));
    }();
    return d.get();
}

// Builds preset n in a repeatable way. Since both the output count and the damage follow from n,
// the broken presets (even n) have 1, 3 or 5 outputs and the intact ones 2, 4 or 6: n = 4 gives a
// broken preset with five outputs, n = 7 an intact one with two.
std::unique_ptr<DevicePreset> projectPreset(ProjectContext *context, int n)
{
    auto preset = std::make_unique<DevicePreset>(description());
    preset->setContext(context);
    const int outputs = 1 + n % 6;
    preset->setOutputCount(outputs);
    for (int i = 0; i < outputs; ++i) {
        preset->output(i)->setChildCount(QStringLiteral("eq"), 20);
        preset->output(i)->setChildCount(QStringLiteral("filter"), 3);
        preset->setValue(TreeItemAddress{"device", "output", i, "inputtype"}, i % 2 ? 3 : 4);
        preset->setValue(TreeItemAddress{"device", "output", i, "measurement-id"}, 1 + i);
    }
    preset->setValue(TreeItemAddress{"device", "xover-type"}, 2);
    if (n % 2 == 0) {
        TreeItem *device = preset->deviceItem();
        device->setChildValue(QStringLiteral("delay-locked"), false);
        device->setChildValue(QStringLiteral("measurement-mic-distance"), 120.0);
        for (int i = 0; i < outputs; ++i) {
            TreeItem *output = preset->output(i);
            output->setChildValue(QStringLiteral("delay"), 100 + i);
            // Replaces the id 1 + i set above with one that the context does not have.
            output->setChildValue(QStringLiteral("measurement-id"), 40);
            output->setChildValue(QStringLiteral("iirs-configurable"), true);
            output->setChildValue(QStringLiteral("extgain"), 20.0);
        }
    }
    return preset;
}

struct Project
{
    // Declared before the presets, which are given a pointer to it, so that it is built before
    // them and destroyed after them.
    ProjectContext context;
    std::vector<std::unique_ptr<DevicePreset>> presets;

    Project()
    {
        for (int n = 0; n < presetCount; ++n)
            presets.push_back(projectPreset(&context, n));
    }
};

void findIssues(benchmark::State &state)
{
    Project project;
    long long issues = 0;
    for (auto _ : state) {
        // Restarts in each iteration, so that the counter shows one pass over the presets and does
        // not grow with the number of iterations.
        issues = 0;
        for (const auto &preset : project.presets)
            issues += preset->findIssues().size();
    }
    state.counters["issues"] = double(issues);
}

// The generic value-range check alone, which the ORV check starts with.
void baseCheckOnly(benchmark::State &state)
{
    Project project;
    long long issues = 0;
    for (auto _ : state) {
        issues = 0;
        // The qualified name calls the base class's check directly instead of the ORV one. The gap
        // to findIssues is then the cost of the ORV rules.
        for (const auto &preset : project.presets)
            issues += preset->description()->PresetDescription::findIssues(preset.get()).size();
    }
    state.counters["issues"] = double(issues);
}

// The whole project-open pass: check, repair, check again.
void checkAndRepair(benchmark::State &state)
{
    Project project;
    long long repaired = 0;
    long long left = 0;
    for (auto _ : state) {
        // Repairing changes a preset, so each iteration needs fresh clones; otherwise later
        // iterations would find the repairs already made.
        state.PauseTiming();
        std::vector<std::unique_ptr<DevicePreset>> copies;
        for (const auto &preset : project.presets)
            copies.emplace_back(preset->clone());
        state.ResumeTiming();
        repaired = 0;
        left = 0;
        for (const auto &preset : copies) {
            repaired += Orv::fixPresetIssues(preset.get(), preset->findIssues()).size();
            // The second check counts the issues that the repair did not remove.
            left += preset->findIssues().size();
        }
        state.PauseTiming();
        // Cleared while paused, because the vector's own destructor runs after ResumeTiming() and
        // would be timed.
        copies.clear();
        state.ResumeTiming();
    }
    state.counters["repaired"] = double(repaired);
    state.counters["left"] = double(left);
}

// What the project's rows hold: each preset as a document of its own type.
constexpr int orvPresetType = 6500;

// Resolves just the one type id that projectDocuments() writes into the presets; another id gets a
// null description. The returned description still belongs to the static in description().
class ProjectRepo : public DeviceConfigRepo
{
public:
    PresetDescription *presetDescription(int presetTypeId) const override
    {
        return presetTypeId == orvPresetType ? const_cast<OrvPresetDescription *>(description()) : nullptr;
    }
    std::unique_ptr<PresetBinaryFileMapperInterface> createMapper(int) const override
    {
        throw std::logic_error("not benchmarked");
    }
    AbstractPresetPreprocessor *presetPreprocessor(DeviceTypeId) const override { return nullptr; }
};

QList<QByteArray> projectDocuments(const Project &project)
{
    QList<QByteArray> documents;
    for (const auto &preset : project.presets) {
        // Sets the id that ProjectRepo knows before writing, so that the reader can find the
        // description again. This changes the project's presets although the project is const,
        // since a const unique_ptr still gives access to a mutable object.
        preset->setPresetTypeId(orvPresetType);
        documents.append(PresetXmlWriter::writeToArray(*preset));
    }
    return documents;
}

// The work of opening one stored preset, out of line so that a profiler can
// count it alone (valgrind --toggle-collect='*openOneStoredPreset*'): read, check,
// repair what the check found and check again. Freeing the preset is not
// part of it.
[[gnu::noinline]] std::unique_ptr<DevicePreset> openOneStoredPreset(QByteArray &document, const ProjectRepo &repo,
                                                                PresetContext *context, long long *repaired)
{
    QBuffer buffer(&document);
    std::unique_ptr<DevicePreset> preset(PresetXmlReader::loadPreset(&buffer, &repo));
    // A document that does not read gives null, which openStoredPresets() reports as an error.
    if (!preset)
        return nullptr;
    // Set before the check, so that rules which depend on the project can ask for its values.
    preset->setContext(context);
    const QList<PresetIssue> issues = preset->findIssues();
    // A preset without issues skips both the repair and the second check, so the time depends on
    // how many presets are broken.
    if (!issues.isEmpty()) {
        *repaired += Orv::fixPresetIssues(preset.get(), issues).size();
        benchmark::DoNotOptimize(preset->findIssues());
    }
    return preset;
}

// Does only the first step of openOneStoredPreset(), so the difference between the two benchmarks
// is the cost of check and repair.
[[gnu::noinline]] std::unique_ptr<DevicePreset> readOneStoredPreset(QByteArray &document, const ProjectRepo &repo)
{
    QBuffer buffer(&document);
    return std::unique_ptr<DevicePreset>(PresetXmlReader::loadPreset(&buffer, &repo));
}

// Reading the 200 stored presets alone.
void readPresets(benchmark::State &state)
{
    Project project;
    ProjectRepo repo;
    QList<QByteArray> documents = projectDocuments(project);
    // Holds the presets until timing is paused, which keeps their destruction out of the result.
    std::vector<std::unique_ptr<DevicePreset>> read(documents.size());
    for (auto _ : state) {
        for (int i = 0; i < documents.size(); ++i)
            read[size_t(i)] = readOneStoredPreset(documents[i], repo);
        state.PauseTiming();
        for (auto &preset : read)
            preset.reset();
        state.ResumeTiming();
    }
}

// Reading, checking and repairing the 200 stored presets, one after the
// other, as a project open does in each worker.
void openStoredPresets(benchmark::State &state)
{
    Project project;
    ProjectRepo repo;
    QList<QByteArray> documents = projectDocuments(project);
    std::vector<std::unique_ptr<DevicePreset>> opened(documents.size());
    long long repaired = 0;
    for (auto _ : state) {
        repaired = 0;
        for (int i = 0; i < documents.size(); ++i)
            opened[size_t(i)] = openOneStoredPreset(documents[i], repo, &project.context, &repaired);
        state.PauseTiming();
        for (auto &preset : opened) {
            // Tested while paused; without it, documents that fail to read would pass as a very
            // fast open.
            if (!preset)
                state.SkipWithError("a stored preset did not read");
            preset.reset();
        }
        state.ResumeTiming();
    }
    state.counters["repaired"] = double(repaired);
}

} // namespace

BENCHMARK(findIssues)->Unit(benchmark::kMillisecond);
BENCHMARK(baseCheckOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(checkAndRepair)->Unit(benchmark::kMillisecond);
BENCHMARK(readPresets)->Unit(benchmark::kMillisecond);
BENCHMARK(openStoredPresets)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
