/*
 * Makes one edit through DevicePreset::setValue() and checks what the value rules do around it:
 * which other values follow, what the call answers, and in which order valueChanged is emitted.
 * Most cases are rows of the cascade table, where a Fixture builds the preset and applies the
 * setup without running rules, and a signal spy attached afterwards records only the effects of
 * the edit. The remaining tests build their presets themselves and cover input lists, crossover
 * locks and crossover types. Since the signal lists are compared in full, a change in the order in
 * which a rule writes its values fails here even if the final values are right.
 */
#include "orvrulesfixtures.h"
#include "treeitem.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// "true"/"false" -> bool, "12" -> int, "1.5" -> double, others text.
QVariant parseValue(const QString &text)
{
    if (text == QLatin1String("true") || text == QLatin1String("false"))
        return text == QLatin1String("true");
    bool ok = false;
    const int n = text.toInt(&ok);
    if (ok)
        return n;
    const double x = text.toDouble(&ok);
    if (ok)
        return x;
    return text;
}

// Serves both directions: in the setup and the edit it is a value to write, in the expected values
// it is one to compare with.
struct Assignment
{
    TreeItemAddress address;
    QVariant value;
};

// "address=value"
Assignment parseAssignment(const QString &text)
{
    // Splits at the first '='. Without one, indexOf() gives -1 and both halves become the whole
    // text, so each line needs its sign.
    const int equals = text.indexOf(QLatin1Char('='));
    return {addressFromText(text.left(equals)), parseValue(text.mid(equals + 1))};
}

// A 1-to-6-output amplifier preset; `filters` and `eqs` items on output 0,
// `locks` crossover locks pairing neighbouring outputs; `setup` written
// straight to the tree (enumerated values as positions).
struct Fixture
{
    // Declared before the preset and therefore destroyed after it: the preset is built with a
    // pointer to this context.
    TestContext context;
    std::unique_ptr<DevicePreset> preset;

    Fixture(int outputs, int filters, int eqs, int locks, const QStringList &setup)
    {
        // Rows that use measurement 2 depend on this entry.
        context.measurementDelays.insert(2, 12.0);
        preset = makeOrvPreset(outputs, &context);
        preset->output(0)->setChildCount("filter", filters);
        preset->output(0)->setChildCount("eq", eqs);
        // The list holds one input type per output, and equal types are paired. locks + 1 equal
        // entries give `locks` neighbouring pairs: for 1 lock the list is {0, 0}, which pairs
        // outputs 0 and 1.
        if (locks > 0) {
            QList<int> sameInput;
            for (int i = 0; i <= locks; ++i)
                sameInput << 0;
            Orv::rebuildXoverLocks(preset.get(), sameInput);
        }
        // Comes last, because the lines may address filters, EQs and locks that exist only after
        // the steps above.
        for (const QString &line : setup) {
            const Assignment a = parseAssignment(line);
            preset->setValues({a.address}, a.value);
        }
    }
};

// Lists the addresses in the order of emission. An address that changes twice appears twice, so
// repeated writes are visible too.
QStringList changedAddresses(const QSignalSpy &spy)
{
    QStringList texts;
    for (const QList<QVariant> &signal : spy)
        texts << signal.at(0).value<TreeItemAddress>().toString();
    return texts;
}

// Below a crossover-fir, index 0 and index 1 are its two edges. Under lock0, edge 1 of output 0
// meets edge 0 of output 1, so a locked value must be equal in those two places.
const QString fir0 = QStringLiteral("/device[0]/output[0]/crossover-fir[0]");
const QString fir1 = QStringLiteral("/device[0]/output[1]/crossover-fir[0]");
const QString fir2 = QStringLiteral("/device[0]/output[2]/crossover-fir[0]");
const QString out0 = QStringLiteral("/device[0]/output[0]");
const QString out1 = QStringLiteral("/device[0]/output[1]");
const QString out2 = QStringLiteral("/device[0]/output[2]");
const QString dev = QStringLiteral("/device[0]");
const QString filter0 = QStringLiteral("/device[0]/output[0]/filter[0]");
const QString lock0 = QStringLiteral("/device[0]/xover-lock[0]");

} // namespace

class TestOrvValueRules : public QObject
{
    Q_OBJECT

private slots:
    void cascade_data();
    void cascade();
    void inputTypesRecountInputs_data();
    void inputTypesRecountInputs();
    void tooManySingleInputsStayWithinTheMaximum();
    void inputTypeChangeReleasesBrokenLocks();
    void crossoverTypeOffDeactivatesFilters();
    void unknownCrossoverAndLimiterTypesChangeNothing();
};

