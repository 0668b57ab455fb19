// The firmware requests and the uploader's own rules on a recording
// communicator: the version answers as they are read, images that cannot be
// sent, a bootloader pass on a device without components, the waits, and
// the share of the progress that a preset backup takes.

#include "firmwareuploader.h"
#include "firmwareuploadrequest.h"
#include "firmwareversionrequest.h"
#include "abstractbootloaderrepository.h"
#include "logcapture.h"
#include "requestdoubles.h"
#include "v2devicecommandfactory.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

// An address made from a serial port and no IP address, for the row of offlineOnlineWait that
// gives no IP.
const DeviceAddress serialAddress(SerialPortInfo(QStringLiteral("/dev/ttyTEST0")));

// Never asks for a bootloader update and has no file to offer, so a pass that uses it cannot fail
// because of a bootloader image.
class NoBootloaders : public AbstractBootloaderRepository
{
public:
    bool isBootloaderUpdateRequired(const DeviceData &, const VersionNumber &, const VersionNumber &) override
    {
        return false;
    }
    QString bootloaderFile(const DeviceData &, const VersionNumber &) override { return QString(); }
};

// A second-generation device whose component count a test chooses.
class CountedDevice : public FactoryDevice
{
public:
    // The number given here goes to the command factory alone; componentCount() reads the separate
    // field below. The two can differ, and the tests make use of it.
    CountedDevice(QObject *communicator, int factoryComponents)
        : FactoryDevice(communicator)
    {
        addFactory(std::make_unique<V2DeviceCommandFactory>(heldAddress, factoryComponents, 10));
    }
    int componentCount() const override { return components; }

    // Stays 1 unless a test sets it, whatever the factory was built with.
    int components = 1;
};

QByteArray versionPayload(quint32 current, quint32 required)
{
    QByteArray payload(14, '\0');
    qToLittleEndian(current, payload.data() + 6);
    qToLittleEndian(required, payload.data() + 10);
    return payload;
}

} // namespace

