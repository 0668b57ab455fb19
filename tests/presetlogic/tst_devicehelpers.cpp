// Readers of a device's identity record and extension items, display texts and
// the inputs a device has.

#include "devicedouble.h"
#include "orvdeviceconfigrepo.h"
#include "orvdevicehelpers.h"
#include "presetdescription.h"

#include <QtTest>

#include <memory>

using namespace ExtensionBytes;

// These let the two list types be used as columns of the test tables.
Q_DECLARE_METATYPE(Orv::HardwareInputList)
Q_DECLARE_METATYPE(Orv::UserInputTypeList)

namespace {

// Builds an item whose stated length may disagree with its real size, for damaged input. Bytes
// after the two-byte header are zero, and size must be at least 2 because the header is written in
// any case.
QByteArray rawItem(quint8 tag, quint8 length, int size)
{
    QByteArray bytes(size, '\0');
    bytes[0] = char(tag);
    bytes[1] = char(length);
    return bytes;
}

// Counts warnings while alive, so a test can tell that a reader stayed silent.
class WarningCounter
{
public:
    // Starts again from zero and keeps the handler it replaces. Only one counter may live at a
    // time: a second would store handler() itself as s_previous, and handler() would then call
    // itself without end.
    WarningCounter() { s_count = 0; s_previous = qInstallMessageHandler(&handler); }
    ~WarningCounter() { qInstallMessageHandler(s_previous); }
    int count() const { return s_count; }

private:
    // Qt takes a plain function pointer as message handler, so this is static and its state has to
    // be static too.
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtWarningMsg)
            ++s_count;
        // Messages are passed on, so counting does not hide them from the test log.
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline int s_count = 0;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace

class TestDeviceHelpers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void gainAndMute_data();
    void gainAndMute();
    void gainAndMuteWithoutDevice();
    void userInput_data();
    void userInput();
    void userInputName_data();
    void userInputName();
    void userInputsForDevice_data();
    void userInputsForDevice();
    void modelIdentity_data();
    void modelIdentity();
    void modelNameForDevice_data();
    void modelNameForDevice();
    void modelIdText_data();
    void modelIdText();
    void installedInputs_data();
    void installedInputs();

private:
    // Shared by the tests and used there without a null check. It has no parent, so
    // cleanupTestCase() has to delete it.
    ORVDeviceConfigRepo *m_registry = nullptr;
};

void TestDeviceHelpers::initTestCase()
{
    m_registry = new ORVDeviceConfigRepo(QStringLiteral(":/config"), QStringLiteral(":/vt3config"),
                                         QStringLiteral(":/wmbrconfig"), QStringLiteral(":/userconfig"),
                                         QStringLiteral(":/vmconfig"));
}

void TestDeviceHelpers::cleanupTestCase()
{
    delete m_registry;
}

