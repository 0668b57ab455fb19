/*
 * Damages a preset on purpose, asks DevicePreset::findIssues() what is wrong, and passes the
 * answer to Orv::fixPresetIssues(), comparing both results as text. Two tables cover the round
 * trip: one for damage that leaves an empty report after the repair, one for damage where the
 * repair returns nothing and the report stays the same. The remaining tests look at the values a
 * repair writes, at its log messages and at issues that no longer match the preset, often with
 * issues written by hand through issuesFromTexts(). The setup must be applied before findIssues()
 * or the repair runs, since both work on the preset's current values.
 */
#include "orvamplifierissues.h"
#include "orvoutputorder.h"
#include "orvpresetrepairs.h"
#include "presetissuefixtures.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// Issues about the amplifier or the available inputs carry two addresses, the context's first and
// the preset's second, so ctx and avail stand in front of an output address in the expected texts.
const QString ctx = QStringLiteral("/context[0]/amplifier-characteristic[0]");
const QString avail = QStringLiteral("/context[0]/available-inputs[0]");
const QString o0 = QStringLiteral("/device[0]/output[0]");
const QString o1 = QStringLiteral("/device[0]/output[1]");
const QString lock = QStringLiteral("/device[0]/xover-lock[0]");

// Reads the tree directly, so a test can check what a repair wrote independently of what
// findIssues() says about it.
QVariant valueAt(const DevicePreset &preset, const QString &address)
{
    return preset.value(addressFromText(address));
}

} // namespace

// Qt Test calls a slot's _data partner first to fill the table, then runs the slot once per row.
// Each run builds its own CleanPreset, so rows cannot influence one another.
class TestOrvPresetRepairs : public QObject
{
    Q_OBJECT

private slots:
    void repairsAndRechecksClean_data();
    void repairsAndRechecksClean();
    void leavesUnrepairableIssues_data();
    void leavesUnrepairableIssues();
    void hardRangeRepairLogs();
    void delayIsSplitByCrossoverFir_data();
    void delayIsSplitByCrossoverFir();
    void impedanceRepairReadsAmplifierChannel();
    void amplifierStructureRepairMakesRealOutputs();
    void namedLockIsSwitchedOff();
    void issueOfRemovedItemIsSkipped();
};

