#pragma once

#include "binarymapperbase.h"
#include "devicepreset.h"
#include "fileblock.h"
#include "presetbinaryfilemapperinterface.h"
#include "zevexception.h"

#include <QtDebug>

// The conversions that every image family shares; a family supplies its
// layout, its empty preset and the writer and reader of its records. File is
// an ExtendedBinaryFile naming the family's layout and device-block view.
template <typename File>
class AbstractPresetBinaryFileMapper : public PresetBinaryFileMapperInterface, public Shared::BinaryMapperBase
{
public:
    using Schemer = typename File::SchemerType;
    using DeviceBlock = typename File::DeviceBlockType;

    explicit AbstractPresetBinaryFileMapper(const PresetDescription &description)
        : Shared::BinaryMapperBase(description)
    {
    }

    std::unique_ptr<DevicePreset> binaryToPreset(const QByteArray &image) const override
    {
        std::unique_ptr<DevicePreset> preset = createEmptyPreset();
        const File file(image);
        try {
            readPresetImage(*preset, file);
        } catch (const TreeItemError &e) {
            qWarning() << "Failed to read binary:" << e.message();
            throw TreeImportFailure(QStringLiteral("Failed to build tree."));
        }
        return preset;
    }

    QByteArray presetToBinary(const DevicePreset &preset) const override
    {
        File file;
        {
            const Schemer schemer = createAddressSchemer(preset);
            file.image() = QByteArray(int(schemer.imageSize), '\0');
            FileBlock header(file.image());
            header.fill(schemer);
            header.template deviceBlock<DeviceBlock>().writeDeviceBlock(schemer);
        }
        // Every offset the writers need is stored in the image now.
        writePresetImage(preset, file);
        return file.image();
    }

protected:
    virtual Schemer createAddressSchemer(const DevicePreset &preset) const = 0;
    virtual std::unique_ptr<DevicePreset> createEmptyPreset() const = 0;
    virtual void readPresetImage(DevicePreset &preset, const File &file) const = 0;
    virtual void writePresetImage(const DevicePreset &preset, File &file) const = 0;
};