void TestOrvValueRules::cascade_data()
{
    // The first four columns size the Fixture. `result` is the answer of setValue() for the edited
    // value. `expectedValues` is a selection and may include values that must not change, whereas
    // `expectedSignals` is the complete list.
    QTest::addColumn<int>("outputs");
    QTest::addColumn<int>("filters");
    QTest::addColumn<int>("eqs");
    QTest::addColumn<int>("locks");
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("expectedValues");
    QTest::addColumn<QStringList>("expectedSignals");

    // 511 becomes 512 before it is stored, so there is one signal and not a second one for a
    // correction.
    QTest::newRow("odd taps are raised to even")
        << 1 << 0 << 0 << 0 << QStringList{fir0 + "/taps[0]=256"}
        << fir0 + "/taps[0]=511" << true
        << QStringList{fir0 + "/taps[0]=512"}
        << QStringList{fir0 + "/taps[0]"};
    QTest::newRow("odd delay is raised to even")
        << 1 << 0 << 0 << 0 << QStringList{}
        << out0 + "/delay[0]=3" << true
        << QStringList{out0 + "/delay[0]=4"}
        << QStringList{out0 + "/delay[0]"};
    // 101 + 20 = 121. Rounding up to even applies to a delay that is edited directly, as in the
    // row above, not to the pre-FIR delay or to the sum derived from it.
    QTest::newRow("pre-FIR delay stays odd and sums into the delay")
        << 1 << 0 << 0 << 0 << QStringList{out0 + "/post-fir-delay[0]=20"}
        << out0 + "/pre-fir-delay[0]=101" << true
        << QStringList{out0 + "/pre-fir-delay[0]=101", out0 + "/delay[0]=121"}
        << QStringList{out0 + "/pre-fir-delay[0]", out0 + "/delay[0]"};
    // The answer is about the edited value only: 10 stays 10, so it is false, although the sum is
    // still brought up to date at 10 + 5 = 15.
    QTest::newRow("unchanged pre-FIR delay still sums, answers false")
        << 1 << 0 << 0 << 0
        << QStringList{out0 + "/pre-fir-delay[0]=10", out0 + "/post-fir-delay[0]=5"}
        << out0 + "/pre-fir-delay[0]=10" << false
        << QStringList{out0 + "/delay[0]=15"}
        << QStringList{out0 + "/delay[0]"};
    // The order is corrected before the characteristic is written, as the signals show. Only edge
    // 1 is affected; edge 0 keeps its order of 2.
    QTest::newRow("Linkwitz-Riley raises an odd order")
        << 1 << 0 << 0 << 0 << QStringList{fir0 + "/order[1]=3"}
        << fir0 + "/characteristic[1]=3" << true
        << QStringList{fir0 + "/order[1]=4", fir0 + "/characteristic[1]=3", fir0 + "/order[0]=2"}
        << QStringList{fir0 + "/order[1]", fir0 + "/characteristic[1]"};
    // Characteristic 1 is already set, so the answer is false, but its rule still runs and cuts
    // the order from 12 to 10.
    QTest::newRow("Bessel again caps the order at 10")
        << 1 << 0 << 0 << 0 << QStringList{fir0 + "/order[0]=12"}
        << fir0 + "/characteristic[0]=1" << false
        << QStringList{fir0 + "/order[0]=10", fir0 + "/characteristic[0]=1"}
        << QStringList{fir0 + "/order[0]"};
    QTest::newRow("Butterworth keeps the order")
        << 1 << 0 << 0 << 0 << QStringList{fir0 + "/order[0]=3"}
        << fir0 + "/characteristic[0]=2" << true
        << QStringList{fir0 + "/order[0]=3"}
        << QStringList{fir0 + "/characteristic[0]"};
    // Output 0 is the source and gives no signal. The others receive its 7 first and the lock flag
    // is written last, so the lock is never on while the delays differ.
    QTest::newRow("delay lock on copies output 0's target delay")
        << 3 << 0 << 0 << 0
        << QStringList{fir0 + "/target-delay[0]=7", fir1 + "/target-delay[0]=3",
                       fir2 + "/target-delay[0]=9"}
        << dev + "/delay-locked[0]=true" << true
        << QStringList{fir1 + "/target-delay[0]=7", fir2 + "/target-delay[0]=7"}
        << QStringList{fir1 + "/target-delay[0]", fir2 + "/target-delay[0]",
                       dev + "/delay-locked[0]"};
    // The edit is made on output 1, but the writing goes through the outputs in order, so output 0
    // is signalled first. Markers are reset for all of them, yet only output 2 had one other than
    // 0 and so only that reset gives a signal.
    QTest::newRow("locked target delay goes to every output and resets markers")
        << 3 << 0 << 0 << 0
        << QStringList{dev + "/delay-locked[0]=true", fir2 + "/algorithm-id[0]=2"}
        << fir1 + "/target-delay[0]=8" << true
        << QStringList{fir0 + "/target-delay[0]=8", fir2 + "/target-delay[0]=8",
                       fir2 + "/algorithm-id[0]=0"}
        << QStringList{fir0 + "/target-delay[0]", fir1 + "/target-delay[0]",
                       fir2 + "/target-delay[0]", fir2 + "/algorithm-id[0]"};
    QTest::newRow("unlocked target delay changes one output")
        << 3 << 0 << 0 << 0 << QStringList{}
        << fir1 + "/target-delay[0]=8" << true
        << QStringList{fir0 + "/target-delay[0]=5", fir1 + "/target-delay[0]=8"}
        << QStringList{fir1 + "/target-delay[0]"};
    // low-pass-only is cleared first, so that output 1 uses the edge that then takes the 2000 from
    // output 0. The 500 it held before is lost.
    QTest::newRow("locking a crossover frequency copies the lower output's edge")
        << 2 << 0 << 0 << 1
        << QStringList{fir0 + "/frequency[1]=2000", fir1 + "/frequency[0]=500",
                       fir1 + "/low-pass-only[0]=true"}
        << lock0 + "/frequency-locked[0]=true" << true
        << QStringList{fir1 + "/low-pass-only[0]=false", fir1 + "/frequency[0]=2000"}
        << QStringList{fir1 + "/low-pass-only[0]", fir1 + "/frequency[0]",
                       lock0 + "/frequency-locked[0]"};
    // Editing the upper output also writes the lower one, and the lower one comes first. Edge 0 of
    // output 0 is not part of the pair and keeps 1000.
    QTest::newRow("locked crossover frequency writes both edges")
        << 2 << 0 << 0 << 1 << QStringList{lock0 + "/frequency-locked[0]=true"}
        << fir1 + "/frequency[0]=1500" << true
        << QStringList{fir0 + "/frequency[1]=1500", fir0 + "/frequency[0]=1000"}
        << QStringList{fir0 + "/frequency[1]", fir1 + "/frequency[0]"};
    // Characteristic 3 needs an even order, so 5 becomes 6 on both sides. Both orders are written
    // before either characteristic.
    QTest::newRow("locked characteristic carries its order rule to both edges")
        << 2 << 0 << 0 << 1
        << QStringList{lock0 + "/characteristic-locked[0]=true", lock0 + "/order-locked[0]=true",
                       fir0 + "/order[1]=5", fir1 + "/order[0]=5"}
        << fir0 + "/characteristic[1]=3" << true
        << QStringList{fir0 + "/order[1]=6", fir1 + "/order[0]=6",
                       fir1 + "/characteristic[0]=3"}
        << QStringList{fir0 + "/order[1]", fir1 + "/order[0]", fir0 + "/characteristic[1]",
                       fir1 + "/characteristic[0]"};
    // The order matters here. Output 0 is switched first, then the locks copy its target SPL and
    // target delay, and only then is output 1's FIR activated. Its pre-FIR delay is therefore
    // worked out from the copied delay of 6 and comes to the same 32. ir-windowing and
    // equalize-measurement are already on and give no signal.
    QTest::newRow("crossover type 2: FIR on, locks on, targets copied")
        << 2 << 0 << 0 << 0
        << QStringList{fir0 + "/target-spl[0]=90", fir0 + "/target-delay[0]=6"}
        << dev + "/xover-type[0]=2" << true
        << QStringList{fir0 + "/active[0]=true", fir1 + "/active[0]=true",
                       out0 + "/iirs-configurable[0]=false", out1 + "/iirs-configurable[0]=false",
                       fir1 + "/ir-windowing[0]=true", fir1 + "/equalize-measurement[0]=true",
                       dev + "/spl-locked[0]=true", dev + "/delay-locked[0]=true",
                       fir1 + "/target-spl[0]=90", fir1 + "/target-delay[0]=6",
                       out0 + "/pre-fir-delay[0]=32", out1 + "/delay[0]=32"}
        << QStringList{fir0 + "/active[0]", out0 + "/pre-fir-delay[0]", out0 + "/delay[0]",
                       out0 + "/iirs-configurable[0]", dev + "/spl-locked[0]",
                       dev + "/delay-locked[0]", fir1 + "/target-spl[0]",
                       fir1 + "/target-delay[0]", fir1 + "/active[0]", out1 + "/pre-fir-delay[0]",
                       out1 + "/delay[0]", out1 + "/iirs-configurable[0]", dev + "/xover-type[0]"};
    // With the FIR off the pre-FIR delay drops from 40 to 0 and the sum follows. iirs-configurable
    // and the delay lock are listed to show that type 3 leaves them as they were.
    QTest::newRow("crossover type 3 only deactivates the crossover FIRs")
        << 2 << 0 << 0 << 0
        << QStringList{fir0 + "/active[0]=true", fir1 + "/active[0]=true",
                       out0 + "/pre-fir-delay[0]=40", out0 + "/delay[0]=40",
                       out1 + "/pre-fir-delay[0]=40", out1 + "/delay[0]=40"}
        << dev + "/xover-type[0]=3" << true
        << QStringList{fir0 + "/active[0]=false", out1 + "/delay[0]=0",
                       out0 + "/iirs-configurable[0]=true", dev + "/delay-locked[0]=false"}
        << QStringList{fir0 + "/active[0]", out0 + "/pre-fir-delay[0]", out0 + "/delay[0]",
                       fir1 + "/active[0]", out1 + "/pre-fir-delay[0]", out1 + "/delay[0]",
                       dev + "/xover-type[0]"};
    // The limit moves in steps: for order 5 the next max-order that covers it is 6. The order
    // itself is kept.
    QTest::newRow("special filter raises its max-order")
        << 1 << 1 << 0 << 0
        << QStringList{filter0 + "/order[0]=5", filter0 + "/max-order[0]=4"}
        << filter0 + "/is-special[0]=true" << true
        << QStringList{filter0 + "/max-order[0]=6", filter0 + "/order[0]=5"}
        << QStringList{filter0 + "/is-special[0]", filter0 + "/max-order[0]"};
    // The edited value wins. Raising the order lifts the limit, but lowering the limit to 2 cuts
    // the order from 4 to 2 instead of being refused.
    QTest::newRow("lower max-order cuts a special filter's order")
        << 1 << 1 << 0 << 0
        << QStringList{filter0 + "/is-special[0]=true", filter0 + "/order[0]=4",
                       filter0 + "/max-order[0]=4"}
        << filter0 + "/max-order[0]=2" << true
        << QStringList{filter0 + "/order[0]=2"}
        << QStringList{filter0 + "/max-order[0]", filter0 + "/order[0]"};
    // Order 7 above a max-order of 4 is accepted, because the two are tied together only while
    // is-special is on.
    QTest::newRow("filter that is not special keeps its limits")
        << 1 << 1 << 0 << 0 << QStringList{filter0 + "/max-order[0]=4"}
        << filter0 + "/order[0]=7" << true
        << QStringList{filter0 + "/max-order[0]=4"}
        << QStringList{filter0 + "/order[0]"};
    // The largest max-order is 10: a higher order keeps its value and the
    // preset check reports the filter.
    QTest::newRow("order above every max-order raises to the largest")
        << 1 << 1 << 0 << 0
        << QStringList{filter0 + "/is-special[0]=true", filter0 + "/max-order[0]=8"}
        << filter0 + "/order[0]=13" << true
        << QStringList{filter0 + "/order[0]=13", filter0 + "/max-order[0]=10"}
        << QStringList{filter0 + "/order[0]", filter0 + "/max-order[0]"};
    // The limit is already at its largest value, so the rule has nothing left to write and only
    // the order is signalled.
    QTest::newRow("order above the largest max-order already set")
        << 1 << 1 << 0 << 0
        << QStringList{filter0 + "/is-special[0]=true", filter0 + "/max-order[0]=10"}
        << filter0 + "/order[0]=11" << true
        << QStringList{filter0 + "/order[0]=11", filter0 + "/max-order[0]=10"}
        << QStringList{filter0 + "/order[0]"};
    // A marker of 1 would otherwise hold the pre-FIR delay, as the row on designed FIRs shows;
    // here it is cleared before the 40 drops to 0. The post-FIR part stays, so the delay becomes 0
    // + 10 = 10.
    QTest::newRow("crossover FIR off: pre-FIR delay 0, marker forced to 0")
        << 1 << 0 << 0 << 0
        << QStringList{fir0 + "/active[0]=true", fir0 + "/algorithm-id[0]=1",
                       out0 + "/pre-fir-delay[0]=40", out0 + "/post-fir-delay[0]=10",
                       out0 + "/delay[0]=50"}
        << fir0 + "/active[0]=false" << true
        << QStringList{fir0 + "/algorithm-id[0]=0", out0 + "/pre-fir-delay[0]=0",
                       out0 + "/delay[0]=10"}
        << QStringList{fir0 + "/active[0]", fir0 + "/algorithm-id[0]",
                       out0 + "/pre-fir-delay[0]", out0 + "/delay[0]"};
    // Only output 0 has an active FIR. Output 1 is skipped and keeps 0 without a signal.
    QTest::newRow("sample rate recomputes the active outputs' pre-FIR delays")
        << 2 << 0 << 0 << 0 << QStringList{fir0 + "/active[0]=true"}
        << dev + "/samplerate[0]=96000" << true
        << QStringList{out0 + "/pre-fir-delay[0]=112", out0 + "/delay[0]=112",
                       out1 + "/pre-fir-delay[0]=0"}
        << QStringList{dev + "/samplerate[0]", out0 + "/pre-fir-delay[0]", out0 + "/delay[0]"};
    // The same edit as in the row above with auto-pre-delay off: the rate is stored and the delays
    // stay untouched, even for the active FIR.
    QTest::newRow("without automatic pre-FIR delay nothing is recomputed")
        << 2 << 0 << 0 << 0
        << QStringList{fir0 + "/active[0]=true", dev + "/auto-pre-delay[0]=false"}
        << dev + "/samplerate[0]=96000" << true
        << QStringList{out0 + "/pre-fir-delay[0]=0"}
        << QStringList{dev + "/samplerate[0]"};
    // The marker of 2 is reset before the delay is worked out. There is no post-FIR part, so the
    // delay equals the pre-FIR delay, 687.
    QTest::newRow("measurement resets the marker and sets the pre-FIR delay")
        << 1 << 0 << 0 << 0
        << QStringList{fir0 + "/active[0]=true", fir0 + "/algorithm-id[0]=2",
                       fir0 + "/target-delay[0]=20"}
        << out0 + "/measurement-id[0]=2" << true
        << QStringList{fir0 + "/algorithm-id[0]=0", out0 + "/pre-fir-delay[0]=687",
                       out0 + "/delay[0]=687"}
        << QStringList{out0 + "/measurement-id[0]", fir0 + "/algorithm-id[0]",
                       out0 + "/pre-fir-delay[0]", out0 + "/delay[0]"};
    // The target delay is 5 already, so the answer is false, but the pre-FIR delay is still worked
    // out again. It stops at 0 instead of going negative, which replaces the old 30.
    QTest::newRow("target delay below the FIR latency gives no pre-FIR delay")
        << 1 << 0 << 0 << 0
        << QStringList{fir0 + "/active[0]=true", out0 + "/measurement-id[0]=2",
                       out0 + "/pre-fir-delay[0]=30", out0 + "/delay[0]=30"}
        << fir0 + "/target-delay[0]=5" << false
        << QStringList{out0 + "/pre-fir-delay[0]=0", out0 + "/delay[0]=0"}
        << QStringList{out0 + "/pre-fir-delay[0]", out0 + "/delay[0]"};
    // Marker 1 survives a new target delay, while marker 2 is reset by one in the locked target
    // delay row. While it is 1, the pre-FIR delay is not recalculated.
    QTest::newRow("a designed FIR (algorithm 1) keeps its pre-FIR delay")
        << 1 << 0 << 0 << 0
        << QStringList{fir0 + "/active[0]=true", fir0 + "/algorithm-id[0]=1"}
        << fir0 + "/target-delay[0]=20" << true
        << QStringList{out0 + "/pre-fir-delay[0]=0", fir0 + "/algorithm-id[0]=1"}
        << QStringList{fir0 + "/target-delay[0]"};
    QTest::newRow("a crossover change resets only its output's marker")
        << 2 << 0 << 0 << 0
        << QStringList{fir0 + "/algorithm-id[0]=2", fir1 + "/algorithm-id[0]=2"}
        << fir0 + "/frequency[0]=500" << true
        << QStringList{fir0 + "/algorithm-id[0]=0", fir1 + "/algorithm-id[0]=2"}
        << QStringList{fir0 + "/frequency[0]", fir0 + "/algorithm-id[0]"};
    // The overlap ratio belongs to a lock and not to one output, so the markers of all outputs are
    // reset, in output order.
    QTest::newRow("overlap ratio resets every marker")
        << 2 << 0 << 0 << 1
        << QStringList{fir0 + "/algorithm-id[0]=2", fir1 + "/algorithm-id[0]=2"}
        << lock0 + "/overlap-ratio[0]=0.3" << true
        << QStringList{fir0 + "/algorithm-id[0]=0", fir1 + "/algorithm-id[0]=0"}
        << QStringList{lock0 + "/overlap-ratio[0]", fir0 + "/algorithm-id[0]",
                       fir1 + "/algorithm-id[0]"};
    // Marker resets depend on a real change: 1000 is already set, so nothing at all is signalled.
    // This differs from the delay sums, which are refreshed in any case.
    QTest::newRow("an unchanged crossover value resets no marker")
        << 1 << 0 << 0 << 0 << QStringList{fir0 + "/algorithm-id[0]=2"}
        << fir0 + "/frequency[0]=1000" << false
        << QStringList{fir0 + "/algorithm-id[0]=2"}
        << QStringList{};
    // iirs-configurable is not part of the setup but gives a signal, so it starts switched on and
    // both flags really are cleared.
    QTest::newRow("output no longer special: configurable flags off")
        << 1 << 0 << 0 << 0
        << QStringList{out0 + "/is-special[0]=true", out0 + "/limiter-configurable[0]=true"}
        << out0 + "/is-special[0]=false" << true
        << QStringList{out0 + "/iirs-configurable[0]=false",
                       out0 + "/limiter-configurable[0]=false"}
        << QStringList{out0 + "/is-special[0]", out0 + "/iirs-configurable[0]",
                       out0 + "/limiter-configurable[0]"};
    // The output's own flag is written first, then both EQs, then the filter.
    QTest::newRow("configurable IIRs make every EQ and filter special")
        << 1 << 1 << 2 << 0 << QStringList{out0 + "/iirs-configurable[0]=false"}
        << out0 + "/iirs-configurable[0]=true" << true
        << QStringList{out0 + "/eq[1]/is-special[0]=true", filter0 + "/is-special[0]=true"}
        << QStringList{out0 + "/iirs-configurable[0]", out0 + "/eq[0]/is-special[0]",
                       out0 + "/eq[1]/is-special[0]", filter0 + "/is-special[0]"};
    // Type 0 uses the first peak band and the first RMS band; the second peak band must stay off.
    // The type is stored only after its bands are on.
    QTest::newRow("simple limiter switches the first bands on")
        << 1 << 0 << 0 << 0 << QStringList{}
        << out0 + "/limiter-type[0]=0" << true
        << QStringList{out0 + "/band-peaklimiter[0]/active[0]=true",
                       out0 + "/band-rmslimiter[0]/active[0]=true",
                       out0 + "/band-peaklimiter[1]/active[0]=false"}
        << QStringList{out0 + "/band-peaklimiter[0]/active[0]",
                       out0 + "/band-rmslimiter[0]/active[0]", out0 + "/limiter-type[0]"};
}

