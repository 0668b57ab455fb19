// Live command records: byte layout (against an independent Python encoder),
// decoding, live addresses, value conversion and log texts.

#include "addresstext.h"
#include "builtinresources.h"
#include "livecmd.h"
#include "presetdescription.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <memory>

using Orv::LiveCmd;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

struct EncoderCase
{
    TreeItemAddress address;
    quint32 value;
    bool delayRecompute;
};

// Runs data/livecmd_reference.py on the cases; one hex record (or null for
// an address that does not fit) per case.
QJsonArray referenceRecords(const QVector<EncoderCase> &cases, QString *error)
{
    QJsonArray jsonCases;
    for (const EncoderCase &c : cases) {
        QJsonArray segments;
        for (const TreeItemAddress::Segment &segment : c.address.segments())
            segments.append(QJsonArray{segment.tag, segment.index});
        jsonCases.append(QJsonObject{{QStringLiteral("segments"), segments},
                                     {QStringLiteral("value"), double(c.value)},
                                     {QStringLiteral("delayRecompute"), c.delayRecompute}});
    }
    QProcess python;
    python.start(QStringLiteral(SORVANE_PYTHON3),
                 {QStringLiteral(SORVANE_TEST_DATA_DIR "/livecmd_reference.py")});
    if (!python.waitForStarted(10000)) {
        *error = python.errorString();
        return {};
    }
    python.write(QJsonDocument(QJsonObject{{QStringLiteral("cases"), jsonCases}}).toJson());
    python.closeWriteChannel();
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        *error = QString::fromLocal8Bit(python.readAllStandardError());
        return {};
    }
    const QJsonArray results =
        QJsonDocument::fromJson(python.readAllStandardOutput()).object().value(QStringLiteral("results")).toArray();
    if (results.size() != cases.size())
        *error = QStringLiteral("%1 results for %2 cases").arg(results.size()).arg(cases.size());
    return results;
}

} // namespace

class TestLiveCmd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void encode_data();
    void encode();
    void independentEncoderAgrees();
    void tooDeepAddressIsRefused();
    void decode_data();
    void decode();
    void bytesRoundTrip();
    void isLiveAddress_data();
    void isLiveAddress();
    void valueInBinaryForm_data();
    void valueInBinaryForm();
    void logTexts_data();
    void logTexts();

private:
    std::unique_ptr<PresetDescription> m_userDescription;
};

void TestLiveCmd::initTestCase()
{
    initBuiltinDescriptions();
    m_userDescription = std::make_unique<PresetDescription>(QStringLiteral(":/userconfig"));
}

void TestLiveCmd::encode_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<uint>("value");
    QTest::addColumn<bool>("delayRecompute");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("output mute") << "/device[0]/output[1]/mute[0]" << 1u << false
                                 << hex("00 00 09 00 02 01 00 00 00 00 00 00 01 00 00 00");
    QTest::newRow("eq frequency fills three words")
        << "/device[0]/output[2]/eq[3]/frequency[0]" << 0x12345678u << false
        << hex("00 00 06 00 03 03 02 02 00 00 00 00 78 56 34 12");
    QTest::newRow("flag set") << "/device[0]/input[0]/eq[1]/gain[0]" << 770u << true
                              << hex("00 01 04 00 03 01 01 00 00 00 00 00 02 03 00 00");
    QTest::newRow("index keeps its low 8 bits") << "/device[0]/output[300]/gain[0]" << 0u << false
                                                << hex("00 00 04 00 02 2c 00 00 00 00 00 00 00 00 00 00");
    QTest::newRow("unknown tag gets code 0") << "/device[0]/output[1]/maxw[2]" << 5u << false
                                             << hex("00 00 00 02 02 01 00 00 00 00 00 00 05 00 00 00");
    QTest::newRow("six segments fill every word")
        << "/device[0]/input[1]/eq[2]/filter[3]/order[4]/active[5]" << 0xFFFFFFFFu << true
        << hex("00 01 08 05 0f 04 0d 03 03 02 01 01 ff ff ff ff");
    QTest::newRow("device gain") << "/device[0]/gain[0]" << 800u << false
                                 << hex("00 00 04 00 00 00 00 00 00 00 00 00 20 03 00 00");
    QTest::newRow("root alone") << "/device[0]" << 7u << false
                                << hex("00 00 00 00 00 00 00 00 00 00 00 00 07 00 00 00");
}