// Each row breaks a clean preset; the check reports `reported`, the repair
// returns all of it, and the preset then checks clean.
void TestOrvPresetRepairs::repairsAndRechecksClean_data()
{
    // An empty `available` keeps the fixture's inputs; otherwise it is a comma-separated list that
    // replaces them. Each `reported` text is the issue's leading number followed by its addresses,
    // in the order findIssues() returns the issues.
    QTest::addColumn<QString>("available");
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QStringList>("reported");

    QTest::newRow("value above its range")
        << "" << QStringList{"/device[0]/measurement-mic-distance[0]=150"}
        << QStringList{"0 /device[0]/measurement-mic-distance[0]"};
    QTest::newRow("value below its range")
        << "" << QStringList{o1 + "/crossover-fir[0]/frequency[0]=5"}
        << QStringList{"0 " + o1 + "/crossover-fir[0]/frequency[0]"};
    // Index -1 addresses all outputs at once. The setup gives type 1 active FIRs and the SPL lock
    // but leaves out the delay lock, and the issue is filed under xover-type, not under the lock
    // that is missing.
    QTest::newRow("FIR crossover without delay lock")
        << ""
        << QStringList{"/device[0]/xover-type[0]=1", "/device[0]/output[-1]/crossover-fir[0]/active[0]=true",
                       "/device[0]/output[-1]/crossover-fir[0]/equalize-measurement[0]=false",
                       "/device[0]/spl-locked[0]=true"}
        << QStringList{"1 /device[0]/xover-type[0]"};
    // 10 + 5 = 15, but the delay says 14. The issue names the sum, not one of its two parts.
    QTest::newRow("delay differs from the sum")
        << "" << QStringList{o0 + "/pre-fir-delay[0]=10", o0 + "/post-fir-delay[0]=5", o0 + "/delay[0]=14"}
        << QStringList{"1 " + o0 + "/delay[0]"};
    // The setup switches on iirs-configurable, yet the issue names is-special, the flag that would
    // have to be on as well.
    QTest::newRow("configurable IIRs on an ordinary output")
        << "" << QStringList{o1 + "/iirs-configurable[0]=true"}
        << QStringList{"1 " + o1 + "/is-special[0]"};
    // Here the preset is untouched and the context changes: neither output's input type is among
    // 3, 4 and 5, which gives one issue per output.
    QTest::newRow("output input types the device lacks")
        << "3,4,5" << QStringList()
        << QStringList{"1 " + avail + " " + o0 + "/inputtype[0]", "1 " + avail + " " + o1 + "/inputtype[0]"};
    // A setup line of the form "parent child=count" resizes a child list. The lock added this way
    // has no usable output pair yet, so the issue names the lock itself and none of its members.
    QTest::newRow("fresh crossover lock")
        << "" << QStringList{"/device[0] xover-lock=1"} << QStringList{"1 " + lock};
    // Mapping the lock to outputs 0 and 1 removes the issue of the previous row. What remains is
    // the order lock, which conflicts with low-pass-only on output 1.
    QTest::newRow("set crossover lock on a low-pass-only output")
        << ""
        << QStringList{"/device[0] xover-lock=1", lock + "/output-map[1]=1", lock + "/output-map[0]=0",
                       lock + "/order-locked[0]=true", o1 + "/crossover-fir[0]/low-pass-only[0]=true"}
        << QStringList{"1 " + lock + "/order-locked[0]"};
    QTest::newRow("delay lock over different target delays")
        << "" << QStringList{"/device[0]/delay-locked[0]=true", o1 + "/crossover-fir[0]/target-delay[0]=6"}
        << QStringList{"1 /device[0]/delay-locked[0]"};
    QTest::newRow("unknown measurement")
        << "" << QStringList{o1 + "/measurement-id[0]=5"} << QStringList{"4 " + o1 + "/measurement-id[0]"};
    // The list is cut to one item, and the issue names index 0 although that item still exists:
    // the address stands for the whole list.
    QTest::newRow("missing hardware outputs")
        << "" << QStringList{"/device[0] hardwareoutput=1"}
        << QStringList{"2 " + ctx + " /device[0]/hardwareoutput[0]"};
    QTest::newRow("inverted hardware output")
        << "" << QStringList{"/device[0]/hardwareoutput[1]/phase-inversion[0]=true"}
        << QStringList{"1 " + ctx + " /device[0]/hardwareoutput[1]"};
    // One bad impedance gives two issues, because the power is checked against the impedance too.
    // Both have to be returned and both have to be gone afterwards.
    QTest::newRow("impedance below the amplifier minimum")
        << "" << QStringList{o1 + "/impedance[0]=1.5"}
        << QStringList{"1 " + ctx + " " + o1 + "/impedance[0]", "1 " + ctx + " " + o1 + "/maxw[0]"};
    QTest::newRow("power, gain and voltage differ")
        << "" << QStringList{o0 + "/maxw[0]=100", o0 + "/extgain[0]=20", o0 + "/maxv[0]=10"}
        << QStringList{"1 " + ctx + " " + o0 + "/maxw[0]", "1 " + ctx + " " + o0 + "/extgain[0]",
                       "1 " + ctx + " " + o0 + "/maxv[0]"};
}

void TestOrvPresetRepairs::repairsAndRechecksClean()
{
    QFETCH(QString, available);
    QFETCH(QStringList, setup);
    QFETCH(QStringList, reported);

    CleanPreset fixture(128);
    // The list is replaced before the check runs, because findIssues() compares the outputs with
    // the context. "3,4,5" leaves exactly three inputs.
    if (!available.isEmpty()) {
        fixture.context.availableInputs.clear();
        for (const QString &input : available.split(QLatin1Char(',')))
            fixture.context.availableInputs << Orv::HardwareInput(input.toInt());
    }
    applySetup(fixture.preset.get(), setup);

    const QList<PresetIssue> issues = fixture.preset->findIssues();
    // Compared before the repair, so a row whose damage goes unnoticed fails here instead of
    // passing with nothing to repair.
    QCOMPARE(issueTexts(issues), reported);
    QCOMPARE(issueTexts(Orv::fixPresetIssues(fixture.preset.get(), issues)), reported);
    // A second full check also catches a repair that settles its own issue but causes another one
    // elsewhere.
    QCOMPARE(issueTexts(fixture.preset->findIssues()), QStringList());
}

