/*
 * Checks the messages that the command factories of both protocol generations build. The main test
 * is table-driven: build() runs an operation on a C++ factory, Encoder passes the same operation
 * and arguments to a Python process, and the header bytes and block data of both must agree
 * command by command. The other tests pin fixed bytes, sequence numbers, component addressing, the
 * choice of generation and the firmware upload guard read from settings. One encoder process
 * serves all rows, so it is started before the first of them. V1 sequence numbers come from a
 * counter shared by all V1 factories, so tests read its next value before they build anything.
 */
#include "devicedata.h"
#include "logcapture.h"
#include "pythontool.h"
#include "v1commandheader.h"
#include "v1devicecommandfactory.h"
#include "v2devicecommandfactory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Nothing is sent to this address here; the tests only check that the commands carry it.
const DeviceAddress address(QHostAddress(QStringLiteral("127.0.0.7")));

// Each byte is i * 13 + seed cut to 8 bits: with seed 1 the bytes run 1, 14, 27, and byte 20 is
// 261, stored as 5. As 13 is odd, the values repeat only after 256 bytes, so shifted or swapped
// data does not compare equal by chance.
QByteArray pattern(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 13 + seed);
    return bytes;
}

// The one device record used on both sides: build() submits it to the factory, and the table hands
// its bytes to the encoder through recordBytes(). It is returned by value because the local
// DeviceData ends with the function.
tDeviceData record()
{
    DeviceData data;
    data.setName(QStringLiteral("Stage left"));
    data.data().deviceTypeId = 0x84;
    data.data().firmwareVersion = 0x01020304;
    data.data().serial = 4711;
    return data.constData();
}

QByteArray recordBytes()
{
    // The named copy gives the cast an object to point into; QByteArray then copies the bytes, so
    // the result outlives it.
    const tDeviceData bytes = record();
    return QByteArray(reinterpret_cast<const char *>(&bytes), tDeviceData::size);
}

// Calls the operation `op` of a factory with the arguments of a table row.
QList<DeviceCommand> build(const AbstractDeviceCommandFactory &factory, const QString &op, const QVariantMap &args)
{
    // An argument missing from the row gives an invalid QVariant, which converts to 0, false or an
    // empty array. Rows therefore name only what their operation uses.
    const quint8 slot = quint8(args.value(QStringLiteral("slot")).toUInt());
    const bool flag = args.value(QStringLiteral("flag")).toBool();
    const quint8 component = quint8(args.value(QStringLiteral("component")).toUInt());
    // Byte strings travel as hex text because the same map is also turned into JSON for the
    // encoder, and JSON cannot hold raw bytes.
    const QByteArray image = QByteArray::fromHex(args.value(QStringLiteral("image")).toByteArray());
    if (op == QLatin1String("retrievePresetCmd"))
        return {factory.retrievePresetCmd(slot, component, flag)};
    if (op == QLatin1String("submitPresetCmd"))
        return {factory.submitPresetCmd(slot, image, component, flag)};
    if (op == QLatin1String("deletePresetCmd"))
        return {factory.deletePresetCmd(slot, flag)};
    if (op == QLatin1String("recallPresetCmd"))
        return {factory.recallPresetCmd(slot, quint8(args.value(QStringLiteral("option")).toUInt()), flag)};
    // The "record" argument of the row is not read here; it is meant for the encoder. Both sides
    // agree because the row fills it from recordBytes(), which starts from the same record().
    if (op == QLatin1String("submitDeviceDataCmds")) {
        return factory.submitDeviceDataCmds(record(), QByteArray::fromHex(args.value(QStringLiteral("extension")).toByteArray()),
                                            args.value(QStringLiteral("itemsOnly")).toBool());
    }
    if (op == QLatin1String("retrieveDeviceDataCmds"))
        return factory.retrieveDeviceDataCmds();
    if (op == QLatin1String("reorderPresetsCmds"))
        return factory.reorderPresetsCmds(QByteArray::fromHex(args.value(QStringLiteral("order")).toByteArray()));
    if (op == QLatin1String("activePresetIdCmd"))
        return {factory.activePresetIdCmd()};
    if (op == QLatin1String("retrievePresetListCmds"))
        return factory.retrievePresetListCmds();
    if (op == QLatin1String("eraseFlashCmds"))
        return factory.eraseFlashCmds();
    if (op == QLatin1String("connectionPulseCmd")) {
        return {factory.connectionPulseCmd(args.value(QStringLiteral("timeout")).toInt(),
                                           args.value(QStringLiteral("period")).toInt())};
    }
    if (op == QLatin1String("uploadFirmwareCmds"))
        return factory.uploadFirmwareCmds(image, args.value(QStringLiteral("bootloader")).toBool(), component);
    if (op == QLatin1String("switchToFirmwareUploadCmd"))
        return {factory.switchToFirmwareUploadCmd(args.value(QStringLiteral("on")).toBool())};
    // A name that matches no branch builds nothing, so a misspelt row fails the size comparison as
    // soon as the encoder returns commands.
    return {};
}

