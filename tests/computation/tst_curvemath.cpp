/*
 * Tests the conversion of complex curves to levels and phases, and the group delay worked out from
 * those phases. Sampled curves, which carry a sample rate and a time offset, go through
 * sampledToMagnitudePhase; grid curves, which carry their own frequencies, go through
 * responseToSplPhase or responseToGainPhase. The resulting curves feed groupDelayFromPhase.
 * Expected values come from three sources: numbers worked by hand, a Python script that gets its
 * requests as JSON, and the maths library's own log and atan2. The test functions share no state
 * through the class, so they can run singly.
 */
#include "../libquennet/algo/pythonreference.h"
#include "curvemath.h"

#include <QtTest>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

using ZevAlgo::SamplingMetaData;

// Lets the data tables hold std::complex<float>. Qt then handles a QVector of it as well, which
// the Complexes column relies on. The macro has to stand at global scope, ahead of the first use
// of the type.
Q_DECLARE_METATYPE(std::complex<float>)

namespace {

using Complexes = QVector<std::complex<float>>;

// Used by both tests that call runPythonReference; the "kind" entry of each request, "levels" or
// "biquad", selects the computation.
const QString referenceScript = QStringLiteral("curvemath_reference.py");

// A curve of constant value on a grid of 250 Hz steps: 8000 Hz, 17 bins.
SampledResult constantCurve(std::complex<float> value, double timeOffsetMs)
{
    // The 17 bins span 0 Hz to half the sample rate, so the step is 4000 / 16 = 250 Hz and bin 4
    // is 1000 Hz.
    return SampledResult(Complexes(17, value), SamplingMetaData(8000.0, 17, timeOffsetMs));
}

// A pure delay of tau seconds on frequencies (Hz): e^(-j 2 pi f tau).
GridResult pureDelay(const QVector<double> &frequencies, double tau)
{
    GridResult curve;
    curve.second = frequencies;
    // The phase is linear in f: with tau = 0.001 s, 100 Hz is turned by -36 degrees and 200 Hz by
    // -72. std::polar leaves the magnitude at 1.
    for (double f : frequencies)
        curve.first.append(std::polar(1.0, -2.0 * M_PI * f * tau));
    return curve;
}

// RBJ cookbook low-pass biquad, b and a normalised by a0 (a0 = 1 first).
QJsonObject lowPassBiquad(double f0, double q, double fs)
{
    const double w0 = 2 * M_PI * f0 / fs;
    const double alpha = std::sin(w0) / (2 * q);
    const double a0 = 1 + alpha;
    // b1 is already divided by a0, so halving it gives normalised outer coefficients too.
    const double b1 = (1 - std::cos(w0)) / a0;
    return {{"b", QJsonArray{b1 / 2, b1, b1 / 2}},
            {"a", QJsonArray{1.0, -2 * std::cos(w0) / a0, (1 - alpha) / a0}},
            {"fs", fs}};
}

}

// Qt Test runs the private slots in the order declared here. A slot ending in _data is not a test
// itself: it fills the table for the slot of the same name, which then runs once per row.
class TestCurveMath : public QObject
{
    Q_OBJECT

private slots:
    void sampledFrequencies();
    void sharedFrequenciesFollowTheirSource();
    void splLevels_data();
    void splLevels();
    void timeOffsetTurnsPhases_data();
    void timeOffsetTurnsPhases();
    void gridCurvesKeepFrequencies();
    void levelsAndPhasesAgreeWithNumpy();
    void levelsAndPhasesAreTheLibrarys_data();
    void levelsAndPhasesAreTheLibrarys();
    void groupDelayOfPureDelay();
    void groupDelayUnwrapping_data();
    void groupDelayUnwrapping();
    void groupDelayOfBiquadAgreesWithScipy();
};

