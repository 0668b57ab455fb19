/*
 * Checks the Orv helpers that build the context address, switch an output's band limiter flags to
 * the layout of a limiter type, and search preset values with a predicate. The limiter tests write
 * an output's eight flags from a string of digits, call adaptPresetToLimiterType and read them
 * back as such a string. A recording description shared by the tests shows which writes went
 * through its rules, and signal spies count the changes. initTestCase() must have created the
 * descriptions before a preset is built on them.
 */
#include "addresstext.h"
#include "builtinresources.h"
#include "devicepreset.h"
#include "orvpresethelpers.h"
#include "presetdescription.h"
#include "treeitem.h"
#include "zevexception.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Flags of one output in the order peak 0, its EQ, peak 1, its EQ, RMS 0,
// its EQ, RMS 1, its EQ.
const QStringList bandFlagAddresses{
    "band-peaklimiter[0]/active[0]", "band-peaklimiter[0]/eq[0]/active[0]",
    "band-peaklimiter[1]/active[0]", "band-peaklimiter[1]/eq[0]/active[0]",
    "band-rmslimiter[0]/active[0]",  "band-rmslimiter[0]/eq[0]/active[0]",
    "band-rmslimiter[1]/active[0]",  "band-rmslimiter[1]/eq[0]/active[0]",
};

TreeItemAddress outputAddressOf(int output)
{
    return addressFromText(QStringLiteral("/device[0]/output[%1]").arg(output));
}

// Appends to a copy, so the base address can be reused for the next path.
TreeItemAddress under(const TreeItemAddress &base, const QString &relative)
{
    TreeItemAddress address = base;
    address.append(addressFromText(relative));
    return address;
}

// Digit i belongs to entry i of bandFlagAddresses, so the string needs at least eight digits.
// "10100110" turns on peak 0, peak 1, the EQ of RMS 0 and RMS 1.
void setBandFlags(DevicePreset &preset, int output, const QString &flags)
{
    for (int i = 0; i < bandFlagAddresses.size(); ++i)
        preset.setValues({under(outputAddressOf(output), bandFlagAddresses.at(i))},
                         flags.at(i) == QLatin1Char('1'));
}

// A smaller count reads only the leading flags: 6 stops before RMS 1, which
// limiterWithMissingBand() deletes.
QString bandFlags(const DevicePreset &preset, int output, int count = 8)
{
    QString flags;
    for (const QString &relative : bandFlagAddresses.mid(0, count))
        flags += preset.value(under(outputAddressOf(output), relative)).toBool() ? '1' : '0';
    return flags;
}

// Records which addresses pass through the description's rules.
class RecordingDescription : public PresetDescription
{
public:
    using PresetDescription::PresetDescription;

    // The address is noted before the base class decides, so a refused write is recorded too.
    bool setValue(DevicePreset *preset, const TreeItemAddress &address,
                  const QVariant &value) const override
    {
        written.append(address.toString());
        return PresetDescription::setValue(preset, address, value);
    }

    // Mutable because setValue() is const. It keeps growing over the description's life, so a test
    // has to clear it before the call it wants to observe.
    mutable QStringList written;
};

TreeItemAddress configurableAddress(int output)
{
    return under(outputAddressOf(output), QStringLiteral("limiter-configurable[0]"));
}

} // namespace

class TestOrvPresetHelpers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void contextAddress();
    void limiterLayouts_data();
    void limiterLayouts();
    void limiterWithoutConfigurableFlag();
    void limiterWithMissingBand();
    void anyValueMatches_data();
    void anyValueMatches();

private:
    // Shared by all rows and tests, so its record carries over from one to the next.
    std::unique_ptr<RecordingDescription> m_amplifier;
    std::unique_ptr<PresetDescription> m_wmbr;
};

void TestOrvPresetHelpers::initTestCase()
{
    initBuiltinDescriptions();
    m_amplifier = std::make_unique<RecordingDescription>(QStringLiteral(":/config"));
    m_wmbr = std::make_unique<PresetDescription>(QStringLiteral(":/wmbrconfig"));
}

