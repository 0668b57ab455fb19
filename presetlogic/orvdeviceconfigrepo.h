#pragma once

#include "deviceconfigrepo.h"

#include <QHash>
#include <QString>

#include <memory>

class BinaryConverter;
class OrvPresetDescription;
class TrivialPresetPreprocessor;
class UserPresetDescription;

// The device-type registry of the ORV family: which models exist, what each is
// called, and which preset type (and so which description, binary mapper and
// preset preprocessor) it uses. Built once at start-up and read-only after
// that; presets and mappers that point to its descriptions must not outlive it.
//
// Device type ids are what devices report; preset type ids (Orv::PresetTypeId)
// name preset formats.
class ORVDeviceConfigRepo : public DeviceConfigRepo
{
    Q_OBJECT

public:
    // Reads the five device descriptions (the built-in ones are ":/config",
    // ":/vt3config", ":/wmbrconfig", ":/userconfig" and ":/vmconfig"); a
    // description that cannot be loaded ends the program.
    ORVDeviceConfigRepo(const QString &orvDescriptionPath, const QString &vt3DescriptionPath,
                        const QString &wmbrDescriptionPath, const QString &userDescriptionPath,
                        const QString &virtualMatrixDescriptionPath, QObject *parent = nullptr);
    ~ORVDeviceConfigRepo() override;

    // 2000 VT3, 6401 WMBR, 6500 and 6503 the ORV description (one object),
    // 6501 user, 6502 virtual matrix; null for any other id.
    PresetDescription *presetDescription(int presetTypeId) const override;
    // A mapper for 6401, 6500, 6501 and 6503. Throws TreeImportFailure for
    // every other type, those without binary images (2000, 6502) included.
    std::unique_ptr<PresetBinaryFileMapperInterface> createMapper(int presetTypeId) const override;
    // The one trivial preprocessor, whatever the device type.
    AbstractPresetPreprocessor *presetPreprocessor(DeviceTypeId deviceTypeId) const override;

    // Null for a device type that is not in the table.
    PresetDescription *descriptionForDeviceType(int deviceTypeId) const;
    // 0 for an unknown device type.
    int presetTypeForDeviceType(int deviceTypeId) const;
    // Null string for an unknown device type; callers show their placeholder.
    QString deviceTypeName(int deviceTypeId) const;
    // Whether presets of the two device types share one description (both
    // unknown counts as the same), so that they convert into each other.
    bool haveSameDescription(int deviceTypeIdA, int deviceTypeIdB) const;

    // The registry's own converter between presets and binary images.
    BinaryConverter *binaryConverter() const { return m_binaryConverter; }

private:
    QHash<int, int> m_presetTypes;   // device type id -> preset type id
    QHash<int, QString> m_modelNames; // device type id -> model name
    // Destroyed in reverse order: preprocessor, then the descriptions from
    // the virtual matrix back to the ORV one.
    std::unique_ptr<OrvPresetDescription> m_orvDescription;
    std::unique_ptr<OrvPresetDescription> m_vt3Description;
    std::unique_ptr<OrvPresetDescription> m_wmbrDescription;
    std::unique_ptr<UserPresetDescription> m_userDescription;
    std::unique_ptr<PresetDescription> m_virtualMatrixDescription;
    std::unique_ptr<TrivialPresetPreprocessor> m_preprocessor;
    BinaryConverter *m_binaryConverter = nullptr; // Qt child
};
