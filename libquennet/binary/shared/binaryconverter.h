#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>

class DeviceConfigRepo;
class DevicePreset;

// The one entry point through which the program turns presets into binary
// preset images and back. The mapper for a preset type comes from the
// device-type registry, one per conversion.
class BinaryConverter : public QObject
{
    Q_OBJECT

public:
    // The registry is not owned and must outlive the converter.
    explicit BinaryConverter(const DeviceConfigRepo *registry, QObject *parent = nullptr);
    ~BinaryConverter() override;

    // A new preset read from the image (the preset type id in its header
    // chooses the mapper). Throws TreeImportFailure on any failure.
    std::unique_ptr<DevicePreset> toPreset(const QByteArray &image) const;
    // The image of the preset. Throws TreeImportFailure when its type has no
    // mapper or it does not fit the layout; tree errors for an element that a
    // writer requires and the preset lacks.
    QByteArray toBinary(const DevicePreset &preset) const;
    QByteArray toBinary(const DevicePreset *preset) const { return toBinary(*preset); }

private:
    const DeviceConfigRepo *m_registry;
};
