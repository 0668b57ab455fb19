/*
 * Converts between images and presets by looking up a mapper by preset type id and handing it the
 * whole job. Reading takes the id from the image's header, writing takes it from the preset, and
 * both then go through the same lookup, so an unknown type fails alike in either direction.
 */
#include "binaryconverter.h"

#include "deviceconfigrepo.h"
#include "devicepreset.h"
#include "fileblock.h"
#include "presetbinaryfilemapperinterface.h"
#include "zevexception.h"

BinaryConverter::BinaryConverter(const DeviceConfigRepo *registry, QObject *parent)
    : QObject(parent), m_registry(registry)
{
}

BinaryConverter::~BinaryConverter() = default;

namespace {

std::unique_ptr<PresetBinaryFileMapperInterface> mapperFor(const DeviceConfigRepo *registry, int presetTypeId)
{
    std::unique_ptr<PresetBinaryFileMapperInterface> mapper = registry->createMapper(presetTypeId);
    if (!mapper)
        throw TreeImportFailure(QStringLiteral("Preset has unsupported type id: %1").arg(presetTypeId));
    return mapper;
}

} // namespace

std::unique_ptr<DevicePreset> BinaryConverter::toPreset(const QByteArray &image) const
{
    // Only the header is needed to choose the mapper; a short image fails here.
    QByteArray header = image.left(tFile::Size);
    // left() returns fewer bytes for a short image, so the length check falls to this view.
    const int presetTypeId = int(FileBlock(header).presetTypeId());
    const std::unique_ptr<PresetBinaryFileMapperInterface> mapper = mapperFor(m_registry, presetTypeId);
    // The mapper gets the full image, not the header copy cut off above.
    return mapper->binaryToPreset(image);
}

QByteArray BinaryConverter::toBinary(const DevicePreset &preset) const
{
    const std::unique_ptr<PresetBinaryFileMapperInterface> mapper = mapperFor(m_registry, preset.presetTypeId());
    return mapper->presetToBinary(preset);
}