// With the default sampling, 8193 bins reach 24000 Hz, a step of 24000 / 8192 = 2.9296875 Hz. Bin
// 0 must report a hundredth of that step, 0.029296875, in place of 0 Hz, while the later bins stay
// at exact multiples.
void TestCurveMath::sampledFrequencies()
{
    const MagnitudePhaseCurves curves =
        sampledToMagnitudePhase(SampledResult(Complexes(8193, 1.0f), SamplingMetaData()));
    QCOMPARE(curves.frequencies.size(), 8193);
    QCOMPARE(curves.levels.size(), 8193);
    QCOMPARE(curves.phases.size(), 8193);
    QCOMPARE(curves.frequencies[0], 0.029296875);
    QCOMPARE(curves.frequencies[1], 2.9296875);
    QCOMPARE(curves.frequencies[2], 5.859375);
    QCOMPARE(curves.frequencies.last(), 24000.0);

    // One point keeps its 0 Hz; no points give empty curves.
    const MagnitudePhaseCurves one = sampledToMagnitudePhase(SampledResult(Complexes(1, 1.0f), SamplingMetaData()));
    QCOMPARE(one.frequencies, QVector<double>({0.0}));
    const MagnitudePhaseCurves none = sampledToMagnitudePhase(emptySampledResult());
    QVERIFY(none.frequencies.isEmpty() && none.levels.isEmpty() && none.phases.isEmpty());
}

// Curves of one sampling share their frequencies and midpoints; another
// sampling, or a frequency vector changed after a conversion, gets its own.
void TestCurveMath::sharedFrequenciesFollowTheirSource()
{
    // 17 bins give a step of 250 Hz at 8 kHz and 500 Hz at 16 kHz. Converting 8 kHz, 16 kHz and 8
    // kHz again shows that a different sampling in between does not leak into the later curve.
    const auto convert = [](double sampleRate) {
        return sampledToMagnitudePhase(SampledResult(Complexes(17, 1.0f), SamplingMetaData(sampleRate, 17)));
    };
    const MagnitudePhaseCurves at8k = convert(8000.0);
    const MagnitudePhaseCurves at16k = convert(16000.0);
    const MagnitudePhaseCurves again8k = convert(8000.0);
    QCOMPARE(at8k.frequencies[1], 250.0);
    QCOMPARE(at16k.frequencies[1], 500.0);
    QCOMPARE(at16k.frequencies[0], 5.0);
    QCOMPARE(again8k.frequencies, at8k.frequencies);

    // A midpoint is the mean of two neighbouring frequencies: (250 + 500) / 2 = 375, and at 16 kHz
    // (500 + 1000) / 2 = 750.
    QCOMPARE(groupDelayFromPhase(at8k).second[1], 375.0);
    QCOMPARE(groupDelayFromPhase(at16k).second[1], 750.0);
    MagnitudePhaseCurves moved = again8k;
    // Writing through the copy detaches its vector, so again8k and at8k keep 500 Hz at index 2.
    // Midpoints 1 and 2 both touch the moved point: (250 + 600) / 2 = 425 and (600 + 750) / 2 =
    // 675. Midpoints remembered from the unmoved frequencies would still give 375.
    moved.frequencies[2] = 600.0;
    const QVector<double> midpoints = groupDelayFromPhase(moved).second;
    QCOMPARE(midpoints[1], 425.0);
    QCOMPARE(midpoints[2], 675.0);
    QCOMPARE(groupDelayFromPhase(again8k).second[1], 375.0);
    QCOMPARE(at8k.frequencies[2], 500.0);
}

