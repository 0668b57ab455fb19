/*
 * Checks the list of issues that a preset reports about itself, and which recommended ranges are
 * announced when a value changes. The table test starts from a CleanPreset, applies a few changes
 * written as text, swaps the amplifier or the available inputs in the context, and compares the
 * findings in order, so a surplus finding fails as well. An expected finding is written as a
 * number for its kind, an optional context address and the preset address. Further tests cover the
 * order of the whole list, the VT3 description, a context backed by a fake project, and the
 * dependencies behind recommendedRangeChanged.
 */
#include "contextdoubles.h"
#include "orvamplifierissues.h"
#include "orvoutputorder.h"
#include "orvpresetcontext.h"
#include "orvpresetissues.h"
#include "orvpresetrepairs.h"
#include "presetissuefixtures.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Context addresses that stand before the preset address when a finding comes from comparing the
// preset with the amplifier or with the available inputs.
const QString ctx = QStringLiteral("/context[0]/amplifier-characteristic[0]");
const QString avail = QStringLiteral("/context[0]/available-inputs[0]");

// "136/0" -> (136, 0); "none" -> no characteristic in the context.
void selectAmplifier(CleanPreset &fixture, const QString &text)
{
    // An empty text leaves the amplifier that the fixture chose for its own device type, so preset
    // and amplifier agree.
    if (text.isEmpty())
        return;
    if (text == QLatin1String("none")) {
        fixture.context.amplifier = nullptr;
        return;
    }
    const QStringList parts = text.split(QLatin1Char('/'));
    // value() gives an empty string for a missing part and toInt() turns that into 0, so "136"
    // alone would mean (136, 0).
    fixture.amplifier.setDeviceType(parts.value(0).toInt(), parts.value(1).toInt());
}

// "" keeps the default list, "-" empties it, "3,4,5" sets it.
void selectAvailableInputs(CleanPreset &fixture, const QString &text)
{
    if (text.isEmpty())
        return;
    fixture.context.availableInputs.clear();
    // This has to return before the split: "-" would become a single entry that toInt() reads as
    // 0, and the list would hold input 0 instead of being empty.
    if (text == QLatin1String("-"))
        return;
    for (const QString &input : text.split(QLatin1Char(',')))
        fixture.context.availableInputs << Orv::HardwareInput(input.toInt());
}

} // namespace

class TestOrvPresetIssues : public QObject
{
    Q_OBJECT

private slots:
    void findIssues_data();
    void findIssues();
    void craftedPresetListsEveryStepInOrder();
    void vt3PresetChecksWithoutAmplifierParts();
    void projectContextSuppliesInputsAndAmplifier();
    void dependentAddresses_data();
    void dependentAddresses();
    void recommendedRangeChangedFollowsDependentAddresses();
};