void TestOrvPresetHelpers::contextAddress()
{
    QCOMPARE(Orv::contextAddress().toString(), QStringLiteral("/context[0]"));
    // subAddress() adds one step of key and index below the context.
    QCOMPARE(Orv::contextAddress().subAddress(QStringLiteral("measurement-delay"), 7).toString(),
             QStringLiteral("/context[0]/measurement-delay[7]"));
}

void TestOrvPresetHelpers::limiterLayouts_data()
{
    QTest::addColumn<int>("limiterType");
    QTest::addColumn<QString>("before");        // band flags, see bandFlagAddresses
    QTest::addColumn<bool>("configurableBefore");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("configurableAfter");

    // Type 0 turns band 0 on and its EQ off, and turns band 1 off without touching that band's EQ.
    // From all ones, each group of four becomes 1001.
    QTest::newRow("simple from all on") << 0 << "11111111" << true << "10011001" << true;
    // The digits at band 1's EQ keep their old values, here 1 for peak and 0 for RMS, which shows
    // that they are left alone and not set to a constant.
    QTest::newRow("simple keeps unused EQ flags") << 0 << "00010000" << false << "10011000" << false;
    QTest::newRow("2 band from all off") << 1 << "00000000" << true << "11111111" << false;
    // Type 2 keeps all eight band flags and clears only limiter-configurable.
    QTest::newRow("custom") << 2 << "10100110" << true << "10100110" << false;
    // Type 3 clears the limiters' own flags, the even positions counted from 0, and leaves the EQ
    // flags at the odd ones.
    QTest::newRow("off keeps EQ flags") << 3 << "11111111" << true << "01010101" << false;
    // Values outside 0 to 3 must change nothing, limiter-configurable included.
    QTest::newRow("unknown type") << 5 << "11001100" << true << "11001100" << true;
    QTest::newRow("negative type") << -1 << "00110011" << true << "00110011" << true;
}

void TestOrvPresetHelpers::limiterLayouts()
{
    QFETCH(int, limiterType);
    QFETCH(QString, before);
    QFETCH(bool, configurableBefore);
    QFETCH(QString, after);
    QFETCH(bool, configurableAfter);

    DevicePreset preset(m_amplifier.get());
    preset.setOutputCount(3);
    // All three outputs start alike, so a write that strays from output 1 shows up in its
    // neighbours.
    for (int output = 0; output < 3; ++output) {
        setBandFlags(preset, output, before);
        preset.setValues({configurableAddress(output)}, configurableBefore);
    }

    // Removes what earlier rows and the set-up above may have recorded, leaving only the writes of
    // the call under test.
    m_amplifier->written.clear();
    Orv::adaptPresetToLimiterType(&preset, outputAddressOf(1), limiterType);

    // Only limiter-configurable goes through the rules, and only when written.
    const bool configurableWritten = limiterType >= Orv::LimiterTwoBand && limiterType <= Orv::LimiterOff;
    QCOMPARE(m_amplifier->written,
             configurableWritten ? QStringList{configurableAddress(1).toString()} : QStringList());
    QCOMPARE(bandFlags(preset, 1), after);
    QCOMPARE(preset.value(configurableAddress(1)).toBool(), configurableAfter);
    // The neighbours are left alone.
    for (int output : {0, 2}) {
        QCOMPARE(bandFlags(preset, output), before);
        QCOMPARE(preset.value(configurableAddress(output)).toBool(), configurableBefore);
    }
}

// WMBR outputs have band limiters but no limiter-configurable flag.
void TestOrvPresetHelpers::limiterWithoutConfigurableFlag()
{
    DevicePreset preset(m_wmbr.get());
    QVERIFY(!preset.hasItem(configurableAddress(0)));
    setBandFlags(preset, 0, QStringLiteral("11111111"));

    QSignalSpy spy(&preset, &DevicePreset::valueChanged);
    Orv::adaptPresetToLimiterType(&preset, outputAddressOf(0), Orv::LimiterCustom);
    // Custom would only clear limiter-configurable, and without that item nothing is left to
    // change, so no signal may appear.
    QCOMPARE(spy.count(), 0);

    Orv::adaptPresetToLimiterType(&preset, outputAddressOf(0), Orv::LimiterOff);
    QCOMPARE(bandFlags(preset, 0), QStringLiteral("01010101"));
    // Four limiters go from on to off, giving one signal each. The EQ flags keep their values and
    // add none.
    QCOMPARE(spy.count(), 4);
}