void TestCurveMath::splLevels_data()
{
    QTest::addColumn<std::complex<float>>("value");
    QTest::addColumn<double>("level");
    QTest::addColumn<double>("phase");

    // The float nearest 0.00002 is not the double 0.00002, so the expected level is computed from
    // the float and comes out as a tiny non-zero number.
    QTest::newRow("20 uPa is 0 dB SPL") << std::complex<float>(0.00002f, 0.0f)
                                        << 20 * std::log10(double(0.00002f) / 0.00002) << 0.0;
    QTest::newRow("1 Pa") << std::complex<float>(0.0f, 1.0f) << 20 * std::log10(50000.0) << 90.0;
    QTest::newRow("negative real") << std::complex<float>(-2.0f, 0.0f) << 20 * std::log10(100000.0) << 180.0;
    // The smallest normal double stands in for a zero magnitude, which gives about -6059 dB rather
    // than minus infinity.
    QTest::newRow("zero stays finite")
        << std::complex<float>(0.0f, 0.0f) << 20 * std::log10(std::numeric_limits<double>::min() / 0.00002) << 0.0;
}

void TestCurveMath::splLevels()
{
    QFETCH(std::complex<float>, value);
    QFETCH(double, level);
    QFETCH(double, phase);
    const MagnitudePhaseCurves sampled = sampledToMagnitudePhase(constantCurve(value, 0.0));
    QCOMPARE(sampled.levels[3], level);
    // QCOMPARE of doubles is relative, which leaves almost no tolerance around 0. Adding 1 to both
    // sides makes a phase of 0 degrees comparable.
    QCOMPARE(sampled.phases[3] + 1.0, phase + 1.0);
    const MagnitudePhaseCurves grid = responseToSplPhase(GridResult({std::complex<double>(value)}, {1000.0}));
    QCOMPARE(grid.levels[0], level);
    QCOMPARE(grid.phases[0] + 1.0, phase + 1.0);
    QVERIFY(std::isfinite(grid.levels[0]));
}

void TestCurveMath::timeOffsetTurnsPhases_data()
{
    QTest::addColumn<double>("phase");
    QTest::addColumn<double>("offsetMs");
    QTest::addColumn<int>("bin");
    QTest::addColumn<double>("expected");

    // Bin k lies at 250 k Hz.
    QTest::newRow("1 ms at 1000 Hz wraps to the same phase") << 10.0 << 1.0 << 4 << 10.0;
    // An offset of t ms turns the phase by 0.36 * f * t degrees: 250 Hz at 1 ms is a quarter turn,
    // so 10 becomes 100.
    QTest::newRow("1 ms at 250 Hz adds 90 degrees") << 10.0 << 1.0 << 1 << 100.0;
    // 10 + 180 = 190, which is brought back to 190 - 360 = -170.
    QTest::newRow("1 ms at 500 Hz wraps past 180") << 10.0 << 1.0 << 2 << -170.0;
    // -170 - 90 = -260 is expected as it stands, not as 100. Sums below -180 are thus not folded
    // up, and code using these phases can't assume a range of -180 to 180.
    QTest::newRow("negative sums keep their sign") << -170.0 << -1.0 << 1 << -260.0;
    QTest::newRow("no offset leaves the phase") << 10.0 << 0.0 << 4 << 10.0;
    // Bin 0 is reported as 2.5 Hz, but the turn must use its true 0 Hz: 2.5 Hz at 1 ms would add
    // 0.9 degrees, far beyond the tolerance of 1e-4.
    QTest::newRow("0 Hz is not turned") << 10.0 << 1.0 << 0 << 10.0;
}

void TestCurveMath::timeOffsetTurnsPhases()
{
    QFETCH(double, phase);
    QFETCH(double, offsetMs);
    QFETCH(int, bin);
    QFETCH(double, expected);
    const std::complex<float> value = std::polar(2.0f, float(phase * M_PI / 180.0));
    const MagnitudePhaseCurves curves = sampledToMagnitudePhase(constantCurve(value, offsetMs));
    // The phase of a float value is good to a few microdegrees.
    QVERIFY2(std::abs(curves.phases[bin] - expected) < 1e-4,
             qPrintable(QStringLiteral("phase %1, expected %2").arg(curves.phases[bin]).arg(expected)));
    // The offset may change the phase but not the level. The expected level starts from the
    // rounded float value, so the error of storing 2.0 at an angle in floats doesn't count against
    // the conversion.
    QVERIFY(std::abs(curves.levels[bin] - 20 * std::log10(std::abs(std::complex<double>(value)) / 0.00002)) < 1e-12);
}