void TestLiveCmd::encode()
{
    QFETCH(QString, address);
    QFETCH(uint, value);
    QFETCH(bool, delayRecompute);
    QFETCH(QByteArray, bytes);

    const LiveCmd cmd = Orv::makeLiveCmd(addressFromText(address), value, delayRecompute);
    QCOMPARE(cmd.toByteArray().toHex(' '), bytes.toHex(' '));
    QCOMPARE(cmd.delayRecompute(), delayRecompute);
}

void TestLiveCmd::independentEncoderAgrees()
{
    QVector<EncoderCase> cases;
    const QStringList tags = Orv::liveAddressCodes.keys() + QStringList{"name", "impedance", "stereo-link"};
    // Every tag at every depth, with indexes and values that reach every byte.
    int round = 0;
    for (int depth = 1; depth <= LiveCmd::maxAddressSegments + 1; ++depth) {
        for (const QString &leaf : tags) {
            TreeItemAddress address = deviceAddress();
            for (int level = 1; level < depth; ++level) {
                const QString tag = level == depth - 1 ? leaf : tags.at((round + level) % tags.size());
                address.append(TreeItemAddress{tag, (round * 37 + level * 101) % 600 - 20});
            }
            const quint32 value = quint32(round) * 0x9E3779B9u;
            cases.append({address, value, round % 3 == 0});
            ++round;
        }
    }

    QString error;
    const QJsonArray expected = referenceRecords(cases, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    for (int i = 0; i < cases.size(); ++i) {
        const EncoderCase &c = cases.at(i);
        const bool fits = !expected.at(i).isNull();
        QCOMPARE(fits, c.address.size() <= LiveCmd::maxAddressSegments);
        if (!fits)
            continue;
        const QByteArray ours = Orv::makeLiveCmd(c.address, c.value, c.delayRecompute).toByteArray();
        QVERIFY2(ours.toHex() == expected.at(i).toString().toLatin1(),
                 qPrintable(QStringLiteral("%1: ours %2, reference %3")
                                .arg(c.address.toString(), QString::fromLatin1(ours.toHex()),
                                     expected.at(i).toString())));
    }
}

void TestLiveCmd::tooDeepAddressIsRefused()
{
    const TreeItemAddress deep =
        addressFromText("/device[0]/output[1]/eq[2]/eq[3]/eq[4]/eq[5]/gain[0]");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("too deep"));
    const LiveCmd cmd = Orv::makeLiveCmd(deep, 42, true);
    QVERIFY(cmd.isNull());
    QCOMPARE(cmd.toByteArray(), QByteArray(LiveCmd::size, '\0'));
    QVERIFY(!Orv::isLiveAddress(deep));
}

void TestLiveCmd::decode_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("decoded");

    QTest::newRow("output mute") << "/device[0]/output[1]/mute[0]" << "/device[0]/output[1]/mute[0]";
    QTest::newRow("eq frequency") << "/device[0]/output[2]/eq[3]/frequency[0]"
                                  << "/device[0]/output[2]/eq[3]/frequency[0]";
    QTest::newRow("six segments") << "/device[0]/input[255]/eq[2]/filter[3]/order[4]/active[5]"
                                  << "/device[0]/input[255]/eq[2]/filter[3]/order[4]/active[5]";
    QTest::newRow("index 300 comes back as 44") << "/device[0]/output[300]/gain[0]"
                                                << "/device[0]/output[44]/gain[0]";
    QTest::newRow("unknown tag is dropped") << "/device[0]/output[1]/peaklimiter[0]/active[0]"
                                            << "/device[0]/output[1]/active[0]";
    QTest::newRow("root alone") << "/device[0]" << "/device[0]";
}

void TestLiveCmd::decode()
{
    QFETCH(QString, address);
    QFETCH(QString, decoded);

    const LiveCmd cmd = Orv::makeLiveCmd(addressFromText(address), 1, false);
    QCOMPARE(Orv::liveCmdAddress(cmd).toString(), decoded);
}

void TestLiveCmd::bytesRoundTrip()
{
    const LiveCmd cmd = Orv::makeLiveCmd(addressFromText("/device[0]/output[5]/eq[19]/quality[0]"), 0x80000001u, true);
    bool ok = false;
    const LiveCmd read = LiveCmd::fromByteArray(cmd.toByteArray() + "tail", &ok);
    QVERIFY(ok);
    QVERIFY(read == cmd);
    QCOMPARE(Orv::liveCmdAddress(read).toString(), QStringLiteral("/device[0]/output[5]/eq[19]/quality[0]"));

    LiveCmd::fromByteArray(cmd.toByteArray().left(15), &ok);
    QVERIFY(!ok);
}

