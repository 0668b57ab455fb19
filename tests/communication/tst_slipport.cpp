/*
 * Drives the serial SLIP port through a pseudo-terminal: the test plays the device on the master
 * side, and the port under test opens the slave by its path. Bytes written with Pty::write come
 * back as packetReceived signals caught by a spy, and Pty::read collects what the port sends. The
 * codec and the port header are also checked directly, the header once more against frames made by
 * a Python script. Traffic needs the event loop, so the tests process events while they wait.
 */
#include "logcapture.h"
#include "portheader.h"
#include "slipcodec.h"
#include "slipport.h"
#include "slipudpport.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Whether a serial port's lock file (QSerialPort's "LCK..pts_N" for
// "/dev/pts/N") is there, in any of the folders QSerialPort may keep it in.
bool serialPortLocked(const QString &path)
{
    // Only the slash inside the device name becomes an underscore, the one before LCK stays:
    // "/dev/pts/3" is cut to "pts/3" and gives "/LCK..pts_3".
    const QString name = QStringLiteral("/LCK..") + path.mid(int(qstrlen("/dev/"))).replace(QLatin1Char('/'), QLatin1Char('_'));
    const char *const folders[] = {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp",
                                   "/tmp",      "/var/tmp",   "/var/lock/lockdev", "/run/lock"};
    for (const char *folder : folders) {
        if (QFileInfo::exists(QLatin1String(folder) + name))
            return true;
    }
    return false;
}

// A pseudo-terminal whose master side the test drives as the device would.
// The test keeps the slave open too, so that the master never reads an
// end of file while the port under test reopens.
struct Pty
{
    // Leaves either an open pair with its path, or, when openpty fails or sixteen numbers in a row
    // are locked, both descriptors at -1 and an empty path, which is the sign of failure.
    Pty()
    {
        // A port of another process may still lock the number of a pty that
        // is gone; the kernel hands that number out again at once, and the
        // port under test could not lock it. Such ptys stay open until a free
        // one is found, so that the same number does not come back.
        QList<QPair<int, int>> skipped;
        for (int attempt = 0; attempt < 16; ++attempt) {
            char name[128] = {};
            if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
                master = slave = -1;
                break;
            }
            if (!serialPortLocked(QString::fromLocal8Bit(name))) {
                path = QString::fromLocal8Bit(name);
                break;
            }
            skipped.append({master, slave});
            // The pair now belongs to the list. Without the reset, a search that ends here would
            // leave descriptors the destructor closes a second time.
            master = slave = -1;
        }
        for (const QPair<int, int> &pty : qAsConst(skipped)) {
            ::close(pty.first);
            ::close(pty.second);
        }
        if (path.isEmpty())
            return;
        // A terminal starts out echoing, translating line ends and holding input back until a
        // newline; raw mode lets binary frames through byte for byte.
        termios raw;
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty()
    {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }

    // Goes on until the kernel has taken every byte, moving forward by what each partial write
    // took. No events run in here.
    void write(const QByteArray &bytes) const
    {
        int done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0)
                done += int(n);
        }
    }

    // What the port wrote, waiting until `size` bytes have come or the time is up.
    QByteArray read(int size, int timeoutMs = 3000) const
    {
        // Each round runs events, so that the port can send, and then polls for at most 10 ms. The
        // result is shorter than asked on a timeout and may be longer, since a read takes whatever
        // is there.
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        while (got.size() < size && clock.elapsed() < timeoutMs) {
            QCoreApplication::processEvents();
            pollfd pfd{master, POLLIN, 0};
            if (::poll(&pfd, 1, 10) > 0 && (pfd.revents & POLLIN)) {
                char buffer[4096];
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n > 0)
                    got.append(buffer, int(n));
            }
        }
        return got;
    }

    int master = -1;
    int slave = -1;
    QString path;
};

// Counts up from the first character, so lost or swapped bytes show: frameOf(3) is "abc". At the
// sizes used here no value reaches 0xC0 or 0xDB, so the frames can stand between ENDs unescaped.
QByteArray frameOf(int size, char first = 'a')
{
    QByteArray frame(size, '\0');
    for (int i = 0; i < size; ++i)
        frame[i] = char(first + i);
    return frame;
}

