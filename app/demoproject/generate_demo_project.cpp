// Writes the demo project that ships beside the program, a device-definition
// file exported by the program's own exporter from a small project made here:
//   sorvane_demo_project <path of the .ddd file>
// The build runs it, so the file follows every change of the file format.

#include "dbmanager.h"
#include "demodevicesingletontable.h"
#include "devicepreset.h"
#include "orvdeviceconfigrepo.h"
#include "orvpresetcontext.h"
#include "orvpresetrepairs.h"
#include "presetlistsqlmodel.h"
#include "projectsettings.h"
#include "treeitemaddress.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>

namespace {

constexpr int deviceTypeId = 0x88;
constexpr int vendorId = 2;
constexpr int modelId = 506;
const char modelName[] = "R506LOW";
const char demoDeviceName[] = "R506 LOW Demo";
const char *const presetNames[] = {"Speech", "Music", "Low Cut"};

// The demo device runs the first preset; a controller can change only what
// a preset releases to the user, so its outputs are user-controllable and
// limiter-configurable and every EQ and filter of them is released.
void releaseOutputsToTheUser(DevicePreset &preset)
{
    const QString output = QStringLiteral("output");
    for (int k = 0; k < preset.outputCount(); ++k) {
        const TreeItemAddress channel{QStringLiteral("device"), output, k};
        preset.setValue(channel.subAddress(QStringLiteral("is-special")), true);
        preset.setValue(channel.subAddress(QStringLiteral("limiter-configurable")), true);
        preset.setValue(channel.subAddress(QStringLiteral("iirs-configurable")), true);
        for (const char *band : {"eq", "filter"}) {
            const TreeItemAddress bands{QLatin1String(band), -1, QStringLiteral("is-special")};
            preset.setValues({channel + bands}, true);
        }
    }
}

bool fillProject(DbManager &project, const ORVDeviceConfigRepo &registry)
{
    if (!project.setDeviceTypeId(deviceTypeId))
        return false;
    if (!project.projectSettings()->setValues({{QStringLiteral("vendor_id"), vendorId},
                                               {QStringLiteral("model_id"), modelId},
                                               {QStringLiteral("model_name"), QString::fromLatin1(modelName)}}))
        return false;
    if (!project.demoDeviceTable()->setDemoDevice(QString::fromLatin1(demoDeviceName), true, true, false))
        return false;
    PresetListSqlModel *presets = project.presetList();
    for (const char *name : presetNames) {
        const bool first = name == presetNames[0];
        std::unique_ptr<DevicePreset> preset(registry.createPreset(registry.presetTypeForDeviceType(deviceTypeId)));
        if (!preset)
            return false;
        preset->setContext(project.presetContext());
        Orv::fixPresetIssues(preset.get(), preset->findIssues());
        if (first)
            releaseOutputsToTheUser(*preset);
        if (!presets->appendEmptyRow() || !presets->savePresetToNewRow(QString::fromLatin1(name), preset.get()))
            return false;
    }
    project.refreshTableObjects();
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // The working project is made in a folder of its own, never the user's.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.filePath(QStringLiteral("share"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(data.filePath(QStringLiteral("config"))));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TELV"));
    QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
    QTextStream err(stderr);
    if (app.arguments().size() != 2 || !data.isValid()) {
        err << "usage: sorvane_demo_project <file.ddd>\n";
        return 2;
    }
    const QString target = QFileInfo(app.arguments().at(1)).absoluteFilePath();
    const ORVDeviceConfigRepo registry(QStringLiteral(":/config"), QStringLiteral(":/vt3config"),
                                       QStringLiteral(":/wmbrconfig"), QStringLiteral(":/userconfig"),
                                       QStringLiteral(":/vmconfig"));
    std::unique_ptr<DbManager> project = DbManager::openWorkingProject(&registry);
    if (project->fileState() != DbManager::Valid || !fillProject(*project, registry)) {
        err << "cannot make the demo project\n";
        return 1;
    }
    if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !project->exportProject(target)) {
        err << "cannot write " << target << "\n";
        return 1;
    }
    return 0;
}