void TestCurveMath::gridCurvesKeepFrequencies()
{
    const QVector<double> frequencies{20.0, 200.0, 2000.0};
    const GridResult unity(QVector<std::complex<double>>(3, 1.0), frequencies);
    const MagnitudePhaseCurves gain = responseToGainPhase(unity);
    QCOMPARE(gain.frequencies, frequencies);
    QCOMPARE(gain.levels, QVector<double>(3, 0.0));
    QCOMPARE(gain.phases, QVector<double>(3, 0.0));

    const MagnitudePhaseCurves spl = responseToSplPhase(unity);
    QCOMPARE(spl.frequencies, frequencies);  // no replaced first frequency
    // The same unity response is 0 dB as a gain but about 94 dB as a pressure of 1 Pa, since 1 /
    // 0.00002 = 50000.
    QCOMPARE(spl.levels[0], 20 * std::log10(50000.0));

    const MagnitudePhaseCurves silent = responseToGainPhase(GridResult({0.0, -0.5}, {10.0, 20.0}));
    // A gain of zero is minus infinity, whereas the SPL conversions keep a zero finite.
    QCOMPARE(silent.levels[0], -std::numeric_limits<double>::infinity());
    QCOMPARE(silent.levels[1], 20 * std::log10(0.5));
    QCOMPARE(silent.phases[1], 180.0);
}

void TestCurveMath::levelsAndPhasesAgreeWithNumpy()
{
    // The fixed seed repeats the same values on each run with a given standard library, so a
    // reported index can be looked up again.
    std::mt19937 generator(7);
    std::lognormal_distribution<float> magnitude(0.0f, 3.0f);
    std::uniform_real_distribution<float> angle(-M_PI, M_PI);
    // Fixed edge cases come first: zero, the negative real axis, and two values whose squares
    // leave the range of float. (3e20)^2 = 9e40 overflows and (1e-30)^2 underflows, so the
    // magnitude has to be computed in double.
    Complexes values{{0.0f, 0.0f}, {-1.0f, 0.0f}, {0.0f, -1e-30f}, {3e20f, -4e20f}};
    while (values.size() < 500)
        values.append(std::polar(magnitude(generator), angle(generator)));
    QJsonArray re, im;
    QVector<std::complex<double>> grid;
    for (const std::complex<float> &v : values) {
        re.append(double(v.real()));
        im.append(double(v.imag()));
        grid.append(std::complex<double>(v));
    }
    QString error;
    const QJsonArray results = runPythonReference({QJsonObject{{"kind", "levels"}, {"re", re}, {"im", im}}},
                                                  &error, referenceScript);
    // Checked before the results are read, because a failed run has no reference values to
    // compare.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QJsonObject reference = results.at(0).toObject();

    const MagnitudePhaseCurves sampled =
        sampledToMagnitudePhase(SampledResult(values, SamplingMetaData(48000.0, values.size())));
    const MagnitudePhaseCurves spl = responseToSplPhase(GridResult(grid, QVector<double>(grid.size(), 1.0)));
    const MagnitudePhaseCurves gain = responseToGainPhase(GridResult(grid, QVector<double>(grid.size(), 1.0)));
    for (int i = 0; i < values.size(); ++i) {
        const double splLevel = reference.value("spl").toArray().at(i).toDouble();
        const double phase = reference.value("phase").toArray().at(i).toDouble();
        const QJsonValue gainLevel = reference.value("gain").toArray().at(i);
        const QByteArray where = QByteArray("value ") + QByteArray::number(i);
        QVERIFY2(std::abs(sampled.levels[i] - splLevel) <= 1e-12 * std::abs(splLevel), where);
        QVERIFY2(std::abs(spl.levels[i] - splLevel) <= 1e-12 * std::abs(splLevel), where);
        QVERIFY2(std::abs(sampled.phases[i] - phase) <= 1e-12, where);
        QVERIFY2(std::abs(gain.phases[i] - phase) <= 1e-12, where);
        // JSON has no infinity, so the reference marks the level of a zero gain with null; the
        // converted level must then be minus infinity.
        if (gainLevel.isNull())
            QVERIFY2(std::isinf(gain.levels[i]) && gain.levels[i] < 0, where);
        else
            QVERIFY2(std::abs(gain.levels[i] - gainLevel.toDouble()) <= 1e-12 * (1 + std::abs(gainLevel.toDouble())),
                     where);
    }
}