const QByteArray end(1, char(0xC0));

} // namespace

class TestSlipPort : public QObject
{
    Q_OBJECT

private slots:
    void sendsOneEscapedFrame();
    void receivesFrames_data();
    void receivesFrames();
    void overlongFrameIsDroppedUntilTheNextEnd();
    void openFailureLeavesThePortClosed();
    void checksum_data();
    void checksum();
    void checksumMatchesTheIndependentPeer();
    void headerChecks_data();
    void headerChecks();
};

void TestSlipPort::sendsOneEscapedFrame()
{
    Pty pty;
    QVERIFY(!pty.path.isEmpty());
    SlipPort port(SerialPortInfo(pty.path));
    QVERIFY(port.isOpen());
    // Four of the eight bytes need an escape: C0 becomes DB DC and DB becomes DB DD. The data
    // bytes DB DC must therefore go out as DB DD DC, or the receiver would read them as a C0.
    const QByteArray payload = QByteArray::fromHex("01c002db03dbdcc0");
    QVERIFY(port.send(payload));
    const QByteArray line = QByteArray::fromHex("c0" "01dbdc02dbdd03dbdddcdbdc" "c0");
    QCOMPARE(pty.read(line.size()).toHex(), line.toHex());
    QCOMPARE(Slip::encode(payload), line);
}

void TestSlipPort::receivesFrames_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QList<QByteArray>>("frames");

    QTest::newRow("escapes come back unchanged")
        << QByteArray::fromHex("c0" "01dbdc02dbdd03040506070809" "c0")
        << QList<QByteArray>{QByteArray::fromHex("01c002db03040506070809")};
    QTest::newRow("8 bytes: the shortest frame delivered") << end + frameOf(8) + end << QList<QByteArray>{frameOf(8)};
    QTest::newRow("7 bytes: dropped silently") << end + frameOf(7) + end << QList<QByteArray>{};
    // The leading DB DB leaves nothing behind and 01 comes through as itself, while DB FF gives
    // FF: twelve bytes between the ENDs make a packet of nine.
    QTest::newRow("ESC before another byte yields that byte")
        << QByteArray::fromHex("c0" "dbdb" "0102030405060708" "dbff" "c0")
        << QList<QByteArray>{QByteArray::fromHex("0102030405060708ff")};
    QTest::newRow("back-to-back ENDs: no empty packets") << end + end + end + frameOf(9) + end + end + end
                                                         << QList<QByteArray>{frameOf(9)};
    QTest::newRow("frames glued together") << end + frameOf(10) + end + end + frameOf(12, 'A') + end
                                           << QList<QByteArray>{frameOf(10), frameOf(12, 'A')};
    QTest::newRow("frames sharing one END") << end + frameOf(10) + end + frameOf(8, 'K') + end
                                            << QList<QByteArray>{frameOf(10), frameOf(8, 'K')};
    QTest::newRow("noise before the first END is a frame of its own") << frameOf(3) + end + frameOf(8) + end
                                                                      << QList<QByteArray>{frameOf(8)};
}

void TestSlipPort::receivesFrames()
{
    QFETCH(QByteArray, line);
    QFETCH(QList<QByteArray>, frames);

    Pty pty;
    SlipPort port(SerialPortInfo(pty.path));
    QSignalSpy received(&port, &SlipPort::packetReceived);

    // In one piece, and then one byte at a time with the port reading in between.
    pty.write(line);
    // Every line already ends with an END, so this one only closes an empty frame between the two
    // passes and must add no packet.
    pty.write(end);
    for (const char byte : line) {
        pty.write(QByteArray(1, byte));
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE(received.size(), 2 * frames.size());
    // A row that expects nothing passes the comparison above at once, so give surplus packets time
    // to arrive before counting again.
    QTest::qWait(50);
    QCOMPARE(received.size(), 2 * frames.size());
    // With two frames, packets 2 and 3 are compared with frames 0 and 1 again. With no frames the
    // loop does not run, so there is no modulo by zero.
    for (int i = 0; i < received.size(); ++i)
        QCOMPARE(received.at(i).at(0).toByteArray().toHex(), frames.at(i % frames.size()).toHex());
}

void TestSlipPort::overlongFrameIsDroppedUntilTheNextEnd()
{
    Slip::Decoder decoder;
    // A frame of exactly the limit is still delivered. Its END comes in a separate feed, so the
    // decoder has to keep the unfinished bytes between calls.
    QList<QByteArray> frames = decoder.feed(end + QByteArray(Slip::maxFrameSize, 'x'));
    frames += decoder.feed(end);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.at(0).size(), Slip::maxFrameSize);

    LogCapture log;
    // One byte too many; the rest of that frame goes too, up to its END.
    frames = decoder.feed(QByteArray(Slip::maxFrameSize + 1, 'y') + QByteArray(100, 'z'));
    // The first 20 bytes belong to the dropped frame, although alone they would pass as one. The
    // log count below shows one message for the whole frame, not one per feed.
    frames += decoder.feed(frameOf(20) + end + frameOf(9) + end);
    QCOMPARE(frames, QList<QByteArray>{frameOf(9)});
    QCOMPARE(log.count(QStringLiteral("Dropping a SLIP frame longer than 65535 bytes.")), 1);
}

