// Measurements in the project: parsing text tables (every setting in the
// import dialog parses again), reading stored curves and their impulse
// starts, and importing a multi-channel .spk file into a working project.
#include "benchfixture.h"
#include "corebenchmain.h"

#include "dbmanager.h"
#include "defaultflatmeasurementlistmodel.h"
#include "orvdeviceconfigrepo.h"
#include "spkwriter.h"
#include "textfilecurveimporter.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <sstream>

namespace {

// Initialised before main() runs, so the handler is in place early. It drops every Qt message,
// warnings included; remove it when looking into a failing benchmark.
[[maybe_unused]] const bool quiet = [] {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return true;
}();

// A response with a decaying impulse some samples in, on n bins.
QVector<std::complex<float>> response(int n)
{
    QVector<std::complex<float>> values(n);
    // n bins from zero to half the sampling rate belong to a real signal of 2 * (n - 1) samples,
    // 16384 for n = 8193. The phase below then delays the impulse by 100 samples. n must be at
    // least 2, or this is a division by zero.
    const double length = 2.0 * (n - 1);
    for (int k = 0; k < n; ++k) {
        const double phase = -2.0 * M_PI * k * 100.0 / length;
        // A smooth low pass: 1 at bin 0, one half at k = 0.3 * n (about 7.2 kHz at 48 kHz
        // sampling) and about 0.008 at the last bin.
        const double magnitude = 1.0 / (1.0 + std::pow(k / (0.3 * n), 4.0));
        values[k] = std::polar(float(magnitude), float(phase));
    }
    return values;
}

// The member order matters: destruction runs backwards, so the database goes first, then the
// registry it was opened with, and the temporary folder last.
struct Project
{
    QTemporaryDir folder;
    std::unique_ptr<ORVDeviceConfigRepo> registry;
    std::unique_ptr<DbManager> db;

    Project()
    {
        // Both variables must be set before the project is opened, so that data and configuration
        // paths derived from them fall in the temporary folder. They hold for the whole process.
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("share"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
        registry = std::make_unique<ORVDeviceConfigRepo>(
            QStringLiteral(":/config"), QStringLiteral(":/vt3config"), QStringLiteral(":/wmbrconfig"),
            QStringLiteral(":/userconfig"), QStringLiteral(":/vmconfig"));
        db = DbManager::openWorkingProject(registry.get());
    }

    MeasurementListModel *list() const { return db->measurementListModel(); }

    // The id of a stored measurement of n points (made once per n).
    int measurement(int n)
    {
        const int row = list()->importCurve(QStringLiteral("n%1").arg(n),
                                            {response(n), ZevAlgo::SamplingMetaData(48000.0, n)});
        // Column 0 of the imported row holds the id by which the benchmarks ask for the curve.
        return list()->data(list()->index(row, 0)).toInt();
    }
};

Project &project()
{
    return BenchFixture::shared<Project>();
}

// A table of `rows` lines "f,re,im" up to 24 kHz, written once per size.
QString tableFile(int rows)
{
    const QString path = project().folder.filePath(QStringLiteral("table%1.txt").arg(rows));
    if (QFile::exists(path))
        return path;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    const QVector<std::complex<float>> values = response(rows);
    QByteArray text;
    for (int i = 0; i < rows; ++i) {
        // Twelve digits keep neighbouring frequencies apart. With 1048577 rows the step is about
        // 0.023 Hz, while the default six digits resolve only 0.1 Hz near 24 kHz, so many rows
        // would repeat a frequency.
        text += QByteArray::number(24000.0 * i / (rows - 1), 'g', 12) + ',' + QByteArray::number(values[i].real())
            + ',' + QByteArray::number(values[i].imag()) + '\n';
    }
    file.write(text);
    return path;
}

void textTableParse(benchmark::State &state)
{
    const int rows = int(state.range(0));
    // The file is loaded here, outside the loop, so only the repeated parsing is timed.
    TextFileCurveImporter importer(tableFile(rows));
    bool ignore = false;
    for (auto _ : state) {
        // Each setting change parses the kept lines again.
        importer.setIgnoreFooter(ignore = !ignore);
        // Flipping the flag, starting with true, makes every pass a real change of the setting.
        if (importer.status() != TextFileCurveImporter::Ready)
            state.SkipWithError("table not ready");
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void textTableLoad(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const QString path = tableFile(rows);
    for (auto _ : state) {
        // A new importer each pass times reading the file together with the first parse; the table
        // itself is written before the loop.
        TextFileCurveImporter importer(path);
        benchmark::DoNotOptimize(importer.status());
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void curveForId(benchmark::State &state)
{
    const int id = project().measurement(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(project().list()->curveForId(id));
}

void impulseStartForId(benchmark::State &state)
{
    const int id = project().measurement(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        // Without this, later passes would only time the lookup of the cached value. The pause
        // keeps the refresh out of the result.
        project().list()->refresh(); // forgets the cached start
        state.ResumeTiming();
        benchmark::DoNotOptimize(project().list()->impulseStartForId(id));
    }
}

void importSpkFile(benchmark::State &state)
{
    const int points = int(state.range(0));
    const int channels = 4;
    const QString path = project().folder.filePath(QStringLiteral("Four way.spk"));
    {
        // Written once before timing; the block closes the writer before the first import opens
        // the file.
        SpkWriter writer(QFile::encodeName(path).toStdString(), ZevAlgo::SamplingMetaData(48000.0, points), channels);
        const QVector<std::complex<float>> values = response(points);
        for (int c = 0; c < channels; ++c)
            writer.writeChannel(std::vector<std::complex<float>>(values.cbegin(), values.cend()));
        writer.flush();
    }
    MeasurementListModel *list = project().list();
    for (auto _ : state) {
        const int row = list->importMeasurementFromSpkFile(path);
        state.PauseTiming();
        if (row < 0)
            state.SkipWithError("import failed");
        // Takes the last row four times, the list shrinking by one each time, so the next import
        // starts from a list of the same length. This relies on imported channels being appended
        // at the end.
        for (int c = 0; c < channels; ++c)
            list->removeMeasurementById(list->data(list->index(list->rowCount() - 1, 0)).toInt());
        state.ResumeTiming();
    }
    // For four channels of 65537 points this is 256 + 4 * 8 * 65537 = 2097440 bytes per import.
    state.SetBytesProcessed(state.iterations() * (256 + int64_t(channels) * 8 * points));
}

} // namespace

BENCHMARK(textTableParse)->Arg(65537)->Arg(1048577)->Unit(benchmark::kMillisecond);
BENCHMARK(textTableLoad)->Arg(65537)->Arg(1048577)->Unit(benchmark::kMillisecond);
// Both sizes are a power of two plus one, the bin counts of real signals of 16384 and 2097152
// samples.
BENCHMARK(curveForId)->Arg(8193)->Arg(1048577)->Unit(benchmark::kMillisecond);
BENCHMARK(impulseStartForId)->Arg(8193)->Arg(1048577)->Unit(benchmark::kMillisecond);
BENCHMARK(importSpkFile)->Arg(65537)->Unit(benchmark::kMillisecond);

SORVANE_PROJECT_BENCHMARK_MAIN()
