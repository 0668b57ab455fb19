#pragma once

#include <QHash>
#include <QObject>

#include <memory>

class AbstractPresetPreprocessor;
class DevicePreset;
class PresetBinaryFileMapperInterface;
class PresetDescription;

// Base of the device-type registry: makes presets of a preset type, knows how
// many components a device has, and leaves the description, binary mapper and
// preset preprocessor of each type to the device family.
class DeviceConfigRepo : public QObject
{
    Q_OBJECT

public:
    using DeviceTypeId = int;

    explicit DeviceConfigRepo(QObject *parent = nullptr);
    ~DeviceConfigRepo() override;

    // The description of a preset type, owned by the repository; none for a
    // type the repository does not know.
    virtual PresetDescription *presetDescription(int presetTypeId) const = 0;
    // A new binary preset mapper for the preset type, owned by the caller.
    virtual std::unique_ptr<PresetBinaryFileMapperInterface> createMapper(int presetTypeId) const = 0;
    // The preset preprocessor for a device type, owned by the repository.
    virtual AbstractPresetPreprocessor *presetPreprocessor(DeviceTypeId deviceTypeId) const = 0;

    // A new preset with the default tree of the preset type and that type id,
    // no context; owned by the caller (through the parent when one is given).
    // None when the repository has no description for the type.
    DevicePreset *createPreset(int presetTypeId, QObject *parent = nullptr) const;

    // Number of components of a device: what the device reports itself for
    // device type ids of 256 and above, else the built-in count of the type
    // (1 for a type without an entry).
    int componentCount(quint16 deviceTypeId, quint8 reportedComponentCount) const;

    // The same for a device identity record (anything with deviceTypeId() and
    // componentCount(), such as DeviceData); a template so that this layer
    // needs no knowledge of the communication layer's record.
    template <typename Record>
    int componentCount(const Record &record) const
    {
        return componentCount(static_cast<quint16>(record.deviceTypeId()),
                              static_cast<quint8>(record.componentCount()));
    }

private:
    QHash<int, int> m_componentCounts;
};