void TestOrvPresetIssues::findIssues_data()
{
    // Device type and lowerVirtual build the fixture; checkAgainst and available change its
    // context only. In setup, "address=value" writes a value and "address tag=count" sets the
    // number of children, which has to come before values of the new children.
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("lowerVirtual");
    QTest::addColumn<QString>("checkAgainst");
    QTest::addColumn<QString>("available");
    QTest::addColumn<QStringList>("setup");
    // The rows use kind 0 for a value outside its range, 2 for a count that differs from the
    // amplifier's, 3 for a value outside its recommended range, 4 for a reference to something
    // that does not exist, and 1 for other contradictions.
    QTest::addColumn<QStringList>("expected");

    const QString o0 = QStringLiteral("/device[0]/output[0]");
    const QString o1 = QStringLiteral("/device[0]/output[1]");
    const QString lock = QStringLiteral("/device[0]/xover-lock[0]");

    QTest::newRow("clean two channels") << 128 << 0 << "" << "" << QStringList() << QStringList();
    QTest::newRow("clean four channels") << 136 << 0 << "" << "" << QStringList() << QStringList();
    QTest::newRow("clean after a virtual output") << 128 << 1 << "" << "" << QStringList() << QStringList();
    QTest::newRow("clean user amplifier") << 134 << 0 << "" << "" << QStringList() << QStringList();

    QTest::newRow("value above its range")
        << 128 << 0 << "" << ""
        << QStringList{"/device[0]/measurement-mic-distance[0]=150"}
        << QStringList{"0 /device[0]/measurement-mic-distance[0]"};

    // Lacks only the delay lock: the FIRs are active on both outputs, do not equalize, and the SPL
    // lock is set. The first row below reports that gap and the second closes it.
    const QStringList firWithoutCompensation{
        "/device[0]/xover-type[0]=1", "/device[0]/output[-1]/crossover-fir[0]/active[0]=true",
        "/device[0]/output[-1]/crossover-fir[0]/equalize-measurement[0]=false",
        "/device[0]/spl-locked[0]=true"};
    QTest::newRow("FIR crossover without delay lock")
        << 128 << 0 << "" << "" << firWithoutCompensation
        << QStringList{"1 /device[0]/xover-type[0]"};
    QTest::newRow("FIR crossover with both locks")
        << 128 << 0 << "" << "" << firWithoutCompensation + QStringList{"/device[0]/delay-locked[0]=true"}
        << QStringList();
    // Type 2 expects each output to equalize its measurement, so output 1 alone breaks it although
    // both locks are set.
    QTest::newRow("compensating FIR crossover that does not equalize")
        << 128 << 0 << "" << ""
        << QStringList{"/device[0]/xover-type[0]=2",
                       "/device[0]/output[-1]/crossover-fir[0]/active[0]=true",
                       "/device[0]/output[1]/crossover-fir[0]/equalize-measurement[0]=false",
                       "/device[0]/spl-locked[0]=true", "/device[0]/delay-locked[0]=true"}
        << QStringList{"1 /device[0]/xover-type[0]"};
    QTest::newRow("IIR crossover with an active FIR")
        << 128 << 0 << "" << ""
        << QStringList{"/device[0]/xover-type[0]=3", o1 + "/crossover-fir[0]/active[0]=true"}
        << QStringList{"1 /device[0]/xover-type[0]"};
    // The filter has to be created before it can be activated, hence the count entry ahead of the
    // value.
    QTest::newRow("crossover off with an active filter")
        << 128 << 0 << "" << ""
        << QStringList{"/device[0]/xover-type[0]=0", o0 + " filter=1", o0 + "/filter[0]/active[0]=true"}
        << QStringList{"1 /device[0]/xover-type[0]"};
    // The setup does not touch xover-type, so the type that the fixture starts with accepts any
    // mix of FIRs and filters.
    QTest::newRow("custom crossover whatever the outputs")
        << 128 << 0 << "" << ""
        << QStringList{o0 + "/crossover-fir[0]/active[0]=true", o0 + " filter=1",
                       o0 + "/filter[0]/active[0]=true"}
        << QStringList();

    // A simple limiter uses band 0 only, peak and RMS. The active band 1 contradicts it, and the
    // next row without that band passes.
    QTest::newRow("simple limiter with a second band")
        << 128 << 0 << "" << ""
        << QStringList{o0 + "/limiter-type[0]=0", o0 + "/band-peaklimiter[0]/active[0]=true",
                       o0 + "/band-rmslimiter[0]/active[0]=true",
                       o0 + "/band-peaklimiter[1]/active[0]=true"}
        << QStringList{"1 " + o0 + "/limiter-type[0]"};
    QTest::newRow("simple limiter")
        << 128 << 0 << "" << ""
        << QStringList{o0 + "/limiter-type[0]=0", o0 + "/band-peaklimiter[0]/active[0]=true",
                       o0 + "/band-rmslimiter[0]/active[0]=true"}
        << QStringList();
    // Type 1 needs both bands of both limiters active, each with its first EQ on. The setup covers
    // three of the four EQs and leaves out the one of RMS band 1.
    QTest::newRow("two-band limiter with one EQ off")
        << 128 << 0 << "" << ""
        << QStringList{o1 + "/limiter-type[0]=1", o1 + "/band-peaklimiter[-1]/active[0]=true",
                       o1 + "/band-rmslimiter[-1]/active[0]=true",
                       o1 + "/band-peaklimiter[-1]/eq[0]/active[0]=true",
                       o1 + "/band-rmslimiter[0]/eq[0]/active[0]=true"}
        << QStringList{"1 " + o1 + "/limiter-type[0]"};
    QTest::newRow("custom limiter whatever the bands")
        << 128 << 0 << "" << ""
        << QStringList{o0 + "/limiter-type[0]=2", o0 + "/band-peaklimiter[1]/active[0]=true"}
        << QStringList();
    // The setup leaves limiter-type alone: the fixture starts with the limiter off, so a single
    // active band is enough for a finding.
    QTest::newRow("limiter off with an active band")
        << 128 << 0 << "" << "" << QStringList{o0 + "/band-rmslimiter[1]/active[0]=true"}
        << QStringList{"1 " + o0 + "/limiter-type[0]"};

    // The test adds measurement 2 to the context, but there is no measurement 5.
    QTest::newRow("unknown measurement")
        << 128 << 0 << "" << "" << QStringList{o1 + "/measurement-id[0]=5"}
        << QStringList{"4 " + o1 + "/measurement-id[0]"};
    QTest::newRow("delay is the sum of pre- and post-FIR delays")
        << 128 << 0 << "" << ""
        << QStringList{o0 + "/pre-fir-delay[0]=10", o0 + "/post-fir-delay[0]=5", o0 + "/delay[0]=15"}
        << QStringList();
    // 10 + 5 = 15, so a delay of 14 is reported, at the sum and not at its parts.
    QTest::newRow("delay differs from the sum")
        << 128 << 0 << "" << ""
        << QStringList{o0 + "/pre-fir-delay[0]=10", o0 + "/post-fir-delay[0]=5", o0 + "/delay[0]=14"}
        << QStringList{"1 " + o0 + "/delay[0]"};

    // The two flags go together. The finding names the flag that is missing, is-special here and
    // iirs-configurable in the next row.
    QTest::newRow("configurable IIRs on an ordinary output")
        << 128 << 0 << "" << "" << QStringList{o0 + "/iirs-configurable[0]=true"}
        << QStringList{"1 " + o0 + "/is-special[0]"};
    QTest::newRow("special EQ without configurable IIRs")
        << 128 << 0 << "" << "" << QStringList{o1 + " eq=2", o1 + "/eq[1]/is-special[0]=true"}
        << QStringList{"1 " + o1 + "/iirs-configurable[0]"};
    // A consistent special output with two special filters; the rows that use it break nothing but
    // the order limit.
    const QStringList specialOutput{o0 + "/is-special[0]=true", o0 + "/iirs-configurable[0]=true",
                                    o0 + " filter=2", o0 + "/filter[-1]/is-special[0]=true"};
    // Order 6 exceeds the limit of 4. The finding names max-order, not order.
    QTest::newRow("special filter above its max-order")
        << 128 << 0 << "" << ""
        << specialOutput + QStringList{o0 + "/filter[1]/order[0]=6", o0 + "/filter[1]/max-order[0]=4"}
        << QStringList{"1 " + o0 + "/filter[1]/max-order[0]"};
    QTest::newRow("special filter beyond every max-order")
        << 128 << 0 << "" << ""
        << specialOutput + QStringList{o0 + "/filter[0]/order[0]=12", o0 + "/filter[0]/max-order[0]=10"}
        << QStringList{"1 " + o0 + "/filter[0]/max-order[0]"};
    // The same 6 against 4 as above, but the limit counts for special filters only.
    QTest::newRow("ordinary filter above its max-order")
        << 128 << 0 << "" << ""
        << QStringList{o0 + " filter=1", o0 + "/filter[0]/order[0]=6", o0 + "/filter[0]/max-order[0]=4"}
        << QStringList();

    // Index -1 gives both inputs type 3. That brings three findings: input 1 repeats input 0, no
    // output uses type 3, and the type of output 0 has lost its input.
    QTest::newRow("repeated input type")
        << 128 << 0 << "" << "" << QStringList{"/device[0] input=2", "/device[0]/input[-1]/inputtype[0]=3"}
        << QStringList{"1 /device[0]/input[1]", "1 /device[0]/input[0]/inputtype[0]",
                       "1 " + o0 + "/inputtype[0]"};
    QTest::newRow("output input types the device lacks")
        << 128 << 0 << "" << "3,4,5" << QStringList()
        << QStringList{"1 " + avail + " " + o0 + "/inputtype[0]", "1 " + avail + " " + o1 + "/inputtype[0]"};
    // An empty list counts as a device that offers nothing, not as a check to be skipped, so the
    // findings equal those of the row above.
    QTest::newRow("device without available inputs")
        << 128 << 0 << "" << "-" << QStringList()
        << QStringList{"1 " + avail + " " + o0 + "/inputtype[0]", "1 " + avail + " " + o1 + "/inputtype[0]"};
    // Type 2 sums two inputs: the one the fixture has and the added input of type 1. The next row
    // asks for the sum on output 1 without adding that input.
    QTest::newRow("sum output on its two inputs")
        << 128 << 0 << "" << ""
        << QStringList{"/device[0]/output[-1]/inputtype[0]=2", "/device[0] input=2",
                       "/device[0]/input[1]/inputtype[0]=1"}
        << QStringList();
    QTest::newRow("second input of a sum missing")
        << 128 << 0 << "" << ""
        << QStringList{o1 + "/inputtype[0]=2"} << QStringList{"1 " + o1 + "/inputtype[0]"};
    // 18 has no compatible sum type; the output whose sum draws on it is named.
    QTest::newRow("input without compatible type missing")
        << 128 << 0 << "" << "17,18,19"
        << QStringList{"/device[0]/output[-1]/inputtype[0]=19", "/device[0]/input[0]/inputtype[0]=17"}
        << QStringList{"1 " + o0 + "/inputtype[0]"};
    // Type 16 draws on no input, so with both outputs set to it the fixture's single input serves
    // nobody.
    QTest::newRow("outputs off leave the input unused")
        << 128 << 0 << "" << "0,16" << QStringList{"/device[0]/output[-1]/inputtype[0]=16"}
        << QStringList{"1 /device[0]/input[0]/inputtype[0]"};

    // With two outputs the valid indexes are 0 and 1, so entry 3 is reported at the map entry
    // itself.
    QTest::newRow("crossover lock names a missing output")
        << 128 << 0 << "" << ""
        << QStringList{"/device[0] xover-lock=1", lock + "/output-map[0]=0", lock + "/output-map[1]=3"}
        << QStringList{"4 " + lock + "/output-map[1]"};
    // A new lock has no outputs mapped. That is reported once, at the lock, not at its map
    // entries.
    QTest::newRow("fresh crossover lock")
        << 128 << 0 << "" << "" << QStringList{"/device[0] xover-lock=1"}
        << QStringList{"1 " + lock};
    // A lock that holds: entry 1 of output 0 and entry 0 of output 1 are both 2000. The rows below
    // break one condition each.
    const QStringList frequencyLock{"/device[0] xover-lock=1", lock + "/output-map[0]=0",
                                    lock + "/output-map[1]=1", lock + "/frequency-locked[0]=true",
                                    o0 + "/crossover-fir[0]/frequency[1]=2000",
                                    o1 + "/crossover-fir[0]/frequency[0]=2000"};
    QTest::newRow("set crossover lock holds") << 128 << 0 << "" << "" << frequencyLock << QStringList();
    // The lock needs low-pass-only off on its upper output, so equal frequencies alone do not
    // satisfy it.
    QTest::newRow("set crossover lock on a low-pass-only output")
        << 128 << 0 << "" << ""
        << frequencyLock + QStringList{o1 + "/crossover-fir[0]/low-pass-only[0]=true"}
        << QStringList{"1 " + lock + "/frequency-locked[0]"};
    QTest::newRow("set crossover lock whose edges differ")
        << 128 << 0 << "" << "" << frequencyLock + QStringList{o1 + "/crossover-fir[0]/frequency[0]=2500"}
        << QStringList{"1 " + lock + "/frequency-locked[0]"};
    // Two findings for one cause: the map entry names a missing output, and the flag is set on a
    // lock that cannot tie two outputs.
    QTest::newRow("set crossover lock past the last output")
        << 128 << 0 << "" << ""
        << QStringList{"/device[0] xover-lock=1", lock + "/output-map[0]=0", lock + "/output-map[1]=3",
                       lock + "/order-locked[0]=true"}
        << QStringList{"4 " + lock + "/output-map[1]", "1 " + lock + "/order-locked[0]"};
    // Only entry 1 is mapped. Unlike the fresh lock above, the finding is at the set flag and not
    // at the lock.
    QTest::newRow("set crossover lock with an unmapped output")
        << 128 << 0 << "" << ""
        << QStringList{"/device[0] xover-lock=1", lock + "/output-map[1]=1",
                       lock + "/characteristic-locked[0]=true"}
        << QStringList{"1 " + lock + "/characteristic-locked[0]"};
    // Only output 1 is changed, so its 6 ms no longer match the target delay of output 0.
    QTest::newRow("delay lock over different target delays")
        << 128 << 0 << "" << ""
        << QStringList{"/device[0]/delay-locked[0]=true", o1 + "/crossover-fir[0]/target-delay[0]=6"}
        << QStringList{"1 /device[0]/delay-locked[0]"};

    // Measurement 2 lies 12 ms away, the microphone 4 m: the target delay
    // must be at least 0.358 ms.
    QTest::newRow("target delay below its recommended range")
        << 128 << 0 << "" << ""
        << QStringList{o0 + "/measurement-id[0]=2", o0 + "/crossover-fir[0]/active[0]=true",
                       o0 + "/crossover-fir[0]/target-delay[0]=0"}
        << QStringList{"3 " + o0 + "/crossover-fir[0]/target-delay[0]"};
    QTest::newRow("target delay inside its recommended range")
        << 128 << 0 << "" << ""
        << QStringList{o0 + "/measurement-id[0]=2", o0 + "/crossover-fir[0]/active[0]=true",
                       o0 + "/crossover-fir[0]/target-delay[0]=20"}
        << QStringList();

    // This amplifier has four channels. The numbers of hardware outputs and of outputs are
    // compared separately, which gives two findings.
    QTest::newRow("four-channel amplifier on two outputs")
        << 128 << 0 << "136/0" << "" << QStringList()
        << QStringList{"2 " + ctx + " /device[0]/hardwareoutput[0]", "2 " + ctx + " /device[0]/output[0]"};
    QTest::newRow("inverted hardware output")
        << 128 << 0 << "" << "" << QStringList{"/device[0]/hardwareoutput[1]/phase-inversion[0]=true"}
        << QStringList{"1 " + ctx + " /device[0]/hardwareoutput[1]"};
    // Hardware output 0 is expected to play output 0, so a crossed map entry counts as a
    // difference from the amplifier.
    QTest::newRow("hardware output fed by another output")
        << 128 << 0 << "" << "" << QStringList{"/device[0]/hardwareoutput[0]/output-map[0]=1"}
        << QStringList{"1 " + ctx + " /device[0]/hardwareoutput[0]"};
    // One changed value, two findings: at the lower impedance the output's maxw no longer agrees
    // with the amplifier either.
    QTest::newRow("impedance below the amplifier minimum")
        << 128 << 0 << "" << "" << QStringList{o1 + "/impedance[0]=1.5"}
        << QStringList{"1 " + ctx + " " + o1 + "/impedance[0]", "1 " + ctx + " " + o1 + "/maxw[0]"};
    QTest::newRow("gain and voltage differ")
        << 128 << 0 << "" << "" << QStringList{o0 + "/extgain[0]=20", o0 + "/maxv[0]=10"}
        << QStringList{"1 " + ctx + " " + o0 + "/extgain[0]", "1 " + ctx + " " + o0 + "/maxv[0]"};
    // With a virtual output in front, amplifier channel 0 belongs to output 1, so the gain is
    // compared and reported there.
    QTest::newRow("channel 0 after a virtual output")
        << 128 << 1 << "" << "" << QStringList{o1 + "/extgain[0]=20"}
        << QStringList{"1 " + ctx + " " + o1 + "/extgain[0]"};
    // Four values differ, but for device type 134 only maxv is compared; the other three are up to
    // the user.
    QTest::newRow("user amplifier compares the voltage only")
        << 134 << 0 << "" << ""
        << QStringList{o0 + "/maxw[0]=1", o0 + "/extgain[0]=3", o0 + "/impedance[0]=0.5", o0 + "/maxv[0]=9"}
        << QStringList{"1 " + ctx + " " + o0 + "/maxv[0]"};
    // Without channel data there is nothing to compare the gain with, yet the hardware outputs are
    // still counted.
    QTest::newRow("empty characteristic checks the hardware outputs only")
        << 128 << 0 << "200/0" << "" << QStringList{o0 + "/extgain[0]=20"}
        << QStringList{"2 " + ctx + " /device[0]/hardwareoutput[0]"};
    // Without a characteristic the whole amplifier check is skipped, even the count of hardware
    // outputs, which is set to 5 here.
    QTest::newRow("no characteristic, no amplifier issues")
        << 128 << 0 << "none" << "" << QStringList{o0 + "/extgain[0]=20", "/device[0] hardwareoutput=5"}
        << QStringList();
}