// The rows cover decoding a master gain item, finding it among others, and the fallback of 0 dB
// and not muted. The "warns" column marks the rows where no usable item is found.
void TestDeviceHelpers::gainAndMute_data()
{
    QTest::addColumn<QByteArray>("extension");
    QTest::addColumn<double>("gain");
    QTest::addColumn<bool>("mute");
    QTest::addColumn<bool>("warns");

    // "gain": binary = dB * 10 + 800.
    const QByteArray others = inputSelectionItem(2) + modelIdentityItem("Model", 3);
    QTest::newRow("0 dB, not muted") << masterGainItem(800, 0) << 0.0 << false << false;
    // (770 - 800) / 10 = -3 dB.
    QTest::newRow("-3 dB, muted") << masterGainItem(770, 1) << -3.0 << true << false;
    // 0xFE has every bit set except bit 0, so the channel is not muted. The gain is (1300 - 800) /
    // 10 = 50 dB.
    QTest::newRow("only bit 0 mutes") << masterGainItem(1300, 0xFE) << 50.0 << false << false;
    // 0x81 has bit 0 set, so it mutes whatever bit 7 says. The lowest binary value, 0, gives -80
    // dB.
    QTest::newRow("among other items") << others + masterGainItem(0, 0x81) + inputSelectionItem(1) << -80.0 << true
                                       << false;
    // The length counts the two header bytes, so 4 leaves room for the gain alone. Its low byte
    // comes first: 0x0302 = 770, which is -3 dB. The mute byte that is not there reads as 0.
    QTest::newRow("short item is zero-filled") << QByteArray("\x03\x04\x02\x03", 4) << -3.0 << false << false;
    QTest::newRow("missing") << others << 0.0 << false << true;
    QTest::newRow("empty extension") << QByteArray() << 0.0 << false << true;
    // The item states more bytes than the five that remain, so it counts as missing and its gain
    // is not used.
    QTest::newRow("runs past the end") << others + masterGainItem(770, 1).left(5) << 0.0 << false << true;
    // A length of 0 would never move the scan forward, so the scan has to end there. The valid
    // gain item behind it stays unfound.
    QTest::newRow("length 0 ends the scan") << rawItem(9, 0, 4) + masterGainItem(770, 1) << 0.0 << false << true;
}

void TestDeviceHelpers::gainAndMute()
{
    QFETCH(QByteArray, extension);
    QFETCH(double, gain);
    QFETCH(bool, mute);
    QFETCH(bool, warns);

    FakeDevice device;
    device.setIdentity(QStringLiteral("Stage"), 0x84);
    device.extension = extension;
    // The text has to match exactly, including the device name set above. The test fails if the
    // warning does not come.
    if (warns)
        QTest::ignoreMessage(QtWarningMsg, "Received no Master Gain Extension from device Stage Assuming defaults.");
    const QPair<double, bool> result =
        Orv::gainAndMuteForDevice(&device, *m_registry->descriptionForDeviceType(0x84));
    QCOMPARE(result.first, gain);
    QCOMPARE(result.second, mute);
}

// Without a device the defaults are the same as for a missing item, but no warning is given.
// ignoreMessage() can only demand a message, so a counter is used to prove that there was none.
void TestDeviceHelpers::gainAndMuteWithoutDevice()
{
    WarningCounter warnings;
    const QPair<double, bool> result =
        Orv::gainAndMuteForDevice(nullptr, *m_registry->descriptionForDeviceType(0x84));
    QCOMPARE(result, qMakePair(0.0, false));
    QCOMPARE(warnings.count(), 0);
}

void TestDeviceHelpers::userInput_data()
{
    QTest::addColumn<bool>("hasDevice");
    QTest::addColumn<QByteArray>("extension");
    QTest::addColumn<int>("input");
    QTest::addColumn<QString>("name");

    // The missing device decides before the extension is looked at: the input is 0 as for "Off",
    // but the name is "..." and so tells the two cases apart.
    QTest::newRow("no device") << false << inputSelectionItem(1) << 0 << "...";
    QTest::newRow("no item") << true << masterGainItem(800, 0) << 0 << "Off";
    QTest::newRow("analog") << true << inputSelectionItem(1) << 1 << "Analog";
    QTest::newRow("dante 3+4 after other items") << true << masterGainItem(800, 0) + inputSelectionItem(4) << 4
                                                 << "Dante 3+4";
    // A value without a name is returned unchanged; only its text falls back to "?".
    QTest::newRow("unknown value") << true << inputSelectionItem(7) << 7 << "?";
    // A length of 2 covers just tag and length. The item holds no value, and the input reads as 0.
    QTest::newRow("header-only item") << true << QByteArray("\x01\x02", 2) + masterGainItem(800, 0) << 0 << "Off";
    // A length of 1 is shorter than the header itself, so the scan stops and the selection of
    // input 2 behind it is not reached.
    QTest::newRow("damaged item before") << true << rawItem(3, 1, 3) + inputSelectionItem(2) << 0 << "Off";
}

