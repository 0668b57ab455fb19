// Filters made from single "eq" and crossover "filter" items of presets of the
// built-in ":/config" description; IIR responses against scipy.
#include "biquadfilter.h"
#include "configpreset.h"
#include "crossoverreference.h"
#include "devicepreset.h"
#include "filterdesignerror.h"
#include "filterfromitem.h"
#include "iirfilter.h"
#include "presetaddresses.h"
#include "treeitem.h"
#include "treeitemdescription.h"

#include <QtTest>

#include <cmath>

using ZevAlgo::BiquadFilter;
using ZevAlgo::IirFilter;

namespace {

// This rate goes to scipy as "fs". The filters under test are expected to carry a default
// SamplingMetaData, so the responses can agree only while that default means the same rate.
const double sampleRate = 48000.0;

// Gives 41 frequencies: the cut-off itself, then 40 points spaced evenly on a log scale, where i /
// 39.0 runs from 0 to 1 and so the values run from 10 Hz to 23 kHz, just below half the sample
// rate. The reference request and the comparison both call this, which is what makes index i mean
// the same frequency on both sides.
std::vector<double> testFrequencies(double cutoff)
{
    std::vector<double> f{cutoff};
    for (int i = 0; i < 40; ++i)
        f.push_back(10.0 * std::pow(23000.0 / 10.0, i / 39.0));
    return f;
}

// One row feeds both sides of the comparison: caseJson() turns it into the scipy request and
// filterItem() writes it into a preset.
struct IirCase
{
    const char *name;
    int filterType; // position in "filtertype": 0 low pass, 1 high pass
    // Its numeric value is used twice, as the index into the scipy kind names and as the value
    // written to the item's "characteristic".
    IirFilter::FilterChar characteristic;
    int order;
    double frequency;
    double tolerance; // relative; the tabulated Bessel sections carry 4 to 5 digits
};

// A row's position is also its position in m_reference, because the reference is requested in this
// order. Odd orders are included so that a first-order section occurs, and order 1 has nothing but
// that section.
const IirCase iirCases[] = {
    {"low pass, Butterworth 1 at 100 Hz", 0, IirFilter::Butterworth, 1, 100, 1e-9},
    {"high pass, Butterworth 5 at 2 kHz", 1, IirFilter::Butterworth, 5, 2000, 1e-9},
    {"low pass, Linkwitz-Riley 4 at 800 Hz", 0, IirFilter::LinkwitzRiley, 4, 800, 1e-9},
    {"high pass, Linkwitz-Riley 8 at 60 Hz", 1, IirFilter::LinkwitzRiley, 8, 60, 1e-9},
    {"low pass, Bessel 3 at 5 kHz", 0, IirFilter::Bessel, 3, 5000, 2e-3},
    {"high pass, Bessel 6 at 300 Hz", 1, IirFilter::Bessel, 6, 300, 2e-3},
};

QJsonObject caseJson(const IirCase &c)
{
    // Indexed by the numeric value of FilterChar, so the names must stay in the order of that
    // enum. A characteristic above 3 has no entry here and cannot be used in iirCases.
    static const char *const kinds[] = {"critical", "bessel", "butter", "linkwitz-riley"};
    QJsonArray freqs;
    for (double f : testFrequencies(c.frequency))
        freqs.append(f);
    return QJsonObject{{"fs", sampleRate},
                       {"freqs", freqs},
                       {"btype", c.filterType == 0 ? "low" : "high"},
                       {"cut", QJsonObject{{"kind", kinds[c.characteristic]}, {"order", c.order}, {"f", c.frequency}}}};
}

// /device[0]/output[0]/filter[0] set to the case through the preset.
TreeItem *filterItem(DevicePreset &preset, int filterType, int characteristic, int order, double frequency)
{
    // The filter must exist before its children can be addressed, so the count is set ahead of the
    // values.
    preset.setChildCount(outputAddress(0), QStringLiteral("filter"), 1);
    const TreeItemAddress filter = outputAddress(0) + TreeItemAddress{"filter"};
    preset.setValue(filter + TreeItemAddress{"filtertype"}, filterType);
    // Enumerated children are written as positions in their value list, not as text.
    preset.setValue(filter + TreeItemAddress{"characteristic"}, characteristic);
    preset.setValue(filter + TreeItemAddress{"order"}, order);
    preset.setValue(filter + TreeItemAddress{"frequency"}, frequency);
    return preset.item(filter);
}

} // namespace