void TestOrvPresetHelpers::limiterWithMissingBand()
{
    DevicePreset preset(m_amplifier.get());
    setBandFlags(preset, 0, QStringLiteral("11111111"));
    TreeItem *output = preset.output(0);
    // Deleting the item also takes it out of its parent, as the child count in the next line
    // confirms.
    delete output->child(QStringLiteral("band-rmslimiter"), 1);
    QCOMPARE(output->childCount(QStringLiteral("band-rmslimiter")), 1);

    QSignalSpy spy(&preset, &DevicePreset::valueChanged);
    // The call must find every band before it writes the first flag. If it wrote while searching,
    // the exception would leave a half-changed output, which the signal count and the six
    // remaining flags would reveal.
    QVERIFY_EXCEPTION_THROWN(Orv::adaptPresetToLimiterType(&preset, outputAddressOf(0), Orv::LimiterOff),
                             ChildNotFoundError);
    QCOMPARE(spy.count(), 0);
    QVERIFY(preset.value(configurableAddress(0)).isValid());
    QCOMPARE(bandFlags(preset, 0, 6), QStringLiteral("111111"));
}

void TestOrvPresetHelpers::anyValueMatches_data()
{
    QTest::addColumn<QStringList>("patterns");
    QTest::addColumn<double>("threshold"); // the predicate: gain above the threshold
    QTest::addColumn<bool>("expected");
    QTest::addColumn<int>("calls");

    // Output gains are 0, 3 and -2 dB.
    const QStringList gains{"/device[0]/output[-1]/gain[0]"};
    // 0 is not above 1 but 3 is, so the search ends after two calls and never looks at -2.
    QTest::newRow("second matches, stops there") << gains << 1.0 << true << 2;
    QTest::newRow("first matches") << gains << -1.0 << true << 1;
    QTest::newRow("none matches") << gains << 5.0 << false << 3;
    // Any of the gains would exceed -100, so false with zero calls proves that nothing was
    // selected.
    QTest::newRow("selects nothing") << QStringList{"/device[0]/output[7]/gain[0]"} << -100.0 << false << 0;
    QTest::newRow("no patterns") << QStringList() << -100.0 << false << 0;
    // Output 2 is asked first and fails with -2, then output 1 matches with 3. In the opposite
    // order one call would do, so the count proves that the given order is kept.
    QTest::newRow("two patterns in order") << QStringList{"/device[0]/output[2]/gain[0]",
                                                          "/device[0]/output[1]/gain[0]"}
                                           << 1.0 << true << 2;
}

void TestOrvPresetHelpers::anyValueMatches()
{
    QFETCH(QStringList, patterns);
    QFETCH(double, threshold);
    QFETCH(bool, expected);
    QFETCH(int, calls);

    DevicePreset preset(m_amplifier.get());
    preset.setOutputCount(3);
    preset.setValues({addressFromText("/device[0]/output[0]/gain[0]")}, 0.0);
    preset.setValues({addressFromText("/device[0]/output[1]/gain[0]")}, 3.0);
    preset.setValues({addressFromText("/device[0]/output[2]/gain[0]")}, -2.0);

    QList<TreeItemAddress> addresses;
    for (const QString &pattern : patterns)
        addresses.append(addressFromText(pattern));
    int called = 0;
    // Counting inside the predicate makes the early stop visible, which the result alone could not
    // show.
    const bool actual = Orv::anyValueMatches(&preset, addresses, [&](const QVariant &value) {
        ++called;
        return value.toDouble() > threshold;
    });
    QCOMPARE(actual, expected);
    QCOMPARE(called, calls);
}

QTEST_GUILESS_MAIN(TestOrvPresetHelpers)
#include "tst_orvpresethelpers.moc"
