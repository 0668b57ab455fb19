#include "amplifiercharacteristic.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QtMath>
#include <QtTest>

namespace {

// Expected values of one channel kind. They are compared with exact equality in tableRows, so the
// literals here and those behind the class must be the same doubles, without rounding.
struct ExpectedKind
{
    // Must stay ascending in ohms, because tableRows compares it element by element with the
    // powerCurve in iteration order.
    QVector<QPair<double, double>> curve; // (ohms, W), ascending
    // Stated on its own and not derived from the curve: kind A has its first point at 2.7 ohms but
    // a minimum of 2.
    double minImpedance;
    double gain;
    double maxLevelDbu;
};

// The eleven amplifier channel kinds of the devices' data sheets.
const QHash<QChar, ExpectedKind> &expectedKinds()
{
    // K and L have no power curve and zero impedance and gain, but still a level, so maxPower is 0
    // for them while maxOutputVoltage is not.
    static const QHash<QChar, ExpectedKind> kinds = {
        {'A', {{{2.7, 725}, {4, 490}, {8, 245}}, 2, 26, 10.85}},
        {'B', {{{4, 800}, {8, 400}}, 4, 26, 12.06}},
        {'C', {{{4, 2000}, {8, 1550}}, 4, 32, 12.06}},
        {'D', {{{4, 500}, {8, 245}}, 4, 26, 11.34}},
        {'E', {{{8, 220}, {16, 120}}, 8, 26, 11.34}},
        {'F', {{{4, 1050}, {8, 900}}, 4, 32, 10.85}},
        {'G', {{{8, 1400}}, 8, 32, 12.06}},
        {'H', {{{8, 1550}}, 8, 32, 12.06}},
        {'J', {{{8, 5000}}, 8, 29.5, 12.06}},
        {'K', {{}, 0, 0, 18.02}},
        {'L', {{}, 0, 0, 11.25}},
    };
    return kinds;
}

struct ExpectedRow
{
    int deviceTypeId;
    int bridgingMode;
    // One letter per channel, in channel order, so the string length is also the expected channel
    // count. "CH" means channel 0 is kind C and channel 1 is kind H.
    const char *kinds;
};

const QVector<ExpectedRow> &expectedRows()
{
    // 50 rows over 26 device types; 135 is left out on purpose of the tests that expect no row for
    // it. A new row here also needs the fixed counts in tableCounts adjusted.
    static const QVector<ExpectedRow> rows = {
        {128, 0, "AA"},   {128, 1, "F"},
        {129, 0, "BB"},   {129, 1, "G"},
        {130, 0, "C"},
        {131, 0, "CB"},
        {132, 0, "CBB"},  {132, 1, "CH"},
        {133, 0, "AA"},   {133, 1, "F"},
        {134, 0, "KKKK"},
        {136, 0, "AAAA"}, {136, 1, "FAA"}, {136, 2, "AAF"}, {136, 3, "FF"},
        {137, 0, "CBB"},  {137, 1, "CH"},  {137, 2, "HJJ"},
        {138, 0, "DE"},
        {139, 0, "AA"},   {139, 1, "F"},
        {140, 0, "D"},
        {141, 0, "DE"},
        {142, 0, "DEA"},
        {143, 0, "DEAA"}, {143, 1, "DEF"},
        {144, 0, "AAA"},  {144, 1, "FA"},
        {145, 0, "AAAA"}, {145, 1, "FAA"}, {145, 2, "AAF"}, {145, 3, "FF"},
        {146, 0, "D"},
        {147, 0, "DE"},
        {148, 0, "DEA"},
        {149, 0, "DEAA"}, {149, 1, "DEF"},
        {150, 0, "AA"},   {150, 1, "F"},
        {151, 0, "AAA"},  {151, 1, "FA"},
        {152, 0, "AAAA"}, {152, 1, "FAA"}, {152, 2, "AAF"}, {152, 3, "FF"},
        {153, 0, "AAAA"}, {153, 1, "FAA"}, {153, 2, "AAF"}, {153, 3, "FF"},
        {154, 0, "LLLL"},
    };
    return rows;
}

// Stands in for the device-type registry: device type id -> preset type id.
struct FakeRegistry
{
    int presetTypeForDeviceType(int deviceTypeId) const
    {
        static const QHash<int, int> presetTypes = {{64, 6401}, {128, 6500}, {134, 2000}, {135, 6500}, {154, 6503}};
        // Unlisted ids give preset type 0, for which the voltage tests expect a factor of 1.0.
        return presetTypes.value(deviceTypeId, 0);
    }
};

// "0,0',-1,1": DSP outputs per hardware output, a prime for the inverted side.
QVector<AmplifierCharacteristic::HardwareOutput> parseOutputs(const QString &text)
{
    QVector<AmplifierCharacteristic::HardwareOutput> outputs;
    const QStringList parts = text.split(',', Qt::SkipEmptyParts);
    // Taken by value, since chop changes the part and the list is const.
    for (QString part : parts) {
        const bool inverted = part.endsWith('\'');
        if (inverted)
            part.chop(1);
        // toInt returns 0 for text that is not a number, so a typing error in a data row would
        // read as DSP output 0 instead of failing here. The prime has to be removed first for the
        // same reason.
        outputs.append({part.toInt(), inverted});
    }
    return outputs;
}

// Inverse of parseOutputs, used to get readable text into failure messages.
QString formatOutputs(const QVector<AmplifierCharacteristic::HardwareOutput> &outputs)
{
    QStringList parts;
    for (const auto &output : outputs)
        parts << QString::number(output.first) + (output.second ? "'" : "");
    return parts.join(',');
}

} // namespace