void TestOrvValueRules::cascade()
{
    QFETCH(int, outputs);
    QFETCH(int, filters);
    QFETCH(int, eqs);
    QFETCH(int, locks);
    QFETCH(QStringList, setup);
    QFETCH(QString, edit);
    QFETCH(QStringList, expectedValues);

    Fixture fixture(outputs, filters, eqs, locks, setup);
    DevicePreset *preset = fixture.preset.get();
    // Attached after the fixture is complete, otherwise the signals of the setup would be counted
    // as effects of the edit.
    QSignalSpy values(preset, &DevicePreset::valueChanged);

    const Assignment a = parseAssignment(edit);
    QTEST(preset->setValue(a.address, a.value), "result");

    for (const QString &line : expectedValues) {
        const Assignment expected = parseAssignment(line);
        // Both sides are compared as text, so an int in the table matches a value stored as
        // another type. The added address tells which line of the row failed.
        QCOMPARE(preset->value(expected.address).toString() + " at " + expected.address.toString(),
                 expected.value.toString() + " at " + expected.address.toString());
    }
    QTEST(changedAddresses(values), "expectedSignals");
}

void TestOrvValueRules::inputTypesRecountInputs_data()
{
    // `before` holds positions, since it is written with setValueIndex(), while `type` is a value
    // for setValue(). `lockMaps` joins the output pairs of all locks into one list, two entries
    // per lock.
    QTest::addColumn<QVector<int>>("before");
    QTest::addColumn<int>("output");
    QTest::addColumn<int>("type");
    QTest::addColumn<QVector<int>>("inputs");
    QTest::addColumn<QVector<int>>("lockMaps");

    // Sum type 5 draws on the single inputs 3 and 4. Output 1 already uses 4, which is listed only
    // once.
    QTest::newRow("sum and single share their inputs")
        << QVector<int>{0, 4} << 0 << 5 << QVector<int>{3, 4} << QVector<int>{};
    // Type 16 means off and needs no input, so with both outputs off the list becomes empty.
    QTest::newRow("all off: no input at all")
        << QVector<int>{16, 3} << 1 << 16 << QVector<int>{} << QVector<int>{};
    QTest::newRow("six outputs on one type: five locks")
        << QVector<int>{3, 3, 3, 3, 3, 7} << 5 << 3 << QVector<int>{3}
        << QVector<int>{0, 1, 1, 2, 2, 3, 3, 4, 4, 5};
    // The edit goes to output 2. Outputs 0 and 1 are still on type 3 and keep the lock (0, 1).
    QTest::newRow("changing the middle of three leaves one lock")
        << QVector<int>{3, 3, 3} << 2 << 7 << QVector<int>{3, 7} << QVector<int>{0, 1};
    // Outputs on the same type are paired even if another output lies between them: 0 with 2 on
    // type 3, 1 with 3 on type 7.
    QTest::newRow("interleaved types pair across")
        << QVector<int>{3, 7, 3, 0} << 3 << 7 << QVector<int>{3, 7} << QVector<int>{0, 2, 1, 3};
    // The off output in the middle is skipped and does not keep outputs 0 and 2 from being paired.
    QTest::newRow("off outputs are not paired")
        << QVector<int>{3, 16, 0} << 2 << 3 << QVector<int>{3} << QVector<int>{0, 2};
    QTest::newRow("two off outputs are not paired")
        << QVector<int>{0, 0} << 1 << 16 << QVector<int>{0} << QVector<int>{};
}