void TestDeviceHelpers::userInput()
{
    QFETCH(bool, hasDevice);
    QFETCH(QByteArray, extension);
    QFETCH(int, input);
    QFETCH(QString, name);

    FakeDevice device;
    device.extension = extension;
    // A null pointer stands for "no device"; the extension set on the fake is then out of reach.
    const Device *target = hasDevice ? &device : nullptr;
    QCOMPARE(int(Orv::userInputForDevice(target)), input);
    QCOMPARE(Orv::userInputNameForDevice(target), name);
}

// The lookup takes a plain int, so values on both sides of the named range 0 to 4 have to give "?"
// too.
void TestDeviceHelpers::userInputName_data()
{
    QTest::addColumn<int>("input");
    QTest::addColumn<QString>("name");

    QTest::newRow("0") << 0 << "Off";
    QTest::newRow("1") << 1 << "Analog";
    QTest::newRow("2") << 2 << "AES";
    QTest::newRow("3") << 3 << "Dante 1+2";
    QTest::newRow("4") << 4 << "Dante 3+4";
    QTest::newRow("5") << 5 << "?";
    QTest::newRow("7") << 7 << "?";
    QTest::newRow("-1") << -1 << "?";
}

void TestDeviceHelpers::userInputName()
{
    QFETCH(int, input);
    QFETCH(QString, name);

    QCOMPARE(Orv::userInputName(input), name);
}

// Analog is present in each row. Bit 1 of the features adds AES and bit 2 adds both Dante pairs,
// in this order.
void TestDeviceHelpers::userInputsForDevice_data()
{
    QTest::addColumn<quint32>("features");
    QTest::addColumn<Orv::UserInputTypeList>("inputs");

    using namespace Orv;
    QTest::newRow("none") << 0u << UserInputTypeList{UserInputAnalog};
    QTest::newRow("aes") << 0b10u << UserInputTypeList{UserInputAnalog, UserInputAes};
    QTest::newRow("dante") << 0b100u << UserInputTypeList{UserInputAnalog, UserInputDante12, UserInputDante34};
    QTest::newRow("everything") << 0xFFFFFFFFu
                                << UserInputTypeList{UserInputAnalog, UserInputAes, UserInputDante12,
                                                     UserInputDante34};
    // 0b1111001 leaves out exactly bits 1 and 2, which shows that the bits around them add no
    // input.
    QTest::newRow("other bits only") << 0b1111001u << UserInputTypeList{UserInputAnalog};
}

void TestDeviceHelpers::userInputsForDevice()
{
    QFETCH(quint32, features);
    QFETCH(Orv::UserInputTypeList, inputs);

    DeviceData data;
    data.data().hwFeatures = features;
    QCOMPARE(Orv::userInputsForDevice(data), inputs);
}

// Without a usable item the id is 0xFFFF and the name is empty. An id of 0 is an ordinary value,
// as the latin-1 row shows.
void TestDeviceHelpers::modelIdentity_data()
{
    QTest::addColumn<QByteArray>("extension");
    QTest::addColumn<int>("modelId");
    QTest::addColumn<QString>("modelName");

    QTest::newRow("absent") << inputSelectionItem(1) + masterGainItem(800, 0) << 0xFFFF << QString();
    QTest::newRow("empty extension") << QByteArray() << 0xFFFF << QString();
    QTest::newRow("short name") << modelIdentityItem("ORV 500-2", 0x1234) << 0x1234 << "ORV 500-2";
    // The name field has 24 bytes but yields at most 23 characters, so the final X is dropped.
    QTest::newRow("24-byte name keeps 23 characters")
        << modelIdentityItem("ABCDEFGHIJKLMNOPQRSTUVWX", 7) << 7 << "ABCDEFGHIJKLMNOPQRSTUVW";
    QTest::newRow("latin-1") << modelIdentityItem("Caf\xe9 \xd8", 0) << 0 << QString::fromLatin1("Caf\xe9 \xd8");
    QTest::newRow("after other items") << masterGainItem(800, 0) + modelIdentityItem("Brel", 0xFFFE) << 0xFFFE << "Brel";
    // The item states more than the 30 bytes left, so it is ignored as a whole, although the name
    // itself would still be complete.
    QTest::newRow("cut short by the data") << modelIdentityItem("Brel", 1).left(30) << 0xFFFF << QString();
    // The name starts at byte 2 and the id at byte 26, low byte first, so the bytes 02 01 read as
    // 0x0102.
    QTest::newRow("item of 30 bytes") << rawItem(4, 30, 30).replace(2, 4, "Tiny").replace(26, 2, "\x02\x01", 2)
                                      << 0x0102 << "Tiny";
    // The item ends before byte 26, so its id reads as 0 and not as 0xFFFF, which is kept for an
    // absent item. The name is still taken from the bytes that are there.
    QTest::newRow("item of 10 bytes has no id") << rawItem(4, 10, 10).replace(2, 4, "Tiny") << 0 << "Tiny";
}

