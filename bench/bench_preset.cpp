#include "aescrypt.h"
#include "benchfixture.h"
#include "builtinresources.h"
#include "commonconstants.h"
#include "deviceconfigrepo.h"
#include "devicepreset.h"
#include "presetdescription.h"
#include "presetxmlreader.h"
#include "presetxmlwriter.h"

#include "benchproject.h"

#include "../tests/libquennet/preset/maximalpreset.h"
#include "../tests/libquennet/preset/tst_presetxmlreader_reference.h"
#include "../tests/libquennet/preset/tst_presetxmlwriter_reference.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

// Presets of the largest shape the ORV description allows: 8 inputs with 20
// EQs, 6 outputs with 20 EQs, 3 filters, a crossover FIR with 10 EQs and 2048
// FIR taps each. A project holds up to about a hundred of them.
namespace {

constexpr int orvPresetType = 6500;

class OrvOnlyRepo : public DeviceConfigRepo
{
public:
    OrvOnlyRepo()
    {
        initBuiltinDescriptions();
        m_description = std::make_unique<PresetDescription>(QStringLiteral(":/config"));
    }
    PresetDescription *presetDescription(int presetTypeId) const override
    {
        return presetTypeId == orvPresetType ? m_description.get() : nullptr;
    }
    std::unique_ptr<PresetBinaryFileMapperInterface> createMapper(int) const override
    {
        throw std::logic_error("not benchmarked");
    }
    AbstractPresetPreprocessor *presetPreprocessor(DeviceTypeId) const override { return nullptr; }

private:
    std::unique_ptr<PresetDescription> m_description;
};

OrvOnlyRepo &repo()
{
    return BenchFixture::shared<OrvOnlyRepo>();
}

const DevicePreset &maximalPreset()
{
    static std::unique_ptr<DevicePreset> preset(makeMaximalPreset(repo().presetDescription(orvPresetType), orvPresetType));
    return *preset;
}

// Argument 0: the product reader; 1: the reader it replaced, kept as the
// tests' reference, for comparison in the same run.
std::unique_ptr<DevicePreset> parse(const QByteArray &document, const DeviceConfigRepo *registry, bool reference)
{
    QByteArray copy = document;
    QBuffer buffer(&copy);
    return std::unique_ptr<DevicePreset>(reference ? ReferencePresetXmlReader::loadPreset(&buffer, registry)
                                                   : PresetXmlReader::loadPreset(&buffer, registry));
}

std::unique_ptr<DevicePreset> parse(const QByteArray &document)
{
    return parse(document, &repo(), false);
}

void parseDocument(benchmark::State &state, const QByteArray &document, const DeviceConfigRepo *registry)
{
    const bool reference = state.range(0) != 0;
    for (auto _ : state) {
        std::unique_ptr<DevicePreset> preset = parse(document, registry, reference);
        if (!preset)
            state.SkipWithError("the document did not load");
        benchmark::DoNotOptimize(preset.get());
        // Freeing the tree is not part of opening a project.
        state.PauseTiming();
        preset.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * document.size());
    state.counters["document_bytes"] = document.size();
}

void parseMaximalPreset(benchmark::State &state)
{
    parseDocument(state, PresetXmlWriter::writeToArray(maximalPreset()), &repo());
}

// A preset of the benchmark project (benchproject.h): a 4-way design with 20
// EQs, 3 filters and a 256-tap crossover FIR per output, as projects store it.
void parseProjectPreset(benchmark::State &state)
{
    BenchProject::Project &project = BenchProject::project();
    parseDocument(state, project.db->presetList()->rawPresetXml(0), project.registry.get());
}

void decipherAndParseMaximalPreset(benchmark::State &state)
{
    const QByteArray key(defaultCipherKeyText);
    const QByteArray stored = AesCrypt::encrypt(PresetXmlWriter::writeToArray(maximalPreset()), key);
    for (auto _ : state) {
        std::unique_ptr<DevicePreset> preset = parse(AesCrypt::decrypt(stored, key));
        if (!preset)
            state.SkipWithError("the document did not load");
        benchmark::DoNotOptimize(preset.get());
        state.PauseTiming();
        preset.reset();
        state.ResumeTiming();
    }
}

void writeMaximalPreset(benchmark::State &state)
{
    const DevicePreset &preset = maximalPreset();
    for (auto _ : state)
        benchmark::DoNotOptimize(PresetXmlWriter::writeToArray(preset));
}

// The QXmlStreamWriter path the direct writer replaced, for comparison in
// the same run; both write the same bytes.
void writeMaximalPresetStreamWriter(benchmark::State &state)
{
    const DevicePreset &preset = maximalPreset();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReferencePresetXmlWriter::document(preset));
}

void writeAndEncryptMaximalPreset(benchmark::State &state)
{
    const QByteArray key(defaultCipherKeyText);
    const DevicePreset &preset = maximalPreset();
    for (auto _ : state)
        benchmark::DoNotOptimize(AesCrypt::encrypt(PresetXmlWriter::writeToArray(preset), key));
}

void cloneMaximalPreset(benchmark::State &state)
{
    const DevicePreset &preset = maximalPreset();
    for (auto _ : state) {
        std::unique_ptr<DevicePreset> copy(preset.clone());
        benchmark::DoNotOptimize(copy.get());
    }
}

// 10,000 rule-applying writes on leaves, each a real change, with a listener.
void setValueOnLeaves(benchmark::State &state)
{
    std::unique_ptr<DevicePreset> preset(maximalPreset().clone());
    const QList<TreeItemAddress> leaves = preset->expandAddresses(
        {TreeItemAddress{"device", "output", -1, "eq", -1, "gain"},
         TreeItemAddress{"device", "input", -1, "eq", -1, "frequency"},
         TreeItemAddress{"device", "output", -1, "delay"}});
    long long notified = 0;
    QObject::connect(preset.get(), &DevicePreset::valueChanged, [&notified](const TreeItemAddress &) { ++notified; });
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int i = 0; i < 10000; ++i)
            preset->setValue(leaves.at(i % leaves.size()), 1 + (round + i / leaves.size()) % 2);
    }
    state.counters["leaves"] = leaves.size();
    state.counters["notified_per_iteration"] = double(notified) / state.iterations();
}

} // namespace

// With --benchmark_repetitions, also the 95th percentile of the repetitions.
double percentile95(const std::vector<double> &values)
{
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    return sorted[size_t(0.95 * double(sorted.size() - 1))];
}

BENCHMARK(parseMaximalPreset)->ArgName("reference")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("p95", percentile95);
BENCHMARK(parseProjectPreset)->ArgName("reference")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("p95", percentile95);
BENCHMARK(decipherAndParseMaximalPreset)->Unit(benchmark::kMillisecond);
BENCHMARK(writeMaximalPreset)->Unit(benchmark::kMillisecond)->ComputeStatistics("p95", percentile95);
BENCHMARK(writeMaximalPresetStreamWriter)->Unit(benchmark::kMillisecond)->ComputeStatistics("p95", percentile95);
BENCHMARK(writeAndEncryptMaximalPreset)->Unit(benchmark::kMillisecond);
BENCHMARK(cloneMaximalPreset)->Unit(benchmark::kMillisecond);
BENCHMARK(setValueOnLeaves)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The benchmark project opens a database: an application object and the
    // program's identity, as the project benchmarks have them.
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TELV"));
    QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
    // The reader logs every loaded preset at debug level.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    BenchFixture::endAll();
    benchmark::Shutdown();
    return 0;
}