// Builds inputs aimed at the regions where a fast logarithm or arctangent is most likely to differ
// from the library's. All random rows draw from one generator in turn, so adding or removing a
// draw changes the values that follow in the other rows too.
void TestCurveMath::levelsAndPhasesAreTheLibrarys_data()
{
    QTest::addColumn<Complexes>("values");

    std::mt19937 generator(49);
    const auto sign = [&generator](float v) { return generator() & 1 ? -v : v; };
    // An odd count leaves a few values past the last group of four.
    constexpr int count = 40003;
    Complexes square, bits, diagonal, axis, grid, spectrum, quiet;
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> exponent(-30.0f, 0.0f);
    std::lognormal_distribution<float> magnitude(-7.0f, 4.0f);
    std::uniform_real_distribution<float> angle(-M_PI, M_PI);
    for (int i = 0; i < count; ++i) {
        square.append(std::complex<float>(unit(generator), unit(generator)));
        const quint32 pattern[2] = {quint32(generator()), quint32(generator())};
        std::complex<float> raw;
        // Copying raw bits reaches NaNs, infinities and denormals that the distributions don't
        // produce.
        std::memcpy(&raw, pattern, sizeof raw);
        bits.append(raw);
        // Either side of 45 degrees, where the two halves of a quadrant meet.
        const float re = unit(generator);
        diagonal.append(std::complex<float>(re, sign(re * (1.0f + unit(generator) * 1e-5f))));
        // Next to the axes, where one part is thousands to a billion times
        // smaller than the other.
        const float small = sign(std::pow(2.0f, exponent(generator)));
        axis.append(generator() & 1 ? std::complex<float>(sign(1.0f), small) : std::complex<float>(small, sign(1.0f)));
        // Ratios at and around k / 128.
        const float ratio = float(generator() % 129) / 128.0f * (1.0f + unit(generator) * 1e-6f);
        grid.append(std::complex<float>(sign(0.75f), sign(0.75f * ratio)));
        spectrum.append(std::polar(magnitude(generator), angle(generator)));
        // Around 0 dB SPL, where the level's logarithm is near zero.
        quiet.append(std::polar(0.00002f * std::pow(2.0f, exponent(generator) / 15.0f + 1.0f), angle(generator)));
    }
    QTest::newRow("unit square") << square;
    QTest::newRow("any bit pattern") << bits;
    QTest::newRow("near the diagonals") << diagonal;
    QTest::newRow("near the axes") << axis;
    QTest::newRow("ratios near multiples of 1/128") << grid;
    QTest::newRow("spectrum values") << spectrum;
    QTest::newRow("about 20 uPa") << quiet;

    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float huge = std::numeric_limits<float>::max();
    const float parts[] = {0.0f, -0.0f, 1.0f, -1.0f, inf, -inf, nan, tiny, -tiny, huge, -huge, 1e-30f, -3e20f};
    Complexes special;
    // Pairs each of the 13 parts with each other and itself, 169 values in all, so every mix of
    // signed zero, infinity, NaN and extreme occurs in both orders.
    for (float re : parts) {
        for (float im : parts)
            special.append(std::complex<float>(re, im));
    }
    QTest::newRow("zeros, infinities, NaN and extremes") << special;
}

