/*
 * Builds monitoring messages byte by byte and checks what MonitoringData reads from them. One
 * builder makes the intact messages as well as the damaged ones, which are then cut short or given
 * a wrong format byte, so each rejected message differs from a sound one in a known way. The table
 * in validity_data() feeds validity(), which also checks that a rejected message yields no levels
 * and no status. The remaining tests cover the default object, a message without status records
 * and the trip through a QVariant.
 */
#include "monitoringdata.h"

#include <QtEndian>
#include <QtTest>

#include <functional>

namespace {

// Converts explicitly to little endian, so the bytes are the same on any host.
void appendFloat(QByteArray &bytes, float value)
{
    uchar raw[4];
    qToLittleEndian<float>(value, raw);
    bytes.append(reinterpret_cast<const char *>(raw), 4);
}

struct Option
{
    quint8 id;
    quint8 size;
};

// A message laid out as devices send it. Levels count up from 0.1 per input
// and from 0.6 per output; status record k holds (0.5 + k/10, 1.0, 10 * k).
QByteArray message(int inputs, int outputs, const QVector<Option> &options, bool statusRecords,
                   quint8 format = 1)
{
    QByteArray bytes;
    bytes.append(static_cast<char>(format));
    bytes.append(static_cast<char>(inputs));
    bytes.append(static_cast<char>(outputs));
    bytes.append(static_cast<char>(options.size()));
    // The id and size pairs of all options come before the first option's data, hence two loops
    // over the same list.
    for (const Option &option : options) {
        bytes.append(static_cast<char>(option.id));
        bytes.append(static_cast<char>(option.size));
    }
    for (const Option &option : options)
        bytes.append(QByteArray(option.size, static_cast<char>(option.id)));
    for (int i = 0; i < inputs; ++i)
        appendFloat(bytes, 0.1f * (i + 1));
    for (int o = 0; o < outputs; ++o)
        appendFloat(bytes, 0.6f + 0.1f * o);
    if (statusRecords) {
        for (int o = 0; o < outputs; ++o) {
            appendFloat(bytes, 0.5f + 0.1f * o);
            appendFloat(bytes, 1.0f);
            bytes.append(static_cast<char>(10 * o));
            // Three filler bytes bring a status record to 12 bytes: 4 + 4 + 1 + 3.
            bytes.append(QByteArray(3, '\0'));
        }
    }
    return bytes;
}

// The message of a simulated ORV device: 4 inputs, 6 outputs, options 1 (4
// bytes) and 4 (8 bytes), status records: 132 bytes.
QByteArray simulatedMessage()
{
    // 4 head bytes, 2 * 2 for the option table, 12 of option data, 10 * 4 for the levels and 6 *
    // 12 for the status records make 132.
    return message(4, 6, {{1, 4}, {4, 8}}, true);
}

} // namespace

class TestMonitoringData : public QObject
{
    Q_OBJECT

private slots:
    void readsSimulatedMessage();
    void validity_data();
    void validity();
    void defaultIsInvalid();
    void noStatusGivesNeutralRecord();
    void travelsInVariant();
};

void TestMonitoringData::readsSimulatedMessage()
{
    const QByteArray bytes = simulatedMessage();
    QCOMPARE(bytes.size(), 132);
    const MonitoringData data(bytes);
    QVERIFY(data.isValid());
    QCOMPARE(data.inputCount(), 4);
    QCOMPARE(data.outputCount(), 6);
    QVERIFY(data.hasOutputStatus());
    QVERIFY(data.hasOption(1));
    QVERIFY(!data.hasOption(2));

    // The vectors are compared exactly, so the third level is written as the product the builder
    // computes.
    QCOMPARE(data.inputLevels(), (QVector<float>{0.1f, 0.2f, 0.1f * 3, 0.4f}));
    const QVector<float> outputs = data.outputLevels();
    QCOMPARE(outputs.size(), 6);
    for (int o = 0; o < 6; ++o) {
        QCOMPARE(outputs.at(o), 0.6f + 0.1f * o);
        const tOutputStatus status = data.outputStatus(o);
        QCOMPARE(status.peakLimiterGain, 0.5f + 0.1f * o);
        QCOMPARE(status.rmsLimiterGain, 1.0f);
        QCOMPARE(int(status.tempValue), 10 * o);
    }
}