// Each test builds its own DevicePreset, so edits do not carry over between tests. What they share
// is the description and the scipy responses, both filled once in initTestCase().
class TestFilterFromItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void iirMatchesScipy_data();
    void iirMatchesScipy();
    void eqItemGivesItsBiquad_data();
    void eqItemGivesItsBiquad();
    void unknownCharacteristicOfFilterItemThrows();

private:
    // Presets are given only the raw pointer, so the description has to outlive every preset made
    // from it.
    std::unique_ptr<PresetDescription> m_description;
    // One inner vector for each row of iirCases, holding the complex responses in the order of
    // testFrequencies().
    QVector<std::vector<std::complex<double>>> m_reference;
};

// All cases go to scipy in a single run. When this function fails, QtTest runs none of the tests,
// so iirMatchesScipy() does not index an unfilled m_reference.
void TestFilterFromItem::initTestCase()
{
    m_description = loadConfigDescription();
    QJsonArray cases;
    for (const IirCase &c : iirCases)
        cases.append(caseJson(c));
    const QString error = runCrossoverReference(cases, &m_reference);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// Only the row number is passed on, since the test needs it to look up both iirCases and
// m_reference.
void TestFilterFromItem::iirMatchesScipy_data()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < int(std::size(iirCases)); ++i)
        QTest::newRow(iirCases[i].name) << i;
}

void TestFilterFromItem::iirMatchesScipy()
{
    QFETCH(int, row);
    const IirCase &c = iirCases[row];

    DevicePreset preset(m_description.get());
    const TreeItem *item = filterItem(preset, c.filterType, c.characteristic, c.order, c.frequency);

    const std::unique_ptr<IirFilter> iir = iirFilterFromItem(item);
    QCOMPARE(iir->sampling(), ZevAlgo::SamplingMetaData());
    // Devices receive the sections: (order + 1) / 2 of them, the first-order
    // one (odd orders) of a "6" type, the others of a "12" type.
    QCOMPARE(int(iir->sections().size()), (c.order + 1) / 2);
    // The expected section types follow the pass direction: a low pass may contain only low pass
    // sections, a high pass only high pass ones.
    const int sixType = c.filterType == 0 ? ZevAlgo::LowPass6 : ZevAlgo::HighPass6;
    const int twelveType = c.filterType == 0 ? ZevAlgo::LowPass12 : ZevAlgo::HighPass12;
    int sixes = 0, twelves = 0;
    for (const auto &section : iir->sections()) {
        sixes += section->type() == sixType;
        twelves += section->type() == twelveType;
    }
    // Order 5 gives three sections, one "6" and two "12"; order 8 gives four, all "12". As the two
    // counts add up to the number of sections checked above, no section of another type can be
    // present.
    QCOMPARE(sixes, c.order % 2);
    QCOMPARE(twelves, c.order / 2);

    // The general entry point has to recognise the item as a crossover filter and build the same
    // kind of object. Its response is compared with the specific one in the loop below.
    const std::unique_ptr<ZevAlgo::Filter> filter = filterFromItem(item);
    QVERIFY(dynamic_cast<const IirFilter *>(filter.get()));

    const std::vector<double> frequencies = testFrequencies(c.frequency);
    const std::vector<std::complex<double>> &expected = m_reference.at(row);
    QCOMPARE(expected.size(), frequencies.size());
    for (size_t i = 0; i < frequencies.size(); ++i) {
        // response() takes the angular frequency in radians per second, not Hz.
        const double w = 2 * M_PI * frequencies[i];
        // Relative to the expected magnitude, but with a floor of 1e-3. Deep in the stop band the
        // limit becomes absolute, 1e-12 for a tolerance of 1e-9, as rounding errors there would
        // otherwise exceed a limit that shrinks with the response.
        const double allowed = c.tolerance * std::max(std::abs(expected[i]), 1e-3);
        // The difference is taken between complex values, so a wrong phase fails as well, although
        // the message prints magnitudes only.
        QVERIFY2(std::abs(iir->response(w) - expected[i]) <= allowed,
                 qPrintable(QStringLiteral("at %1 Hz: ours %2, scipy %3")
                                .arg(frequencies[i]).arg(std::abs(iir->response(w))).arg(std::abs(expected[i]))));
        QCOMPARE(filter->response(w), iir->response(w));
    }
}

