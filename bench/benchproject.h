#pragma once

// The designer project of the project benchmarks: 200 enciphered 4-way
// presets (20 EQs, 3 filters and an active crossover FIR per output, each
// output on one of 8 speaker measurements of 16384 points), in the working
// project of a temporary data folder. The presets are stored as the designer
// stores them, consistent with the preset rules.

#include "benchfixture.h"
#include "dbmanager.h"
#include "defaultflatmeasurementlistmodel.h"
#include "devicepreset.h"
#include "orvdeviceconfigrepo.h"
#include "orvpresetcontext.h"
#include "orvpresetrepairs.h"
#include "presetlistsqlmodel.h"
#include "treeitem.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace BenchProject {

constexpr int presetCount = 200;
constexpr int measurementCount = 8;
constexpr int measurementPoints = 16384;

// A counter of the time per preset of each iteration.
inline benchmark::Counter perPreset(int presets)
{
    return benchmark::Counter(double(presets),
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

[[maybe_unused]] inline const bool quiet = [] {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return true;
}();

struct Project
{
    QTemporaryDir folder;
    std::unique_ptr<ORVDeviceConfigRepo> registry;
    std::unique_ptr<DbManager> db;

    Project()
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("share"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
        registry = std::make_unique<ORVDeviceConfigRepo>(
            QStringLiteral(":/config"), QStringLiteral(":/vt3config"), QStringLiteral(":/wmbrconfig"),
            QStringLiteral(":/userconfig"), QStringLiteral(":/vmconfig"));
        db = DbManager::openWorkingProject(registry.get());
        db->setDeviceTypeId(136);

        // A .spk file of one channel: 256-byte header, real then imaginary parts.
        const QByteArray spk = QByteArray(256, '\0') + QByteArray(measurementPoints * 8, '\x3f');
        for (int m = 0; m < measurementCount; ++m)
            db->measurementListModel()->insertMeasurement(QStringLiteral("Speaker %1").arg(m), spk, 0.1 * m, 2.83);
        db->refreshTableObjects();

        PresetListSqlModel *presets = db->presetList();
        for (int n = 0; n < presetCount; ++n) {
            const std::unique_ptr<DevicePreset> preset = fourWayPreset(n);
            presets->appendEmptyRow();
            presets->savePresetToNewRow(QStringLiteral("Preset %1").arg(n), preset.get());
        }
        db->refreshTableObjects();
    }

    // Written past the preset rules; unless `repaired`, the preset keeps the
    // inconsistency that this leaves (the crossover type of an active
    // crossover FIR), which every load of it repairs.
    std::unique_ptr<DevicePreset> fourWayPreset(int n, bool repaired = true) const
    {
        std::unique_ptr<DevicePreset> preset(registry->createPreset(6500));
        preset->setContext(db->presetContext());
        Orv::fixPresetIssues(preset.get(), preset->findIssues());
        for (int i = 0; i < preset->outputCount(); ++i) {
            TreeItem *output = preset->output(i);
            output->setChildCount(QStringLiteral("eq"), 20);
            output->setChildCount(QStringLiteral("filter"), 3);
            output->setChildValue(QStringLiteral("measurement-id"),
                                  db->measurementListModel()->data(db->measurementListModel()->index(1 + (n + i) % measurementCount, 0)));
            TreeItem *fir = output->child(QStringLiteral("crossover-fir"));
            fir->setChildValue(QStringLiteral("active"), true);
            fir->setChildValue(QStringLiteral("taps"), 256);
        }
        if (repaired)
            Orv::fixPresetIssues(preset.get(), preset->findIssues());
        return preset;
    }
};

inline Project &project()
{
    return BenchFixture::shared<Project>();
}

} // namespace BenchProject