void TestMonitoringData::validity_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");

    const QByteArray full = simulatedMessage();
    QTest::newRow("simulated message") << full << true;
    QTest::newRow("extra bytes behind") << full + "tail" << true;
    QTest::newRow("status records short by one byte") << full.left(full.size() - 1) << false;
    // Option 5 takes the same 8 bytes but announces no status records, so the message is complete
    // after 60 bytes.
    QTest::newRow("same without option 4") << message(4, 6, {{1, 4}, {5, 8}}, false) << true;
    // The same 60 bytes with option 4 are 72 short, because that option calls for six status
    // records.
    QTest::newRow("status option but no status records") << message(4, 6, {{1, 4}, {4, 8}}, false) << false;
    QTest::newRow("format byte 0, long enough")
        << message(4, 6, {{1, 4}, {4, 8}}, true, 0) << false;
    // Head, four input levels and five of the six output levels: the last one is missing.
    QTest::newRow("levels cut") << message(4, 6, {}, false).left(4 + 16 + 20) << false;
    // Six bytes hold the head and just one of the two announced table entries.
    QTest::newRow("option table cut") << message(0, 0, {{1, 0}, {2, 0}}, false).left(6) << false;
    // The option needs 4 + 2 + 200 = 206 bytes.
    QTest::newRow("option data cut") << message(0, 0, {{1, 200}}, false).left(100) << false;
    QTest::newRow("head only, nothing announced") << message(0, 0, {}, false) << true;
    // The length is given because a plain literal would end at its first zero byte.
    QTest::newRow("three bytes") << QByteArray("\x01\x00\x00", 3) << false;
    QTest::newRow("no bytes") << QByteArray() << false;
    // Counts of 255 must be read as unsigned: the whole message would take 4 + 2 + 255 + 510 * 4 =
    // 2301 bytes.
    QTest::newRow("largest counts, cut")
        << message(255, 255, {{4, 255}}, false).left(600) << false;
}

void TestMonitoringData::validity()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);

    const MonitoringData data(bytes);
    QCOMPARE(data.isValid(), valid);
    if (!valid) {
        QVERIFY(data.inputLevels().isEmpty());
        QVERIFY(data.outputLevels().isEmpty());
        QVERIFY(!data.hasOutputStatus());
    }
}

void TestMonitoringData::defaultIsInvalid()
{
    const MonitoringData data;
    QVERIFY(!data.isValid());
    QCOMPARE(data.inputCount(), 0);
    QVERIFY(data.outputLevels().isEmpty());
}

void TestMonitoringData::noStatusGivesNeutralRecord()
{
    const MonitoringData data(message(2, 6, {}, false));
    QVERIFY(data.isValid());
    QVERIFY(!data.hasOutputStatus());
    QCOMPARE(data.outputLevels().size(), 6);
    // Without status records an output reads as not limited: both gains 1.0, temperature value 0.
    const tOutputStatus status = data.outputStatus(0);
    QCOMPARE(status.peakLimiterGain, 1.0f);
    QCOMPARE(status.rmsLimiterGain, 1.0f);
    QCOMPARE(int(status.tempValue), 0);
}

void TestMonitoringData::travelsInVariant()
{
    const QVariant variant = QVariant::fromValue(MonitoringData(simulatedMessage()));
    const MonitoringData data = variant.value<MonitoringData>();
    QVERIFY(data.isValid());
    QCOMPARE(data.message(), simulatedMessage());
}

QTEST_GUILESS_MAIN(TestMonitoringData)
#include "tst_monitoringdata.moc"