// Qt Test runs the private slots as test functions in declaration order. A slot named with the
// suffix _data is not a test itself but fills the rows for the slot of the same name without it,
// so the two names must be kept in step.
class TestAmplifierCharacteristic : public QObject
{
    Q_OBJECT

private slots:
    void constructionSelectsFirstAmplifier();
    void tableCounts();
    void tableRows_data();
    void tableRows();
    void selection_data();
    void selection();
    void channelValues_data();
    void channelValues();
    void maxPower_data();
    void maxPower();
    void outputVoltage_data();
    void outputVoltage();
    void registryLookups();
    void digitalReferenceLevel_data();
    void digitalReferenceLevel();
    void hardwareOutputMap_data();
    void hardwareOutputMap();
    void travelsInVariant();
};

void TestAmplifierCharacteristic::constructionSelectsFirstAmplifier()
{
    // A default-constructed object is already usable: without any setDeviceType call it stands on
    // device type 128, mode 0.
    const AmplifierCharacteristic characteristic;
    QCOMPARE(characteristic.deviceTypeId(), 128);
    QCOMPARE(characteristic.bridgingMode(), 0);
    QCOMPARE(characteristic.channelCount(), 2);
    QVERIFY(!characteristic.isUserAmp());
}

void TestAmplifierCharacteristic::tableCounts()
{
    const AmplifierCharacteristic characteristic;
    const AmplifierCharacteristic::Table &table = characteristic.table();
    // The size is checked apart from the keys: a set would hide duplicates, while the size and key
    // set together show one entry for each expected pair.
    QCOMPARE(table.size(), 50);

    QSet<AmplifierCharacteristic::Key> expectedKeys;
    QHash<int, int> modesPerDeviceType;
    for (const ExpectedRow &row : expectedRows()) {
        expectedKeys.insert({row.deviceTypeId, row.bridgingMode});
        // operator[] inserts a missing device type with 0 before the increment, so the first mode
        // counts as 1.
        ++modesPerDeviceType[row.deviceTypeId];
    }
    const QList<AmplifierCharacteristic::Key> keys = table.keys();
    QCOMPARE(QSet<AmplifierCharacteristic::Key>(keys.begin(), keys.end()), expectedKeys);

    // From here on the expected data itself is checked, not the class: the counts come from
    // expectedRows, which the key comparison above has just tied to the table. This catches rows
    // dropped from both sides alike.
    QCOMPARE(modesPerDeviceType.size(), 26);
    QCOMPARE(modesPerDeviceType.value(128), 2);
    QCOMPARE(modesPerDeviceType.value(130), 1);
    QCOMPARE(modesPerDeviceType.value(136), 4);
    QCOMPARE(modesPerDeviceType.value(137), 3);
    QVERIFY(!modesPerDeviceType.contains(135));

    // Makes sure that each of the eleven kinds occurs in at least one row, since tableRows only
    // checks kinds that some row uses.
    QSet<int> kindsUsed;
    for (const ExpectedRow &row : expectedRows())
        for (const char *k = row.kinds; *k; ++k)
            kindsUsed.insert(*k);
    QCOMPARE(kindsUsed.size(), 11);
}