void TestFilterFromItem::eqItemGivesItsBiquad_data()
{
    QTest::addColumn<int>("eqType");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("gain");
    QTest::addColumn<double>("quality");
    QTest::addColumn<bool>("active");

    QTest::newRow("bell") << int(ZevAlgo::Bell) << 1250.0 << -6.5 << 2.5 << true;
    QTest::newRow("low shelf 12") << int(ZevAlgo::LowShelf12) << 90.0 << 4.0 << 0.6 << true;
    QTest::newRow("high pass 6") << int(ZevAlgo::HighPass6) << 35.0 << 0.0 << 0.7 << true;
    QTest::newRow("allpass 12") << int(ZevAlgo::Allpass12) << 7000.0 << 3.0 << 1.3 << true;
    // The "active" flag does not keep the item from being turned into a filter; a caller that
    // wants to leave out inactive items has to look at the flag itself.
    QTest::newRow("inactive items are built too") << int(ZevAlgo::HighShelf12) << 9000.0 << -2.0 << 0.9 << false;
}

void TestFilterFromItem::eqItemGivesItsBiquad()
{
    QFETCH(int, eqType);
    QFETCH(double, frequency);
    QFETCH(double, gain);
    QFETCH(double, quality);
    QFETCH(bool, active);

    DevicePreset preset(m_description.get());
    // Two items are made and the second is edited, so that reading the first by mistake would
    // show.
    preset.setChildCount(outputAddress(0), QStringLiteral("eq"), 2);
    const TreeItemAddress eq = outputAddress(0) + TreeItemAddress{"eq", 1};
    preset.setValue(eq + TreeItemAddress{"eqtype"}, eqType);
    preset.setValue(eq + TreeItemAddress{"frequency"}, frequency);
    preset.setValue(eq + TreeItemAddress{"gain"}, gain);
    preset.setValue(eq + TreeItemAddress{"quality"}, quality);
    preset.setValue(eq + TreeItemAddress{"active"}, active);

    const std::unique_ptr<ZevAlgo::Filter> filter = filterFromItem(preset.item(eq));
    const auto *biquad = dynamic_cast<const BiquadFilter *>(filter.get());
    QVERIFY(biquad);
    // The number written to "eqtype" comes back as the filter's type, so positions in that value
    // list must match the values of the type enum.
    QCOMPARE(biquad->type(), eqType);
    QCOMPARE(biquad->frequency(), frequency);
    QCOMPARE(biquad->gain(), gain);
    QCOMPARE(biquad->quality(), quality);
    QCOMPARE(biquad->sampling(), ZevAlgo::SamplingMetaData());
}

// Uses a description of its own because it extends a value list, which would otherwise change what
// the other tests see through m_description.
void TestFilterFromItem::unknownCharacteristicOfFilterItemThrows()
{
    // Only crossover-fir cut-offs fall back to Butterworth; a filter item's
    // characteristic goes to the design unchecked.
    std::unique_ptr<PresetDescription> description = loadConfigDescription();
    TreeItemDescription *characteristic =
        description->addItemDescription(QString(), QStringLiteral("characteristic"), 0);
    // The added entries make position 6 one that the preset can store, while the filter design has
    // no characteristic for it.
    characteristic->setValueList(characteristic->valueList() + QStringList{"A", "B", "C", "D"});
    DevicePreset preset(description.get());
    const TreeItem *item = filterItem(preset, 0, 6, 4, 1000);
    // Makes sure the preset kept the 6 and did not refuse or replace it, so that the exception
    // below can only be about this value.
    QCOMPARE(item->child(QStringLiteral("characteristic"))->binaryValue(), 6);

    try {
        filterFromItem(item);
        QFAIL("no exception");
    } catch (const ZevAlgo::FilterDesignError &error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Logical error: Unknown filter type!"));
    }
    // The specific entry point must fail in the same way as the general one.
    QVERIFY_EXCEPTION_THROWN(iirFilterFromItem(item), ZevAlgo::FilterDesignError);
}

QTEST_GUILESS_MAIN(TestFilterFromItem)
#include "tst_filterfromitem.moc"