// The Python encoder, one process for the whole test: one JSON request per
// line in, one JSON list per line out.
class Encoder
{
public:
    // Waits up to 10 seconds for the interpreter to run. Success says nothing yet about the script
    // itself: an error in it shows only in encode(), when no reply line arrives.
    bool start()
    {
        m_process.start(QStringLiteral(SORVANE_PYTHON3), {toolScript(QStringLiteral("orvcommands.py"))});
        return m_process.waitForStarted(10000);
    }
    ~Encoder()
    {
        // Closing the channel gives the script the end of its input, on which a line reader can
        // finish by itself. A process still running after 5 seconds is killed, so the test run
        // cannot hang here.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }

    // (header bytes, block data) per command of the operation.
    QList<QPair<QByteArray, QByteArray>> encode(int generation, const QString &op, int components, quint16 seq,
                                                const QVariantMap &args)
    {
        // The guard is passed along because it can come from the user's settings; with a fixed
        // value in the script, the firmware upload switch could differ from one machine to the
        // next.
        const QJsonObject request{{QStringLiteral("generation"), generation},
                                  {QStringLiteral("op"), op},
                                  {QStringLiteral("components"), components},
                                  {QStringLiteral("seq"), int(seq)},
                                  {QStringLiteral("guard"), int(V1DeviceCommandFactory::firmwareUploadGuard())},
                                  {QStringLiteral("args"), QJsonObject::fromVariantMap(args)}};
        // Compact JSON contains no line breaks, so the added one ends the request, as the
        // line-by-line exchange needs.
        m_process.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        // waitForReadyRead() also writes out the pending request, as no event loop runs here. It
        // may return after only part of a line, hence the loop until a whole one is there. The 10
        // seconds count anew for each wait. When one fails, the error output of the script is
        // logged and the empty result fails the size comparison for any operation that builds
        // commands.
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(10000)) {
                qWarning().noquote() << "orvcommands.py:" << m_process.readAllStandardError();
                return {};
            }
        }
        QList<QPair<QByteArray, QByteArray>> commands;
        // A reply that is not a JSON array turns into an empty list here, not into an error.
        const QJsonArray list = QJsonDocument::fromJson(m_process.readLine()).array();
        for (const QJsonValue &entry : list) {
            const QJsonObject command = entry.toObject();
            commands << qMakePair(QByteArray::fromHex(command.value(QStringLiteral("header")).toString().toLatin1()),
                                  QByteArray::fromHex(command.value(QStringLiteral("payload")).toString().toLatin1()));
        }
        return commands;
    }

private:
    // QProcess keeps standard output and standard error apart by default, so error text from
    // Python does not end up among the reply lines.
    QProcess m_process;
};

// Builds the argument map of a table row; a key given twice keeps its last value.
QVariantMap args(std::initializer_list<std::pair<const char *, QVariant>> pairs)
{
    QVariantMap map;
    for (const auto &pair : pairs)
        map.insert(QLatin1String(pair.first), pair.second);
    return map;
}

} // namespace

