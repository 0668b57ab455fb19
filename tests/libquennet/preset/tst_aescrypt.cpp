/*
 * Checks the preset envelope that AesCrypt writes and reads: a 16-byte header with the length and
 * CRC of the plain text, then AES-128-CBC ciphertext. Rows of plain texts, some with deliberate
 * damage, go through encrypt and decrypt, and the outcome is compared together with the warnings
 * logged on the way. Cipher and CRC are also held against independent programs, openssl and
 * Python's crcmod, which runTool starts as child processes. Both have to be installed for the
 * tests to pass.
 */
#include "aescrypt.h"
#include "commonconstants.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QtEndian>
#include <QtTest>

#include <functional>

namespace {

// Collects the warnings logged while it lives.
class WarningRecorder
{
public:
    // The list is static and would still hold an earlier recorder's messages, so it is cleared
    // before the handler goes in. Only one recorder may live at a time: a second would clear the
    // first one's list and overwrite the saved handler.
    WarningRecorder() { s_messages.clear(); s_previous = qInstallMessageHandler(&record); }
    ~WarningRecorder() { qInstallMessageHandler(s_previous); }
    QStringList messages() const { return s_messages; }

private:
    // Messages are not passed on to the previous handler, so they stay out of the test log while a
    // recorder lives. Types other than warning and critical are dropped.
    static void record(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type == QtWarningMsg || type == QtCriticalMsg)
            s_messages << message;
    }
    // Static because Qt takes a plain function pointer as handler, with no argument that could
    // lead back to an object.
    static QStringList s_messages;
    static QtMessageHandler s_previous;
};

QStringList WarningRecorder::s_messages;
QtMessageHandler WarningRecorder::s_previous = nullptr;

// Deterministic filler bytes, covering every byte value.
QByteArray pseudoRandomBytes(int size, quint32 seed)
{
    QByteArray result(size, '\0');
    quint32 state = seed;
    for (int i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps at 32 bits, so a seed gives the same bytes on every platform.
        // The top byte is used because the low bits of such a generator repeat quickly; the lowest
        // one merely alternates.
        state = state * 1664525u + 1013904223u;
        result[i] = static_cast<char>(state >> 24);
    }
    return result;
}

// The built-in key text; the user's settings stay out of the tests.
QByteArray defaultKey()
{
    return QByteArray(defaultCipherKeyText);
}

QByteArray presetText()
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<preset type=\"1\"><device><name>Foyer L</name></device></preset>\n");
}

// Feeds input to a program and returns its standard output. A failure comes back as a text in
// angle brackets, which makes the caller's comparison fail instead of needing a separate error
// path.
QByteArray runTool(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return "<" + program.toUtf8() + " did not start>";
    process.write(input);
    // The tools read their input to its end, so without this they would wait until the timeout.
    // The queued data is still written first.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning().noquote() << program << "failed:" << process.readAllStandardError();
        return "<" + program.toUtf8() + " failed>";
    }
    return process.readAllStandardOutput();
}

// The MD5 digest of the key text is 16 bytes, just the size of an AES-128 key, so key texts of
// other lengths work too. As -K passes the raw key, openssl derives nothing from a password and
// writes no salt header, leaving bare ciphertext with its default padding.
QStringList opensslArguments(bool decipher, const QByteArray &keyText)
{
    const QByteArray key = QCryptographicHash::hash(keyText, QCryptographicHash::Md5).toHex();
    QStringList arguments{QStringLiteral("enc"), QStringLiteral("-aes-128-cbc")};
    if (decipher)
        arguments << QStringLiteral("-d");
    arguments << QStringLiteral("-K") << QString::fromLatin1(key)
              << QStringLiteral("-iv") << QString(32, QLatin1Char('0'));
    return arguments;
}

quint16 crcmodChecksum(const QByteArray &data)
{
    // crcmod wants the polynomial with its top bit included, so a 17-bit number stands for a
    // 16-bit CRC.
    const QString script = QStringLiteral(
        "import sys, crcmod\n"
        "f = crcmod.mkCrcFun(0x18BB7, initCrc=0, rev=False, xorOut=0)\n"
        "print('%04x' % f(sys.stdin.buffer.read()))\n");
    const QByteArray out = runTool(QStringLiteral(SORVANE_PYTHON3), {QStringLiteral("-c"), script}, data);
    bool ok = false;
    const uint value = out.trimmed().toUInt(&ok, 16);
    // A failure text from runTool is not a hex number, so it clears ok and ends up here as 0xFFFF.
    return ok ? static_cast<quint16>(value) : 0xFFFF;
}

using Damage = std::function<QByteArray(QByteArray)>;

} // namespace

// Lets a QVariant carry a Damage, which the test table's column needs. The macro specialises a Qt
// template and so has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Damage)

class TestAesCrypt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void envelopeLayout_data();
    void envelopeLayout();

    void agreesWithOpenssl_data();
    void agreesWithOpenssl();

    void crcAgreesWithCrcmod_data();
    void crcAgreesWithCrcmod();

    void damagedEnvelope_data();
    void damagedEnvelope();

    void isDeterministicPerKey();
};

