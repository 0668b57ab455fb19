// The VT3 FIR file: byte for byte what an independent Python writer makes of
// the same preset, read back by a Python reader; the enciphered file
// deciphered by openssl and its header checked with crcmod; the presets that
// are refused before anything is written; files that cannot be written.
#include "aescrypt.h"
#include "builtinregistry.h"
#include "commonconstants.h"
#include "isolatedenvironment.h"
#include "logcapture.h"
#include "vt3firxmlexport.h"
#include "vt3presetfixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace Vt3Fixture;

namespace {

// A file that cannot be opened reads as empty, just like an empty one, so callers compare the
// result with content they know.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening for writing empties an existing file first. A short write counts as failure, because the
// number of bytes written must match the content.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Channels 2 and 4 from outputs 1 and 2: the taps 0.5, -2, 1 and -3, 3.
QJsonObject twoWay()
{
    // The map is indexed by channel from 0 and holds output indexes from 0, with -1 for none:
    // entry 1 holds 0, so channel 2 plays output 1. The two outputs differ in all their values, so
    // a mix-up between them would show.
    return description(QStringLiteral("Two Way"), 48000, {-1, 0, -1, 1},
                       {outputValues({0.5f, -2.0f, 1.0f}, 4, 26.5, 1000, 500, 15, 2000, 8),
                        outputValues({-3.0f, 3.0f}, 0, 12.5, 65500, 1234.5, 3, 4.7, 0.33)});
}

} // namespace