// Qt Test runs the slots in the order of their declaration, and a slot ending in _data supplies
// the rows for its namesake. The shared V1 counter moves on from test to test, so no test may
// expect a fixed V1 sequence number.
class TestCommandFactories : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void operationsMatchTheEncoder_data();
    void operationsMatchTheEncoder();
    void knownMessages();
    void v2SequenceNumbers();
    void v1SequenceNumbersAreShared();
    void v1CommandsGoToComponent254OnOneComponentDevices();
    void emptyUploadAnnouncesZeroBytes();
    void v1FirmwareUploadIsRefused();
    void createPicksTheGeneration_data();
    void createPicksTheGeneration();
    void firmwareUploadGuardSetting_data();
    void firmwareUploadGuardSetting();

private:
    // Lives as long as the test object, so its process is closed only after the last test.
    Encoder m_encoder;
};

void TestCommandFactories::initTestCase()
{
    // A failure in initTestCase() makes Qt Test skip the other test functions, so no row runs
    // without its encoder.
    QVERIFY(m_encoder.start());
}

void TestCommandFactories::operationsMatchTheEncoder_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("components");
    QTest::addColumn<QVariantMap>("args");

    // 1500 is 0x05dc, so the announced size needs two bytes and a wrong byte order would show.
    const QByteArray image = pattern(1500, 1).toHex();
    const QByteArray extension = QByteArray("0104000203060020000000").toLower();
    // The number is the protocol version, one less than the generation in the label: 1 is V2 and 0
    // is V1.
    for (int generation : {1, 0}) {
        const char *g = generation == 1 ? "V2" : "V1";
        // The label goes in front of the row name, which keeps names unique although both passes
        // add the same rows, as in "V2 delete" and "V1 delete".
        const auto row = [&](const char *name, const char *op, int components, const QVariantMap &arguments) {
            QTest::addRow("%s %s", g, name) << generation << QString::fromLatin1(op) << components << arguments;
        };
        row("retrieve preset", "retrievePresetCmd", 1, args({{"slot", 3}, {"flag", true}, {"component", 254}}));
        row("retrieve preset of component 1 of 2", "retrievePresetCmd", 2,
            args({{"slot", 7}, {"flag", false}, {"component", 1}}));
        row("submit preset", "submitPresetCmd", 2, args({{"slot", 3}, {"flag", true}, {"component", 1}, {"image", image}}));
        row("submit to the working preset", "submitPresetCmd", 1,
            args({{"slot", 255}, {"flag", false}, {"component", 0}, {"image", pattern(20, 2).toHex()}}));
        row("delete", "deletePresetCmd", 1, args({{"slot", 9}, {"flag", true}}));
        row("recall with option", "recallPresetCmd", 1, args({{"slot", 4}, {"flag", true}, {"option", 1}}));
        row("recall working preset", "recallPresetCmd", 3, args({{"slot", 255}, {"flag", false}, {"option", 0}}));
        row("submit device data", "submitDeviceDataCmds", 2,
            args({{"record", recordBytes().toHex()}, {"extension", extension}, {"itemsOnly", false}}));
        row("submit extension items", "submitDeviceDataCmds", 1,
            args({{"record", recordBytes().toHex()}, {"extension", extension}, {"itemsOnly", true}}));
        row("retrieve device data of 3 components", "retrieveDeviceDataCmds", 3, QVariantMap());
        // The lower edge of the component count: both sides must agree on what a device reporting
        // no components is asked.
        row("retrieve device data of 0 components", "retrieveDeviceDataCmds", 0, QVariantMap());
        row("reorder", "reorderPresetsCmds", 2, args({{"order", QByteArray("0201000403")}}));
        row("active preset", "activePresetIdCmd", 2, QVariantMap());
        row("preset list of 2 components", "retrievePresetListCmds", 2, QVariantMap());
        row("erase flash of 3 components", "eraseFlashCmds", 3, QVariantMap());
        row("connection pulse", "connectionPulseCmd", 1, args({{"timeout", 7000}, {"period", 10}}));
        row("closing pulse", "connectionPulseCmd", 2, args({{"timeout", 0}, {"period", 0}}));
        row("switch into firmware upload", "switchToFirmwareUploadCmd", 2, args({{"on", true}}));
        row("switch out of firmware upload", "switchToFirmwareUploadCmd", 2, args({{"on", false}}));
        // Only V2 builds firmware uploads; the V1 factory throws instead, which
        // v1FirmwareUploadIsRefused() checks.
        if (generation == 1) {
            row("firmware to component 0", "uploadFirmwareCmds", 2,
                args({{"image", image}, {"bootloader", true}, {"component", 0}}));
            row("firmware to every component", "uploadFirmwareCmds", 3,
                args({{"image", image}, {"bootloader", false}, {"component", 255}}));
        }
    }
}

