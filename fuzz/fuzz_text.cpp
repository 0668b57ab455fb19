// Texts that users type: version numbers, preset names, device names and
// relative element paths. Each reader keeps the promises of its header.
// Names are also read from the input's UTF-16 units, where lone surrogates
// and non-characters occur.

#include "fuzzsupport.h"

#include "devicedata.h"
#include "devicepreset.h"
#include "storabletext.h"
#include "treeitemaddress.h"
#include "versionnumber.h"

#include <cstring>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Input input(data, size);
    const int index = input.intInRange(-2, 300);
    const QByteArray bytes = input.rest();
    const QString text = QString::fromUtf8(bytes);
    // The same bytes as UTF-16 units, as a pasted text may hold them: lone
    // surrogates and non-characters included, which UTF-8 never yields.
    QString units(bytes.size() / 2, Qt::Uninitialized);
    std::memcpy(units.data(), bytes.constData(), size_t(units.size()) * 2);
    const QString unitsName = DevicePreset::sanitizeName(units);
    FUZZ_CHECK_MSG(DevicePreset::isValidName(unitsName), unitsName);
    FUZZ_CHECK(!DevicePreset::isValidName(units) || StorableText::isStorable(units));
    const QString storable = StorableText::replaceUnstorable(units, QLatin1Char('_'));
    FUZZ_CHECK(StorableText::isStorable(storable) && storable.size() == units.size());
    FUZZ_CHECK((storable == units) == StorableText::isStorable(units));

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
        // Read as UTF-16 units: "Pr", a lone low surrogate, "e", U+FFFE.
        {QStringLiteral("lone-surrogate-units"), QByteArray(4, '\0') + QByteArray("P\0r\0\x00\xDC" "e\0\xFE\xFF", 10)},
    };
}