void TestAmplifierCharacteristic::tableRows_data()
{
    QTest::addColumn<int>("deviceTypeId");
    QTest::addColumn<int>("bridgingMode");
    QTest::addColumn<QString>("kinds");
    for (const ExpectedRow &row : expectedRows()) {
        QTest::addRow("%d mode %d", row.deviceTypeId, row.bridgingMode)
            << row.deviceTypeId << row.bridgingMode << QString::fromLatin1(row.kinds);
    }
}

void TestAmplifierCharacteristic::tableRows()
{
    QFETCH(int, deviceTypeId);
    QFETCH(int, bridgingMode);
    QFETCH(QString, kinds);

    AmplifierCharacteristic characteristic;
    characteristic.setDeviceType(deviceTypeId, bridgingMode);
    QCOMPARE(characteristic.deviceTypeId(), deviceTypeId);
    QCOMPARE(characteristic.bridgingMode(), bridgingMode);
    const AmplifierCharacteristic::Channels channels = characteristic.channels();
    QCOMPARE(channels.size(), kinds.size());
    QCOMPARE(characteristic.channelCount(), kinds.size());

    for (int i = 0; i < kinds.size(); ++i) {
        // value returns a copy, kept alive by the const reference. A letter missing from
        // expectedKinds would give an empty curve and zeros instead of an error.
        const ExpectedKind &expected = expectedKinds().value(kinds.at(i));
        const AmplifierChannelData &actual = channels.at(i);
        // Names the channel and kind in the failure message, because a data row covers several
        // channels and its name alone would not tell which one differs.
        const QString where = QStringLiteral("channel %1, kind %2").arg(i).arg(kinds.at(i));
        QVector<QPair<double, double>> curve;
        for (auto it = actual.powerCurve.constBegin(); it != actual.powerCurve.constEnd(); ++it)
            curve.append({it.key(), it.value()});
        QVERIFY2(curve == expected.curve, qPrintable(where));
        QVERIFY2(actual.minImpedance == expected.minImpedance, qPrintable(where));
        QVERIFY2(actual.gain == expected.gain, qPrintable(where));
        QVERIFY2(actual.maxLevelDbu == expected.maxLevelDbu, qPrintable(where));
    }
}

// A mode without a row falls back to mode 0 of the same device type; a device type without rows
// ends with mode 0 and no channels but keeps the id asked for. The rows for 134 and 154 show that
// isUserAmp is not the same as isEmpty: both have four channels and still count as user
// amplifiers.
void TestAmplifierCharacteristic::selection_data()
{
    QTest::addColumn<int>("deviceTypeId");
    QTest::addColumn<int>("bridgingMode");
    QTest::addColumn<int>("selectedMode");
    QTest::addColumn<int>("channelCount");
    QTest::addColumn<bool>("userAmp");

    QTest::newRow("mode 3 of 136 exists") << 136 << 3 << 3 << 2 << false;
    QTest::newRow("mode 2 of 128 falls back to 0") << 128 << 2 << 0 << 2 << false;
    QTest::newRow("negative mode falls back to 0") << 137 << -1 << 0 << 3 << false;
    QTest::newRow("135 has no row") << 135 << 1 << 0 << 0 << true;
    QTest::newRow("id above the table") << 999 << 5 << 0 << 0 << true;
    QTest::newRow("id below the table") << 64 << 0 << 0 << 0 << true;
    QTest::newRow("134 user data") << 134 << 1 << 0 << 4 << true;
    QTest::newRow("154 user data") << 154 << 0 << 0 << 4 << true;
}

void TestAmplifierCharacteristic::selection()
{
    QFETCH(int, deviceTypeId);
    QFETCH(int, bridgingMode);
    QFETCH(int, selectedMode);
    QFETCH(int, channelCount);
    QFETCH(bool, userAmp);

    AmplifierCharacteristic characteristic;
    // Start from a mode other than 0 and a row with channels, so that leftovers of an earlier
    // selection would show. From a fresh object the fallback to mode 0 would pass even if the mode
    // were never reset.
    characteristic.setDeviceType(136, 3);
    characteristic.setDeviceType(deviceTypeId, bridgingMode);
    QCOMPARE(characteristic.deviceTypeId(), deviceTypeId);
    QCOMPARE(characteristic.bridgingMode(), selectedMode);
    QCOMPARE(characteristic.channelCount(), channelCount);
    QCOMPARE(characteristic.channels().size(), channelCount);
    QCOMPARE(characteristic.isEmpty(), channelCount == 0);
    QCOMPARE(characteristic.isUserAmp(), userAmp);
}

