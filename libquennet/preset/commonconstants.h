#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVector>

class QSettings;

namespace Orv {

// An input source of a device. The value is the position of the source in the
// "inputtype" value list of the device descriptions, so it is stored as is in
// presets and binary images.
enum HardwareInput : int {
    InputUser1 = 0,
    InputUser2 = 1,
    InputUserSum = 2,
    InputAnalog1 = 3,
    InputAnalog2 = 4,
    InputAnalogSum = 5,
    InputAnalogDrc = 6,
    InputAes1 = 7,
    InputAes2 = 8,
    InputAesSum = 9,
    InputUltimo1 = 10,
    InputUltimo2 = 11,
    InputUltimo3 = 12,
    InputUltimo4 = 13,
    InputUltimoSum12 = 14,
    InputUltimoSum34 = 15,
    InputOff = 16,
    InputUser3 = 17,
    InputUser4 = 18,
    InputUserSum34 = 19,
    InputAnalog3 = 20,
    InputAnalog4 = 21,
    InputAnalogSum34 = 22,
    InputAes3 = 23,
    InputAes4 = 24,
    InputAesSum34 = 25,
};

using HardwareInputList = QList<HardwareInput>;

// Display names of the 26 input sources in key order; value() of an unknown
// key gives an empty text.
extern const QMap<HardwareInput, QString> hardwareInputNames;

} // namespace Orv

Q_DECLARE_METATYPE(Orv::HardwareInput)

// Suffix of designer project files, with its dot.
extern const QString projectFileSuffix;

// Device type ids whose projects cannot be exported as device definitions.
extern const QVector<int> deviceTypesWithoutDddExport;

// Vendor ids that stand for the generic model (model id 0xFFFF).
extern const QVector<quint8> genericModelVendorIds;

// Input sources whose signal is chosen on the device itself ("Device Setting").
extern const QVector<int> deviceSettingInputs;

// Head of a V1 BlockData packet: DE AD BA BE 08 15 FF.
extern const QByteArray blockDataMarker;

// Key text of the preset cipher used when the settings hold none.
extern const char defaultCipherKeyText[];

// Settings key (INI settings of "TELV"/"Sorvane") of the preset cipher's key text.
extern const char cipherKeySettingsKey[];

// The key text of the preset cipher: read once, on first use, from the user's
// settings, the default when none is set. Stored presets are readable only with
// the key text they were written with. Hand it to AesCrypt only; never log or
// show it.
const QByteArray &cipherKeyText();

// The key text that the given settings hold, the default when they hold none
// or an empty one.
QByteArray readCipherKeyText(const QSettings &settings);

// Signature constant of device-definition files used when the settings hold
// none: 20 printable ASCII characters.
extern const char defaultDddSignatureConstant[];

// Settings key (INI settings of "TELV"/"Sorvane") of the signature constant.
extern const char dddSignatureConstantSettingsKey[];

// Length of the signature constant, in characters (and bytes).
constexpr int dddSignatureConstantLength = 20;

// The signature constant of device-definition files: read once, on first use,
// from the user's settings, the default when none is set. Every program that
// writes or checks the same files must use the same constant. Feed it to the
// signature hash only; never log or show it.
const QByteArray &dddSignatureConstant();

// The constant that the given settings hold; the default when they hold none,
// an empty one, or a value that is not 20 printable ASCII characters (logged, without the
// value).
QByteArray readDddSignatureConstant(const QSettings &settings);
