/*
 * Checks the two forms in which a preset's binary image is exported, a raw file and the text of a
 * C array. Data rows pin the array text exactly, down to its spaces and line breaks. One test then
 * writes both forms of the same preset, has the C array compiled, and compares the resulting words
 * with the raw file. The remaining tests cover the file writers alone: replacing an older, longer
 * file, and returning false when the file can't be opened.
 */
#include "binarypresetexporter.h"
#include "builtinresources.h"
#include "compiledcarray.h"
#include "presetfixture.h"

#include <QTemporaryDir>
#include <QtTest>

class TestBinaryPresetExporter : public QObject
{
    Q_OBJECT

private slots:
    void cArrayText_data();
    void cArrayText();
    void cArrayCompiles_data();
    void cArrayCompiles();
    void binaryFile();
    void failedWritesAreReported_data();
    void failedWritesAreReported();
};

void TestBinaryPresetExporter::cArrayText_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<bool>("reverse");
    QTest::addColumn<QByteArray>("text");

    // No words still gives a complete array with a length of 0, and the closing brace follows the
    // line break of the opening text.
    QTest::newRow("empty") << QByteArray() << true
                           << QByteArray("unsigned int array[] = {\n}; \n\n unsigned long array_length = 0x00000000;"
                                         "\n\n #define ARRAY_LENGTH 0x00000000\n\n");
    QTest::newRow("two words in image order") << QByteArray::fromHex("0102030405060708") << false
                                              << QByteArray("unsigned int array[] = {\n0x01020304 ,0x05060708 ,}; \n\n"
                                                            " unsigned long array_length = 0x00000002;\n\n"
                                                            " #define ARRAY_LENGTH 0x00000002\n\n");
    // With reverse set, each group of four bytes is read lowest byte first: 01 02 03 04 becomes
    // 0x04030201. The order of the words stays the same.
    QTest::newRow("two words reversed") << QByteArray::fromHex("0102030405060708") << true
                                        << QByteArray("unsigned int array[] = {\n0x04030201 ,0x08070605 ,}; \n\n"
                                                      " unsigned long array_length = 0x00000002;\n\n"
                                                      " #define ARRAY_LENGTH 0x00000002\n\n");
    // A line break follows every fourth word, so the fifth starts a new line and the closing brace
    // follows it directly.
    QTest::newRow("five words: a full line, then one")
        << QByteArray::fromHex("000000aa000000bb000000cc000000dd000000ee") << false
        << QByteArray("unsigned int array[] = {\n0x000000aa ,0x000000bb ,0x000000cc ,0x000000dd ,\n0x000000ee ,}; \n\n"
                      " unsigned long array_length = 0x00000005;\n\n #define ARRAY_LENGTH 0x00000005\n\n");
    // The break comes after the fourth word even when no word follows, which puts the closing
    // brace on a line of its own.
    QTest::newRow("four words end the line before the closing text")
        << QByteArray(16, '\xff') << true
        << QByteArray("unsigned int array[] = {\n0xffffffff ,0xffffffff ,0xffffffff ,0xffffffff ,\n}; \n\n"
                      " unsigned long array_length = 0x00000004;\n\n #define ARRAY_LENGTH 0x00000004\n\n");
}

void TestBinaryPresetExporter::cArrayText()
{
    QFETCH(QByteArray, image);
    QFETCH(bool, reverse);
    QFETCH(QByteArray, text);
    QCOMPARE(BinaryPresetExporter::cArrayText(image, reverse), text);
}

void TestBinaryPresetExporter::cArrayCompiles_data()
{
    QTest::addColumn<bool>("reverse");
    QTest::newRow("little-endian words") << true;
    QTest::newRow("bytes in image order") << false;
}

// The C compiler is the independent reader: the array it builds from the C
// export must hold the words of the binary export.
void TestBinaryPresetExporter::cArrayCompiles()
{
    QFETCH(bool, reverse);
    if (cCompilerPath().isEmpty())
        QSKIP("gcc is not installed");

    // Test mode keeps QStandardPaths away from the user's real settings and data folders.
    QStandardPaths::setTestModeEnabled(true);
    initBuiltinDescriptions();
    const Fixture::AmplifierRepo repo;
    Fixture::Shape shape;
    shape.inputs = 2;
    shape.outputs = 3;
    shape.hardwareOutputs = 3;
    shape.inputEqs = 4;
    shape.outputEqs = 5;
    shape.filters = 2;
    shape.taps = 200;
    const std::unique_ptr<DevicePreset> preset = Fixture::makePreset(repo, Fixture::OrvType, shape, 99);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The exporter gets the repo by address; the repo is declared first and so is destroyed after
    // it.
    BinaryPresetExporter exporter(&repo);
    const QString binaryFile = dir.filePath(QStringLiteral("image.bin"));
    QVERIFY(exporter.exportBinary(*preset, binaryFile));
    const QString arrayFile = dir.filePath(QStringLiteral("image.c"));
    QVERIFY(exporter.exportCArray(*preset, arrayFile, reverse));
    QFile binary(binaryFile);
    QVERIFY(binary.open(QIODevice::ReadOnly));
    const QByteArray image = binary.readAll();
    // The taps alone are 3 outputs x 200 taps x 4 bytes = 2400 bytes, so the limit also asks for a
    // good part of the other records.
    QVERIFY(image.size() > 3000);
    QString error;
    const std::optional<QVector<quint32>> words = compiledCArray(arrayFile, &error);
    // Leaves the test when there are no words, so the optional is dereferenced below only when it
    // holds a value.
    QVERIFY2(words, qPrintable(error));
    QCOMPARE(*words, imageWords(image, reverse));
}

void TestBinaryPresetExporter::binaryFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("preset.bin"));
    // Without truncation, 90 of these 100 bytes would remain behind the 10 bytes written next.
    QVERIFY(BinaryPresetExporter::writeBinary(QByteArray(100, 'x'), path));
    const QByteArray image = QByteArray::fromHex("00112233445566778899");
    QVERIFY(BinaryPresetExporter::writeBinary(image, path)); // replaces the longer file
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), image);
}

void TestBinaryPresetExporter::failedWritesAreReported_data()
{
    QTest::addColumn<bool>("cArray");
    QTest::newRow("binary") << false;
    QTest::newRow("C array") << true;
}

void TestBinaryPresetExporter::failedWritesAreReported()
{
    QFETCH(bool, cArray);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("missing-folder/preset.bin"));
    // Must come before the write: it expects the warning, and the test fails if no such message
    // arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot open .*missing-folder")));
    const bool ok = cArray ? BinaryPresetExporter::writeCArray(QByteArray(8, '\0'), path, true)
                           : BinaryPresetExporter::writeBinary(QByteArray(8, '\0'), path);
    QVERIFY(!ok);
    QVERIFY(!QFile::exists(path));
}

// Q_OBJECT is used in a .cpp file here, so the moc output has to be included after the class.
QTEST_GUILESS_MAIN(TestBinaryPresetExporter)
#include "tst_binarypresetexporter.moc"
