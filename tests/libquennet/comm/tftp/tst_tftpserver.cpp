#include "logcapture.h"
#include "sha256hex.h"
#include "tftpfixture.h"
#include "tftppacket.h"
#include "tftpserverprotocol.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

namespace {

const QString servedName = QStringLiteral("firmware.bin");
constexpr int probeFileSize = 1300; // blocks of 512, 512 and 276 bytes
// Resends far apart, so that the client's quiet waits (2/5 of it) see no
// resend even on a loaded machine.
constexpr int patientResend = 1500;

QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(seed);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

QByteArray readRequest(const QByteArray &name, const QByteArray &mode, const QByteArray &options = QByteArray())
{
    return QByteArray::fromHex("0001") + name + '\0' + mode + '\0' + options;
}

// Runs a program to its end while the event loop turns; its standard output.
QByteArray runToEnd(const QString &program, const QStringList &arguments, int timeoutMs = 30000)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return "did not start";
    QDeadlineTimer deadline(timeoutMs);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return "timed out: " + process.readAllStandardError();
    }
    return process.readAllStandardOutput() + process.readAllStandardError();
}

} // namespace

class TestTftpServer : public QObject
{
    Q_OBJECT

private:
    QString writeServedFile(const QByteArray &contents)
    {
        const QString path = m_dir.filePath(servedName);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size())
            return QString();
        return path;
    }

    // The Python raw-UDP client's observations, one a line.
    QStringList probe(quint16 port, const QString &scenario, int resendMs, const QStringList &arguments = {})
    {
        const QByteArray output = runToEnd(QStringLiteral(SORVANE_PYTHON3),
                                           QStringList{QStringLiteral(SORVANE_TEST_DATA_DIR "/tftp_probe.py"),
                                                       QString::number(port), scenario, QString::number(resendMs)}
                                               + arguments);
        return QString::fromLatin1(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QString done(const QByteArray &contents) const
    {
        return QStringLiteral("done %1 %2")
            .arg(contents.size())
            .arg(sha256Hex(contents));
    }

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
    }

    void realClientFetchesExactFile_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<int>("size");
        const QList<int> sizes{0, 1, 511, 512, 513, 1024, 1025, 4 * 1024 * 1024};
        for (const QString &client : {QStringLiteral("tftp-hpa"), QStringLiteral("atftp")}) {
            for (int size : sizes)
                QTest::addRow("%s, %d bytes", qPrintable(client), size) << client << size;
        }
    }

    // Debian's tftp-hpa and atftp fetch the file over loopback, byte for byte.
    void realClientFetchesExactFile()
    {
        QFETCH(QString, client);
        QFETCH(int, size);
        const QByteArray contents = randomBytes(size, quint32(size) + 7);
        const QString path = writeServedFile(contents);
        QVERIFY(!path.isEmpty());
        RunningTftpServer running(path, 500);
        QVERIFY(running.waitForStart());
        const QString target = m_dir.filePath(QStringLiteral("fetched-") + client);
        QFile::remove(target);
        const QString port = QString::number(running.port());
        const QByteArray output
            = client == QLatin1String("tftp-hpa")
                  ? runToEnd(QStringLiteral("tftp"), {QStringLiteral("-m"), QStringLiteral("binary"),
                                                      QStringLiteral("127.0.0.1"), port, QStringLiteral("-c"),
                                                      QStringLiteral("get"), servedName, target})
                  : runToEnd(QStringLiteral("atftp"), {QStringLiteral("--get"), QStringLiteral("-r"), servedName,
                                                       QStringLiteral("-l"), target, QStringLiteral("127.0.0.1"),
                                                       port});
        QFile fetched(target);
        QVERIFY2(fetched.open(QIODevice::ReadOnly), output.constData());
        const QByteArray received = fetched.readAll();
        QCOMPARE(received.size(), contents.size());
        QVERIFY(received == contents);
        QTRY_VERIFY(running.events.contains(QStringLiteral("finished 127.0.0.1")));
        QCOMPARE(running.events.count(QStringLiteral("starting 127.0.0.1")), 1);
        QCOMPARE(running.progress.size(), int(Tftp::blockCount(size)));
        QCOMPARE(running.progress.last(), 1.0);
    }

    void requests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("answer"); // empty: served
        QTest::addColumn<QString>("logged");
        const QByteArray name = servedName.toUtf8();
        const QString silence = QStringLiteral("silence");
        const QString illegal = QStringLiteral("error 4 Illegal TFTP operation");
        const QString notFound = QStringLiteral("error 1 File not found");
        const QString denied = QStringLiteral("error 2 Access violation");
        QTest::newRow("octet") << readRequest(name, "octet") << QString() << QString();
        QTest::newRow("mode in capitals") << readRequest(name, "OCTET") << QString() << QString();
        QTest::newRow("mode in mixed case") << readRequest(name, "Octet") << QString() << QString();
        QTest::newRow("options are ignored, blocks stay 512 bytes")
            << readRequest(name, "octet", QByteArray("blksize\0" "1428\0tsize\0" "0\0", 22)) << QString() << QString();
        QTest::newRow("no terminator after the mode") << readRequest(name, "octet").chopped(1) << QString() << QString();
        QTest::newRow("request of 127 bytes")
            << readRequest(name, "octet", QByteArray(127 - 21, 'x')) << QString() << QString();
        QTest::newRow("request of 128 bytes") << readRequest(name, "octet", QByteArray(128 - 21, 'x')) << illegal
                                              << QStringLiteral("Ignoring request, erroneous size: 128");
        QTest::newRow("128 bytes without a zero byte") << QByteArray::fromHex("0001") + QByteArray(126, 'f') << illegal
                                                       << QStringLiteral("Ignoring request, erroneous size: 128");
        QTest::newRow("oversized datagram") << readRequest(name, "octet", QByteArray(1400, 'x')) << illegal
                                            << QStringLiteral("Ignoring request, erroneous size: 128");
        QTest::newRow("9 bytes") << QByteArray::fromHex("0001612e62006f6300") << illegal
                                 << QStringLiteral("Ignoring request, erroneous size: 9");
        QTest::newRow("empty datagram") << QByteArray() << illegal
                                        << QStringLiteral("Ignoring request, erroneous size: 0");
        QTest::newRow("short error packet") << QByteArray::fromHex("00050000") << silence
                                            << QStringLiteral("Ignoring request, erroneous size: 4");
        QTest::newRow("netascii") << readRequest(name, "netascii") << illegal
                                  << QStringLiteral("Unsupported transfer mode, ignoring: \"netascii\"");
        QTest::newRow("mail") << readRequest(name, "mail") << illegal
                              << QStringLiteral("Unsupported transfer mode, ignoring: \"mail\"");
        QTest::newRow("another mode, another file") << readRequest("other.bin", "netascii") << illegal
                                                    << QStringLiteral("Unsupported transfer mode, ignoring:");
        QTest::newRow("name in capitals") << readRequest("FIRMWARE.BIN", "octet") << notFound
                                          << QStringLiteral("Request for unknown file: \"FIRMWARE.BIN\"");
        QTest::newRow("name with a folder") << readRequest("tmp/" + name, "octet") << notFound
                                            << QStringLiteral("Request for unknown file: \"tmp/firmware.bin\"");
        QTest::newRow("empty name") << readRequest("", "octet") + QByteArray(8, 'p') << notFound
                                    << QStringLiteral("Request for unknown file: \"\"");
        QTest::newRow("write request") << QByteArray::fromHex("0002") + name + '\0' + "octet" + '\0' << denied
                                       << QStringLiteral("Received unsupported request, opcode: 2");
        QTest::newRow("DATA to the request port") << QByteArray::fromHex("00030001") + QByteArray(20, 'd') << illegal
                                                  << QStringLiteral("Received unsupported request, opcode: 3");
        QTest::newRow("error packet") << QByteArray::fromHex("00050001") + "no such file" + '\0' << silence
                                      << QStringLiteral("Received unsupported request, opcode: 5");
        QTest::newRow("no zero byte") << QByteArray::fromHex("0001") + name + "octet" << illegal
                                      << QStringLiteral("Malformed request, ignoring:");
    }

    // Requests that real clients never send, from the raw-UDP client: what
    // is served is read to its end, every refused request is answered with
    // the ERROR packet that says why, except an ERROR itself.
    void requests()
    {
        QFETCH(QByteArray, request);
        QFETCH(QString, answer);
        QFETCH(QString, logged);
        const QByteArray contents = randomBytes(probeFileSize, 3);
        LogCapture log;
        RunningTftpServer running(writeServedFile(contents), 400, QHostAddress(), false);
        QVERIFY(running.waitForStart());
        const bool quiet = answer == QLatin1String("silence");
        const QStringList seen = probe(running.port(), QStringLiteral("request"), 400,
                                       {QString::fromLatin1(request.toHex()),
                                        quiet ? QStringLiteral("quiet") : QStringLiteral("wait")});
        if (answer.isEmpty()) {
            QCOMPARE(seen, (QStringList{QStringLiteral("data 1 512"), done(contents)}));
            QTRY_COMPARE(running.events, (QStringList{QStringLiteral("started"), QStringLiteral("starting 127.0.0.1"),
                                                      QStringLiteral("finished 127.0.0.1")}));
        } else {
            QCOMPARE(seen, QStringList{answer});
            QCOMPARE(running.events, QStringList{QStringLiteral("started")});
            QCOMPARE(log.count(logged), 1);
        }
    }

    void realClientIsToldOfRefusals_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("tftp-hpa, unknown file") << "tftp-hpa" << "get" << "binary" << "other.bin"
                                                << "Error code 1: File not found";
        QTest::newRow("tftp-hpa, netascii") << "tftp-hpa" << "get" << "ascii" << servedName
                                            << "Error code 4: Illegal TFTP operation";
        QTest::newRow("tftp-hpa, put") << "tftp-hpa" << "put" << "binary" << servedName
                                       << "Error code 2: Access violation";
        QTest::newRow("atftp, unknown file") << "atftp" << "get" << "octet" << "other.bin" << "<File not found>";
        QTest::newRow("atftp, netascii") << "atftp" << "get" << "netascii" << servedName << "<Illegal TFTP operation>";
        QTest::newRow("atftp, put") << "atftp" << "put" << "octet" << servedName << "<Access violation>";
    }

    // Debian's clients learn at once why nothing comes, instead of giving up
    // after their own time-out.
    void realClientIsToldOfRefusals()
    {
        QFETCH(QString, client);
        QFETCH(QString, command);
        QFETCH(QString, mode);
        QFETCH(QString, file);
        QFETCH(QString, message);
        const QByteArray contents = randomBytes(probeFileSize, 10);
        const QString served = writeServedFile(contents);
        RunningTftpServer running(served, 500);
        QVERIFY(running.waitForStart());
        // What a put would send; a get's target, which must not appear.
        const QString local = m_dir.filePath(QStringLiteral("refused-") + client);
        QFile::remove(local);
        if (command == QLatin1String("put")) {
            QFile upload(local);
            QVERIFY(upload.open(QIODevice::WriteOnly) && upload.write("not for a device") > 0);
        }
        const QString port = QString::number(running.port());
        QElapsedTimer clock;
        clock.start();
        const QByteArray output
            = client == QLatin1String("tftp-hpa")
                  ? runToEnd(QStringLiteral("tftp"), {QStringLiteral("-m"), mode, QStringLiteral("127.0.0.1"), port,
                                                      QStringLiteral("-c"), command,
                                                      command == QLatin1String("get") ? file : local,
                                                      command == QLatin1String("get") ? local : file})
                  : runToEnd(QStringLiteral("atftp"), {QStringLiteral("--option"), QStringLiteral("mode ") + mode,
                                                       QStringLiteral("--") + command, QStringLiteral("-r"), file,
                                                       QStringLiteral("-l"), local, QStringLiteral("127.0.0.1"),
                                                       port});
        const qint64 elapsed = clock.elapsed();
        qInfo() << client << "ended after" << elapsed << "ms:" << output.trimmed();
        QVERIFY2(output.contains(message.toUtf8()), output.constData());
        // Told, not left to the client's own time-out (tftp-hpa waits 25 s).
        QVERIFY2(elapsed < 10000, qPrintable(QString::number(elapsed)));
        QCOMPARE(running.events, QStringList{QStringLiteral("started")});
        QFile servedFile(served);
        QVERIFY(servedFile.open(QIODevice::ReadOnly));
        QVERIFY(servedFile.readAll() == contents);
    }

    // One transfer per client address: a second request from the same address
    // (another port) is refused, one from another address is served beside it.
    void secondRequest()
    {
        const QByteArray contents = randomBytes(probeFileSize, 4);
        LogCapture log;
        RunningTftpServer running(writeServedFile(contents), patientResend, QHostAddress(), false);
        QVERIFY(running.waitForStart());
        const QStringList seen = probe(running.port(), QStringLiteral("second-request"), patientResend);
        QCOMPARE(seen, (QStringList{QStringLiteral("data 1 512"), QStringLiteral("silence"),
                                    QStringLiteral("data 1 512"), done(contents), done(contents)}));
        QCOMPARE(log.count(QStringLiteral("There is already one transfer going on to 127.0.0.1 .")), 1);
        QTRY_COMPARE(running.events.size(), 5);
        QCOMPARE(running.events.mid(1, 2),
                 (QStringList{QStringLiteral("starting 127.0.0.1"), QStringLiteral("starting 127.0.0.2")}));
        QVERIFY(running.events.contains(QStringLiteral("finished 127.0.0.1")));
        QVERIFY(running.events.contains(QStringLiteral("finished 127.0.0.2")));
    }

    // A block goes out once and is resent five times; then the transfer fails,
    // tells the client so, and frees the address, so that the same client
    // may ask again.
    void withheldAcks()
    {
        const QByteArray contents = randomBytes(probeFileSize, 5);
        LogCapture log;
        RunningTftpServer running(writeServedFile(contents), 100, QHostAddress(), false);
        QVERIFY(running.waitForStart());
        const QStringList seen = probe(running.port(), QStringLiteral("withheld"), 100);
        QCOMPARE(seen, (QStringList{QStringLiteral("sends 6"), QStringLiteral("end error 0 Transfer timed out"),
                                    QStringLiteral("data 1 512"), done(contents)}));
        QCOMPARE(log.count(QStringLiteral("Maximum number of resends reached at block #1. Giving up.")), 1);
        QTRY_COMPARE(running.events,
                     (QStringList{QStringLiteral("started"), QStringLiteral("starting 127.0.0.1"),
                                  QStringLiteral("failed 127.0.0.1"), QStringLiteral("starting 127.0.0.1"),
                                  QStringLiteral("finished 127.0.0.1")}));
    }

    // An ERROR from the client ends its transfer at once: no block is resent,
    // the ERROR is not answered, and the address is free for a new request.
    void clientEndsTheTransfer()
    {
        const QByteArray contents = randomBytes(probeFileSize, 11);
        LogCapture log;
        RunningTftpServer running(writeServedFile(contents), patientResend / 4, QHostAddress(), false);
        QVERIFY(running.waitForStart());
        QCOMPARE(probe(running.port(), QStringLiteral("aborted"), patientResend / 4),
                 (QStringList{QStringLiteral("data 1 512"), QStringLiteral("silence"), QStringLiteral("data 1 512"),
                              done(contents)}));
        QCOMPARE(log.count(QStringLiteral("The client ended the transfer with an ERROR:")), 1);
        QTRY_COMPARE(running.events,
                     (QStringList{QStringLiteral("started"), QStringLiteral("starting 127.0.0.1"),
                                  QStringLiteral("failed 127.0.0.1"), QStringLiteral("starting 127.0.0.1"),
                                  QStringLiteral("finished 127.0.0.1")}));
    }

    // A server stopped while a transfer runs tells its client, which would
    // otherwise wait for the next block until its own time-out.
    void stopTellsTheRunningTransfer()
    {
        RunningTftpServer running(writeServedFile(randomBytes(probeFileSize, 12)), patientResend, QHostAddress(),
                                  false);
        QVERIFY(running.waitForStart());
        QUdpSocket client;
        QVERIFY(client.bind(QHostAddress::LocalHost, 0));
        const QHostAddress loopback(QHostAddress::LocalHost);
        const auto receive = [&client] {
            QByteArray datagram(1024, '\0');
            datagram.truncate(int(client.readDatagram(datagram.data(), datagram.size())));
            return datagram;
        };
        client.writeDatagram(readRequest(servedName.toUtf8(), "octet"), loopback, running.port());
        QTRY_VERIFY(client.hasPendingDatagrams());
        QCOMPARE(receive().left(4), QByteArray::fromHex("00030001"));
        running.server->stop();
        QTRY_VERIFY(client.hasPendingDatagrams());
        QCOMPARE(receive(), QByteArray::fromHex("00050000") + "Transfer cancelled" + '\0');
    }

    void acks_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QStringList>("seen");
        QTest::addColumn<QString>("logged");
        QTest::newRow("repeated ack: nothing resent for it")
            << QStringLiteral("repeated")
            << QStringList{QStringLiteral("data 1 512"), QStringLiteral("data 2 512"), QStringLiteral("silence"),
                           QStringLiteral("data 3 276")}
            << QStringLiteral("Received repeated ack for block #1. Ignoring.");
        QTest::newRow("ack of a block not yet sent")
            << QStringLiteral("early")
            << QStringList{QStringLiteral("data 1 512"), QStringLiteral("silence"), QStringLiteral("data 2 512")}
            << QStringLiteral("Received ack for unsent block #3. Ignoring.");
        // Each stranger alone is told; an ERROR from one is not answered.
        const QString told = QStringLiteral("stranger error 5 Unknown transfer ID");
        QTest::newRow("ack from a stranger, same and other address")
            << QStringLiteral("stranger")
            << QStringList{QStringLiteral("data 1 512"), told, QStringLiteral("silence"), told,
                           QStringLiteral("silence"), QStringLiteral("stranger silence"), QStringLiteral("data 2 512")}
            << QStringLiteral("Ignoring a datagram from");
    }

    // ACKs that do not acknowledge the next block change nothing; the
    // transfer still ends with the whole file.
    void acks()
    {
        QFETCH(QString, scenario);
        QFETCH(QStringList, seen);
        QFETCH(QString, logged);
        const QByteArray contents = randomBytes(probeFileSize, 6);
        LogCapture log;
        RunningTftpServer running(writeServedFile(contents), patientResend, QHostAddress(), false);
        QVERIFY(running.waitForStart());
        QCOMPARE(probe(running.port(), scenario, patientResend), seen << done(contents));
        QVERIFY(log.count(logged) >= 1);
        QTRY_VERIFY(running.events.contains(QStringLiteral("finished 127.0.0.1")));
        QVERIFY(!running.events.contains(QStringLiteral("failed 127.0.0.1")));
    }

    // A server told its client serves no one else.
    void onlyTheClientAddress()
    {
        const QByteArray contents = randomBytes(probeFileSize, 8);
        LogCapture log;
        RunningTftpServer running(writeServedFile(contents), 400, QHostAddress(QStringLiteral("127.0.0.2")), false);
        QVERIFY(running.waitForStart());
        const QString request = QString::fromLatin1(readRequest(servedName.toUtf8(), "octet").toHex());
        QCOMPARE(probe(running.port(), QStringLiteral("request"), 400, {request, QStringLiteral("quiet")}),
                 QStringList{QStringLiteral("silence")});
        QCOMPARE(log.count(QStringLiteral("Ignoring a request from 127.0.0.1 - only 127.0.0.2 is served")), 1);
        // Not even told of refusals.
        const QByteArray write = QByteArray::fromHex("0002") + servedName.toUtf8() + '\0' + "octet" + '\0';
        for (const QByteArray &refused : {readRequest("other.bin", "netascii"), write, QByteArray::fromHex("0001")}) {
            QCOMPARE(probe(running.port(), QStringLiteral("request"), 400,
                           {QString::fromLatin1(refused.toHex()), QStringLiteral("quiet")}),
                     QStringList{QStringLiteral("silence")});
        }
        QCOMPARE(probe(running.port(), QStringLiteral("second-request"), 400).mid(2, 1),
                 QStringList{QStringLiteral("data 1 512")});
    }

    // A transfer keeps its own share of the file: the array it was built
    // from may go right after construction, and every block still carries
    // the file's bytes.
    void transferOutlivesTheCallersData()
    {
        const QByteArray contents = randomBytes(probeFileSize, 9);
        QUdpSocket client;
        QVERIFY(client.bind(QHostAddress::LocalHost, 0));
        const QHostAddress loopback(QHostAddress::LocalHost);
        // A deep copy that is the only owner of its bytes and dies with this statement.
        TftpServerProtocol transfer(loopback, client.localPort(), QByteArray(contents.constData(), contents.size()),
                                    loopback, nullptr, patientResend);
        QVERIFY(transfer.localPort() != 0);
        for (quint16 block = 1; block <= 3; ++block) {
            QTRY_VERIFY(client.hasPendingDatagrams());
            QByteArray datagram(2 * Tftp::blockSize, '\0');
            datagram.truncate(int(client.readDatagram(datagram.data(), datagram.size())));
            const QByteArray expected = contents.mid((block - 1) * Tftp::blockSize, Tftp::blockSize);
            QCOMPARE(datagram.left(4), QByteArray::fromHex("0003") + char(block >> 8) + char(block & 0xFF));
            QCOMPARE(datagram.mid(4), expected);
            QByteArray ack = QByteArray::fromHex("0004");
            ack.append(char(block >> 8)).append(char(block & 0xFF));
            client.writeDatagram(ack, loopback, transfer.localPort());
        }
        QTRY_COMPARE(transfer.lastAcknowledgedBlock(), 3);
    }

    void startFailures_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("portTaken");
        QTest::addColumn<QString>("logged");
        QTest::newRow("missing file") << qint64(-1) << false << QStringLiteral("Failed to open file: ");
        QTest::newRow("port in use") << qint64(100) << true << QStringLiteral("Failed to bind TFTP socket on port");
        QTest::newRow("65535 blocks") << qint64(65534) * 512 << false << QStringLiteral("Cannot serve");
        QTest::newRow("65534 blocks serve") << qint64(65534) * 512 - 1 << false << QString();
    }

    void startFailures()
    {
        QFETCH(qint64, size);
        QFETCH(bool, portTaken);
        QFETCH(QString, logged);
        const QString path = m_dir.filePath(servedName);
        QFile::remove(path);
        if (size >= 0) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(size)); // sparse: nothing is written
        }
        QUdpSocket holder;
        quint16 port = 0;
        if (portTaken) {
            QVERIFY(holder.bind(QHostAddress::LocalHost, 0));
            port = holder.localPort();
        }
        LogCapture log;
        RunningTftpServer running(path, 400, QHostAddress(), false, port);
        QCOMPARE(running.waitForStart(), logged.isEmpty());
        if (!logged.isEmpty()) {
            QCOMPARE(running.events, QStringList{QStringLiteral("startFailed")});
            QCOMPARE(log.count(logged), 1);
        }
    }
};

QTEST_GUILESS_MAIN(TestTftpServer)
#include "tst_tftpserver.moc"
