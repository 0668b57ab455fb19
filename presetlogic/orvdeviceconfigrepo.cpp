/*
 * Loads the preset descriptions and the model table in the constructor and answers lookups from
 * them afterwards. A device type id is first translated to a preset type id through a hash, and
 * that id then selects the description. Descriptions stay owned by the registry and go out as raw
 * pointers, whereas each mapper is a new object that belongs to the caller.
 */
#include "orvdeviceconfigrepo.h"

#include "binaryconverter.h"
#include "builtinresources.h"
#include "orvdevicemodels.h"
#include "orvpresetdescription.h"
#include "presetbinaryfilemapper.h"
#include "trivialpresetpreprocessor.h"
#include "userpresetbinaryfilemapper.h"
#include "userpresetdescription.h"
#include "zevexception.h"

ORVDeviceConfigRepo::ORVDeviceConfigRepo(const QString &orvDescriptionPath,
                                         const QString &vt3DescriptionPath,
                                         const QString &wmbrDescriptionPath,
                                         const QString &userDescriptionPath,
                                         const QString &virtualMatrixDescriptionPath,
                                         QObject *parent)
    : DeviceConfigRepo(parent)
{
    // Has to come before the descriptions are created: the built-in paths begin with ":/", so they
    // are read from Qt resources, which must be registered by then.
    initBuiltinDescriptions();

    m_orvDescription = std::make_unique<OrvPresetDescription>(orvDescriptionPath);
    m_vt3Description = std::make_unique<OrvPresetDescription>(vt3DescriptionPath);
    m_wmbrDescription = std::make_unique<OrvPresetDescription>(wmbrDescriptionPath);
    m_userDescription = std::make_unique<UserPresetDescription>(userDescriptionPath);
    m_virtualMatrixDescription = std::make_unique<PresetDescription>(virtualMatrixDescriptionPath);
    m_preprocessor = std::make_unique<TrivialPresetPreprocessor>();
    // As a Qt child the converter is deleted by the QObject base destructor, which runs after the
    // unique_ptr members are gone, so its destructor must not use the descriptions.
    m_binaryConverter = new BinaryConverter(this, this);

    const QVector<Orv::DeviceModel> &models = Orv::deviceModels();
    // Both hashes are filled from the same rows, so a device type with a preset type also has a
    // name. If an id occurred twice, the later row would win.
    for (const Orv::DeviceModel &model : models) {
        m_presetTypes.insert(model.deviceTypeId, model.presetTypeId);
        m_modelNames.insert(model.deviceTypeId, QString::fromLatin1(model.name));
    }
}

ORVDeviceConfigRepo::~ORVDeviceConfigRepo() = default;

PresetDescription *ORVDeviceConfigRepo::presetDescription(int presetTypeId) const
{
    switch (presetTypeId) {
    case Orv::Vt3FirPresetType:
        return m_vt3Description.get();
    case Orv::WmbrPresetType:
        return m_wmbrDescription.get();
    // Both ids return the same pointer, so haveSameDescription is true for an amplifier and the
    // T-Row, for example 0x80 and 0x9A.
    case Orv::AmplifierPresetType:
    case Orv::TRowPresetType:
        return m_orvDescription.get();
    case Orv::UserPresetType:
        return m_userDescription.get();
    case Orv::VirtualMatrixPresetType:
        return m_virtualMatrixDescription.get();
    default:
        return nullptr;
    }
}

std::unique_ptr<PresetBinaryFileMapperInterface> ORVDeviceConfigRepo::createMapper(int presetTypeId) const
{
    switch (presetTypeId) {
    case Orv::WmbrPresetType:
    case Orv::AmplifierPresetType:
    case Orv::TRowPresetType:
        // The dereference needs a description that is not null. The three cases here have one in
        // presetDescription; a new case must be added there too.
        return std::make_unique<OrvBin::PresetBinaryFileMapper>(*presetDescription(presetTypeId));
    case Orv::UserPresetType:
        return std::make_unique<OrvBin::UserPresetBinaryFileMapper>(*m_userDescription);
    default:
        throw TreeImportFailure(QStringLiteral("Preset has unsupported type id: %1").arg(presetTypeId));
    }
}

AbstractPresetPreprocessor *ORVDeviceConfigRepo::presetPreprocessor(DeviceTypeId deviceTypeId) const
{
    Q_UNUSED(deviceTypeId)
    return m_preprocessor.get();
}

PresetDescription *ORVDeviceConfigRepo::descriptionForDeviceType(int deviceTypeId) const
{
    // An unknown device type becomes preset type 0, which has no case in presetDescription and so
    // ends as null.
    return presetDescription(presetTypeForDeviceType(deviceTypeId));
}

int ORVDeviceConfigRepo::presetTypeForDeviceType(int deviceTypeId) const
{
    return m_presetTypes.value(deviceTypeId, Orv::NoPresetTypeId);
}

QString ORVDeviceConfigRepo::deviceTypeName(int deviceTypeId) const
{
    return m_modelNames.value(deviceTypeId);
}

bool ORVDeviceConfigRepo::haveSameDescription(int deviceTypeIdA, int deviceTypeIdB) const
{
    // Compares the objects, not their contents: two descriptions loaded from the same path would
    // still count as different.
    return descriptionForDeviceType(deviceTypeIdA) == descriptionForDeviceType(deviceTypeIdB);
}