void TestCommandFactories::operationsMatchTheEncoder()
{
    QFETCH(int, generation);
    QFETCH(QString, op);
    QFETCH(int, components);
    QFETCH(QVariantMap, args);

    const auto factory = AbstractDeviceCommandFactory::create(generation, address, components, 5000);
    // Must be read before build(), which takes numbers from the shared V1 counter; read
    // afterwards, it would already be past those of the commands. A V2 factory counts by itself
    // from the 5000 given to create().
    const quint16 firstSeq = generation == 1 ? 5000 : V1DeviceCommandFactory::nextSharedSeqNo();
    const QList<DeviceCommand> commands = build(*factory, op, args);
    const QList<QPair<QByteArray, QByteArray>> expected = m_encoder.encode(generation, op, components, firstSeq, args);

    // QCOMPARE leaves the function on a mismatch, so the loop below cannot index past the end of
    // the expected list.
    QCOMPARE(commands.size(), expected.size());
    for (int i = 0; i < commands.size(); ++i) {
        const DeviceCommand &command = commands.at(i);
        // Compared as spaced hex so that a failure prints readable bytes.
        QCOMPARE(command.header()->bytes().toHex(' '), expected.at(i).first.toHex(' '));
        QCOMPARE(command.payload(), expected.at(i).second);
        QCOMPARE(command.header()->protocolVersion(), generation);
        QCOMPARE(command.deviceAddress(), address);
        QCOMPARE(command.cmdTimeout(), 500);
        QCOMPARE(command.blockTimeout(), 500);
        QVERIFY(command.localAddress().isNull());
    }
}

void TestCommandFactories::knownMessages()
{
    // Fixed bytes, independent of the Python encoder: a mistake made alike in both implementations
    // would pass the table test but fail here.
    V2DeviceCommandFactory factory(address, 2, 0x40);
    const DeviceCommand submit = factory.submitPresetCmd(3, QByteArray(1500, 'x'), 1, true);
    const auto *header = static_cast<const BasicHeader *>(submit.header().data());
    QCOMPARE(header->msgType(), 6);
    QCOMPARE(header->flags(), quint16(0x0012));
    QCOMPARE(header->component(), quint8(1));
    // Little-endian: the size 1500 (0x05dc) appears as dc 05 at the start, and slot 3 as the 03 in
    // byte 6.
    QCOMPARE(header->payload(), QByteArray::fromHex("dc05000001000300"));
    QCOMPARE(submit.payload(), QByteArray(1500, 'x'));

    const DeviceCommand pulse = factory.connectionPulseCmd(7000, 50);
    // 7000 is 0x1b58 and appears as 58 1b; the period 50 is the 32 after it.
    QCOMPARE(pulse.header()->payload(), QByteArray::fromHex("0000581b32000000"));
    QCOMPARE(pulse.header()->component(), quint8(255));
    // Values beyond their fields are sent as the largest the field holds.
    QCOMPARE(factory.connectionPulseCmd(70000, 300).header()->payload(), QByteArray::fromHex("0000ffffff000000"));
}

