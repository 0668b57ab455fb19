// Firmware files crafted in Python from the file formats: their kind and
// family, and the image extracted from a secure firmware update, checked
// against `tail -c +9` by cmp.

#include "firmwareuploader.h"
#include "logcapture.h"
#include "pythontool.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestFirmwareFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void identification_data();
    void identification();
    void unopenableFile();
    void extraction_data();
    void extraction();

private:
    // One line of the script's listing: a file name relative to the temporary directory, then the
    // expected kind and family as the numbers of the uploader's enumerations.
    struct Crafted
    {
        QString name;
        int kind;
        int family;
    };
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Holds the crafted files and the extraction target, and is deleted with its contents when the
    // test object goes.
    QTemporaryDir m_dir;
    // Filled in initTestCase, which Qt Test runs before the data functions, so the rows of
    // identification can be made from it.
    QList<Crafted> m_files;
};

// Has the script write the files and reads back what it says about each. The expectations
// therefore come from the script and not from the code under test.
void TestFirmwareFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QByteArray listing =
        runPython({QStringLiteral(SORVANE_TEST_DATA_DIR "/make_firmware_files.py"), m_dir.path()}, QByteArray());
    const QList<QByteArray> lines = listing.split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        // Only lines of exactly three fields count. The empty piece after the last newline has one
        // field and is skipped; a file name with a space in it would be dropped as well.
        if (fields.size() == 3)
            m_files << Crafted{QString::fromLatin1(fields.at(0)), fields.at(1).toInt(), fields.at(2).toInt()};
    }
    // Guards against a listing that came out empty or cut short, which would leave identification
    // with few rows or none and still let it pass.
    QVERIFY(m_files.size() >= 10);
}

void TestFirmwareFile::identification_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("family");
    for (const Crafted &file : qAsConst(m_files))
        QTest::newRow(qPrintable(file.name)) << file.name << file.kind << file.family;
}

void TestFirmwareFile::identification()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(int, family);
    LogCapture log;
    FirmwareUploader uploader(QStringLiteral("orv_tftp_tmp"), nullptr);
    uploader.setFirmwareFile(path(name));
    QCOMPARE(int(uploader.fileKind()), kind);
    QCOMPARE(int(uploader.family()), family);
    QCOMPARE(uploader.firmwareFile(), path(name));
    QCOMPARE(int(FirmwareUploader::identifyFirmwareFile(path(name))), kind);
    // An unidentified file is reported twice, once by setFirmwareFile and once by the static
    // identifyFirmwareFile. The count has to be taken before the second file is set below, as that
    // one adds a message of its own.
    QCOMPARE(log.count(QStringLiteral("No magic header found, file remains unidentified.")),
             kind == FirmwareUploader::Unidentified ? 2 : 0);

    // A second file resets what the first one was.
    uploader.setFirmwareFile(path(QStringLiteral("random.bin")));
    QCOMPARE(uploader.fileKind(), FirmwareUploader::Unidentified);
    QCOMPARE(uploader.family(), FirmwareUploader::Unknown);
}

void TestFirmwareFile::unopenableFile()
{
    LogCapture log;
    FirmwareUploader uploader(QStringLiteral("orv_tftp_tmp"), nullptr);
    // A recognised file comes first, so that the checks below show the failed open clearing its
    // kind and family rather than values that were never set.
    uploader.setFirmwareFile(path(QStringLiteral("orv.sfwu")));
    uploader.setFirmwareFile(path(QStringLiteral("missing.sfwu")));
    QCOMPARE(uploader.fileKind(), FirmwareUploader::Unidentified);
    QCOMPARE(uploader.family(), FirmwareUploader::Unknown);
    QCOMPARE(log.count(QStringLiteral("Firmware \"%1\" could not be opened.").arg(path(QStringLiteral("missing.sfwu")))),
             1);
}

// The flag tells both what extractFirmware returns and whether a target file exists afterwards.
// The plain image shows that the cut is made without looking at what the first 8 bytes hold.
void TestFirmwareFile::extraction_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("extracted");
    QTest::newRow("secure update") << QStringLiteral("orv.sfwu") << true;
    QTest::newRow("one-byte image") << QStringLiteral("one-byte-image.sfwu") << true;
    QTest::newRow("plain image: its bytes after 8") << QStringLiteral("plain-equal-words.bin") << true;
    QTest::newRow("header only: nothing to write") << QStringLiteral("header-only.sfwu") << false;
    QTest::newRow("empty file") << QStringLiteral("empty.bin") << false;
    QTest::newRow("missing source") << QStringLiteral("missing.sfwu") << false;
}

void TestFirmwareFile::extraction()
{
    QFETCH(QString, source);
    QFETCH(bool, extracted);
    const QString target = path(QStringLiteral("firmware.bin"));
    // All rows share one target. Without the removal, the file left by an earlier row would make
    // the existence check below pass or fail wrongly.
    QFile::remove(target);
    QCOMPARE(FirmwareUploader::extractFirmware(path(source), target), extracted);
    QCOMPARE(QFile::exists(target), extracted);
    if (!extracted)
        return;
    // An independent cut of the header: everything from byte 9 on.
    QProcess check;
    // After the script text, sh takes the next argument as $0, so the extra "sh" fills that place
    // and the source and target become $1 and $2. Passing the paths as arguments keeps them out of
    // the shell's parsing.
    check.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("tail -c +9 \"$1\" | cmp - \"$2\""),
                                       QStringLiteral("sh"), path(source), target});
    QVERIFY(check.waitForFinished(10000));
    // The exit code of a pipeline is that of its last command, so 0 here means that cmp found no
    // difference, neither in content nor in length.
    QVERIFY2(check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0, check.readAll().constData());

    // A target that already holds more is truncated to the image.
    QVERIFY(FirmwareUploader::extractFirmware(path(QStringLiteral("random.bin")), target));
    QVERIFY(FirmwareUploader::extractFirmware(path(source), target));
    // Exactly the 8 header bytes are gone: a source of 9 bytes leaves a target of 1. Remains of
    // the longer image would make the target too large.
    QCOMPARE(QFileInfo(target).size(), QFileInfo(path(source)).size() - 8);
}

QTEST_GUILESS_MAIN(TestFirmwareFile)
#include "tst_firmwarefile.moc"