void TestLiveCmd::isLiveAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("live");

    QTest::newRow("empty") << "" << false;
    QTest::newRow("root alone") << "/device[0]" << true;
    QTest::newRow("first segment not looked at") << "/context[0]/gain[0]" << true;
    QTest::newRow("output gain") << "/device[0]/output[3]/gain[0]" << true;
    QTest::newRow("user filter order") << "/device[0]/output[0]/filter[2]/order[0]" << true;
    QTest::newRow("post-fir-delay") << "/device[0]/output[1]/post-fir-delay[0]" << true;
    QTest::newRow("negative index not looked at") << "/device[0]/output[-1]/mute[0]" << true;
    QTest::newRow("name") << "/device[0]/name[0]" << false;
    QTest::newRow("stereo link") << "/device[0]/stereo-link[0]" << false;
    QTest::newRow("filter type") << "/device[0]/output[0]/filter[0]/filtertype[0]" << false;
    QTest::newRow("limiter threshold") << "/device[0]/output[0]/peaklimiter[0]/powerthreshold[0]" << false;
    QTest::newRow("context key") << "/context[0]/base-preset[0]" << false;
    QTest::newRow("six segments") << "/device[0]/input[0]/eq[0]/eq[0]/eq[0]/gain[0]" << true;
    QTest::newRow("seven segments") << "/device[0]/input[0]/eq[0]/eq[0]/eq[0]/eq[0]/gain[0]" << false;
}

void TestLiveCmd::isLiveAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, live);

    QCOMPARE(Orv::isLiveAddress(addressFromText(address)), live);
}

void TestLiveCmd::valueInBinaryForm_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<uint>("binary");

    // User preset description: frequency x2, gain x10 + 800, quality x400.
    QTest::newRow("frequency") << "/device[0]/output[0]/eq[1]/frequency[0]" << QVariant(1000.3) << 2001u;
    QTest::newRow("gain with offset") << "/device[0]/output[0]/gain[0]" << QVariant(-3.0) << 770u;
    QTest::newRow("quality") << "/device[0]/input[1]/eq[0]/quality[0]" << QVariant(0.7071) << 283u;
    QTest::newRow("bool true") << "/device[0]/output[2]/mute[0]" << QVariant(true) << 1u;
    QTest::newRow("bool false") << "/device[0]/output[2]/eq[4]/active[0]" << QVariant(false) << 0u;
    QTest::newRow("enumeration text") << "/device[0]/output[0]/eq[0]/eqtype[0]" << QVariant("High Shelf 6")
                                      << 7u;
    QTest::newRow("below zero as unsigned pattern")
        << "/device[0]/output[0]/gain[0]" << QVariant(-90.0) << uint(quint32(-100));
}

void TestLiveCmd::valueInBinaryForm()
{
    QFETCH(QString, address);
    QFETCH(QVariant, value);
    QFETCH(uint, binary);

    const TreeItemAddress target = addressFromText(address);
    const LiveCmd cmd = Orv::liveCmdForValue(*m_userDescription, target, value, true);
    QCOMPARE(cmd.value, quint32(binary));
    QVERIFY(cmd.delayRecompute());
    QCOMPARE(Orv::liveCmdAddress(cmd), target);
}

void TestLiveCmd::logTexts_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("text");

    QTest::newRow("one record") << QStringList{"/device[0]/output[1]/mute[0]"} << "Cmd[9, 0][2, 1] -> 1";
    QTest::newRow("empty list") << QStringList{} << "Group {  }";
    QTest::newRow("two records") << QStringList{"/device[0]/output[2]/eq[3]/frequency[0]", "/device[0]/gain[0]"}
                                 << "Group { [6, 0][3, 3][2, 2] -> 1; [4, 0] -> 2 }";
    QTest::newRow("stops at the first word without a code")
        << QStringList{"/device[0]/output[1]/maxw[0]"} << "Cmd -> 1";
}

void TestLiveCmd::logTexts()
{
    QFETCH(QStringList, addresses);
    QFETCH(QString, text);

    QVector<LiveCmd> cmds;
    for (const QString &address : addresses)
        cmds.append(Orv::makeLiveCmd(addressFromText(address), quint32(cmds.size() + 1), false));
    QCOMPARE(Orv::liveCmdsToString(cmds), text);
}

QTEST_GUILESS_MAIN(TestLiveCmd)
#include "tst_livecmd.moc"