void TestOrvValueRules::inputTypesRecountInputs()
{
    QFETCH(QVector<int>, before);
    QFETCH(int, output);
    QFETCH(int, type);
    auto preset = makeOrvPreset(before.size());
    for (int i = 0; i < before.size(); ++i)
        preset->item(out(i, {"inputtype"}))->setValueIndex(before.at(i));

    // The only edit that goes through the preset's setValue(); the starting types were put on the
    // items directly. The inputs and locks checked below therefore come from this one call.
    preset->setValue(out(output, {"inputtype"}), type);

    QCOMPARE(preset->value(out(output, {"inputtype"})).toInt(), type);
    QTEST(Orv::intValues(preset.get(), {addr({"device", "input", -1, "inputtype"})}), "inputs");
    QTEST(Orv::intValues(preset.get(), {addr({"device", "xover-lock", -1, "output-map", -1})}),
          "lockMaps");
}

void TestOrvValueRules::tooManySingleInputsStayWithinTheMaximum()
{
    // Six sum types draw on twelve single inputs; the device holds eight.
    auto preset = makeOrvPreset(6);
    const QVector<int> sums{2, 5, 9, 14, 15, 19};
    for (int i = 0; i < 5; ++i)
        preset->setValue(out(i, {"inputtype"}), sums.at(i));
    // The list is full after five edits already, so the last one tests a device that cannot take
    // another input.
    QCOMPARE(preset->childCount(addr({"device"}), "input"), 8);

    // A full input list does not make the edit fail: type 19 is stored, and the list still holds
    // eight inputs.
    QVERIFY(preset->setValue(out(5, {"inputtype"}), sums.at(5)));

    QCOMPARE(preset->value(out(5, {"inputtype"})).toInt(), 19);
    QCOMPARE(Orv::intValues(preset.get(), {addr({"device", "input", -1, "inputtype"})}),
             (QVector<int>{0, 1, 3, 4, 7, 8, 10, 11}));
}