void TestCommandFactories::v2SequenceNumbers()
{
    // The first command takes the number given to the constructor. Erasing the flash uses up just
    // 5001 although there are two components, while retrieving the device data takes one number
    // for each component, 5002 and 5003.
    V2DeviceCommandFactory factory(address, 2, 5000);
    QCOMPARE(factory.activePresetIdCmd().seqNo(), 5000);
    QCOMPARE(factory.eraseFlashCmds().first().seqNo(), 5001);
    const QList<DeviceCommand> perComponent = factory.retrieveDeviceDataCmds();
    QCOMPARE(perComponent.at(0).seqNo(), 5002);
    QCOMPARE(perComponent.at(1).seqNo(), 5003);
    QCOMPARE(perComponent.at(0).component(), 0);
    QCOMPARE(perComponent.at(1).component(), 1);

    // Sequence numbers are 16 bits wide, so 65535 is followed by 0. nextSeqNo() only looks at the
    // next number: it reports 1, and the command created below still gets 1.
    V2DeviceCommandFactory wrapping(address, 1, 65535);
    QCOMPARE(wrapping.activePresetIdCmd().seqNo(), 65535);
    QCOMPARE(wrapping.activePresetIdCmd().seqNo(), 0);
    QCOMPARE(wrapping.nextSeqNo(), quint16(1));

    // Finishing a header made elsewhere (live records) numbers it the same way.
    const BasicHeader live = V2DeviceCommandFactory::header(V2DeviceCommandFactory::LiveCommand, {BasicHeader::EXP}, 254,
                                                            QByteArray(32, '\x11'));
    const DeviceCommand command = wrapping.createCommand(live);
    QCOMPARE(command.seqNo(), 1);
    QCOMPARE(command.header()->payload(), QByteArray(32, '\x11'));
    QVERIFY(command.payload().isEmpty());
}

void TestCommandFactories::v1SequenceNumbersAreShared()
{
    V1DeviceCommandFactory first(address, 1);
    V1DeviceCommandFactory second(DeviceAddress(QHostAddress(QStringLiteral("127.0.0.8"))), 1);
    // Creating the two factories does not matter for the count, only the commands do. The sums are
    // cut back to 16 bits because next + 1 is computed as int and would give 65536 where the
    // counter wraps to 0.
    const quint16 next = V1DeviceCommandFactory::nextSharedSeqNo();
    QCOMPARE(first.activePresetIdCmd().seqNo(), int(next));
    QCOMPARE(second.activePresetIdCmd().seqNo(), int(quint16(next + 1)));
    QCOMPARE(first.eraseFlashCmds().first().seqNo(), int(quint16(next + 2)));
    QCOMPARE(V1DeviceCommandFactory::nextSharedSeqNo(), quint16(next + 3));
}

void TestCommandFactories::v1CommandsGoToComponent254OnOneComponentDevices()
{
    // Component 0 is asked for both times. With one component the command goes to 254 in a 12-byte
    // message; with two it keeps component 0 and the message is 16 bytes long.
    V1DeviceCommandFactory single(address, 1);
    const DeviceCommand oneComponent = single.retrievePresetCmd(1, 0, false);
    QCOMPARE(oneComponent.component(), 254);
    QCOMPARE(oneComponent.header()->bytes().size(), 12);

    V1DeviceCommandFactory dual(address, 2);
    const DeviceCommand twoComponents = dual.retrievePresetCmd(1, 0, false);
    QCOMPARE(twoComponents.component(), 0);
    QCOMPARE(twoComponents.header()->bytes().size(), 16);
    QVERIFY(twoComponents.header()->bytes().startsWith(QByteArray::fromHex("dbda0000")));
    QVERIFY(twoComponents.header()->isRequest());
    QVERIFY(twoComponents.header()->hasBlockFlag());
}

void TestCommandFactories::emptyUploadAnnouncesZeroBytes()
{
    V2DeviceCommandFactory factory(address, 1, 0);
    const DeviceCommand command = factory.submitPresetCmd(2, QByteArray(), 0, false);
    // Same layout as in knownMessages(): the size bytes are zero and byte 6 holds slot 2.
    QCOMPARE(command.header()->payload(), QByteArray::fromHex("0000000000000200"));
    QVERIFY(command.payload().isEmpty());
}

void TestCommandFactories::v1FirmwareUploadIsRefused()
{
    V1DeviceCommandFactory factory(address, 2);
    // Has to exist before the call, since the message is logged while the exception is on its way.
    LogCapture log;
    QVERIFY_EXCEPTION_THROWN(factory.uploadFirmwareCmds(QByteArray(100, 'f'), false, 255), UnsupportedCommand);
    QCOMPARE(log.count(QStringLiteral("Firmware upload not implemented in v1 protocol. Use TFTP instead.")), 1);
}

void TestCommandFactories::createPicksTheGeneration_data()
{
    // Only 1 selects the second generation; the other values tried, below and above it, fall back
    // to the first.
    QTest::addColumn<int>("protocolVersion");
    QTest::addColumn<int>("expected");
    QTest::newRow("1: second generation") << 1 << 1;
    QTest::newRow("0: first generation") << 0 << 0;
    QTest::newRow("2: first generation") << 2 << 0;
    QTest::newRow("-1: first generation") << -1 << 0;
}

