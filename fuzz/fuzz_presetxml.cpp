// Preset XML documents of every preset type, as the program opens them:
// whatever loads must save, load again and save to the same document, so
// that a preset a user saved can always be opened again. A buffer (read by
// the reader's own pass when the document is plain) and any other device
// (read by QXmlStreamReader) must read every document alike, and alike to
// the reader that the quicker one replaced (the tests' reference).

#include "fuzzregistry.h"
#include "fuzzsupport.h"

#include "devicepreset.h"
#include "presetxmlreader.h"
#include "presetxmlwriter.h"
#include "routingmatrix.h"

#include "../tests/libquennet/preset/tst_presetxmlreader_reference.h"
#include "../tests/tools/memorydevice.h"

#include <QBuffer>
#include <QIODevice>

#include <cstring>

#include <memory>

namespace {

std::unique_ptr<DevicePreset> load(const QByteArray &document)
{
    QBuffer buffer;
    buffer.setData(document);
    return std::unique_ptr<DevicePreset>(PresetXmlReader::loadPreset(&buffer, &Fuzz::registry()));
}


QByteArray written(const DevicePreset *preset)
{
    return preset ? QByteArray::number(preset->presetTypeId()) + PresetXmlWriter::writeToArray(*preset) : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray document = Fuzz::bytes(data, size);
    const std::unique_ptr<DevicePreset> preset = load(document);
    {
        MemoryDevice device(document);
        const std::unique_ptr<DevicePreset> streamed(PresetXmlReader::loadPreset(&device, &Fuzz::registry()));
        FUZZ_CHECK(written(streamed.get()) == written(preset.get()));
    }
    {
        QBuffer buffer;
        buffer.setData(document);
        const std::unique_ptr<DevicePreset> reference(ReferencePresetXmlReader::loadPreset(&buffer, &Fuzz::registry()));
        FUZZ_CHECK(written(reference.get()) == written(preset.get()));
    }
    if (preset) {
        // Reads just outside the routing grid are tolerated.
        const RoutingMatrix &matrix = *preset->routingMatrix();
        for (int input : {-1, matrix.inputCount()})
            (void)matrix.entry(input, 0);
        for (int output : {-1, matrix.outputCount()})
            (void)matrix.entry(0, output);

        const QByteArray saved = PresetXmlWriter::writeToArray(*preset);
        const std::unique_ptr<DevicePreset> reloaded = load(saved);
        FUZZ_CHECK_MSG(reloaded, QString::fromUtf8(saved.left(2000)));
        FUZZ_CHECK(reloaded->presetTypeId() == preset->presetTypeId());
        FUZZ_CHECK(PresetXmlWriter::writeToArray(*reloaded) == saved);
    }
    Fuzz::runDeferredDeletes();
    return 0;
}

QList<Fuzz::Seed> sorvaneFuzzSeeds()
{
    QList<Fuzz::Seed> seeds;
    for (int type : Fuzz::presetTypes()) {
        const std::unique_ptr<DevicePreset> preset(Fuzz::registry().createPreset(type));
        seeds.append({QStringLiteral("default-%1.xml").arg(type), PresetXmlWriter::writeToArray(*preset)});
    }
    return seeds;
}