void TestOrvValueRules::inputTypeChangeReleasesBrokenLocks()
{
    auto preset = makeOrvPreset(3);
    // Goes through setValue() on purpose, because the rules then create the two locks, (0, 1) and
    // (1, 2), that the next lines switch on.
    for (int i = 0; i < 3; ++i)
        preset->setValue(out(i, {"inputtype"}), 3);
    preset->setValue(addr({"device", "xover-lock", 1, "frequency-locked"}), true);
    preset->setValue(addr({"device", "xover-lock", 0, "order-locked"}), true);
    preset->setValue(addr({"device", "delay-locked"}), true);
    // Confirms that the frequency lock on the second pair really took effect before the group is
    // broken up.
    QCOMPARE(preset->value(fir(2, "frequency", 0)), preset->value(fir(1, "frequency", 1)));

    // Output 0 leaves the group: the locks are rebuilt and paired (1, 2).
    // The order lock, now reused for outputs 1 and 2, no longer holds and is
    // released; the delay lock still holds.
    preset->item(fir(2, "order", 0))->setValue(6);
    // The order of output 2 was changed on its item, past the rules, so outputs 1 and 2 now differ
    // without any lock noticing. This edit makes the locks be checked again.
    preset->setValue(out(0, {"inputtype"}), 7);

    QCOMPARE(preset->childCount(addr({"device"}), "xover-lock"), 1);
    QCOMPARE(Orv::intValues(preset.get(), {addr({"device", "xover-lock", 0, "output-map", -1})}),
             (QVector<int>{1, 2}));
    // The surviving lock sits at index 0, where the order lock was set for outputs 0 and 1. A flag
    // carried over to the new pair may stay only if the pair's values agree.
    QCOMPARE(preset->value(addr({"device", "xover-lock", 0, "order-locked"})).toBool(), false);
    QCOMPARE(preset->value(addr({"device", "delay-locked"})).toBool(), true);
}

