// Crossover filters and targets built from "crossover-fir" items of presets
// made from the built-in ":/config" description. Responses are checked
// against scipy (data/crossover_reference.py), and the overlap compensation
// against what it is for: two locked outputs add up to their joint band.
#include "biquadfilter.h"
#include "channelcrossovertarget.h"
#include "configpreset.h"
#include "crossoverreference.h"
#include "crossoverfilters.h"
#include "devicepreset.h"
#include "presetaddresses.h"
#include "serialfilter.h"
#include "treeitem.h"
#include "treeitemdescription.h"
#include "zevexception.h"

#include <QJsonObject>
#include <QtTest>

#include <cmath>
#include <limits>

using ZevAlgo::BiquadFilter;
using ZevAlgo::ChannelCrossoverTarget;
using ZevAlgo::IirFilter;
using ZevAlgo::SerialFilter;

namespace {

const double sampleRate = 48000.0;

// The filters' response() takes the angular frequency in rad/s, not Hz: 1000 Hz becomes about
// 6283.2.
double w(double hz)
{
    return 2 * M_PI * hz;
}

TreeItemAddress crossoverFir(int output)
{
    return outputAddress(output) + TreeItemAddress{"crossover-fir"};
}

// One cut-off, as setBand() writes it to a preset and as the IirFilter constructor takes it.
struct Cut
{
    IirFilter::FilterChar characteristic;
    int order;
    double frequency;
};

// With lowPassOnly set, low is still written to the preset by setBand(), so the code under test
// has to leave it out by itself.
struct Band
{
    bool lowPassOnly;
    Cut low;
    Cut high;
};

// Writes a band into an output's crossover-fir item through the preset.
void setBand(DevicePreset &preset, int output, const Band &band)
{
    const TreeItemAddress item = crossoverFir(output);
    preset.setValue(item + TreeItemAddress{"low-pass-only"}, band.lowPassOnly);
    // The position in this array is the child index in the item: 0 is the low cut-off, 1 the high
    // one. cutoffFromItem() counts the sides the same way.
    const Cut cuts[] = {band.low, band.high};
    for (int side = 0; side < 2; ++side) {
        preset.setValue(item + TreeItemAddress{"characteristic", side}, int(cuts[side].characteristic));
        preset.setValue(item + TreeItemAddress{"order", side}, cuts[side].order);
        preset.setValue(item + TreeItemAddress{"frequency", side}, cuts[side].frequency);
    }
}

// Gives 60 points evenly spaced on a logarithmic scale, from 10 Hz (i = 0) to 23 kHz (i = 59),
// each about 1.14 times the one before. The top stays below half of sampleRate. The script and the
// comparisons both use this list, so responses are matched by index.
std::vector<double> testFrequencies()
{
    std::vector<double> f;
    for (int i = 0; i < 60; ++i)
        f.push_back(10.0 * std::pow(23000.0 / 10.0, i / 59.0));
    return f;
}

// One target: three outputs' bands, the output whose target is built and its
// optional neighbours (index -1 for none).
struct TargetCase
{
    const char *name;
    Band bands[3];
    int output;
    int lower;
    double lowerRatio;
    int upper;
    double upperRatio;
    double tolerance; // relative; the tabulated Bessel sections carry 4 to 5 digits
};

// The low cut-off at 100 Hz must never show in a response, because this band is low-pass-only. Its
// low pass and the high pass of mid500to3000 meet at 500 Hz with the same characteristic and
// order.
const Band lowPassOnly500 = {true, {IirFilter::Butterworth, 2, 100}, {IirFilter::LinkwitzRiley, 4, 500}};
const Band mid500to3000 = {false, {IirFilter::LinkwitzRiley, 4, 500}, {IirFilter::Butterworth, 3, 3000}};
const Band high2500 = {false, {IirFilter::Butterworth, 4, 2500}, {IirFilter::Bessel, 2, 18000}};
const Band besselMid = {false, {IirFilter::Bessel, 3, 300}, {IirFilter::Bessel, 5, 4000}};
const Band butterHigh = {false, {IirFilter::Butterworth, 1, 3000}, {IirFilter::LinkwitzRiley, 8, 16000}};

// The row "lower neighbour, ratio 0.3" builds the target of output 1 (500 to 3000 Hz) and gives it
// output 0, the low pass at 500 Hz, as lower neighbour. An index of -1 leaves that side without a
// neighbour, and its ratio is then unused. Rows that use a Bessel cut-off, their own or a
// neighbour's, need the wider tolerance.
const TargetCase targetCases[] = {
    {"own band: LR4 high pass, Butterworth 3 low pass", {lowPassOnly500, mid500to3000, high2500}, 1, -1, 0, -1, 0, 1e-9},
    {"low-pass-only drops the low cut-off", {lowPassOnly500, mid500to3000, high2500}, 0, -1, 0, -1, 0, 1e-9},
    {"own band: Butterworth 4, Bessel 2", {lowPassOnly500, mid500to3000, high2500}, 2, -1, 0, -1, 0, 2e-3},
    {"own band: Bessel 3 and 5", {lowPassOnly500, besselMid, high2500}, 1, -1, 0, -1, 0, 2e-3},
    {"lower neighbour, ratio 0.3", {lowPassOnly500, mid500to3000, high2500}, 1, 0, 0.3, -1, 0, 1e-9},
    {"upper neighbour, ratio 0.7", {lowPassOnly500, mid500to3000, butterHigh}, 1, -1, 0, 2, 0.7, 1e-9},
    {"both neighbours", {lowPassOnly500, mid500to3000, butterHigh}, 1, 0, 0.5, 2, 0.25, 1e-9},
    {"both neighbours, Bessel", {lowPassOnly500, besselMid, high2500}, 1, 0, 0.6, 2, 0.4, 3e-3},
    {"upper neighbour of a low-pass-only output", {lowPassOnly500, mid500to3000, high2500}, 0, -1, 0, 1, 0.6, 1e-9},
    {"lower neighbour of the top output", {lowPassOnly500, mid500to3000, butterHigh}, 2, 1, 0.4, -1, 0, 1e-9},
    {"full ratio on one side", {lowPassOnly500, mid500to3000, butterHigh}, 1, 0, 1.0, 2, 0.0, 1e-9},
};

// The table is indexed by the enum's number, so its order has to follow IirFilter::FilterChar and
// only 0 to 3 may be passed. The low cut-off of mid500to3000 becomes kind "linkwitz-riley", order
// 4, f 500.
QJsonValue cutJson(const Cut &cut)
{
    static const char *const kinds[] = {"critical", "bessel", "butter", "linkwitz-riley"};
    return QJsonObject{{"kind", kinds[cut.characteristic]}, {"order", cut.order}, {"f", cut.frequency}};
}

// A low-pass-only band sends null as "low", so its unused low cut-off does not reach the script.
QJsonObject bandJson(const Band &band)
{
    return QJsonObject{{"low", band.lowPassOnly ? QJsonValue() : cutJson(band.low)},
                       {"high", cutJson(band.high)}};
}

QJsonObject caseJson(const TargetCase &c)
{
    QJsonArray freqs;
    for (double f : testFrequencies())
        freqs.append(f);
    QJsonObject json{{"fs", sampleRate}, {"freqs", freqs}, {"own", bandJson(c.bands[c.output])}};
    // The key is left out altogether for an absent neighbour; looking up bands[-1] would read
    // outside the array.
    if (c.lower >= 0)
        json.insert("lower", QJsonObject{{"band", bandJson(c.bands[c.lower])}, {"ratio", c.lowerRatio}});
    if (c.upper >= 0)
        json.insert("upper", QJsonObject{{"band", bandJson(c.bands[c.upper])}, {"ratio", c.upperRatio}});
    return json;
}

// The pass direction of an IIR chain member, read from its section types.
QString passOf(const ZevAlgo::Filter *filter)
{
    const auto *iir = dynamic_cast<const IirFilter *>(filter);
    // The check for no sections is needed because the loop below would leave both flags true and
    // report "low" for an empty filter.
    if (!iir || iir->sections().empty())
        return QStringLiteral("?");
    // Each section can only clear a flag. A filter with a low-pass and a high-pass section clears
    // both and reads "mixed", as does one with any other section type.
    bool low = true, high = true;
    for (const auto &section : iir->sections()) {
        low = low && (section->type() == ZevAlgo::LowPass6 || section->type() == ZevAlgo::LowPass12);
        high = high && (section->type() == ZevAlgo::HighPass6 || section->type() == ZevAlgo::HighPass12);
    }
    return low ? QStringLiteral("low") : high ? QStringLiteral("high") : QStringLiteral("mixed");
}

// Compares complex values, so a wrong phase fails as well as a wrong magnitude. The tolerance is
// absolute up to a magnitude of 1 and relative above it. QVERIFY2 returns from this helper only:
// the test is marked as failed, but its caller goes on with the next line.
void compareResponses(const ZevAlgo::Filter &actual, const ZevAlgo::Filter &expected)
{
    for (double f : testFrequencies()) {
        const std::complex<double> a = actual.response(w(f));
        const std::complex<double> e = expected.response(w(f));
        QVERIFY2(std::abs(a - e) <= 1e-12 * std::max(1.0, std::abs(e)),
                 qPrintable(QStringLiteral("at %1 Hz: %2 against %3").arg(f).arg(std::abs(a)).arg(std::abs(e))));
    }
}

} // namespace

