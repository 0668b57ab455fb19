// Texts that users type: version numbers, preset names, device names and
// relative element paths. Each reader keeps the promises of its header.

#include "fuzzsupport.h"

#include "devicedata.h"
#include "devicepreset.h"
#include "treeitemaddress.h"
#include "versionnumber.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Input input(data, size);
    const int index = input.intInRange(-2, 300);
    const QString text = QString::fromUtf8(input.rest());

    const VersionNumber version = VersionNumber::fromString(text);
    if (version.isValid())
        FUZZ_CHECK(VersionNumber::fromString(version.toString()) == version);
    FUZZ_CHECK(VersionNumber::fromWord(version.toWord()).toWord() == version.toWord());

    const QString presetName = DevicePreset::sanitizeName(text);
    FUZZ_CHECK_MSG(DevicePreset::isValidName(presetName), presetName);
    if (DevicePreset::isValidName(text))
        FUZZ_CHECK(text.size() <= DevicePreset::MaxNameLength);

    if (DeviceData::validateName(text) == DeviceData::Acceptable) {
        DeviceData device;
        device.setName(text);
        FUZZ_CHECK(device.name() == QString::fromLatin1(text.toLatin1()).section(QChar(0), 0, 0));
    }

    try {
        const TreeItemAddress address = deviceAddress().subAddress(text, index);
        FUZZ_CHECK(address.size() >= 1);
        FUZZ_CHECK(address.startsWith(deviceAddress()));
        (void)address.toString();
    } catch (const std::invalid_argument &) {
        // A path whose last piece carries a number, refused as documented.
    }
    return 0;
}

QList<Fuzz::Seed> sorvaneFuzzSeeds()
{
    const auto seed = [](const QString &name, const QString &text) {
        return Fuzz::Seed{name, QByteArray(4, '\0') + text.toUtf8()};
    };
    return {
        seed(QStringLiteral("version"), VersionNumber(1, 2, 3, 4).toString()),
        seed(QStringLiteral("name"), QStringLiteral("Stage left (main)")),
        seed(QStringLiteral("path"), QStringLiteral("output[3]/eq")),
    };
}