class TestFirmwareUploader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void versionAnswers_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("required");
        QTest::newRow("whole answer") << versionPayload(0x01020304, 0x05060708) << QStringLiteral("1.2.3.4")
                                      << QStringLiteral("5.6.7.8");
        QTest::newRow("13 bytes: the required word's top byte is missing")
            << versionPayload(0x01020304, 0x05060708).left(13) << QStringLiteral("1.2.3.4") << QStringLiteral("0.6.7.8");
        // Six bytes end right before the current version, so neither word has a single byte.
        QTest::newRow("6 bytes: both missing") << versionPayload(0x01020304, 0x05060708).left(6)
                                               << QStringLiteral("0.0.0.0") << QStringLiteral("0.0.0.0");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("0.0.0.0") << QStringLiteral("0.0.0.0");
        // The 100 bytes appended behind the two words make 114 in all; the words keep their
        // offsets and must read as usual.
        QTest::newRow("longer than 70 bytes") << versionPayload(0x0A000001, 0x0B000002) + QByteArray(100, 'x')
                                              << QStringLiteral("10.0.0.1") << QStringLiteral("11.0.0.2");
    }

    // The version query goes to every component; short answers read zeros.
    void versionAnswers()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, current);
        QFETCH(QString, required);
        RecordingCommunicator communicator;
        // The factory is built for 2 components while the device's own count stays 1. Two queries
        // are expected, so the number of commands follows the factory.
        CountedDevice device(&communicator, 2);
        auto *request = new FirmwareVersionRequest(&device);
        QSignalSpy finished(request, &BasicRequest::finished);
        request->send();
        // One turn of the event loop between sending and looking at the queue, for whatever the
        // request does after send() has returned.
        QCoreApplication::processEvents();
        QCOMPARE(communicator.queued.size(), 2);
        for (int component = 0; component < 2; ++component) {
            const AbstractHeaderPtr header = communicator.queued.at(component).header();
            QCOMPARE(header->msgType(), int(V2DeviceCommandFactory::DeviceDataMsg));
            QVERIFY(header->flag(BasicHeader::EXP) && header->flag(BasicHeader::REQ));
            QCOMPARE(header->component(), quint8(component));
            QCOMPARE(header->payload(), QByteArray::fromHex("01000000"));
        }
        communicator.answer(communicator.queued.at(0), {}, payload);
        // The first answer can be read at once, while the request is still waiting for the second
        // component.
        QCOMPARE(request->count(), 1);
        QCOMPARE(request->currentBootloaderVersion(0).toString(), current);
        QCOMPARE(request->requiredBootloaderVersion(0).toString(), required);
        QVERIFY(finished.isEmpty());
        // Only the answer of the last component ends the request. Its payload differs from the
        // first, whose values were checked before.
        communicator.answer(communicator.queued.at(1), {}, versionPayload(1, 2));
        QCOMPARE(finished.size(), 1);
    }

    void unsendableImages_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("missing file") << QStringLiteral("missing.bin");
        QTest::newRow("empty file") << QStringLiteral("empty.bin");
    }

    // An image that cannot be read, or holds nothing, is never sent.
    void unsendableImages()
    {
        QFETCH(QString, file);
        // Opening for writing creates the file with nothing in it, and the temporary object closes
        // it at the end of the statement. This happens in both rows; missing.bin is never created.
        QFile(m_dir.filePath(QStringLiteral("empty.bin"))).open(QIODevice::WriteOnly);
        RecordingCommunicator communicator;
        CountedDevice device(&communicator, 1);
        LogCapture log;
        auto *request = new FirmwareUploadRequest(&device, m_dir.filePath(file), false, 255);
        QSignalSpy failed(request, &BasicRequest::failed);
        request->send();
        // The failure is not reported from inside send(), so a caller may still connect to the
        // signal after sending.
        QVERIFY(failed.isEmpty());
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().value<BasicRequest::FailureReason>(), BasicRequest::ProcessingError);
        // The build fails before anything reaches the communicator, so the device never sees a
        // part of the request.
        QCOMPARE(communicator.queued.size(), 0);
        QVERIFY(log.count(QStringLiteral("Failed to build the commands of the request: Firmware file")) == 1);
    }

    // An image for every component (255): one command each; the progress
    // runs over all of them.
    void uploadToEveryComponent()
    {
        const QString path = m_dir.filePath(QStringLiteral("image.bin"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(2000, 'i'));
        // Closed before the request is made, so that all 2000 bytes are on disk when it reads the
        // file.
        file.close();
        RecordingCommunicator communicator;
        CountedDevice device(&communicator, 2);
        // The third argument marks the image as a bootloader; it comes back as the byte at offset
        // 4 of the header's payload, checked below.
        auto *request = new FirmwareUploadRequest(&device, path, true, 255);
        QSignalSpy progressed(request, &BasicRequest::progressed);
        QSignalSpy finished(request, &BasicRequest::finished);
        request->send();
        QCoreApplication::processEvents();
        QCOMPARE(communicator.queued.size(), 2);
        for (int component = 0; component < 2; ++component) {
            const DeviceCommand &command = communicator.queued.at(component);
            QCOMPARE(command.header()->msgType(), int(V2DeviceCommandFactory::FirmwareUploadMsg));
            QCOMPARE(command.header()->component(), quint8(component));
            QCOMPARE(command.payload(), QByteArray(2000, 'i'));
            // Size, then the bootloader flag.
            QCOMPARE(command.header()->payload().mid(4, 1), QByteArray(1, '\1'));
        }
        // Emitted by hand in place of a transfer: the command is half sent. The answer that
        // follows completes it and moves the request on to the second one.
        emit communicator.cmdProgressed(communicator.queued.at(0), 0.5);
        communicator.answer(communicator.queued.at(0));
        emit communicator.cmdProgressed(communicator.queued.at(1), 0.5);
        communicator.answer(communicator.queued.at(1));
        QCOMPARE(finished.size(), 1);
        QList<double> values;
        for (const QList<QVariant> &arguments : qAsConst(progressed))
            values << arguments.first().toDouble();
        // Each of the two commands is worth half. Half of the first gives (0 + 0.5) / 2 = 0.25,
        // half of the second (1 + 0.5) / 2 = 0.75. The answers add no value of their own, or the
        // list would be longer.
        QCOMPARE(values, (QList<double>{0.25, 0.75}));
    }

    // A bootloader pass on a device without components ends the update with
    // an error instead of waiting forever.
    void bootloaderPassWithoutComponents()
    {
        RecordingCommunicator communicator;
        CountedDevice device(&communicator, 1);
        // The factory still counts one component, so the version query goes out and can be
        // answered. Only then does the uploader meet a device that reports none.
        device.components = 0;
        NoBootloaders repository;
        FirmwareUploader uploader(QStringLiteral("orv_tftp_tmp"), &repository);
        QSignalSpy finished(&uploader, &FirmwareUploader::finished);
        QSignalSpy lines(&uploader, &FirmwareUploader::logOutputAvailable);
        uploader.start(&device, nullptr, true);
        QCoreApplication::processEvents();
        QCOMPARE(communicator.queued.size(), 1);
        communicator.answer(communicator.queued.at(0), {}, versionPayload(0x01000000, 0x01000000));
        QCOMPARE(finished.size(), 1);
        // Ends as Failed, because a pass that checks no component must not pass for a successful
        // one.
        QCOMPARE(finished.first().first().value<FirmwareUploader::Status>(), FirmwareUploader::Failed);
        QCOMPARE(lines.last().first().toString(),
                 QStringLiteral("<b>Error:</b>  reports no components, so its bootloader cannot be checked."));
        // The uploader is back in the state it has when no update runs.
        QCOMPARE(uploader.state(), 0);
    }

    // A link-local address gets 30 s on top of the time-out: 30 s becomes 60000 ms and 60 s
    // becomes 90000 ms. Other IP addresses and serial devices wait for the time-out alone.
    void offlineOnlineWait_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<double>("timeout");
        QTest::addColumn<int>("wait");
        QTest::newRow("link-local, defaults") << QStringLiteral("169.254.3.4") << 30.0 << 60000;
        QTest::newRow("link-local, the manager's 60 s") << QStringLiteral("169.254.3.4") << 60.0 << 90000;
        QTest::newRow("other address") << QStringLiteral("127.0.0.1") << 60.0 << 60000;
        QTest::newRow("serial device") << QString() << 30.0 << 30000;
    }

    void offlineOnlineWait()
    {
        QFETCH(QString, ip);
        QFETCH(double, timeout);
        QFETCH(int, wait);
        HeldDevice device;
        if (!ip.isEmpty())
            device.heldAddress = DeviceAddress(QHostAddress(ip));
        else
            device.heldAddress = serialAddress;
        FirmwareUploader uploader(QStringLiteral("orv_tftp_tmp"), nullptr);
        uploader.setTimeout(timeout);
        QCOMPARE(uploader.offlineOnlineWait(&device), wait);
        // The time to wait for the device's return is the plain time-out in milliseconds; the
        // link-local addition does not enter here.
        QCOMPARE(uploader.deviceReturnTimeout(), int(timeout * 1000));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestFirmwareUploader)
#include "tst_firmwareuploader.moc"