void TestDeviceHelpers::modelIdentity()
{
    QFETCH(QByteArray, extension);
    QFETCH(int, modelId);
    QFETCH(QString, modelName);

    QCOMPARE(int(Orv::modelId(extension)), modelId);
    QCOMPARE(Orv::modelName(extension), modelName);
}

// The name in the item comes first, then the registry's name for the device type. A missing item
// and an item with an empty name both lead to the registry.
void TestDeviceHelpers::modelNameForDevice_data()
{
    QTest::addColumn<bool>("hasDevice");
    QTest::addColumn<int>("deviceTypeId");
    QTest::addColumn<QByteArray>("extension");
    QTest::addColumn<QString>("name");

    QTest::newRow("no device") << false << 0x84 << QByteArray() << "?";
    QTest::newRow("model name of the item") << true << 0x84 << modelIdentityItem("Club 4", 9) << "Club 4";
    QTest::newRow("registry name without item") << true << 0x84 << QByteArray() << "ORV 2200-3";
    QTest::newRow("registry name for an empty item name") << true << 0x40 << modelIdentityItem("", 9) << "WMBR";
    // A device of unknown type gives an empty name; "?" is kept for the case without a device.
    QTest::newRow("unknown type") << true << 0x7777 << QByteArray() << QString();
}

void TestDeviceHelpers::modelNameForDevice()
{
    QFETCH(bool, hasDevice);
    QFETCH(int, deviceTypeId);
    QFETCH(QByteArray, extension);
    QFETCH(QString, name);

    FakeDevice device;
    device.setIdentity(QStringLiteral("Stage"), quint16(deviceTypeId));
    device.extension = extension;
    QCOMPARE(Orv::modelNameForDevice(*m_registry, hasDevice ? &device : nullptr), name);
}

// The text is made of vendor id, device type id and model id in lower-case hex, padded to 2, 4 and
// 4 digits. Vendor 7 with type 0x84 and no model identity item gives 0x07:0084:ffff.
void TestDeviceHelpers::modelIdText_data()
{
    QTest::addColumn<bool>("hasDevice");
    QTest::addColumn<int>("vendorId");
    QTest::addColumn<int>("deviceTypeId");
    QTest::addColumn<QByteArray>("extension");
    QTest::addColumn<QString>("text");

    QTest::newRow("no model identity item") << true << 7 << 0x84 << masterGainItem(800, 0) << "0x07:0084:ffff";
    QTest::newRow("lower-case digits") << true << 0xAB << 0x9A << modelIdentityItem("X", 0x00C1) << "0xab:009a:00c1";
    QTest::newRow("full width") << true << 0xFF << 0xFFFF << modelIdentityItem("X", 0xBEEF) << "0xff:ffff:beef";
    QTest::newRow("no device") << false << 0 << 0 << QByteArray() << "0x??:????:????";
}

