#pragma once

// A preset manager on a fresh working project of the VT3 family (or another
// device type), with held FIR designs, scripted prompts and the helpers the
// VT3 panel and developer tools tests share.

#include "devicepreset.h"
#include "floatvector.h"
#include "presetaddresses.h"
#include "presetmanagerfixture.h"
#include "projectfilefixtures.h"
#include "scriptedprompter.h"
#include "treeitemaddress.h"

#include <QFile>
#include <QJsonObject>
#include <QSettings>
#include <QString>

class Vt3Designer
{
public:
    static constexpr int vt3DeviceType = 134;
    static constexpr int amplifierDeviceType = 143;

    explicit Vt3Designer(int deviceType = vt3DeviceType)
    {
        QSettings::setDefaultFormat(QSettings::IniFormat);
        project.db()->setDeviceTypeId(deviceType);
        project.manager()->clearProject();
        // The new project's preset ("<Unnamed Preset>"), as the window selects it.
        project.manager()->setWorkingPresetAddr(Orv::PresetAddr{nullptr, 0});
    }

    PresetManager *manager() const { return project.manager(); }
    DevicePreset *working() const { return project.manager()->workingPreset(); }
    QString path(const QString &name) const { return project.environment().tmp() + QLatin1Char('/') + name; }

    static TreeItemAddress mapEntry(int channel) { return deviceAddress() + TreeItemAddress{"output-map", channel}; }
    static TreeItemAddress firOf(int output) { return outputAddress(output).subAddress(QStringLiteral("fir")); }

    // The working preset with the outputs, designs of distinct taps for
    // each, and the channel map; all still to be written.
    void prepare(int outputs, const QVector<int> &map)
    {
        working()->setOutputCount(outputs);
        for (int k = 0; k < outputs; ++k)
            project.designs->setTaps(k, {0.125f * (k + 1), -0.5f, 0.25f, 0.0625f});
        for (int n = 0; n < map.size(); ++n)
            working()->setValue(mapEntry(n), map.at(n));
    }

    // The stored working preset as the export takes it.
    std::unique_ptr<DevicePreset> storedWorkingPreset() const
    {
        return manager()->presetCopy(manager()->workingPresetAddr().row, true);
    }

    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The stored path, as Python's configparser reads the settings file.
    static QString storedPathSetting()
    {
        const QJsonObject sections = ProjectFiles::settingsAsConfigParserReadsThem();
        return sections.value(QStringLiteral("General")).toObject().value(QStringLiteral("vt3XmlExportPath")).toString();
    }

    ManagerProject project;
    ScriptedPrompter prompts;
};