void TestOrvPresetRepairs::leavesUnrepairableIssues_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QStringList>("reported");

    QTest::newRow("limiter type")
        << QStringList{o0 + "/band-rmslimiter[1]/active[0]=true"}
        << QStringList{"1 " + o0 + "/limiter-type[0]"};
    QTest::newRow("special EQ without configurable IIRs")
        << QStringList{o1 + " eq=1", o1 + "/eq[0]/is-special[0]=true"}
        << QStringList{"1 " + o1 + "/iirs-configurable[0]"};
    // The largest max-order is 10, so no permitted limit can cover order 12, and the repair does
    // not cut the order to fit.
    QTest::newRow("special filter beyond every max-order")
        << QStringList{o0 + "/is-special[0]=true", o0 + "/iirs-configurable[0]=true", o0 + " filter=1",
                       o0 + "/filter[0]/is-special[0]=true", o0 + "/filter[0]/order[0]=12",
                       o0 + "/filter[0]/max-order[0]=10"}
        << QStringList{"1 " + o0 + "/filter[0]/max-order[0]"};
    // The second input is added without a type of its own and so repeats the first one's default;
    // the later item of the pair is the one reported.
    QTest::newRow("repeated input type")
        << QStringList{"/device[0] input=2"} << QStringList{"1 /device[0]/input[1]"};
    // Entry 0 is valid; entry 1 points at output 4, which this device lacks. A lock that is merely
    // fresh gets repaired in the other table, but one with a wrong map is left alone.
    QTest::newRow("crossover lock names a missing output")
        << QStringList{"/device[0] xover-lock=1", lock + "/output-map[0]=0", lock + "/output-map[1]=4"}
        << QStringList{"4 " + lock + "/output-map[1]"};
    QTest::newRow("target delay below its recommended range")
        << QStringList{o0 + "/measurement-id[0]=2", o0 + "/crossover-fir[0]/active[0]=true",
                       o0 + "/crossover-fir[0]/target-delay[0]=0"}
        << QStringList{"3 " + o0 + "/crossover-fir[0]/target-delay[0]"};
}

void TestOrvPresetRepairs::leavesUnrepairableIssues()
{
    QFETCH(QStringList, setup);
    QFETCH(QStringList, reported);

    CleanPreset fixture(128);
    // The target-delay row assigns measurement 2 to output 0, so the context must know that
    // measurement's delay before the preset is checked.
    fixture.context.measurementDelays.insert(2, 12.0);
    applySetup(fixture.preset.get(), setup);

    const QList<PresetIssue> issues = fixture.preset->findIssues();
    QCOMPARE(issueTexts(issues), reported);
    QCOMPARE(issueTexts(Orv::fixPresetIssues(fixture.preset.get(), issues)), QStringList());
    // The repair may not change anything halfway: the same issues, in the same order, must still
    // be found.
    QCOMPARE(issueTexts(fixture.preset->findIssues()), reported);
}

// Feeds one handwritten issue to the repair three times. The issue holds only an address and no
// value, so the repair has to read the current value and decide anew: 130 becomes 100, 100 stays,
// -2 becomes 0.
void TestOrvPresetRepairs::hardRangeRepairLogs()
{
    CleanPreset fixture(128);
    const QString distance = QStringLiteral("/device[0]/measurement-mic-distance[0]");
    const QList<PresetIssue> issues = issuesFromTexts({"0 " + distance});

    applySetup(fixture.preset.get(), {distance + "=130"});
    // ignoreMessage() has to precede the call that logs. It compares the whole text, spaces
    // included, and the test fails if the message never appears.
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Value " + distance + " to high: 130 , max = 100 . Repairing."));
    QCOMPARE(Orv::fixPresetIssues(fixture.preset.get(), issues), issues);
    QCOMPARE(valueAt(*fixture.preset, distance).toDouble(), 100.0);

    // A value that is back in range is left alone, and the issue still counts.
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Despite error report, " + distance + " = 100 is in proper range"));
    QCOMPARE(Orv::fixPresetIssues(fixture.preset.get(), issues), issues);
    QCOMPARE(valueAt(*fixture.preset, distance).toDouble(), 100.0);

    applySetup(fixture.preset.get(), {distance + "=-2"});
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Value " + distance + " to low: -2 , min = 0 . Repairing."));
    Orv::fixPresetIssues(fixture.preset.get(), issues);
    QCOMPARE(valueAt(*fixture.preset, distance).toDouble(), 0.0);
}

