/*
 * Defines the shared tables, settings keys and defaults, and resolves two texts that users can
 * override in their INI settings. Each of the two has a reader that takes a QSettings object and
 * picks the configured or the default value, and an accessor that runs its reader once through
 * readUserSetting() and keeps the result. A setting changed later therefore shows only after a
 * restart, unless a reader is called directly.
 */
#include "commonconstants.h"

#include <QSettings>
#include <QtDebug>

namespace Orv {

// QMap sorts by key, so iteration follows the enum values and not the order of these lines: "Off"
// (16) comes before "Device Setting 3" (17).
const QMap<HardwareInput, QString> hardwareInputNames = {
    {InputUser1, QStringLiteral("Device Setting 1")},
    {InputUser2, QStringLiteral("Device Setting 2")},
    {InputUserSum, QStringLiteral("Device Setting 1+2")},
    {InputAnalog1, QStringLiteral("Analog 1")},
    {InputAnalog2, QStringLiteral("Analog 2")},
    {InputAnalogSum, QStringLiteral("Analog 1+2")},
    {InputAnalogDrc, QStringLiteral("Analog DRC")},
    {InputAes1, QStringLiteral("AES 1")},
    {InputAes2, QStringLiteral("AES 2")},
    {InputAesSum, QStringLiteral("AES 1+2")},
    {InputUltimo1, QStringLiteral("Dante 1")},
    {InputUltimo2, QStringLiteral("Dante 2")},
    {InputUltimo3, QStringLiteral("Dante 3")},
    {InputUltimo4, QStringLiteral("Dante 4")},
    {InputUltimoSum12, QStringLiteral("Dante 1+2")},
    {InputUltimoSum34, QStringLiteral("Dante 3+4")},
    {InputOff, QStringLiteral("Off")},
    {InputUser3, QStringLiteral("Device Setting 3")},
    {InputUser4, QStringLiteral("Device Setting 4")},
    {InputUserSum34, QStringLiteral("Device Setting 3+4")},
    {InputAnalog3, QStringLiteral("Analog 3")},
    {InputAnalog4, QStringLiteral("Analog 4")},
    {InputAnalogSum34, QStringLiteral("Analog 3+4")},
    {InputAes3, QStringLiteral("AES 3")},
    {InputAes4, QStringLiteral("AES 4")},
    {InputAesSum34, QStringLiteral("AES 3+4")},
};

} // namespace Orv

const QString projectFileSuffix = QStringLiteral(".orvp");

const QVector<int> deviceTypesWithoutDddExport = {134, 64};

const QVector<quint8> genericModelVendorIds = {255, 1};

// Plain numbers of InputUser1, InputUser2 and InputUserSum (0 to 2) and of InputUser3, InputUser4
// and InputUserSum34 (17 to 19); the compiler does not tie them to the enum.
const QVector<int> deviceSettingInputs = {0, 1, 2, 17, 18, 19};

const QByteArray blockDataMarker = QByteArray::fromHex("DEADBABE0815FF");

const char defaultCipherKeyText[] = "Hq2Wn8Rt5Zk1Mv7P";

const char cipherKeySettingsKey[] = "Security/presetCipherKey";

QByteArray readCipherKeyText(const QSettings &settings)
{
    // A missing key gives an invalid QVariant, whose text is empty, so it takes the same path as
    // an empty value.
    const QByteArray configured = settings.value(QLatin1String(cipherKeySettingsKey)).toString().toUtf8();
    // An empty value is a settings file edited by mistake; falling back to the
    // default keeps the presets stored so far readable.
    return configured.isEmpty() ? QByteArray(defaultCipherKeyText) : configured;
}

namespace {

// What the reader finds in the user's INI settings of the program.
QByteArray readUserSetting(QByteArray (*reader)(const QSettings &))
{
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("TELV"),
                             QStringLiteral("Sorvane"));
    return reader(settings);
}

} // namespace

const QByteArray &cipherKeyText()
{
    // Initialisation of a local static is thread-safe, so threads that call this first at the same
    // time still share one read.
    static const QByteArray keyText = readUserSetting(readCipherKeyText);
    return keyText;
}

const char defaultDddSignatureConstant[] = "Rk4!Tz8#Wm2@Hq6$Vn9%";

const char dddSignatureConstantSettingsKey[] = "Security/dddSignatureConstant";

// sizeof counts the terminating zero, hence 20 + 1.
static_assert(sizeof(defaultDddSignatureConstant) == dddSignatureConstantLength + 1,
              "the signature constant has 20 characters");

QByteArray readDddSignatureConstant(const QSettings &settings)
{
    const QByteArray configured =
        settings.value(QLatin1String(dddSignatureConstantSettingsKey)).toString().toUtf8();
    if (configured.isEmpty())
        return QByteArray(defaultDddSignatureConstant);
    bool printable = configured.size() == dddSignatureConstantLength;
    // The size and this test count UTF-8 bytes: 20 characters with one "é" make 21 bytes and fail,
    // as does a space (0x20).
    for (const char c : configured)
        printable = printable && c >= 0x21 && c <= 0x7E;
    if (!printable) {
        // A constant of another form signs files that no other program
        // accepts; the value itself stays out of the log.
        qWarning() << "Ignoring the setting" << dddSignatureConstantSettingsKey
                   << ": it is not 20 printable ASCII characters.";
        return QByteArray(defaultDddSignatureConstant);
    }
    return configured;
}

const QByteArray &dddSignatureConstant()
{
    static const QByteArray constant = readUserSetting(readDddSignatureConstant);
    return constant;
}