// Qt Test runs this first and skips the test functions if it fails, so a machine without openssl
// reports one clear reason.
void TestAesCrypt::initTestCase()
{
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty(),
             "the openssl command line tool is needed");
}

void TestAesCrypt::envelopeLayout_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<int>("envelopeSize");

    // Padding adds 1 to 16 bytes, up to a full block. With the header, 15 bytes give 16 + 16 = 32,
    // while 16 bytes need another block and give 16 + 32 = 48.
    QTest::newRow("empty text: one block of padding") << QByteArray() << 32;
    QTest::newRow("1 byte") << QByteArray("x") << 32;
    QTest::newRow("15 bytes") << QByteArray(15, 'a') << 32;
    QTest::newRow("16 bytes: a whole block of padding") << QByteArray(16, 'a') << 48;
    QTest::newRow("17 bytes") << QByteArray(17, 'a') << 48;
    // The text has 103 bytes: rounded down to 96, plus the last padded block and the header, that
    // makes 128.
    QTest::newRow("preset text") << presetText() << presetText().size() / 16 * 16 + 32;
    QTest::newRow("binary with zero bytes") << pseudoRandomBytes(1000, 7) << 1024;
}

void TestAesCrypt::envelopeLayout()
{
    QFETCH(QByteArray, plain);
    QFETCH(int, envelopeSize);

    WarningRecorder warnings;
    const QByteArray envelope = AesCrypt::encrypt(plain, defaultKey());
    QCOMPARE(envelope.size(), envelopeSize);
    const auto *header = reinterpret_cast<const uchar *>(envelope.constData());
    QCOMPARE(qFromLittleEndian<quint32>(header), static_cast<quint32>(plain.size()));
    QCOMPARE(qFromLittleEndian<quint16>(header + 4), AesCrypt::crc16(plain));
    QCOMPARE(envelope.mid(6, 10), QByteArray(10, '\0'));

    QCOMPARE(AesCrypt::decrypt(envelope, defaultKey()), plain);
    // The recorder covers both calls, so neither encrypting nor reading back an intact envelope
    // may log a warning.
    QCOMPARE(warnings.messages(), QStringList());
}

void TestAesCrypt::agreesWithOpenssl_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("keyText");

    QTest::newRow("empty text") << QByteArray() << defaultKey();
    QTest::newRow("16 bytes") << QByteArray("0123456789abcdef") << defaultKey();
    QTest::newRow("preset text") << presetText() << defaultKey();
    QTest::newRow("preset text, other key text") << presetText() << QByteArray("Zz9Yy8Xx7Ww6Vv5U");
    QTest::newRow("key text not 16 bytes") << presetText() << QByteArray("short");
    QTest::newRow("1 MiB of binary") << pseudoRandomBytes(1 << 20, 99) << defaultKey();
}

void TestAesCrypt::agreesWithOpenssl()
{
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, keyText);
    const QString openssl = QStringLiteral("openssl");

    // Our ciphertext deciphers with openssl ...
    const QByteArray envelope = AesCrypt::encrypt(plain, keyText);
    // openssl knows nothing of the header, so it gets only the bytes behind it.
    const QByteArray ourCipher = envelope.mid(AesCrypt::headerSize);
    QCOMPARE(runTool(openssl, opensslArguments(true, keyText), ourCipher), plain);

    // ... openssl enciphers to the same bytes ...
    const QByteArray theirCipher = runTool(openssl, opensslArguments(false, keyText), plain);
    // Comparing sizes first reports both lengths if they differ, where the QVERIFY below only says
    // that the bytes are unequal.
    QCOMPARE(theirCipher.size(), ourCipher.size());
    QVERIFY(theirCipher == ourCipher);

    // ... and an envelope around openssl's ciphertext deciphers with us.
    QCOMPARE(AesCrypt::decrypt(envelope.left(AesCrypt::headerSize) + theirCipher, keyText), plain);
}

void TestAesCrypt::crcAgreesWithCrcmod_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("checkValue"); // -1: none published

    QTest::newRow("no bytes") << QByteArray() << 0;
    QTest::newRow("123456789") << QByteArray("123456789") << 0xD0DB;
    QTest::newRow("abc") << QByteArray("abc") << 0x443B;
    // As a signed char this byte is negative, so the row catches a CRC step that forgets to
    // convert to unsigned.
    QTest::newRow("single 0xff") << QByteArray(1, '\xff') << -1;
    QByteArray everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte.append(static_cast<char>(i));
    QTest::newRow("every byte value") << everyByte << -1;
    QTest::newRow("preset text") << presetText() << -1;
    QTest::newRow("64 KiB of binary") << pseudoRandomBytes(1 << 16, 3) << -1;
    // Runs of eight bytes and a tail of seven.
    QTest::newRow("binary, eight-byte steps and a tail") << pseudoRandomBytes(8 * 1000 + 7, 5) << -1;
}