void TestAmplifierCharacteristic::channelValues_data()
{
    QTest::addColumn<int>("deviceTypeId");
    QTest::addColumn<int>("bridgingMode");
    QTest::addColumn<int>("channel");
    QTest::addColumn<double>("minImpedance");
    QTest::addColumn<double>("gain");
    QTest::addColumn<double>("maxLevelDbu");

    QTest::newRow("128 A") << 128 << 0 << 1 << 2.0 << 26.0 << 10.85;
    QTest::newRow("132 bridged H") << 132 << 1 << 1 << 8.0 << 32.0 << 12.06;
    QTest::newRow("137 mode 2 J") << 137 << 2 << 2 << 8.0 << 29.5 << 12.06;
    QTest::newRow("143 mode 1 F") << 143 << 1 << 2 << 4.0 << 32.0 << 10.85;
    QTest::newRow("149 E") << 149 << 0 << 1 << 8.0 << 26.0 << 11.34;
    QTest::newRow("131 C") << 131 << 0 << 0 << 4.0 << 32.0 << 12.06;
    QTest::newRow("134 K first") << 134 << 0 << 0 << 0.0 << 0.0 << 18.02;
    QTest::newRow("134 K last") << 134 << 0 << 3 << 0.0 << 0.0 << 18.02;
    QTest::newRow("154 L") << 154 << 0 << 2 << 0.0 << 0.0 << 11.25;
    // Device type 128 has two channels in mode 0, so 2 is the first index out of range. Such an
    // index, a negative one and a row without channels all give 0 instead of failing.
    QTest::newRow("index at channel count") << 128 << 0 << 2 << 0.0 << 0.0 << 0.0;
    QTest::newRow("negative index") << 128 << 0 << -1 << 0.0 << 0.0 << 0.0;
    QTest::newRow("row without channels") << 135 << 0 << 0 << 0.0 << 0.0 << 0.0;
}

void TestAmplifierCharacteristic::channelValues()
{
    QFETCH(int, deviceTypeId);
    QFETCH(int, bridgingMode);
    QFETCH(int, channel);
    QFETCH(double, minImpedance);
    QFETCH(double, gain);
    QFETCH(double, maxLevelDbu);

    AmplifierCharacteristic characteristic;
    characteristic.setDeviceType(deviceTypeId, bridgingMode);
    QCOMPARE(characteristic.minImpedance(channel), minImpedance);
    QCOMPARE(characteristic.channelGain(channel), gain);
    QCOMPARE(characteristic.maxLevelDbu(channel), maxLevelDbu);
    // No registry is given here, and maxOutputLevel is expected to equal maxLevelDbu, including
    // the 0 for a bad index.
    QCOMPARE(characteristic.maxOutputLevel(channel), maxLevelDbu);
}