void TestOrvPresetIssues::findIssues()
{
    QFETCH(int, deviceType);
    QFETCH(int, lowerVirtual);
    QFETCH(QString, checkAgainst);
    QFETCH(QString, available);
    QFETCH(QStringList, setup);
    QFETCH(QStringList, expected);

    CleanPreset fixture(deviceType, 0, lowerVirtual);
    fixture.context.measurementDelays.insert(2, 12.0);
    // The preset is changed while the context still matches it; the amplifier and the inputs are
    // swapped afterwards, so they affect the check and not the setup.
    applySetup(fixture.preset.get(), setup);
    selectAmplifier(fixture, checkAgainst);
    selectAvailableInputs(fixture, available);

    // Compares the whole list, so the order and the absence of further findings are tested too.
    QCOMPARE(issueTexts(fixture.preset->findIssues()), expected);
}

// One preset with a finding for every step: the list starts with the base
// check and follows the steps, outputs and items in order.
void TestOrvPresetIssues::craftedPresetListsEveryStepInOrder()
{
    CleanPreset fixture(128);
    fixture.preset->setOutputCount(3);
    fixture.preset->output(2)->setChildValue("iirs-configurable", false);
    // A virtual output takes no amplifier channel. Three outputs therefore still fit the two
    // channels, and the expected list has no finding about the output count.
    fixture.preset->output(2)->setChildValue("virtual", true);
    applySetup(fixture.preset.get(),
               {"/device[0]/output[2]/extgain[0]=700",
                "/device[0]/xover-type[0]=3",
                "/device[0]/output[0]/crossover-fir[0]/active[0]=true",
                "/device[0]/output[2]/band-peaklimiter[0]/active[0]=true",
                "/device[0]/output[1]/measurement-id[0]=9",
                "/device[0]/output[0]/delay[0]=2",
                "/device[0]/output[2]/iirs-configurable[0]=true",
                "/device[0] input=2",
                "/device[0] xover-lock=2",
                "/device[0]/xover-lock[0]/output-map[0]=4",
                "/device[0]/xover-lock[0]/output-map[1]=1",
                "/device[0]/xover-lock[0]/frequency-locked[0]=true",
                "/device[0]/spl-locked[0]=true",
                "/device[0]/output[1]/crossover-fir[0]/target-spl[0]=90",
                "/device[0]/output[1]/impedance[0]=1",
                "/device[0] hardwareoutput=1"});
    // Measurement 3 has to be in the context before output 0 refers to it, or the output would get
    // a finding for an unknown measurement instead. At 30 ms less 11.642 ms of sound travel the
    // target delay must be at least 18.358 ms, and the 1 ms below falls short.
    fixture.context.measurementDelays.insert(3, 30.0);
    applySetup(fixture.preset.get(),
               {"/device[0]/output[0]/measurement-id[0]=3",
                "/device[0]/output[0]/crossover-fir[0]/target-delay[0]=1"});

    const QString o0 = QStringLiteral("/device[0]/output[0]");
    const QString o1 = QStringLiteral("/device[0]/output[1]");
    const QString o2 = QStringLiteral("/device[0]/output[2]");
    // The value range comes first, then the crossover type, the outputs one after another, the
    // inputs, the locks, the recommended range and finally the amplifier. Entry 4 of the lock map
    // is past the last output, 2, which also makes its frequency lock fail, while lock 1 is simply
    // unmapped.
    const QStringList expected{
        "0 " + o2 + "/extgain[0]",
        "1 /device[0]/xover-type[0]",
        "1 " + o0 + "/delay[0]",
        "4 " + o1 + "/measurement-id[0]",
        "1 " + o2 + "/limiter-type[0]",
        "1 " + o2 + "/is-special[0]",
        "1 /device[0]/input[1]",
        "4 /device[0]/xover-lock[0]/output-map[0]",
        "1 /device[0]/xover-lock[1]",
        "1 /device[0]/spl-locked[0]",
        "1 /device[0]/xover-lock[0]/frequency-locked[0]",
        "3 " + o0 + "/crossover-fir[0]/target-delay[0]",
        "2 " + ctx + " /device[0]/hardwareoutput[0]",
        "1 " + ctx + " " + o1 + "/impedance[0]",
        "1 " + ctx + " " + o1 + "/maxw[0]",
    };
    QCOMPARE(issueTexts(fixture.preset->findIssues()), expected);
}