void TestAesCrypt::crcAgreesWithCrcmod()
{
    QFETCH(QByteArray, data);
    QFETCH(int, checkValue);

    const quint16 ours = AesCrypt::crc16(data);
    QCOMPARE(ours, crcmodChecksum(data));
    if (checkValue >= 0)
        QCOMPARE(ours, static_cast<quint16>(checkValue));
}

void TestAesCrypt::damagedEnvelope_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QByteArray>("keyText");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("warning"); // empty: none

    const QByteArray key = defaultKey();
    const QString crcWarning = QStringLiteral("CRC mismatch. Preset is corrupted.");
    // A negative position counts from the end, so -1 in a 128-byte envelope is byte 127. XOR with
    // a non-zero value is sure to change the byte.
    const auto flip = [](int position) {
        return Damage([position](QByteArray e) {
            const int at = position < 0 ? e.size() + position : position;
            e[at] = static_cast<char>(e.at(at) ^ 0x5A);
            return e;
        });
    };
    const auto keep = [](int bytes) { return Damage([bytes](QByteArray e) { return e.left(bytes); }); };
    const auto cut = [](int bytes) { return Damage([bytes](QByteArray e) { e.chop(bytes); return e; }); };

    const QByteArray text = presetText();
    QTest::newRow("intact") << text << Damage([](QByteArray e) { return e; }) << key << true << QString();
    // Three bytes do not fill a cipher block, and the text is expected to read as if they were
    // absent.
    QTest::newRow("three bytes appended")
        << text << Damage([](QByteArray e) { return e.append("xyz"); }) << key << true << QString();
    // Reading does not depend on the length field: with either of its bytes changed, the full text
    // is still expected and no warning.
    QTest::newRow("length field changed") << text << flip(0) << key << true << QString();
    QTest::newRow("length field high byte changed") << text << flip(3) << key << true << QString();
    QTest::newRow("crc low byte changed") << text << flip(4) << key << false << crcWarning;
    QTest::newRow("crc high byte changed") << text << flip(5) << key << false << crcWarning;
    QTest::newRow("first cipher byte changed") << text << flip(16) << key << false << crcWarning;
    QTest::newRow("last cipher byte changed") << text << flip(-1) << key << false << crcWarning;
    QTest::newRow("cut by one byte") << text << cut(1) << key << false << crcWarning;
    QTest::newRow("cut by one block") << text << cut(16) << key << false << crcWarning;
    QTest::newRow("header only") << text << keep(16) << key << false << crcWarning;
    // An empty text has CRC 0, which matches a header with no ciphertext behind it. In the row
    // above, the header holds the CRC of a real text and the same cut is reported.
    QTest::newRow("header only, empty text (crc 0)")
        << QByteArray() << keep(16) << key << true << QString();
    QTest::newRow("shorter than the header")
        << text << keep(10) << key << false << QStringLiteral("Preset envelope is shorter than its header.");
    QTest::newRow("no bytes at all")
        << text << keep(0) << key << false << QStringLiteral("Preset envelope is shorter than its header.");
    QTest::newRow("wrong key text")
        << text << Damage([](QByteArray e) { return e; }) << QByteArray("Hq2Wn8Rt5Zk1Mv7Q") << false << crcWarning;
    QTest::newRow("empty key text")
        << text << Damage([](QByteArray e) { return e; }) << QByteArray() << false << crcWarning;
}

void TestAesCrypt::damagedEnvelope()
{
    QFETCH(QByteArray, plain);
    QFETCH(Damage, damage);
    QFETCH(QByteArray, keyText);
    QFETCH(bool, readable);
    QFETCH(QString, warning);

    const QByteArray envelope = damage(AesCrypt::encrypt(plain, defaultKey()));
    // Created after encrypt, so that only messages from decrypt are counted.
    WarningRecorder warnings;
    const QByteArray result = AesCrypt::decrypt(envelope, keyText);
    // An unreadable envelope gives an empty array, the same as a valid empty text; only the
    // warning checked next tells them apart.
    QCOMPARE(result, readable ? plain : QByteArray());
    QCOMPARE(warnings.messages(), warning.isEmpty() ? QStringList() : QStringList{warning});
}

void TestAesCrypt::isDeterministicPerKey()
{
    const QByteArray text = presetText();
    const QByteArray first = AesCrypt::encrypt(text, defaultKey());
    QCOMPARE(AesCrypt::encrypt(text, defaultKey()), first);
    const QByteArray otherKey = AesCrypt::encrypt(text, "Zz9Yy8Xx7Ww6Vv5U");
    // The header depends on the plain text alone, so another key changes only the ciphertext.
    QCOMPARE(otherKey.left(AesCrypt::headerSize), first.left(AesCrypt::headerSize));
    QVERIFY(otherKey.mid(AesCrypt::headerSize) != first.mid(AesCrypt::headerSize));
}

QTEST_GUILESS_MAIN(TestAesCrypt)
#include "tst_aescrypt.moc"