// The expected powers follow from watts times ohms, which is the squared voltage. Between two
// points that product runs linearly over the impedance and is then divided by it. For kind C at 6
// ohms, 2000 * 4 = 8000 and 1550 * 8 = 12400 give 10200 halfway, and 10200 / 6 = 1700.
// Interpolating the watts directly would give 1775.
void TestAmplifierCharacteristic::maxPower_data()
{
    QTest::addColumn<int>("deviceTypeId");
    QTest::addColumn<int>("bridgingMode");
    QTest::addColumn<int>("channel");
    QTest::addColumn<double>("impedance");
    QTest::addColumn<double>("expected");

    // Kind A: 2.7 -> 725, 4 -> 490, 8 -> 245.
    QTest::newRow("A at last point") << 128 << 0 << 0 << 8.0 << 245.0;
    // Past the last point the voltage stays that of the last point: 245 * 8 / 16 = 122.5.
    QTest::newRow("A constant voltage beyond") << 128 << 0 << 1 << 16.0 << 122.5;
    QTest::newRow("A between 4 and 8") << 128 << 0 << 0 << 6.0 << 326.667;
    // This is 490 * 4 / 3 = 1960 / 3, so the product of the 4 ohm point holds here and the 1957.5
    // of the 2.7 ohm point does not enter.
    QTest::newRow("A between 2.7 and 4") << 128 << 0 << 0 << 3.0 << 653.333;
    // Below the first point the line through the first two products is extended. 725 * 2.7 =
    // 1957.5 and 490 * 4 = 1960 rise by 2.5 over 1.3 ohms, so 2 ohms gives about 1956.154, and
    // half of that is 978.077.
    QTest::newRow("A below first point") << 128 << 0 << 0 << 2.0 << 978.077;
    QTest::newRow("A far below first point") << 128 << 0 << 0 << 1.0 << 1954.231;
    QTest::newRow("A at first point") << 128 << 0 << 0 << 2.7 << 725.0;
    QTest::newRow("A at middle point") << 128 << 0 << 0 << 4.0 << 490.0;
    // With a single point there is no line to extend, so the voltage is held constant: 1400 * 8 /
    // 4 = 2800.
    QTest::newRow("G single point below") << 129 << 1 << 0 << 4.0 << 2800.0;
    QTest::newRow("G single point at it") << 129 << 1 << 0 << 8.0 << 1400.0;
    QTest::newRow("B beyond last point") << 129 << 0 << 1 << 10.0 << 320.0;
    QTest::newRow("B at first point") << 129 << 0 << 0 << 4.0 << 800.0;
    QTest::newRow("B below first point") << 129 << 0 << 0 << 2.0 << 1600.0;
    QTest::newRow("C between points") << 130 << 0 << 0 << 6.0 << 1700.0;
    QTest::newRow("F bridged between points") << 128 << 1 << 0 << 6.0 << 950.0;
    QTest::newRow("E between points") << 138 << 0 << 1 << 12.0 << 153.333;
    QTest::newRow("J single point below") << 137 << 2 << 1 << 4.0 << 10000.0;

    // Impedances that are zero, negative or not a number must give 0 W. Without that rule the
    // division by the impedance would return infinity, a negative power or NaN.
    QTest::newRow("zero impedance") << 128 << 0 << 0 << 0.0 << 0.0;
    QTest::newRow("negative impedance") << 128 << 0 << 0 << -4.0 << 0.0;
    QTest::newRow("single point at zero impedance") << 129 << 1 << 0 << 0.0 << 0.0;
    QTest::newRow("not a number") << 128 << 0 << 0 << qQNaN() << 0.0;
    QTest::newRow("index at channel count") << 128 << 0 << 2 << 8.0 << 0.0;
    QTest::newRow("negative index") << 128 << 0 << -1 << 8.0 << 0.0;
    QTest::newRow("empty curve") << 134 << 0 << 0 << 8.0 << 0.0;
    QTest::newRow("row without channels") << 135 << 0 << 0 << 8.0 << 0.0;
}

void TestAmplifierCharacteristic::maxPower()
{
    QFETCH(int, deviceTypeId);
    QFETCH(int, bridgingMode);
    QFETCH(int, channel);
    QFETCH(double, impedance);
    QFETCH(double, expected);

    AmplifierCharacteristic characteristic;
    characteristic.setDeviceType(deviceTypeId, bridgingMode);
    const double actual = characteristic.maxPower(channel, impedance);
    // Checked first so that an infinite or NaN result is reported as such, with its value, before
    // the difference is taken.
    QVERIFY2(qIsFinite(actual), qPrintable(QString::number(actual)));
    // The expected values are rounded to three decimals, hence an absolute tolerance instead of
    // QCOMPARE, whose relative comparison would be too strict.
    QVERIFY2(qAbs(actual - expected) < 1e-3,
             qPrintable(QStringLiteral("expected %1, got %2").arg(expected, 0, 'f', 4).arg(actual, 0, 'f', 4)));
}