// The VT3 description has no input types, limiters or amplifier values.
void TestOrvPresetIssues::vt3PresetChecksWithoutAmplifierParts()
{
    TestContext context;
    // Measurement 0 is the only one on offer, so an output that referred to another would bring a
    // finding.
    context.measurementDelays.insert(0, 0.0);
    DevicePreset preset(rulesDescription(QStringLiteral(":/vt3config")));
    preset.setContext(&context);
    preset.setOutputCount(3);
    preset.item(addressFromText("/device[0]/xover-type[0]"))->setValueIndex(4);
    // The output count paired the outputs neighbour by neighbour.
    QCOMPARE(preset.childCount(addressFromText("/device[0]"), "xover-lock"), 2);
    QCOMPARE(issueTexts(preset.findIssues()), QStringList());

    // With three outputs the highest index is 2. In this description the output map lies directly
    // under the device, and its entries are checked like those of a lock.
    applySetup(&preset, {"/device[0]/output-map[3]=3"});
    QCOMPARE(issueTexts(preset.findIssues()), QStringList{"4 /device[0]/output-map[3]"});
}

// The project's context hands out the amplifier and the inputs of the
// project's device type in their own value types.
void TestOrvPresetIssues::projectContextSuppliesInputsAndAmplifier()
{
    FakeMeasurementList measurements({{0, 0.0, 1.0}});
    AmplifierCharacteristic amplifier;
    amplifier.setDeviceType(136, 0);
    FakeProjectDatabase database;
    database.measurements = &measurements;
    database.amplifier = &amplifier;
    OrvPresetContext context(&database);

    // The fixture is built for a two-channel type and then gets the project's context, whose
    // amplifier has four channels, so both counts differ.
    CleanPreset fixture(128);
    fixture.preset->setContext(&context);
    QCOMPARE(issueTexts(fixture.preset->findIssues()),
             (QStringList{"2 " + ctx + " /device[0]/hardwareoutput[0]", "2 " + ctx + " /device[0]/output[0]"}));

    // The repair takes the list just found as its input. It raises the number of outputs to four,
    // after which the amplifier check has nothing left to report.
    Orv::fixPresetIssues(fixture.preset.get(), fixture.preset->findIssues());
    QCOMPARE(Orv::realOutputCount(fixture.preset.get()), 4);
    QCOMPARE(Orv::findAmplifierIssues(fixture.preset.get()), QList<PresetIssue>());

    // A WMBR project offers no user inputs.
    database.deviceTypeId = 64;
    // Output 3 exists only since the repair. The context is not set again: it asks the database on
    // each check, so the new device type takes effect at once.
    QVERIFY(issueTexts(Orv::findInputTypeIssues(fixture.preset.get()))
                .contains("1 " + avail + " /device[0]/output[3]/inputtype[0]"));

    database.amplifier = nullptr;
    // The changed gain would differ from an amplifier's, so an empty list shows that a missing
    // characteristic ends the check early.
    applySetup(fixture.preset.get(), {"/device[0]/output[0]/extgain[0]=3"});
    QCOMPARE(Orv::findAmplifierIssues(fixture.preset.get()), QList<PresetIssue>());
}