void TestSlipPort::openFailureLeavesThePortClosed()
{
    LogCapture log;
    SlipPort port(SerialPortInfo(QStringLiteral("/dev/nonexistent-sorvane-port")));
    QVERIFY(!port.isOpen());
    QVERIFY(!port.send("anything"));
    QCOMPARE(log.linesStartingWith(QStringLiteral("Open failed:")),
             QStringList{QStringLiteral("Open failed: DeviceNotFoundError (No such file or directory)")});
}

// The checksum is the complement of the ones'-complement sum of all words. First row: 0x138A +
// 0x1389 + 10 + 0xD8E2 = 0xFFFF, whose complement 0 would mean that there is no checksum, so
// 0xFFFF is stored instead.
void TestSlipPort::checksum_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<quint16>("checksum");
    // Header words 0x138A (5002), 0x1389 (5001), the length; then the payload.
    QTest::newRow("sum 0xFFFF before complementing: 0xFFFF, not 0") << QByteArray::fromHex("d8e2") << quint16(0xFFFF);
    // The lone byte counts as 0x0100, so the sum is 0x281C and the checksum 0xD7E3; the cast cuts
    // the int complement down to 16 bits.
    QTest::newRow("odd length: the last byte is a high byte") << QByteArray::fromHex("01") << quint16(~(0x138A + 0x1389 + 9 + 0x0100));
    // 0xFFFF + 0xFFFF = 0x1FFFE, folded 0xFFFF: ones'-complement zero.
    QTest::newRow("end-around carry") << QByteArray::fromHex("ffffffff") << quint16(~(0x138A + 0x1389 + 12));
    QTest::newRow("empty payload") << QByteArray() << quint16(~(0x138A + 0x1389 + 8));
}

void TestSlipPort::checksum()
{
    QFETCH(QByteArray, payload);
    QFETCH(quint16, checksum);

    const QByteArray frame = PortHeader::build(payload, 5002, 5001);
    QCOMPARE(frame.size(), 8 + payload.size());
    QCOMPARE(qFromBigEndian<quint16>(frame.constData() + 4), quint16(frame.size()));
    QCOMPARE(QString::number(qFromBigEndian<quint16>(frame.constData() + 6), 16), QString::number(checksum, 16));
    // A receiver sums the whole frame to 0xFFFF.
    QCOMPARE(PortHeader::internetSum(frame), quint16(0xFFFF));
    QCOMPARE(PortHeader::parse(frame, 5001).payload, payload);
}