// Expected volts are the level in dBu converted with 0.7746 V at 0 dBu, then divided by the
// voltage factor. Kind A has 10.85 dBu, so 0.7746 * 10^(10.85 / 20) = 2.7013 V, and with the
// factor 1.1817 it is 2.2860 V. In these rows only preset type 6500 leads to that factor; 2000,
// 6503 and 0 give 1.0.
void TestAmplifierCharacteristic::outputVoltage_data()
{
    QTest::addColumn<bool>("withRegistry");
    QTest::addColumn<int>("deviceTypeId");
    QTest::addColumn<int>("channel");
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("volts");

    QTest::newRow("A without registry") << false << 128 << 0 << 1.0 << 2.7013;
    QTest::newRow("A on an amplifier preset") << true << 128 << 1 << 1.1817 << 2.2860;
    QTest::newRow("K on a FIR export preset") << true << 134 << 0 << 1.0 << 6.1671;
    QTest::newRow("L on a T-Row preset") << true << 154 << 3 << 1.0 << 2.8286;
    // The factor depends on the preset type alone, so it is 1.1817 even though 135 has no channel
    // to apply it to.
    QTest::newRow("135 amplifier preset without channels") << true << 135 << 0 << 1.1817 << 0.0;
    QTest::newRow("unknown device type") << true << 999 << 0 << 1.0 << 0.0;
    QTest::newRow("index at channel count") << true << 128 << 2 << 1.1817 << 0.0;
}

void TestAmplifierCharacteristic::outputVoltage()
{
    QFETCH(bool, withRegistry);
    QFETCH(int, deviceTypeId);
    QFETCH(int, channel);
    QFETCH(double, factor);
    QFETCH(double, volts);

    // Declared before the characteristic, which gets its address, so it is destroyed after it.
    const FakeRegistry registry;
    // The conditional has the type const FakeRegistry *, so rows without a registry pass a typed
    // null pointer; registryLookups covers the literal nullptr.
    AmplifierCharacteristic characteristic(withRegistry ? &registry : nullptr);
    characteristic.setDeviceType(deviceTypeId, 0);
    QCOMPARE(characteristic.voltageFactor(), factor);
    const double actual = characteristic.maxOutputVoltage(channel);
    QVERIFY2(qAbs(actual - volts) < 1e-4,
             qPrintable(QStringLiteral("expected %1 V, got %2 V").arg(volts).arg(actual, 0, 'f', 6)));
}

void TestAmplifierCharacteristic::registryLookups()
{
    QVector<int> asked;
    // A callable can take the place of a registry object. It records the ids it is asked for and
    // answers 6500 for 140 only, so a factor of 1.1817 shows that the right id was passed on.
    AmplifierCharacteristic viaLookup([&asked](int deviceTypeId) {
        asked.append(deviceTypeId);
        return deviceTypeId == 140 ? 6500 : 0;
    });
    viaLookup.setDeviceType(140, 0);
    QCOMPARE(viaLookup.voltageFactor(), 1.1817);
    // Exactly one lookup is allowed over construction, setDeviceType and voltageFactor. A lookup
    // for the initial 128, or a repeated one for 140, would make the list longer.
    QCOMPARE(asked, QVector<int>{140});

    const AmplifierCharacteristic withoutAny(nullptr);
    QCOMPARE(withoutAny.voltageFactor(), 1.0);
}

// The level follows the device type even where the table has no row: 64 and 134 have their own
// values, and the other ids tried here, 999 included, share 22.88.
void TestAmplifierCharacteristic::digitalReferenceLevel_data()
{
    QTest::addColumn<int>("deviceTypeId");
    QTest::addColumn<double>("level");

    QTest::newRow("WMBR") << 64 << 0.0;
    QTest::newRow("FIR export") << 134 << 28.47;
    QTest::newRow("first amplifier") << 128 << 22.88;
    QTest::newRow("generic device") << 135 << 22.88;
    QTest::newRow("T-Row") << 154 << 22.88;
    QTest::newRow("outside the table") << 999 << 22.88;
}

void TestAmplifierCharacteristic::digitalReferenceLevel()
{
    QFETCH(int, deviceTypeId);
    QFETCH(double, level);

    AmplifierCharacteristic characteristic;
    characteristic.setDeviceType(deviceTypeId, 0);
    QCOMPARE(characteristic.digitalReferenceLevel(), level);
}