void TestOrvPresetIssues::dependentAddresses_data()
{
    QTest::addColumn<QString>("changed");
    QTest::addColumn<QStringList>("expected");

    // A value of the whole device affects the target delay of every output, which is expressed by
    // one pattern with index -1.
    const QString everyTarget = QStringLiteral("/device[0]/output[-1]/crossover-fir[0]/target-delay[0]");
    QTest::newRow("samplerate") << "/device[0]/samplerate[0]" << QStringList{everyTarget};
    QTest::newRow("mic distance") << "/device[0]/measurement-mic-distance[0]" << QStringList{everyTarget};
    QTest::newRow("auto pre-delay") << "/device[0]/auto-pre-delay[0]" << QStringList{everyTarget};
    QTest::newRow("delay lock") << "/device[0]/delay-locked[0]" << QStringList{everyTarget};
    // A value of one output affects only that output, so its index is carried over. The
    // description answers without a preset, so output 3 need not exist.
    QTest::newRow("taps") << "/device[0]/output[3]/crossover-fir[0]/taps[0]"
                          << QStringList{"/device[0]/output[3]/crossover-fir[0]/target-delay[0]"};
    QTest::newRow("measurement") << "/device[0]/output[2]/measurement-id[0]"
                                 << QStringList{"/device[0]/output[2]/crossover-fir[0]/target-delay[0]"};
    QTest::newRow("equalize") << "/device[0]/output[0]/crossover-fir[0]/equalize-measurement[0]"
                              << QStringList{"/device[0]/output[0]/crossover-fir[0]/target-delay[0]"};
    QTest::newRow("output delay") << "/device[0]/output[5]/delay[0]"
                                  << QStringList{"/device[0]/output[5]/crossover-fir[0]/target-delay[0]"};
    // The tag alone does not decide: delay under an output affects the target delay, delay under
    // an input affects nothing.
    QTest::newRow("input delay") << "/device[0]/input[1]/delay[0]" << QStringList();
    // Pre- and post-FIR delay share one limit, so each narrows the range of the other and the
    // dependency runs both ways.
    QTest::newRow("post-FIR delay") << "/device[0]/output[1]/post-fir-delay[0]"
                                    << QStringList{"/device[0]/output[1]/pre-fir-delay[0]"};
    QTest::newRow("pre-FIR delay") << "/device[0]/output[1]/pre-fir-delay[0]"
                                   << QStringList{"/device[0]/output[1]/post-fir-delay[0]"};
    QTest::newRow("gain") << "/device[0]/output[1]/gain[0]" << QStringList();
    QTest::newRow("root") << "" << QStringList();
}