void TestCommandFactories::createPicksTheGeneration()
{
    QFETCH(int, protocolVersion);
    QFETCH(int, expected);
    const auto factory = AbstractDeviceCommandFactory::create(protocolVersion, address, 3, 77);
    QCOMPARE(factory->protocolVersion(), expected);
    QCOMPARE(factory->deviceAddress(), address);
    QCOMPARE(factory->componentCount(), 3);
    QCOMPARE(factory->activePresetIdCmd().header()->protocolVersion(), expected);
    // The check just above already built a command and took number 77, so this one gets 78. V1 is
    // left out because its numbers do not start from the value given to create().
    if (expected == 1)
        QCOMPARE(factory->activePresetIdCmd().seqNo(), 78);

    // Address and component count may change after creation; commands built from then on follow
    // the new values, here one preset list command instead of those for three components.
    const DeviceAddress moved(QHostAddress(QStringLiteral("127.0.0.9")));
    factory->setDeviceAddress(moved);
    factory->setComponentCount(1);
    QCOMPARE(factory->eraseFlashCmds().first().deviceAddress(), moved);
    QCOMPARE(factory->retrievePresetListCmds().size(), 1);
}

void TestCommandFactories::firmwareUploadGuardSetting_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("guard");

    // Rows expecting the fallback cover a missing value, text that is no number, and 0x10000, one
    // more than 16 bits hold. Zero is a valid guard and must not be taken for a missing one.
    // Decimal text works too: 4660 is 0x1234.
    const int fallback = V1DeviceCommandFactory::defaultFirmwareUploadGuard;
    QTest::newRow("none") << QVariant() << fallback;
    QTest::newRow("hexadecimal") << QVariant(QStringLiteral("0xC0DE")) << 0xC0DE;
    QTest::newRow("decimal") << QVariant(QStringLiteral("4660")) << 0x1234;
    QTest::newRow("largest") << QVariant(QStringLiteral("0xFFFF")) << 0xFFFF;
    QTest::newRow("zero") << QVariant(QStringLiteral("0")) << 0;
    QTest::newRow("too large") << QVariant(QStringLiteral("0x10000")) << fallback;
    QTest::newRow("not a number") << QVariant(QStringLiteral("guard")) << fallback;
}

void TestCommandFactories::firmwareUploadGuardSetting()
{
    QFETCH(QVariant, stored);
    QFETCH(int, guard);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Sorvane.ini"));
    {
        // The inner scope matters: QSettings writes its changes to the file at the latest when
        // destroyed, so the values are on disk before the file is opened again.
        QSettings settings(file, QSettings::IniFormat);
        if (stored.isValid())
            settings.setValue(QLatin1String(V1DeviceCommandFactory::firmwareUploadGuardSettingsKey), stored);
    }
    const QSettings reread(file, QSettings::IniFormat);
    // An expected message that does not come fails the test, so it is announced only for a stored
    // value that gets rejected. This relies on no row storing the default guard itself as a valid
    // value.
    if (stored.isValid() && guard == V1DeviceCommandFactory::defaultFirmwareUploadGuard)
        QTest::ignoreMessage(QtWarningMsg, "Ignoring the V1 firmware upload guard of the settings: not a 16-bit number");
    QCOMPARE(int(V1DeviceCommandFactory::readFirmwareUploadGuard(reread)), guard);

    // The command carries the guard of the user's settings in bytes 8-9.
    V1DeviceCommandFactory factory(address, 1);
    // The command keeps its header alive.
    const DeviceCommand command = factory.switchToFirmwareUploadCmd(true);
    const auto *header = static_cast<const V1CommandHeader *>(command.header().data());
    // Compared with the guard in use by the process and not with the row's, as the temporary file
    // is handed only to readFirmwareUploadGuard().
    QCOMPARE(qFromLittleEndian<quint16>(header->record().constData() + 8), V1DeviceCommandFactory::firmwareUploadGuard());
}

// Runs with a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestCommandFactories)
#include "tst_commandfactories.moc"