// A bridged channel takes two hardware outputs with the same DSP output, the second one inverted:
// 128 has "0,1" in mode 0 and "0,0'" in mode 1. The map can be longer than the channel list, with
// -1 at a position that has no DSP output, as in 142 with three channels on four positions.
void TestAmplifierCharacteristic::hardwareOutputMap_data()
{
    QTest::addColumn<int>("deviceTypeId");
    QTest::addColumn<int>("bridgingMode");
    QTest::addColumn<QString>("outputs");

    QTest::newRow("130") << 130 << 0 << "0";
    // 140 has only mode 0, so the map must follow the mode selected after the fallback, not the
    // one asked for.
    QTest::newRow("140 asked for mode 1") << 140 << 1 << "0";
    QTest::newRow("146") << 146 << 0 << "0";
    QTest::newRow("132 mode 0") << 132 << 0 << "0,1,2";
    QTest::newRow("132 mode 1") << 132 << 1 << "0,1,1'";
    QTest::newRow("136 mode 0") << 136 << 0 << "0,1,2,3";
    QTest::newRow("145 mode 1") << 145 << 1 << "0,0',1,2";
    QTest::newRow("152 mode 2") << 152 << 2 << "0,1,2,2'";
    QTest::newRow("145 mode 3") << 145 << 3 << "0,0',1,1'";
    QTest::newRow("153 mode 3") << 153 << 3 << "0,0',1,1'";
    QTest::newRow("137 mode 0") << 137 << 0 << "0,1,2";
    QTest::newRow("137 mode 1") << 137 << 1 << "0,1,1'";
    // Three channels spread over six positions, and the last two are in reverse order, so the map
    // cannot be derived by counting upwards.
    QTest::newRow("137 mode 2") << 137 << 2 << "0,0,0',-1,2,1";
    QTest::newRow("142 mode 0") << 142 << 0 << "0,1,-1,2";
    QTest::newRow("142 asked for mode 1") << 142 << 1 << "0,1,-1,2";
    QTest::newRow("148 mode 0") << 148 << 0 << "0,1,-1,2";
    QTest::newRow("144 mode 1") << 144 << 1 << "0,0',-1,1";
    QTest::newRow("151 mode 1") << 151 << 1 << "0,0',-1,1";
    QTest::newRow("143 mode 0") << 143 << 0 << "0,1,2,3";
    QTest::newRow("149 mode 1") << 149 << 1 << "0,1,2,2'";
    QTest::newRow("128 mode 0") << 128 << 0 << "0,1";
    QTest::newRow("128 mode 1") << 128 << 1 << "0,0'";
    QTest::newRow("129 mode 1") << 129 << 1 << "0,0'";
    QTest::newRow("131") << 131 << 0 << "0,1";
    QTest::newRow("141") << 141 << 0 << "0,1";
    QTest::newRow("150 mode 1") << 150 << 1 << "0,0'";
    // 134 and 154 have four channels but no map; 135, 64 and 127 have no table row at all. Both
    // cases give an empty list.
    QTest::newRow("134") << 134 << 0 << "";
    QTest::newRow("135") << 135 << 1 << "";
    QTest::newRow("154") << 154 << 0 << "";
    QTest::newRow("64") << 64 << 0 << "";
    QTest::newRow("127") << 127 << 0 << "";
}

void TestAmplifierCharacteristic::hardwareOutputMap()
{
    QFETCH(int, deviceTypeId);
    QFETCH(int, bridgingMode);
    QFETCH(QString, outputs);

    AmplifierCharacteristic characteristic;
    characteristic.setDeviceType(deviceTypeId, bridgingMode);
    const auto actual = characteristic.hardwareOutputMap();
    // The text comparison comes first because a failed QCOMPARE leaves the function, and strings
    // are printed in full while a vector of pairs is not. The parsed text is formatted again so
    // that both sides have the same form.
    QCOMPARE(formatOutputs(actual), formatOutputs(parseOutputs(outputs)));
    QCOMPARE(actual, parseOutputs(outputs));
}

// The variant carries only the pointer, so the receiver gets the same object back and the object
// has to outlive the variant.
void TestAmplifierCharacteristic::travelsInVariant()
{
    const AmplifierCharacteristic characteristic;
    const QVariant value = QVariant::fromValue(&characteristic);
    QCOMPARE(QByteArray(value.typeName()), QByteArray("const AmplifierCharacteristic*"));
    // The lookup by name must find the same id as the C++ type, so the type has to be known to Qt
    // under exactly this spelling, const included.
    QCOMPARE(QMetaType::type("const AmplifierCharacteristic*"), qMetaTypeId<const AmplifierCharacteristic *>());
    QCOMPARE(value.value<const AmplifierCharacteristic *>(), &characteristic);
}

// Runs on QCoreApplication, so no display is needed. The moc output is included below because the
// Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestAmplifierCharacteristic)
#include "tst_amplifiercharacteristic.moc"
