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
#include "presetissue.h"
#include "presetlistsqlmodel.h"
#include "projectsettings.h"
#include "treeitemaddress.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVector>

#include <memory>

namespace {

constexpr int deviceTypeId = 0x88;
constexpr int vendorId = 2;
constexpr int modelId = 506;
const char modelName[] = "R506LOW";
const char demoDeviceName[] = "R506 LOW Demo";
const char *const presetNames[] = {"Speech", "Music", "Low Cut"};

// An EQ band as the designer leaves it: type (text of the value list),
// frequency (Hz), gain (dB), quality, switched on or not.
struct Band
{
    const char *type;
    double frequency;
    double gain;
    double quality;
    bool active;
};

// One side of a crossover filter: characteristic, order, frequency (Hz).
struct Cut
{
    const char *characteristic;
    int order;
    double frequency;
};

// A loudspeaker way: the output's high pass and low pass and its EQ bands.
struct Way
{
    Cut highPass;
    Cut lowPass;
    QVector<Band> bands;
};

// Room for the user: a special filter keeps max-order / 2 biquads of its
// output reserved, so every order up to 8 fits without a new design.
constexpr int filterMaxOrder = 8;

// Two ways crossing at 2 kHz (Linkwitz-Riley, 24 dB/octave), a subsonic
// and an ultrasonic roll-off at the ends; a spare band that is switched off
// on every way.
const QVector<Way> &twoWays()
{
    static const QVector<Way> ways = {
        {{"Butterworth", 2, 45}, {"Linkwitz-Riley", 4, 2000},
         {{"Low Shelf 12", 70, 2.0, 0.7, true}, {"Bell", 180, -2.0, 1.8, true}, {"Bell", 700, -1.0, 1.4, true},
          {"Bell", 1000, 0.0, 1.0, false}}},
        {{"Linkwitz-Riley", 4, 2000}, {"Butterworth", 2, 18000},
         {{"Bell", 3500, -1.5, 2.0, true}, {"Bell", 7000, 1.0, 1.2, true}, {"High Shelf 12", 12000, 1.5, 0.7, true},
          {"Bell", 1000, 0.0, 1.0, false}}},
    };
    return ways;
}

// The room correction every input gets.
const QVector<Band> &inputBands()
{
    static const QVector<Band> bands = {
        {"Low Shelf 12", 80, 1.5, 0.7, true},  {"Bell", 200, -1.0, 1.0, true},
        {"Bell", 630, -0.5, 1.4, true},        {"Bell", 3150, 1.0, 1.4, true},
        {"High Shelf 12", 10000, 1.0, 0.7, true},
    };
    return bands;
}

void setBands(DevicePreset &preset, const TreeItemAddress &channel, const QVector<Band> &bands)
{
    const QString eq = QStringLiteral("eq");
    preset.setChildCount(channel, eq, bands.size());
    for (int b = 0; b < bands.size(); ++b) {
        const TreeItemAddress band = channel + TreeItemAddress{eq, b};
        preset.setValue(band.subAddress(QStringLiteral("eqtype")), QString::fromLatin1(bands.at(b).type));
        preset.setValue(band.subAddress(QStringLiteral("frequency")), bands.at(b).frequency);
        preset.setValue(band.subAddress(QStringLiteral("gain")), bands.at(b).gain);
        preset.setValue(band.subAddress(QStringLiteral("quality")), bands.at(b).quality);
        preset.setValue(band.subAddress(QStringLiteral("active")), bands.at(b).active);
    }
}

void setFilters(DevicePreset &preset, const TreeItemAddress &output, const Way &way)
{
    const QString filter = QStringLiteral("filter");
    preset.setChildCount(output, filter, 2);
    const QPair<const char *, Cut> sides[] = {{"High Pass", way.highPass}, {"Low Pass", way.lowPass}};
    for (int side = 0; side < 2; ++side) {
        const TreeItemAddress item = output + TreeItemAddress{filter, side};
        const Cut &cut = sides[side].second;
        preset.setValue(item.subAddress(QStringLiteral("filtertype")), QString::fromLatin1(sides[side].first));
        preset.setValue(item.subAddress(QStringLiteral("max-order")), filterMaxOrder);
        preset.setValue(item.subAddress(QStringLiteral("characteristic")), QString::fromLatin1(cut.characteristic));
        preset.setValue(item.subAddress(QStringLiteral("order")), cut.order);
        preset.setValue(item.subAddress(QStringLiteral("frequency")), cut.frequency);
        preset.setValue(item.subAddress(QStringLiteral("active")), true);
    }
}

// The demo device runs the first preset, and a controller can change only
// what a preset releases to the user: a stereo pair of 2-way speakers on an
// IIR crossover (left woofer, left tweeter, right woofer, right tweeter on
// device settings 1 and 2) with room and speaker EQs, every output
// user-controllable and limiter-configurable, every EQ and filter released,
// so that each of the controller's tabs has bands and filters.
void designReleasedSpeakers(DevicePreset &preset)
{
    const TreeItemAddress device{QStringLiteral("device")};
    preset.setValue(device.subAddress(QStringLiteral("xover-type")), QStringLiteral("IIR"));
    const QVector<Way> &ways = twoWays();
    const int outputs = preset.outputCount();
    for (int k = 0; k < outputs; ++k) {
        const TreeItemAddress channel{QStringLiteral("device"), QStringLiteral("output"), k};
        // The rules give the preset one input per source the outputs use.
        preset.setValue(channel.subAddress(QStringLiteral("inputtype")),
                        k < outputs / 2 ? QStringLiteral("User1") : QStringLiteral("User2"));
        const Way &way = ways.at(k % ways.size());
        setBands(preset, channel, way.bands);
        setFilters(preset, channel, way);
        preset.setValue(channel.subAddress(QStringLiteral("is-special")), true);
        preset.setValue(channel.subAddress(QStringLiteral("limiter-configurable")), true);
        // Releases every EQ and filter of the output (the rules set their
        // is-special), so it comes after them.
        preset.setValue(channel.subAddress(QStringLiteral("iirs-configurable")), true);
    }
    for (int i = 0; i < preset.childCount(device, QStringLiteral("input")); ++i)
        setBands(preset, TreeItemAddress{QStringLiteral("device"), QStringLiteral("input"), i}, inputBands());
    // On an input a released band is a room EQ, the user's.
    preset.setValues({TreeItemAddress{QStringLiteral("device"), QStringLiteral("input"), -1, QStringLiteral("eq"), -1,
                                      QStringLiteral("is-special")}},
                     true);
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
            designReleasedSpeakers(*preset);
        // A preset with issues would be repaired, or refused, by whoever
        // opens the project.
        const QList<PresetIssue> issues = preset->findIssues();
        if (!issues.isEmpty()) {
            QTextStream(stderr) << "preset " << name << " has " << issues.size() << " issues, first at "
                                << issues.first().addresses.value(0).toString() << "\n";
            return false;
        }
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
