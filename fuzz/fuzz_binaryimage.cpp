// Binary preset images as devices and files deliver them. An image that
// reads must write again, and that image must read and write to itself.

#include "fuzzregistry.h"
#include "fuzzsupport.h"

#include "binaryconverter.h"
#include "devicepreset.h"
#include "zevexception.h"


#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const BinaryConverter &converter = *Fuzz::registry().binaryConverter();
    std::unique_ptr<DevicePreset> preset;
    try {
        preset = converter.toPreset(Fuzz::bytes(data, size));
    } catch (const TreeImportFailure &) {
        // Refused as documented.
    }
    if (preset) {
        const QByteArray image = converter.toBinary(*preset);
        const std::unique_ptr<DevicePreset> again = converter.toPreset(image);
        FUZZ_CHECK(again->presetTypeId() == preset->presetTypeId());
        FUZZ_CHECK(converter.toBinary(*again) == image);
    }
    Fuzz::runDeferredDeletes();
    return 0;
}

QList<Fuzz::Seed> sorvaneFuzzSeeds()
{
    QList<Fuzz::Seed> seeds;
    const BinaryConverter &converter = *Fuzz::registry().binaryConverter();
    for (int type : {Orv::WmbrPresetType, Orv::AmplifierPresetType, Orv::UserPresetType, Orv::TRowPresetType}) {
        const std::unique_ptr<DevicePreset> preset(Fuzz::registry().createPreset(type));
        seeds.append({QStringLiteral("default-%1.bin").arg(type), converter.toBinary(*preset)});
    }
    return seeds;
}