void TestOrvValueRules::crossoverTypeOffDeactivatesFilters()
{
    auto preset = makeOrvPreset(2);
    for (int i = 0; i < 2; ++i) {
        preset->output(i)->setChildCount("filter", 2);
        // Index -1 covers both filters of the output. The FIR below is activated on its item, so
        // its rules do not run and no pre-FIR delay is set.
        preset->setValues({out(i, {"filter", -1, "active"})}, true);
        preset->item(fir(i, "active"))->setValue(true);
    }
    QSignalSpy values(preset.get(), &DevicePreset::valueChanged);

    // Type 0 is already set, hence the false answer, but the filters are switched off all the
    // same.
    QVERIFY(!preset->setValue(addr({"device", "xover-type"}), 0));

    // Two outputs with two filters each give four values, all of which must be 0.
    QCOMPARE(Orv::intValues(preset.get(), {out(-1, {"filter", -1, "active"})}),
             (QVector<int>{0, 0, 0, 0}));
    QCOMPARE(Orv::intValues(preset.get(), {out(-1, {"crossover-fir", 0, "active"})}),
             (QVector<int>{0, 0}));
    QCOMPARE(Orv::intValues(preset.get(), {out(-1, {"iirs-configurable"})}),
             (QVector<int>{0, 0}));
    // Filters are switched off without their own rules, output by output.
    const QStringList seen = changedAddresses(values);
    // If the iirs-configurable signal is at position n, filter 0 is at n + 1 and filter 1 at n +
    // 2. A signal from a filter's own rules would widen that gap.
    QCOMPARE(seen.indexOf(out(0, {"filter", 1, "active"}).toString()),
             seen.indexOf(out(0, {"iirs-configurable"}).toString()) + 2);
    // Output 0 is finished completely, filters included, before output 1's FIR is touched.
    QVERIFY(seen.indexOf(out(0, {"filter", 1, "active"}).toString())
            < seen.indexOf(fir(1, "active").toString()));
}

void TestOrvValueRules::unknownCrossoverAndLimiterTypesChangeNothing()
{
    auto preset = makeOrvPreset(1);
    QSignalSpy values(preset.get(), &DevicePreset::valueChanged);
    preset->setValue(addr({"device", "xover-type"}), 4);
    preset->setValue(out(0, {"limiter-type"}), 2);
    // Both numbers are stored and signalled, but no band, FIR, lock or delay follows, because no
    // rule belongs to them.
    QCOMPARE(changedAddresses(values),
             (QStringList{"/device[0]/xover-type[0]", out(0, {"limiter-type"}).toString()}));
}

QTEST_GUILESS_MAIN(TestOrvValueRules)
#include "tst_orvvaluerules.moc"