void TestSlipPort::checksumMatchesTheIndependentPeer()
{
    QList<QByteArray> payloads;
    for (int size : {0, 1, 2, 3, 511, 512, 513, 4001}) {
        QByteArray payload(size, '\0');
        for (int i = 0; i < size; ++i)
            payload[i] = char((i * 131 + size * 7) ^ 0x5a);
        payloads << payload;
    }
    QStringList hexPayloads;
    for (const QByteArray &payload : payloads)
        hexPayloads << QString::fromLatin1(payload.toHex());

    // With -c, Python's argv[1] is the tools folder and the payloads start at argv[2]; the empty
    // payload travels as an empty argument. The script prints one frame per line, in the same
    // order.
    const QStringList arguments = QStringList{
        QStringLiteral("-c"),
        QStringLiteral("import sys; sys.path.insert(0, sys.argv[1]); import orvpeer\n"
                       "for h in sys.argv[2:]: print(orvpeer.port_frame(bytes.fromhex(h), 5002, 5001).hex())"),
        QStringLiteral(SORVANE_SOURCE_DIR "/tests/tools")} + hexPayloads;
    QProcess python;
    python.start(QStringLiteral(SORVANE_PYTHON3), arguments);
    QVERIFY(python.waitForFinished(10000));
    QCOMPARE(python.exitCode(), 0);
    const QList<QByteArray> frames = python.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(frames.size(), payloads.size());
    for (int i = 0; i < payloads.size(); ++i)
        QCOMPARE(PortHeader::build(payloads.at(i), 5002, 5001).toHex(), frames.at(i));
}

void TestSlipPort::headerChecks_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("log");

    const QByteArray payload = QByteArray::fromHex("0201050000000000a00f00000100");
    const QByteArray good = PortHeader::build(payload, 5001, 5002);
    QTest::newRow("accepted") << good << true << QString();

    QByteArray noChecksum = good;
    // The payload byte changed next makes this a frame that a checksum test would reject, so its
    // acceptance shows that 0 skips the test.
    noChecksum[6] = noChecksum[7] = 0;
    noChecksum[9] = char(0x77);
    QTest::newRow("checksum 0: not tested") << noChecksum << true << QString();

    QByteArray badChecksum = good;
    // Byte 12 is the high byte of its word, so the flipped bit adds 0x1000 to a good sum: 0xFFFF +
    // 0x1000 = 0x10FFF, folded 0x1000, the value in the log.
    badChecksum[12] = char(badChecksum.at(12) ^ 0x10);
    QTest::newRow("bad checksum") << badChecksum << false << QStringLiteral("Bad UDP checksum (0x1000), dropping packet.");

    QTest::newRow("another port") << PortHeader::build(payload, 5001, 5003) << false
                                  << QStringLiteral("Ignoring packet on port 5003");

    QByteArray longer = good;
    // This also spoils the checksum, yet the row expects the message about the length.
    qToBigEndian(quint16(good.size() + 1), longer.data() + 4);
    QTest::newRow("wrong length") << longer << false
                                  << QStringLiteral("Ignoring packet with wrong length header: 23 , actual size is 22");

    QTest::newRow("header only") << PortHeader::build(QByteArray(), 5001, 5002) << true << QString();
}

void TestSlipPort::headerChecks()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, accepted);
    QFETCH(QString, log);

    Pty pty;
    SlipUdpPort port(SerialPortInfo(pty.path), 5002);
    QVERIFY(port.isOpen());
    QSignalSpy received(&port, &SlipUdpPort::packetReceived);
    LogCapture capture;
    pty.write(Slip::encode(frame));
    // A good frame behind it shows that the line was read.
    pty.write(Slip::encode(PortHeader::build("after", 5001, 5002)));
    QTRY_COMPARE(received.size(), accepted ? 2 : 1);
    if (accepted) {
        QCOMPARE(received.at(0).at(0).toByteArray(), frame.mid(8));
        QCOMPARE(received.at(0).at(1).value<ushort>(), ushort(5001));
    } else {
        QCOMPARE(capture.lines().filter(log).size(), 1);
    }
    QCOMPARE(received.last().at(0).toByteArray(), QByteArray("after"));

    // Sending puts our header in front: from 5002 to the given port.
    QVERIFY(port.send("ping", 5001));
    // Two ENDs, the 8-byte header and 4 payload bytes. The count holds because no byte of this
    // frame is C0 or DB and needs an escape.
    const QByteArray line = pty.read(2 + 8 + 4);
    QCOMPARE(line, Slip::encode(PortHeader::build("ping", 5002, 5001)));
    QVERIFY(!port.send(QByteArray(PortHeader::maxPayloadSize + 1, 'x'), 5001));
}

QTEST_GUILESS_MAIN(TestSlipPort)
#include "tst_slipport.moc"