void TestOrvPresetRepairs::delayIsSplitByCrossoverFir_data()
{
    QTest::addColumn<bool>("firActive");
    QTest::addColumn<int>("preFir");
    QTest::addColumn<int>("postFir");

    QTest::newRow("FIR active: all before the FIR") << true << 96 << 0;
    QTest::newRow("FIR inactive: all after it") << false << 0 << 96;
}

void TestOrvPresetRepairs::delayIsSplitByCrossoverFir()
{
    QFETCH(bool, firActive);
    QFETCH(int, preFir);
    QFETCH(int, postFir);

    CleanPreset fixture(128);
    // The parts start as 7 + 3 = 10 against a delay of 96, so keeping either old part would show
    // up in the results.
    applySetup(fixture.preset.get(),
               {o1 + "/crossover-fir[0]/active[0]=" + (firActive ? "true" : "false"),
                o1 + "/pre-fir-delay[0]=7", o1 + "/post-fir-delay[0]=3", o1 + "/delay[0]=96",
                o1 + "/crossover-fir[0]/algorithm-id[0]=2"});
    const QList<PresetIssue> issues = issuesFromTexts({"1 " + o1 + "/delay[0]"});

    QCOMPARE(Orv::fixPresetIssues(fixture.preset.get(), issues), issues);
    QCOMPARE(valueAt(*fixture.preset, o1 + "/pre-fir-delay[0]").toInt(), preFir);
    QCOMPARE(valueAt(*fixture.preset, o1 + "/post-fir-delay[0]").toInt(), postFir);
    // The total wins over its parts: the repair keeps 96 and rewrites the two delays to add up to
    // it.
    QCOMPARE(valueAt(*fixture.preset, o1 + "/delay[0]").toInt(), 96);
    // Written without rules: the FIR design marker stays.
    QCOMPARE(valueAt(*fixture.preset, o1 + "/crossover-fir[0]/algorithm-id[0]").toInt(), 2);
}

void TestOrvPresetRepairs::impedanceRepairReadsAmplifierChannel()
{
    // Output 1 is amplifier channel 0 behind one virtual output.
    CleanPreset fixture(138, 0, 1);
    const double minimum = fixture.amplifier.minImpedance(0);
    // If channels 0 and 1 shared a minimum, a repair that wrongly used the output index as the
    // channel number would pass unnoticed.
    QVERIFY(minimum != fixture.amplifier.minImpedance(1));
    applySetup(fixture.preset.get(), {o1 + "/impedance[0]=1"});

    const QList<PresetIssue> low = issuesFromTexts({"1 " + ctx + " " + o1 + "/impedance[0]"});
    QCOMPARE(Orv::fixPresetIssues(fixture.preset.get(), low), low);
    QCOMPARE(valueAt(*fixture.preset, o1 + "/impedance[0]").toDouble(), minimum);

    // A regular expression, because the message goes on after the colon with text this test does
    // not fix. The brackets of the address need escaping.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Got an error report about /device\\[0\\]/output\\[1\\]/impedance\\[0\\] , but it seems to be fine:"));
    applySetup(fixture.preset.get(), {o1 + "/impedance[0]=8"});
    // Unlike a hard range issue, which still counts when its value is already in range, an
    // amplifier issue that no longer applies is not returned, and the 8 stays.
    QCOMPARE(Orv::fixPresetIssues(fixture.preset.get(), low), QList<PresetIssue>());
    QCOMPARE(valueAt(*fixture.preset, o1 + "/impedance[0]").toDouble(), 8.0);
}

