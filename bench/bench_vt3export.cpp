// The VT3 FIR export of a preset with four channels of 4096 taps, plain and
// enciphered: the file's bytes alone, and the whole export into a file. The
// wait for FIR designs is not part of it (the taps are in the preset).
#include "builtinregistry.h"
#include "corebenchmain.h"
#include "devicepreset.h"
#include "floatvector.h"
#include "presetaddresses.h"
#include "vt3firxmlexport.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

constexpr int channels = 4;
constexpr int taps = 4096;

std::unique_ptr<ORVDeviceConfigRepo> &registry()
{
    static std::unique_ptr<ORVDeviceConfigRepo> instance = makeBuiltinRegistry();
    return instance;
}

// Four outputs of decaying noise taps, each on its own channel.
std::unique_ptr<DevicePreset> fourChannelPreset()
{
    std::unique_ptr<DevicePreset> preset(registry()->createPreset(2000));
    preset->setOutputCount(channels);
    QRandomGenerator random(2024);
    for (int k = 0; k < channels; ++k) {
        FloatVector fir(taps);
        for (int i = 0; i < taps; ++i)
            fir[i] = float((random.generateDouble() * 2.0 - 1.0) * std::exp(-8.0 * i / taps));
        preset->setValue(outputAddress(k).subAddress(QStringLiteral("fir")), floatVectorToVariant(fir));
        preset->setValue(deviceAddress() + TreeItemAddress{"output-map", k}, k);
    }
    return preset;
}

void fileContents(benchmark::State &state)
{
    const bool encrypt = state.range(0) != 0;
    const std::unique_ptr<DevicePreset> preset = fourChannelPreset();
    const Vt3FirXmlExport exporter;
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray contents = exporter.fileContents(preset.get(), encrypt);
        bytes = contents.size();
        benchmark::DoNotOptimize(contents.constData());
    }
    state.counters["file_bytes"] = double(bytes);
}

void exportToFile(benchmark::State &state)
{
    const bool encrypt = state.range(0) != 0;
    const std::unique_ptr<DevicePreset> preset = fourChannelPreset();
    const Vt3FirXmlExport exporter;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("vt3.xml"));
    for (auto _ : state) {
        if (!exporter.exportPresetToVt3Xml(preset.get(), path, encrypt))
            state.SkipWithError("the export failed");
    }
}

} // namespace

BENCHMARK(fileContents)->ArgName("encrypt")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(exportToFile)->ArgName("encrypt")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
SORVANE_PROJECT_BENCHMARK_MAIN()