// The plots map levels and phases to pixels, so a faster logarithm or
// arctangent must give the library's own doubles, not merely close ones.
void TestCurveMath::levelsAndPhasesAreTheLibrarys()
{
    QFETCH(Complexes, values);
    const MagnitudePhaseCurves curves =
        sampledToMagnitudePhase(SampledResult(values, SamplingMetaData(48000.0, values.size())));
    QCOMPARE(curves.phases.size(), values.size());
    // Compares bits, so 0.0 and -0.0 count as different, which == would miss. NaNs are accepted
    // whatever their sign or payload, as these may vary between equally valid computations.
    const auto same = [](double a, double b) {
        return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
    };
    int different = 0;
    QString first;
    for (int i = 0; i < values.size(); ++i) {
        const double re = values[i].real();
        const double im = values[i].imag();
        // The order of operations is part of the expectation: regrouping the factors can change
        // the last bit. The same holds for std::hypot in place of the square root, which would
        // also return infinity for an infinite part paired with NaN, where this gives NaN. Squares
        // of floats fit in a double, so nothing overflows.
        const double level = 20.0 / M_LN10 * std::log((std::sqrt(re * re + im * im) + DBL_MIN) / 0.00002);
        const double phase = std::atan2(im, re) / (M_PI / 180.0);
        if (!same(curves.levels[i], level) || !same(curves.phases[i], phase)) {
            // Counts all differences but describes just the first, so a broken routine gives one
            // readable message instead of tens of thousands. The %a format prints hexadecimal
            // floats, which show a difference in the last bit.
            if (different++ == 0) {
                char text[200];
                std::snprintf(text, sizeof text, "%a%+ai: level %a instead of %a, phase %a instead of %a", re, im,
                              curves.levels[i], level, curves.phases[i], phase);
                first = QString::fromLatin1(text);
            }
        }
    }
    QVERIFY2(different == 0, qPrintable(QStringLiteral("%1 values differ, first %2").arg(different).arg(first)));
}

void TestCurveMath::groupDelayOfPureDelay()
{
    QVector<double> frequencies;
    for (int i = 1; i <= 30; ++i)
        frequencies.append(100.0 * i);
    // Each 100 Hz step turns the phase by -36 degrees, and 1000 * 36 / (100 * 360) = 1 ms. Over 30
    // points the phase wraps several times, so a missed unwrapping shows up as an outlier.
    // Differences between neighbours leave 29 values, each placed at a midpoint.
    const auto delay = groupDelayFromPhase(responseToGainPhase(pureDelay(frequencies, 0.001)));
    QCOMPARE(delay.first.size(), 29);
    QCOMPARE(delay.second.size(), 29);
    for (int i = 0; i < 29; ++i) {
        QVERIFY2(std::abs(delay.first[i] - 1.0) < 1e-9, qPrintable(QString::number(delay.first[i])));
        QCOMPARE(delay.second[i], 150.0 + 100.0 * i);
    }
    // A delay needs two points, so one point or none must give empty vectors.
    const MagnitudePhaseCurves single{{1.0}, {0.0}, {0.0}};
    QVERIFY(groupDelayFromPhase(single).first.isEmpty());
    QVERIFY(groupDelayFromPhase(MagnitudePhaseCurves()).second.isEmpty());
}