void TestOrvPresetRepairs::amplifierStructureRepairMakesRealOutputs()
{
    CleanPreset fixture(128);
    // Changing the type after the preset was built leaves both the hardware output list and the
    // output list too small for the amplifier, hence two issues.
    fixture.amplifier.setDeviceType(136, 0);
    const QList<PresetIssue> issues = fixture.preset->findIssues();
    QCOMPARE(issueTexts(issues), (QStringList{"2 " + ctx + " /device[0]/hardwareoutput[0]",
                                              "2 " + ctx + " /device[0]/output[0]"}));

    QCOMPARE(Orv::fixPresetIssues(fixture.preset.get(), issues), issues);
    QCOMPARE(Orv::realOutputCount(fixture.preset.get()), 4);
    // Only the amplifier check is run here; the full check can still report the special flags of
    // the new outputs, which the second pass below settles.
    QCOMPARE(Orv::findAmplifierIssues(fixture.preset.get()), QList<PresetIssue>());
    QCOMPARE(fixture.preset->childCount(addressFromText("/device[0]"), "hardwareoutput"), 4);
    for (int channel = 0; channel < 4; ++channel) {
        const QString output = QStringLiteral("/device[0]/output[%1]").arg(channel);
        QCOMPARE(valueAt(*fixture.preset, output + "/extgain[0]").toDouble(),
                 fixture.amplifier.channelGain(channel));
    }

    // The new outputs come with the description's defaults, whose special
    // flags a second pass makes consistent.
    Orv::fixPresetIssues(fixture.preset.get(), fixture.preset->findIssues());
    QCOMPARE(issueTexts(fixture.preset->findIssues()), QStringList());
}

// The issue names one flag of the third lock. The repair must follow the index down to that flag
// and leave the lock's other flag on.
void TestOrvPresetRepairs::namedLockIsSwitchedOff()
{
    CleanPreset fixture(136);
    applySetup(fixture.preset.get(), {"/device[0] xover-lock=3", "/device[0]/xover-lock[2]/order-locked[0]=true",
                                      "/device[0]/xover-lock[2]/frequency-locked[0]=true"});
    const QList<PresetIssue> issues = issuesFromTexts({"1 /device[0]/xover-lock[2]/order-locked[0]"});

    QCOMPARE(Orv::fixPresetIssues(fixture.preset.get(), issues), issues);
    QCOMPARE(valueAt(*fixture.preset, "/device[0]/xover-lock[2]/order-locked[0]").toBool(), false);
    QCOMPARE(valueAt(*fixture.preset, "/device[0]/xover-lock[2]/frequency-locked[0]").toBool(), true);
}

// Rebuilding the crossover locks for the first issue removes the lock that
// the second one names; that issue is skipped instead of written to.
void TestOrvPresetRepairs::issueOfRemovedItemIsSkipped()
{
    CleanPreset fixture(136);
    // Outputs 2 and 3 get types of their own, so only outputs 0 and 1 still share one and two
    // locks are one too many. The inputs are extended to match, which keeps input issues out of
    // the report.
    applySetup(fixture.preset.get(),
               {"/device[0]/output[2]/inputtype[0]=3", "/device[0]/output[3]/inputtype[0]=4",
                "/device[0] input=3", "/device[0]/input[1]/inputtype[0]=3",
                "/device[0]/input[2]/inputtype[0]=4", "/device[0] xover-lock=2",
                "/device[0]/xover-lock[1]/frequency-locked[0]=true"});
    const QList<PresetIssue> issues = fixture.preset->findIssues();
    QCOMPARE(issueTexts(issues), (QStringList{"1 /device[0]/xover-lock[0]", "1 /device[0]/xover-lock[1]",
                                              "1 /device[0]/xover-lock[1]/frequency-locked[0]"}));

    // The first repair leaves one lock, so both issues below xover-lock[1] lose their target. Only
    // issues that were really handled are returned.
    QCOMPARE(issueTexts(Orv::fixPresetIssues(fixture.preset.get(), issues)),
             QStringList{"1 /device[0]/xover-lock[0]"});
    QCOMPARE(fixture.preset->childCount(addressFromText("/device[0]"), "xover-lock"), 1);
    QCOMPARE(issueTexts(fixture.preset->findIssues()), QStringList());
}

// Starts the tests with a QCoreApplication, so no display is needed. The moc include has to follow
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestOrvPresetRepairs)
#include "tst_orvpresetrepairs.moc"