Q_DECLARE_METATYPE(QVector<bool>)

class TestChannelCrossoverTarget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void chainFollowsItem_data();
    void chainFollowsItem();
    void pairFilterJoinsTwoItems();
    void unknownCharacteristicIsButterworth();
    void missingChildRaises();

    void matchesScipy_data();
    void matchesScipy();
    void lockedOutputsSumToJointBand_data();
    void lockedOutputsSumToJointBand();
    void noNeighbourAnswersOwnFilter();
    void notANumberGivesZero();

    void missingNeighbourIsIgnored();
    void copyOutlivesPreset();

private:
    // Shared by the tests' presets, which get it as a plain pointer, so it has to outlive them. A
    // test that changes the description loads its own copy instead.
    std::unique_ptr<PresetDescription> m_description;
    // Holds one response per row of targetCases, under the same index, with one value per test
    // frequency.
    QVector<std::vector<std::complex<double>>> m_reference;
};

void TestChannelCrossoverTarget::initTestCase()
{
    m_description = loadConfigDescription();
    QJsonArray cases;
    for (const TargetCase &c : targetCases)
        cases.append(caseJson(c));
    // One run of the script serves all rows. If it fails, QTest runs none of the test functions,
    // so matchesScipy() never indexes an empty m_reference.
    const QString error = runCrossoverReference(cases, &m_reference);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestChannelCrossoverTarget::chainFollowsItem_data()
{
    QTest::addColumn<bool>("lowPassOnly");
    QTest::addColumn<QVector<bool>>("eqActive");

    QTest::newRow("band, no EQ") << false << QVector<bool>{};
    QTest::newRow("low-pass-only, no EQ") << true << QVector<bool>{};
    QTest::newRow("band, all EQs active") << false << QVector<bool>{true, true, true};
    QTest::newRow("band, inactive EQs left out") << false << QVector<bool>{false, true, false, true};
    QTest::newRow("low-pass-only, one of two EQs") << true << QVector<bool>{true, false};
    QTest::newRow("every EQ inactive") << false << QVector<bool>{false, false};
    // The test has four EQ types and picks them by i % 4, so here they repeat from the fifth EQ
    // on.
    QTest::newRow("ten EQs") << false << QVector<bool>(10, true);
}

void TestChannelCrossoverTarget::chainFollowsItem()
{
    QFETCH(bool, lowPassOnly);
    QFETCH(QVector<bool>, eqActive);

    DevicePreset preset(m_description.get());
    preset.setOutputCount(2);
    const Band band = {lowPassOnly, {IirFilter::Butterworth, 3, 250}, {IirFilter::LinkwitzRiley, 4, 4000}};
    setBand(preset, 1, band);
    const int eqTypes[] = {ZevAlgo::Bell, ZevAlgo::LowShelf12, ZevAlgo::HighShelf6, ZevAlgo::Allpass12};
    // Creates the EQ items before the loop writes their values; the rows without EQs set the count
    // to 0.
    preset.setChildCount(crossoverFir(1), QStringLiteral("eq"), eqActive.size());
    for (int i = 0; i < eqActive.size(); ++i) {
        const TreeItemAddress eq = crossoverFir(1) + TreeItemAddress{"eq", i};
        // Every EQ gets its own values, so a swapped or skipped one shows in the comparison. EQ 2,
        // for example, is a HighShelf6 at 300 Hz with -1 dB and Q 1.
        preset.setValue(eq + TreeItemAddress{"eqtype"}, eqTypes[i % 4]);
        preset.setValue(eq + TreeItemAddress{"frequency"}, 100.0 * (i + 1));
        preset.setValue(eq + TreeItemAddress{"gain"}, 1.5 * i - 4.0);
        preset.setValue(eq + TreeItemAddress{"quality"}, 0.5 + 0.25 * i);
        preset.setValue(eq + TreeItemAddress{"active"}, eqActive.at(i));
    }

    const std::unique_ptr<SerialFilter> chain = channelTargetFilter(&preset, crossoverFir(1));
    QCOMPARE(chain->sampling(), ZevAlgo::SamplingMetaData());

    // The chain's order is part of the check: high pass, low pass, then the active EQs in item
    // order. For {false, true, false, true} the list is "high", "low", the EQ at 200 Hz (-2.5 dB,
    // Q 0.75) and the EQ at 400 Hz (0.5 dB, Q 1.25).
    QStringList expected, actual;
    if (!lowPassOnly)
        expected << "high";
    expected << "low";
    for (int i = 0; i < eqActive.size(); ++i) {
        if (eqActive.at(i)) {
            expected << QStringLiteral("eq type %1 at %2 Hz, %3 dB, Q %4")
                            .arg(eqTypes[i % 4]).arg(100.0 * (i + 1)).arg(1.5 * i - 4.0).arg(0.5 + 0.25 * i);
        }
    }
    for (const auto &filter : chain->filters) {
        QCOMPARE(filter->sampling(), ZevAlgo::SamplingMetaData());
        // EQs are BiquadFilter members of the chain, while each cut-off is one IirFilter with its
        // sections inside. The cast tells them apart.
        if (const auto *eq = dynamic_cast<const BiquadFilter *>(filter.get())) {
            actual << QStringLiteral("eq type %1 at %2 Hz, %3 dB, Q %4")
                          .arg(eq->type()).arg(eq->frequency()).arg(eq->gain()).arg(eq->quality());
        } else {
            actual << passOf(filter.get());
        }
    }
    // This has to come before the at() calls below, as it also proves that the chain has the
    // cut-offs they fetch.
    QCOMPARE(actual, expected);

    // The IIR members are the item's cut-offs.
    int next = 0;
    if (!lowPassOnly) {
        compareResponses(*chain->filters.at(next++),
                         IirFilter(band.low.frequency, IirFilter::HighPass, band.low.characteristic, band.low.order));
    }
    compareResponses(*chain->filters.at(next),
                     IirFilter(band.high.frequency, IirFilter::LowPass, band.high.characteristic, band.high.order));
}

void TestChannelCrossoverTarget::pairFilterJoinsTwoItems()
{
    DevicePreset preset(m_description.get());
    preset.setOutputCount(2);
    setBand(preset, 0, {false, {IirFilter::Bessel, 2, 80}, {IirFilter::Butterworth, 4, 700}});
    setBand(preset, 1, {false, {IirFilter::LinkwitzRiley, 2, 650}, {IirFilter::Butterworth, 5, 9000}});
    // Both pointers lead to the preset's own items, so the later write of low-pass-only is seen
    // through lower without fetching it again.
    const TreeItem *lower = preset.item(crossoverFir(0));
    const TreeItem *upper = preset.item(crossoverFir(1));

    // From the first item's low cut-off to the second item's high cut-off.
    const std::unique_ptr<SerialFilter> joint = crossoverPairFilter(lower, upper);
    // The two inner cut-offs, 700 Hz of the first item and 650 Hz of the second, must not appear
    // in the joint filter.
    QCOMPARE(int(joint->filters.size()), 2);
    compareResponses(*joint->filters.at(0), IirFilter(80, IirFilter::HighPass, IirFilter::Bessel, 2));
    compareResponses(*joint->filters.at(1), IirFilter(9000, IirFilter::LowPass, IirFilter::Butterworth, 5));

    const CutoffDescription low = cutoffFromItem(upper, 0);
    QCOMPARE(low.enabled, true);
    QCOMPARE(low.frequency, 650.0);
    QCOMPARE(low.characteristic, IirFilter::LinkwitzRiley);
    QCOMPARE(low.order, 2);

    // The high cut-off is always used, even on a low-pass-only item.
    preset.setValue(crossoverFir(0) + TreeItemAddress{"low-pass-only"}, true);
    QCOMPARE(cutoffFromItem(lower, 0).enabled, false);
    QCOMPARE(cutoffFromItem(lower, 1).enabled, true);
    // The same item serves as both ends. Its low cut-off is now disabled and its high one is not,
    // which leaves a single low pass.
    const std::unique_ptr<SerialFilter> onlyLowPass = crossoverPairFilter(lower, lower);
    QCOMPARE(int(onlyLowPass->filters.size()), 1);
    QCOMPARE(passOf(onlyLowPass->filters.at(0).get()), QStringLiteral("low"));

    CutoffDescription off = low;
    off.enabled = false;
    QVERIFY(serialFilterOfCutoffs(off, off)->filters.empty());
}

void TestChannelCrossoverTarget::unknownCharacteristicIsButterworth()
{
    // A description whose characteristic list is longer than the filter
    // classes know, as a newer document might carry.
    std::unique_ptr<PresetDescription> description = loadConfigDescription();
    TreeItemDescription *characteristic =
        description->addItemDescription(QString(), QStringLiteral("characteristic"), 0);
    characteristic->setValueList(characteristic->valueList() + QStringList{"A", "B", "C", "D"});

    DevicePreset preset(description.get());
    setBand(preset, 0, {false, {IirFilter::Bessel, 4, 300}, {IirFilter::Bessel, 3, 5000}});
    // The preset itself takes 7 and gives it back unchanged. The fallback to Butterworth happens
    // only when the value is turned into a filter characteristic.
    QVERIFY(preset.setValue(crossoverFir(0) + TreeItemAddress{"characteristic", 0}, 7));
    QCOMPARE(preset.value(crossoverFir(0) + TreeItemAddress{"characteristic", 0}).toInt(), 7);

    // Has to be set before the call that warns, and covers one message. QTest fails the test if
    // the expected warning does not come.
    QTest::ignoreMessage(QtWarningMsg, "Unknown filter type encountered: 7");
    QCOMPARE(ZevAlgo::castFilterChar(preset.item(crossoverFir(0) + TreeItemAddress{"characteristic", 0})),
             IirFilter::Butterworth);

    // Building the target converts the same child once more, so a second warning is due. Only the
    // high pass falls back to Butterworth; it keeps order 4 and 300 Hz, and the low pass stays
    // Bessel.
    QTest::ignoreMessage(QtWarningMsg, "Unknown filter type encountered: 7");
    const ChannelCrossoverTarget target(&preset, crossoverFir(0));
    const IirFilter highPass(300, IirFilter::HighPass, IirFilter::Butterworth, 4);
    const IirFilter lowPass(5000, IirFilter::LowPass, IirFilter::Bessel, 3);
    for (double f : testFrequencies()) {
        const std::complex<double> expected = highPass.response(w(f)) * lowPass.response(w(f));
        QVERIFY(std::abs(target.response(w(f)) - expected) <= 1e-12);
    }
}

void TestChannelCrossoverTarget::missingChildRaises()
{
    DevicePreset preset(m_description.get());
    preset.setOutputCount(2);
    TreeItem *item = preset.item(crossoverFir(1));
    // Takes away the frequency of the high cut-off (index 1) and leaves the rest of the item in
    // place.
    item->removeChild(item->child(QStringLiteral("frequency"), 1));

    QVERIFY_EXCEPTION_THROWN(ChannelCrossoverTarget(&preset, crossoverFir(1)), ChildNotFoundError);
    ChannelCrossoverTarget target(&preset, crossoverFir(0));
    // A neighbour that exists but lacks a child raises, unlike a neighbour that is missing as a
    // whole, which missingNeighbourIsIgnored() expects to give only a warning.
    QVERIFY_EXCEPTION_THROWN(target.setFirstOverlap(crossoverFir(1), 0.5), ChildNotFoundError);
    // An output that does not exist at all.
    QVERIFY_EXCEPTION_THROWN(ChannelCrossoverTarget(&preset, crossoverFir(4)), ChildNotFoundError);
}

void TestChannelCrossoverTarget::matchesScipy_data()
{
    // The row number stands for the case because it finds both the entry of targetCases and its
    // response in m_reference.
    QTest::addColumn<int>("row");
    for (int i = 0; i < int(std::size(targetCases)); ++i)
        QTest::newRow(targetCases[i].name) << i;
}

void TestChannelCrossoverTarget::matchesScipy()
{
    QFETCH(int, row);
    const TargetCase &c = targetCases[row];

    DevicePreset preset(m_description.get());
    preset.setOutputCount(3);
    for (int output = 0; output < 3; ++output)
        setBand(preset, output, c.bands[output]);
    ChannelCrossoverTarget target(&preset, crossoverFir(c.output));
    // The names are easily swapped: the second overlap is the lower neighbour, the first overlap
    // the upper one.
    if (c.lower >= 0)
        target.setSecondOverlap(crossoverFir(c.lower), c.lowerRatio);
    if (c.upper >= 0)
        target.setFirstOverlap(crossoverFir(c.upper), c.upperRatio);
    QCOMPARE(target.hasLowerNeighbour(), c.lower >= 0);
    QCOMPARE(target.hasUpperNeighbour(), c.upper >= 0);

    const std::vector<double> frequencies = testFrequencies();
    const std::vector<std::complex<double>> &expected = m_reference.at(row);
    // Guards the indexing below and catches a response that the script left short.
    QCOMPARE(expected.size(), frequencies.size());
    for (size_t i = 0; i < frequencies.size(); ++i) {
        const std::complex<double> actual = target.response(w(frequencies[i]));
        const double deviation = std::abs(actual - expected[i]);
        // The tolerance is relative to the expected magnitude, but not below 1e-3. With 1e-9, an
        // expected value of 1e-5 may be off by 1e-12, so deep stop bands do not fail on rounding.
        QVERIFY2(deviation <= c.tolerance * std::max(std::abs(expected[i]), 1e-3),
                 qPrintable(QStringLiteral("at %1 Hz: ours %2 (%3 rad), scipy %4 (%5 rad)")
                                .arg(frequencies[i]).arg(std::abs(actual)).arg(std::arg(actual))
                                .arg(std::abs(expected[i])).arg(std::arg(expected[i]))));
    }
}

void TestChannelCrossoverTarget::lockedOutputsSumToJointBand_data()
{
    QTest::addColumn<double>("ratio");
    // The ratio is the upper output's share.
    QTest::newRow("all to the lower output") << 0.0;
    // Here the upper target gets 0.3 and the lower one 1 - 0.3 = 0.7. The two shares have to add
    // up to 1 for the sum to match the joint band.
    QTest::newRow("0.3") << 0.3;
    QTest::newRow("half each") << 0.5;
    QTest::newRow("all to the upper output") << 1.0;
}

void TestChannelCrossoverTarget::lockedOutputsSumToJointBand()
{
    QFETCH(double, ratio);

    // Outputs 1 and 2 overlap from 2500 to 3000 Hz; output 1 carries a bell,
    // a cut that the joint band does not have.
    DevicePreset preset(m_description.get());
    preset.setOutputCount(3);
    setBand(preset, 1, mid500to3000);
    setBand(preset, 2, butterHigh);
    preset.setChildCount(crossoverFir(1), QStringLiteral("eq"), 1);
    const TreeItemAddress eq = crossoverFir(1) + TreeItemAddress{"eq", 0};
    preset.setValue(eq + TreeItemAddress{"eqtype"}, int(ZevAlgo::Bell));
    preset.setValue(eq + TreeItemAddress{"frequency"}, 1000.0);
    preset.setValue(eq + TreeItemAddress{"gain"}, -4.0);
    preset.setValue(eq + TreeItemAddress{"active"}, true);

    // As a crossover lock sets them up: the upper output gets the lower one
    // with the ratio, the lower output the upper one with 1 - ratio.
    ChannelCrossoverTarget lowerTarget(&preset, crossoverFir(1));
    lowerTarget.setFirstOverlap(crossoverFir(2), 1 - ratio);
    ChannelCrossoverTarget upperTarget(&preset, crossoverFir(2));
    upperTarget.setSecondOverlap(crossoverFir(1), ratio);
    QCOMPARE(lowerTarget.upperNeighbourAddress(), crossoverFir(2));
    QCOMPARE(lowerTarget.upperRatio(), 1 - ratio);
    QCOMPARE(upperTarget.lowerNeighbourAddress(), crossoverFir(1));
    QCOMPARE(upperTarget.lowerRatio(), ratio);

    // The joint band runs from the low cut-off of output 1 (Linkwitz-Riley 4 at 500 Hz) to the
    // high cut-off of output 2 (Linkwitz-Riley 8 at 16 kHz). The cut-offs between the outputs and
    // the bell are not in it.
    const IirFilter jointHighPass(mid500to3000.low.frequency, IirFilter::HighPass,
                                  mid500to3000.low.characteristic, mid500to3000.low.order);
    const IirFilter jointLowPass(butterHigh.high.frequency, IirFilter::LowPass,
                                 butterHigh.high.characteristic, butterHigh.high.order);
    // Each target is its own response moved along its own phase; the signed
    // lengths along those phases add up to the joint band (far outside the
    // overlap a length may turn negative, which |.| would hide).
    const auto signedLength = [](const ChannelCrossoverTarget &target, double w) {
        // own / |own| is a number of length 1 with the phase of own; multiplying by its conjugate
        // turns that phase to zero, and the real part is the length along it. With own = 2i and
        // moved = -0.5i the result is -0.5, where the plain magnitude would be 0.5. A response of
        // zero in own would give NaN.
        const std::complex<double> own = target.ownFilter()->response(w);
        const std::complex<double> moved = target.response(w);
        return (moved * std::conj(own / std::abs(own))).real();
    };
    // After the same turn, the imaginary part is what lies across the filter's own phase. It is a
    // length, not an angle, and is zero when the overlap changed only the length or sign of the
    // response.
    const auto phaseShift = [](const ChannelCrossoverTarget &target, double w) {
        const std::complex<double> own = target.ownFilter()->response(w);
        return (target.response(w) * std::conj(own / std::abs(own))).imag();
    };
    // The sum has to hold at every test frequency, also around 1000 Hz, where the bell lowers the
    // lower output's own response by up to 4 dB.
    for (double f : testFrequencies()) {
        const double joint = std::abs(jointHighPass.response(w(f)) * jointLowPass.response(w(f)));
        const double sum = signedLength(lowerTarget, w(f)) + signedLength(upperTarget, w(f));
        QVERIFY2(std::fabs(sum - joint) <= 1e-9 * std::max(1.0, joint),
                 qPrintable(QStringLiteral("at %1 Hz: targets add to %2, joint band %3").arg(f).arg(sum).arg(joint)));
        QVERIFY(std::fabs(phaseShift(lowerTarget, w(f))) <= 1e-12);
        QVERIFY(std::fabs(phaseShift(upperTarget, w(f))) <= 1e-12);
    }
    // In the overlap itself the corrected targets stay positive and add up
    // to the joint band's magnitude.
    for (double f : {2500.0, 2750.0, 3000.0}) {
        const double joint = std::abs(jointHighPass.response(w(f)) * jointLowPass.response(w(f)));
        // With both lengths at or above zero and no part across the phase, magnitude and signed
        // length are the same, so the next check may add plain magnitudes.
        QVERIFY(signedLength(lowerTarget, w(f)) >= 0 && signedLength(upperTarget, w(f)) >= 0);
        QVERIFY(std::fabs(std::abs(lowerTarget.response(w(f))) + std::abs(upperTarget.response(w(f))) - joint)
                <= 1e-9);
    }
    // Asked for all frequencies at once (as a plot asks), the very same values.
    std::vector<double> grid;
    for (double f : testFrequencies())
        grid.push_back(w(f));
    for (const ChannelCrossoverTarget *target : {&lowerTarget, &upperTarget}) {
        // The grid is in rad/s already, as responses() takes the same unit as response().
        const std::vector<std::complex<double>> all = target->responses(grid);
        QCOMPARE(all.size(), grid.size());
        for (size_t i = 0; i < grid.size(); ++i)
            QCOMPARE(all[i], target->response(grid[i]));
    }
}

void TestChannelCrossoverTarget::noNeighbourAnswersOwnFilter()
{
    // The output count is left alone: output 0 is there in a fresh preset, otherwise the target's
    // constructor would raise.
    DevicePreset preset(m_description.get());
    setBand(preset, 0, mid500to3000);
    const ChannelCrossoverTarget target(&preset, crossoverFir(0));
    QCOMPARE(target.crossoverFirAddress(), crossoverFir(0));
    QVERIFY(!target.hasLowerNeighbour() && !target.hasUpperNeighbour());
    for (double f : testFrequencies())
        QCOMPARE(target.response(w(f)), target.ownFilter()->response(w(f)));
}

void TestChannelCrossoverTarget::notANumberGivesZero()
{
    DevicePreset preset(m_description.get());
    preset.setOutputCount(2);
    ChannelCrossoverTarget target(&preset, crossoverFir(0));
    target.setFirstOverlap(crossoverFir(1), 0.5);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Shows that the filter itself answers NaN, so the zero expected next has to come from the
    // target. A comparison with NaN would always fail, hence the exact zero.
    QVERIFY(std::isnan(target.ownFilter()->response(nan).real()));
    QCOMPARE(target.response(nan), std::complex<double>(0.0, 0.0));
    QCOMPARE(target.responses({1000.0, nan}).at(1), std::complex<double>(0.0, 0.0));
}

void TestChannelCrossoverTarget::missingNeighbourIsIgnored()
{
    // A crossover lock may name an output the preset does not have.
    DevicePreset preset(m_description.get());
    preset.setOutputCount(2);
    setBand(preset, 0, mid500to3000);
    ChannelCrossoverTarget target(&preset, crossoverFir(0));
    // The address in the pattern ties each warning to its call: output 5 of two for the upper
    // side, output -1 for the lower one.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ignores the overlap with missing.*output\\[5\\]"));
    target.setFirstOverlap(crossoverFir(5), 0.5);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ignores the overlap with missing.*output\\[-1\\]"));
    target.setSecondOverlap(crossoverFir(-1), 0.5);
    QVERIFY(!target.hasUpperNeighbour() && !target.hasLowerNeighbour());
    for (double f : testFrequencies())
        QCOMPARE(target.response(w(f)), target.ownFilter()->response(w(f)));
}

void TestChannelCrossoverTarget::copyOutlivesPreset()
{
    auto preset = std::make_unique<DevicePreset>(m_description.get());
    preset->setOutputCount(2);
    setBand(*preset, 0, lowPassOnly500);
    setBand(*preset, 1, mid500to3000);
    ChannelCrossoverTarget target(preset.get(), crossoverFir(1));
    target.setSecondOverlap(crossoverFir(0), 0.5);
    std::vector<std::complex<double>> before;
    for (double f : testFrequencies())
        before.push_back(target.response(w(f)));

    // A copy shares the filters: later edits of the preset do not reach it,
    // nor does the preset's end.
    const ChannelCrossoverTarget copy = target;
    setBand(*preset, 1, butterHigh);
    preset.reset();
    // The target notices that its preset is gone: the call warns and adds no upper neighbour
    // instead of reading the address from it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("outlived its preset"));
    target.setFirstOverlap(crossoverFir(0), 0.5);
    QVERIFY(!target.hasUpperNeighbour());
    // Compares the pointers, not the responses: both targets hold the very same filter.
    QCOMPARE(copy.ownFilter(), target.ownFilter());
    const std::vector<double> frequencies = testFrequencies();
    for (size_t i = 0; i < frequencies.size(); ++i) {
        // The values are those from before the edit, lower neighbour included, so neither the new
        // band, the preset's end nor the refused overlap changed either target.
        QCOMPARE(copy.response(w(frequencies[i])), before[i]);
        QCOMPARE(target.response(w(frequencies[i])), before[i]);
    }
}

// Sets up a QCoreApplication only, so the test needs no display, and QProcess can still run the
// script.
QTEST_GUILESS_MAIN(TestChannelCrossoverTarget)
#include "tst_channelcrossovertarget.moc"