class TestVt3FirXmlExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Built once, before the first test, because making a preset from JSON needs the registry.
        m_registry = makeBuiltinRegistry();
        QVERIFY(m_environment.isValid());
    }

    void pythonWriterAgrees_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::newRow("channels 2 and 4 from outputs 1 and 2") << twoWay();
        // The four outputs get different taps, delays and limiter values, and the backward map
        // sends output 4 to channel 1, so a writer that ignored the map would give a different
        // file.
        QJsonArray four;
        for (int k = 0; k < 4; ++k)
            four.append(outputValues(noiseTaps(1024, 7 + k), 100 * k, 6.5 * k, 2500 + k, 400, 10 + k, 800.25, 4 + k));
        QTest::newRow("four channels of 1024 taps, mapped backwards")
            << description(QStringLiteral("Big (4) Box"), 192000, {3, 2, 1, 0}, four);
        // A map with nothing but -1 is not refused: the export must succeed and still agree with
        // the Python writer.
        QTest::newRow("no channel mapped")
            << description(QStringLiteral("Silent"), 48000, {-1, -1, -1, -1},
                           {outputValues({1.0f}, 0, 0, 1000, 1000, 15, 1000, 4)});
        QJsonObject absent = outputValues(noiseTaps(64, 3), 6, 20, 800, 300, 8, 600, 8);
        // Null takes the place of two numbers the helper has filled in, so the preset is complete
        // apart from these values.
        absent.insert("impedance", QJsonValue::Null);
        absent.insert("rms-time", QJsonValue::Null);
        QTest::newRow("absent values give empty texts")
            << description(QStringLiteral("Gaps"), 96000, {0, -1, -1, -1}, {absent});
        // The ampersand, the angle brackets and "]]>" have to be escaped in XML text, and the
        // accented letter takes two bytes in UTF-8, so both escaping and encoding are compared.
        QTest::newRow("name with markup characters")
            << description(QStringLiteral("Tom & Jerry <2> ]]> \u00e9"), 48000, {-1, 0, -1, -1},
                           {outputValues({0.5f, -0.25f}, 0, 0, 1000, 1000, 15, 1000, 4)});
        // One output may feed several channels. The largest magnitude, 3.0e5, scales the tap
        // -4.2e-12 down to about -1.4e-17, which tests how very small numbers are written.
        QTest::newRow("one output on every channel, taps far apart")
            << description(QStringLiteral("Same"), 48000, {0, 0, 0, 0},
                           {outputValues({1e-7f, -4.2e-12f, 3.0e5f, 0.0f, -1.5e5f, 2.5f}, 65534, 650, 0, 1, 1, 65000,
                                         655)});
        // Scaled by 2^126; the subnormal tap becomes -0.25.
        QTest::newRow("largest tap the smallest normal float, a subnormal one")
            << description(QStringLiteral("Faint"), 48000, {0, -1, -1, -1},
                           {outputValues({0.0f, std::numeric_limits<float>::min(),
                                          -std::numeric_limits<float>::min() / 4, 0.0f},
                                         0, 0, 1000, 100, 15, 100, 8)});
    }

    // Our plain file equals the Python writer's byte for byte, and the
    // Python reader gets the taps and levels back from it.
    void pythonWriterAgrees()
    {
        QFETCH(QJsonObject, json);
        const std::unique_ptr<DevicePreset> preset = makePreset(m_registry.get(), json);
        QVERIFY(preset);
        const QString path = m_environment.tmp() + QStringLiteral("/plain.xml");
        QString error;
        // The error text is handed over so that a refusal shows its reason in the test report.
        QVERIFY2(Vt3FirXmlExport().exportPresetToVt3Xml(preset.get(), path, false, &error), qPrintable(error));
        const QByteArray ours = readFile(path);
        const QByteArray theirs = pythonWriter(json);
        // An empty result would mean that the Python side produced nothing; stopping here keeps
        // that apart from a real difference.
        QVERIFY(!theirs.isEmpty());
        // Compared as text, so that a failure prints readable XML.
        QCOMPARE(QString::fromUtf8(ours), QString::fromUtf8(theirs));
        QCOMPARE(pythonReader(json, path), QStringLiteral("ok"));
        // fileContents() must give the very bytes that the export put on disk, since other tests
        // use it in place of a file.
        QCOMPARE(Vt3FirXmlExport().fileContents(preset.get(), false), ours);
    }

    // The numbers as the device reads them: 0.5, -2, 1 scaled by 1/2 and
    // reversed, the level 20 log10(2); -3, 3 take the first magnitude.
    void numbersOfTwoWay()
    {
        const std::unique_ptr<DevicePreset> preset = makePreset(m_registry.get(), twoWay());
        QVERIFY(preset);
        QDomDocument document;
        QVERIFY(document.setContent(Vt3FirXmlExport().fileContents(preset.get(), false)));
        const QDomNodeList channels = document.documentElement().elementsByTagName(QStringLiteral("channel-data"));
        // Channels without an output get no element at all, so the two mapped ones stand at
        // positions 0 and 1 of the list.
        QCOMPARE(channels.size(), 2);
        const QDomElement second = channels.at(0).toElement();
        const QDomElement fourth = channels.at(1).toElement();
        // The number attribute counts from 0: channel 2 is written as "1" and channel 4 as "3".
        QCOMPARE(second.attribute(QStringLiteral("number")), QStringLiteral("1"));
        QCOMPARE(fourth.attribute(QStringLiteral("number")), QStringLiteral("3"));
        QCOMPARE(second.firstChildElement(QStringLiteral("passband-gain")).text(), QStringLiteral("6.0206"));
        // Divided by the largest magnitude 2, the taps are 0.25, -1, 0.5, and last first they read
        // 0.5, -1, 0.25. A line break follows the last one too.
        QCOMPARE(second.firstChildElement(QStringLiteral("coeffs")).text(), QStringLiteral("0.5\n-1\n0.25\n"));
        QCOMPARE(second.firstChildElement(QStringLiteral("pre-delay")).text(), QStringLiteral("4"));
        // 20 log10(3) is 9.542425..., written with six significant digits.
        QCOMPARE(fourth.firstChildElement(QStringLiteral("passband-gain")).text(), QStringLiteral("9.54243"));
        // The divisor is the magnitude 3 and not the signed tap -3, so the signs stay: -3, 3
        // becomes -1, 1 and is written last first.
        QCOMPARE(fourth.firstChildElement(QStringLiteral("coeffs")).text(), QStringLiteral("1\n-1\n"));
        const QDomElement limiter = fourth.firstChildElement(QStringLiteral("limiter"));
        QCOMPARE(limiter.attribute(QStringLiteral("reference")), QStringLiteral("amp-output"));
        // The two power values differ, so amplifier and speaker power cannot be swapped unnoticed.
        QCOMPARE(limiter.firstChildElement(QStringLiteral("amp-rms-power")).text(), QStringLiteral("65500"));
        QCOMPARE(limiter.firstChildElement(QStringLiteral("speaker-rms-power")).text(), QStringLiteral("1234.5"));
        QCOMPARE(limiter.firstChildElement(QStringLiteral("impedance")).text(), QStringLiteral("0.33"));
        QVERIFY(!limiter.firstChildElement(QStringLiteral("impedance")).hasAttribute(QStringLiteral("unit")));
    }

    // The enciphered file is the cipher envelope of the plain one: openssl
    // deciphers what follows the header with the MD5 of the key text and a
    // zero IV, and the header holds the length and the CRC-16/T10-DIF.
    void encipheredFile()
    {
        const std::unique_ptr<DevicePreset> preset = makePreset(m_registry.get(), twoWay());
        QVERIFY(preset);
        const QString plainPath = m_environment.tmp() + QStringLiteral("/plain.xml");
        const QString cipherPath = m_environment.tmp() + QStringLiteral("/enciphered.xml");
        const Vt3FirXmlExport exporter;
        QVERIFY(exporter.exportPresetToVt3Xml(preset.get(), plainPath, false));
        QVERIFY(exporter.exportPresetToVt3Xml(preset.get(), cipherPath, true));
        const QByteArray plain = readFile(plainPath);
        const QByteArray enciphered = readFile(cipherPath);
        QVERIFY(plain.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vt3-firdata version=\"1.0\">"));
        // Sixteen bytes of header, then the text padded to whole blocks of 16, with a full block
        // added when it already fits. A text of 100 bytes gives 96 + 32 = 128, that is 16 + 112;
        // one of 96 bytes gives 128 as well.
        QCOMPARE(enciphered.size(), plain.size() / 16 * 16 + 32);

        const QString bodyPath = m_environment.tmp() + QStringLiteral("/body.bin");
        // The header is not part of the cipher stream, so it is cut off before openssl sees the
        // data.
        QVERIFY(writeFile(bodyPath, enciphered.mid(AesCrypt::headerSize)));
        // The -K option takes the key in hexadecimal; the 16 bytes of an MD5 hash make 32 digits,
        // the size of an AES-128 key.
        const QByteArray key = QCryptographicHash::hash(cipherKeyText(), QCryptographicHash::Md5).toHex();
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-128-cbc"), QStringLiteral("-K"),
                       QString::fromLatin1(key), QStringLiteral("-iv"), QString(32, QLatin1Char('0')),
                       QStringLiteral("-in"), bodyPath});
        // This is also false when openssl cannot be started, so the program must be installed for
        // the test to pass.
        QVERIFY(openssl.waitForFinished(30000));
        QCOMPARE(openssl.exitCode(), 0);
        // openssl removes the padding itself, so its output must match the plain text in length
        // too.
        QCOMPARE(openssl.readAllStandardOutput(), plain);

        // The header is little-endian: four bytes of length, two of CRC, ten zero bytes. The CRC
        // covers the plain text and not the enciphered body. crcmod wants the polynomial with its
        // leading bit, so 0x8BB7 is passed as 0x18BB7.
        const QByteArray script = "import crcmod, struct, sys\n"
                                  "data = open(sys.argv[1], 'rb').read()\n"
                                  "plain = open(sys.argv[2], 'rb').read()\n"
                                  "crc = crcmod.mkCrcFun(0x18BB7, initCrc=0, rev=False, xorOut=0)\n"
                                  "length, stored, rest = struct.unpack('<IH10s', data[:16])\n"
                                  "print(length == len(plain), stored == crc(plain), rest == bytes(10))\n";
        QCOMPARE(runPython({QStringLiteral("-c"), QString::fromLatin1(script), cipherPath, plainPath}, QByteArray()),
                 QByteArray("True True True\n"));
        // Our own decipher must agree with openssl, because the panel test relies on it to read
        // enciphered files.
        QCOMPARE(AesCrypt::decrypt(enciphered, cipherKeyText()), plain);
    }

    void refusals_data()
    {
        // The word chooses a branch in refusals(), which makes that one change to an otherwise
        // exportable preset.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("problem");
        // Messages count from 1: entry 1 of the map holds 2, which reads as channel 2 and output
        // 3.
        QTest::newRow("mapped output without taps")
            << "empty-fir" << "VT3 channel 2: output 3 has no FIR coefficients";
        QTest::newRow("mapped output with zero taps")
            << "zero-fir" << "VT3 channel 2: output 3 has only zero FIR coefficients";
        // Scaled by 1 over the largest magnitude, these would be inf and NaN.
        QTest::newRow("mapped output whose largest tap is 1e-40")
            << "subnormal-fir" << "VT3 channel 2: output 3 has only zero FIR coefficients";
        // The limit is the smallest normal float: a largest tap just below it counts as zero,
        // while one exactly on it is exported in the "Faint" row above.
        QTest::newRow("mapped output whose largest tap lies just below the smallest normal float")
            << "below-normal-fir" << "VT3 channel 2: output 3 has only zero FIR coefficients";
        QTest::newRow("mapped output with a NaN tap")
            << "nan-fir" << "VT3 channel 2: output 3 has FIR coefficients that are not numbers";
        QTest::newRow("map entry naming a removed output")
            << "removed-output" << "VT3 channel 2: output 3 does not exist";
        QTest::newRow("output without RMS limiter")
            << "no-rmslimiter" << "VT3 channel 2: output 3 has no RMS limiter (\"rmslimiter\")";
        QTest::newRow("output without peak limiter")
            << "no-peaklimiter" << "VT3 channel 2: output 3 has no peak limiter (\"peaklimiter\")";
        QTest::newRow("preset without channel map")
            << "no-output-map" << "The preset has no VT3 channel map (\"output-map\").";
        QTest::newRow("amplifier preset") << "amplifier" << "Only VT3 presets can be exported as VT3 FIR files.";
        QTest::newRow("no preset") << "none" << "There is no preset to export.";
    }

    // Refused before anything is written: an earlier file stays as it was.
    void refusals()
    {
        QFETCH(QString, change);
        QFETCH(QString, problem);
        // Channel 1 keeps a sound output 1 in the rows that alter just output 3, so the check must
        // go on past the first mapped channel to find the problem.
        QJsonObject json = description(QStringLiteral("Three"), 48000, {0, 2, -1, -1},
                                       {outputValues({1, 2}, 0, 0, 1000, 100, 15, 100, 8),
                                        outputValues({1, 2}, 0, 0, 1000, 100, 15, 100, 8),
                                        outputValues({0.25f, -0.5f}, 0, 0, 1000, 100, 15, 100, 8)});
        std::unique_ptr<DevicePreset> preset = makePreset(m_registry.get(), json);
        QVERIFY(preset);
        const TreeItemAddress fir = outputAddress(2).subAddress(QStringLiteral("fir"));
        // Fetched before the change, this pointer is used just by the two limiter branches, which
        // neither remove the output nor replace the preset.
        TreeItem *third = preset->output(2);
        // For the subnormal row, 1 / 1e-40 is 1e40, beyond the float range of about 3.4e38, hence
        // the refusal. Cutting the outputs to two leaves the map entry 2 in place, so it names an
        // output that is gone.
        if (change == QLatin1String("empty-fir"))
            preset->setValue(fir, floatVectorToVariant(FloatVector()));
        else if (change == QLatin1String("zero-fir"))
            preset->setValue(fir, floatVectorToVariant(FloatVector(512, 0.0f)));
        else if (change == QLatin1String("subnormal-fir"))
            preset->setValue(fir, floatVectorToVariant({1e-40f, 0.0f}));
        else if (change == QLatin1String("below-normal-fir"))
            preset->setValue(fir, floatVectorToVariant({1e-45f, -std::nextafter(std::numeric_limits<float>::min(), 0.0f),
                                                        0.0f}));
        else if (change == QLatin1String("nan-fir"))
            preset->setValue(fir, floatVectorToVariant({0.5f, std::nanf(""), 1.0f}));
        else if (change == QLatin1String("removed-output"))
            preset->setOutputCount(2);
        else if (change == QLatin1String("no-rmslimiter"))
            third->removeChild(third->child(QStringLiteral("rmslimiter")));
        else if (change == QLatin1String("no-peaklimiter"))
            third->removeChild(third->child(QStringLiteral("peaklimiter")));
        else if (change == QLatin1String("no-output-map"))
            preset->deviceItem()->removeChildren(QStringLiteral("output-map"));
        else if (change == QLatin1String("amplifier"))
            preset.reset(m_registry->createPreset(6500));
        else if (change == QLatin1String("none"))
            preset.reset();

        const QString path = m_environment.tmp() + QStringLiteral("/refused.xml");
        // Known content at the target shows whether a refused export has opened the file, since
        // opening it for writing would already have emptied it.
        QVERIFY(writeFile(path, "earlier export"));
        const Vt3FirXmlExport exporter;
        QString error;
        // The preset is checked in the same way for both forms, so the refusal and its text must
        // not depend on the cipher.
        for (bool encrypt : {false, true}) {
            QVERIFY(!exporter.exportPresetToVt3Xml(preset.get(), path, encrypt, &error));
            QCOMPARE(error, problem);
            QCOMPARE(exporter.fileContents(preset.get(), encrypt), QByteArray());
        }
        // The same text can be had without an export, which lets a caller ask first.
        QCOMPARE(exporter.problemWith(preset.get()), problem);
        QCOMPARE(readFile(path), QByteArray("earlier export"));
    }

    // A file that cannot be made is reported and logged; the mapping is
    // logged before.
    void unwritableFile()
    {
        // The preset is a good one, so the failure can come from nothing but the file.
        const std::unique_ptr<DevicePreset> preset = makePreset(m_registry.get(), twoWay());
        QVERIFY(preset);
        // The folder does not exist, and the export is expected to fail rather than create it.
        const QString path = m_environment.tmp() + QStringLiteral("/missing folder/vt3.xml");
        // The capture has to be in place before the export, or the lines it logs would be missed.
        LogCapture log;
        QString error;
        QVERIFY(!Vt3FirXmlExport().exportPresetToVt3Xml(preset.get(), path, true, &error));
        QCOMPARE(error, QStringLiteral("The file %1 could not be written.").arg(path));
        QVERIFY(!QFile::exists(path));
        // The map is logged as stored, counting outputs from 0 with -1 for unused channels, and
        // exactly one such line is expected.
        QCOMPARE(log.linesStartingWith(QStringLiteral("Exporting to %1 , mapping: [-1, 0, -1, 1]").arg(path)).size(),
                 1);
        QCOMPARE(log.linesStartingWith(QStringLiteral("The VT3 FIR file %1 could not be written").arg(path)).size(), 1);
    }

private:
    IsolatedEnvironment m_environment;
    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
};

// These tests use no widgets, so a main without a GUI application is enough and no display is
// needed.
QTEST_GUILESS_MAIN(TestVt3FirXmlExport)
#include "tst_vt3firxmlexport.moc"