// Pins down where a phase step counts as wrapped. The limits are lopsided in favour of falling
// phase, as a positive delay produces: steps from -270 to +90 degrees are kept, larger rises lose
// 360 and deeper falls gain 360. So 0 to 91 becomes 91 - 360 = -269, and 171 to -100 becomes -271
// + 360 = 89.
void TestCurveMath::groupDelayUnwrapping_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("step");  // degrees, as unwrapped

    QTest::newRow("-170 to +170 falls by 20") << -170.0 << 170.0 << -20.0;
    QTest::newRow("a rise of 90 is a rise") << 0.0 << 90.0 << 90.0;
    QTest::newRow("a rise of 91 is a wrapped fall") << 0.0 << 91.0 << -269.0;
    QTest::newRow("a fall of 270 is a fall") << 170.0 << -100.0 << -270.0;
    QTest::newRow("a fall of 271 is a wrapped rise") << 171.0 << -100.0 << 89.0;
}

void TestCurveMath::groupDelayUnwrapping()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(double, step);
    const MagnitudePhaseCurves curves{{100.0, 200.0}, {0.0, 0.0}, {from, to}};
    const auto delay = groupDelayFromPhase(curves);
    QCOMPARE(delay.first.size(), 1);
    // A falling phase gives a positive delay in ms: a step of -20 degrees over 100 Hz is 1000 * 20
    // / 36000, about 0.56 ms.
    QCOMPARE(delay.first[0], -1000.0 * step / (100.0 * 360.0));
    QCOMPARE(delay.second[0], 150.0);
}

void TestCurveMath::groupDelayOfBiquadAgreesWithScipy()
{
    // A dense logarithmic grid from 20 Hz to 20 kHz, like the simulation's.
    QVector<double> frequencies;
    QJsonArray freqs, mid;
    const int points = 2000;
    for (int i = 0; i < points; ++i) {
        // Neighbouring points differ by a factor of 1000^(1/1999), about 0.35 %, which keeps the
        // phase steps small enough for finite differences to follow the true slope.
        frequencies.append(20.0 * std::pow(1000.0, double(i) / (points - 1)));
        freqs.append(frequencies.last());
    }
    for (int i = 1; i < points; ++i)
        mid.append((frequencies[i - 1] + frequencies[i]) / 2);

    QJsonArray cases;
    // One gentle filter and one with a sharp resonance at 80 Hz, where the delay peaks and changes
    // fastest.
    for (const QJsonObject &filter : {lowPassBiquad(1000.0, 0.7071, 48000.0), lowPassBiquad(80.0, 4.0, 48000.0)}) {
        QJsonObject request = filter;
        request.insert("kind", "biquad");
        request.insert("freqs", freqs);
        request.insert("mid", mid);
        cases.append(request);
    }
    QString error;
    const QJsonArray results = runPythonReference(cases, &error, referenceScript);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    for (const QJsonValue &result : results) {
        GridResult response;
        // The response comes from the script as well, so the comparison tests the phase and delay
        // steps alone, not a filter implementation.
        for (const std::complex<double> &h : complexFromJson(result.toObject()))
            response.first.append(h);
        response.second = frequencies;
        const auto delay = groupDelayFromPhase(responseToGainPhase(response));
        const QJsonArray reference = result.toObject().value("delay_ms").toArray();
        // Equal sizes are required before the loop indexes both by the same i.
        QCOMPARE(delay.first.size(), reference.size());
        double largest = 0.0;
        for (const QJsonValue &v : reference)
            largest = std::max(largest, std::abs(v.toDouble()));
        for (int i = 0; i < reference.size(); ++i) {
            const double expected = reference.at(i).toDouble();
            QCOMPARE(delay.second[i], mid.at(i).toDouble());
            // Finite differences on the dense grid agree to 1 % of the
            // reference, or 1 % of its peak where it nears zero.
            QVERIFY2(std::abs(delay.first[i] - expected) <= 0.01 * std::max(std::abs(expected), 0.01 * largest),
                     qPrintable(QStringLiteral("at %1 Hz: %2 ms, scipy %3 ms")
                                    .arg(delay.second[i])
                                    .arg(delay.first[i])
                                    .arg(expected)));
        }
    }
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCurveMath)
#include "tst_curvemath.moc"