void TestOrvPresetIssues::dependentAddresses()
{
    QFETCH(QString, changed);
    QFETCH(QStringList, expected);
    QCOMPARE(addressTexts(rulesDescription(QStringLiteral(":/config"))->dependentAddresses(addressFromText(changed))), expected);
}

void TestOrvPresetIssues::recommendedRangeChangedFollowsDependentAddresses()
{
    CleanPreset fixture(136);
    QSignalSpy spy(fixture.preset.get(), &DevicePreset::recommendedRangeChanged);

    fixture.preset->setValue(addressFromText("/device[0]/output[2]/crossover-fir[0]/taps[0]"), 1024);
    QList<TreeItemAddress> announced;
    for (const QList<QVariant> &arguments : qAsConst(spy))
        announced << arguments.at(0).value<TreeItemAddress>();
    // Checks only that the address is among those announced, since one change may announce other
    // ranges too; the message lists what did arrive.
    QVERIFY2(addressTexts(announced).contains("/device[0]/output[2]/crossover-fir[0]/target-delay[0]"),
             qPrintable(addressTexts(announced).join(", ")));

    // Both the spy and the collected list have to be emptied, or the addresses of the first change
    // would be compared again.
    spy.clear();
    fixture.preset->setValue(addressFromText("/device[0]/samplerate[0]"), 96000);
    announced.clear();
    for (const QList<QVariant> &arguments : qAsConst(spy))
        announced << arguments.at(0).value<TreeItemAddress>();
    // The pattern is expanded before the signal is sent: listeners get one concrete address per
    // output, in output order, and nothing else.
    QCOMPARE(addressTexts(announced),
             (QStringList{"/device[0]/output[0]/crossover-fir[0]/target-delay[0]",
                          "/device[0]/output[1]/crossover-fir[0]/target-delay[0]",
                          "/device[0]/output[2]/crossover-fir[0]/target-delay[0]",
                          "/device[0]/output[3]/crossover-fir[0]/target-delay[0]"}));
}

QTEST_GUILESS_MAIN(TestOrvPresetIssues)
#include "tst_orvpresetissues.moc"