void TestDeviceHelpers::modelIdText()
{
    QFETCH(bool, hasDevice);
    QFETCH(int, vendorId);
    QFETCH(int, deviceTypeId);
    QFETCH(QByteArray, extension);
    QFETCH(QString, text);

    FakeDevice device;
    device.setIdentity(QStringLiteral("Stage"), quint16(deviceTypeId), quint8(vendorId));
    device.extension = extension;
    QCOMPARE(Orv::modelIdText(hasDevice ? &device : nullptr), text);
}

// Bit 3 of the features, the converter, is needed for any input beyond the user ones. With it, bit
// 0 gives two analog inputs instead of the analog DRC input, bit 1 adds AES and bit 2 the Ultimo
// inputs.
void TestDeviceHelpers::installedInputs_data()
{
    QTest::addColumn<int>("deviceTypeId");
    QTest::addColumn<quint32>("features");
    QTest::addColumn<Orv::HardwareInputList>("fromFeatures");
    QTest::addColumn<Orv::HardwareInputList>("installed");

    using namespace Orv;
    const HardwareInputList user{InputUser1, InputUser2, InputUserSum};
    const HardwareInputList wmbr{InputAnalog1, InputAnalog2, InputAnalogSum, InputUltimo1, InputUltimo2,
                                 InputUltimoSum12, InputUltimo3, InputUltimo4, InputUltimoSum34, InputOff};
    const HardwareInputList analog2AesSrc = user + HardwareInputList{InputAnalog1, InputAnalog2, InputAnalogSum,
                                                                     InputAes1, InputAes2, InputAesSum};
    QTest::newRow("analog 2, aes, converter") << 0x84 << 0b1011u << analog2AesSrc << analog2AesSrc;
    // Bits 0 to 2 are set but have no effect while bit 3 is clear.
    QTest::newRow("no converter: user inputs only") << 0x84 << 0b0111u << user << user;
    QTest::newRow("converter alone: analog DRC") << 0x80 << 0b1000u << user + HardwareInputList{InputAnalogDrc}
                                                 << user + HardwareInputList{InputAnalogDrc};
    const HardwareInputList all = user + HardwareInputList{InputAnalog1, InputAnalog2, InputAnalogSum,
                                                           InputAes1,    InputAes2,    InputAesSum,
                                                           InputUltimo1, InputUltimo2, InputUltimoSum12};
    QTest::newRow("everything") << 0x9A << 0xFFFFFFFFu << all << all;
    QTest::newRow("dante without analog 2")
        << 0x81 << 0b1100u << user + HardwareInputList{InputAnalogDrc, InputUltimo1, InputUltimo2, InputUltimoSum12}
        << user + HardwareInputList{InputAnalogDrc, InputUltimo1, InputUltimo2, InputUltimoSum12};
    // For this device type the features do not count: installedInputs() gives one user input,
    // while installedInputsFromFeatures() still lists everything the bits allow.
    QTest::newRow("VT3 FIR export") << 134 << 0b1111u << all << HardwareInputList{InputUser1};
    // Here too the device type decides. The list is fixed and longer than the features, which are
    // 0, would allow.
    QTest::newRow("WMBR") << 64 << 0u << user << wmbr;
}

void TestDeviceHelpers::installedInputs()
{
    QFETCH(int, deviceTypeId);
    QFETCH(quint32, features);
    QFETCH(Orv::HardwareInputList, fromFeatures);
    QFETCH(Orv::HardwareInputList, installed);

    DeviceData data;
    data.data().deviceTypeId = quint16(deviceTypeId);
    data.data().hwFeatures = features;
    // Both calls get the same data, so a difference between the two lists comes from the device
    // type alone. The comparison includes the order of the inputs.
    QCOMPARE(Orv::installedInputsFromFeatures(data), fromFeatures);
    QCOMPARE(Orv::installedInputs(data), installed);
}

QTEST_GUILESS_MAIN(TestDeviceHelpers)
#include "tst_devicehelpers.moc"
