/*
 * Tests helpers that work on half spectra: n bins from 0 Hz to half the sample rate, belonging to
 * N = 2n - 2 real samples. Synthetic impulses, ramps and constant spectra are chosen so that the
 * expected bin, sample or time can be worked out by hand. The cases cover the sampling description
 * and its bin frequencies, time-domain onset and energy centroid, fractional-octave smoothing, the
 * design window, resampling between grids and interpolation between bins. Many expectations hinge
 * on halves rounding away from zero and on what happens at the first and last bin.
 */
#include "delaytime.h"
#include "realfft.h"
#include "samplingmetadata.h"
#include "spectrumhelpers.h"

#include <QtTest>

#include <armadillo>

#include <cmath>
#include <stdexcept>

using namespace ZevAlgo;

namespace {

// Half spectrum (n bins) of a unit impulse at sample m: e^(-2 pi j k m / N).
arma::cx_fvec impulseSpectrum(int bins, int m)
{
    // For 33 bins N is 64. An impulse at sample 63 then turns the phase by -2 pi * 63 / 64 per
    // bin, which equals a turn of +2 pi / 64.
    const int N = 2 * bins - 2;
    arma::cx_fvec half(bins);
    for (int k = 0; k < bins; ++k)
        half[k] = std::polar(1.0f, float(-2 * M_PI * k * m / N));
    return half;
}

}

class TestSpectrumHelpers : public QObject
{
    Q_OBJECT

private slots:
    void samplingOfTheDefaultGrid();
    void emptySampledResultHasNoPoints();
    void samplingFromDelayRecord();

    void hermitianExtendMirrorsConjugates();
    void onsetAndCentroidOfImpulse_data();
    void onsetAndCentroidOfImpulse();
    void onsetOfSilence();
    void centroidOfZerosIsNaN();

    void smoothingAveragesTheBand();
    void smoothingKeepsBandsInside_data();
    void smoothingKeepsBandsInside();

    void halfHannWindow_data();
    void halfHannWindow();

    void resampleToFinerGrid();
    void resampleToOtherRate();
    void resampleFromUndefinedGrid();

    void interpolationTakesShortWayRound();
    void interpolationOnBinAndOutside();
};

void TestSpectrumHelpers::samplingOfTheDefaultGrid()
{
    const SamplingMetaData sampling;
    QCOMPARE(sampling.sampleRate, 48000.0);
    QCOMPARE(sampling.pointCount, 8193);
    // The step is in radians per second: 24000 Hz spread over 8192 intervals is 2.9296875 Hz,
    // times 2 pi. There is one interval fewer than there are points.
    QCOMPARE(sampling.angularStep, 48000.0 * M_PI / 8192);
    QCOMPARE(sampling.timeOffset, 0.0);
    QCOMPARE(sampling, SamplingMetaData(48000.0, 8193, 0.0));
    const QVector<double> f = binFrequencies(sampling);
    QCOMPARE(f.size(), 8193);
    QCOMPARE(f.first(), 0.0);
    QCOMPARE(f[1], 2.9296875);
    QCOMPARE(f.last(), 24000.0);
}

void TestSpectrumHelpers::emptySampledResultHasNoPoints()
{
    const SampledResult empty = emptySampledResult();
    QVERIFY(empty.first.isEmpty());
    QCOMPARE(empty.second.pointCount, 0);
    QCOMPARE(empty.second.sampleRate, 48000.0);
    // pointCount - 1 is taken unsigned: a tiny but finite step.
    QCOMPARE(empty.second.angularStep, 48000.0 * M_PI / 4294967295.0);
    QVERIFY(binFrequencies(empty.second).isEmpty());
}

void TestSpectrumHelpers::samplingFromDelayRecord()
{
    const SamplingMetaData base(44100.0, 4097, 7.0);
    const SamplingMetaData shifted(UnitConverters::DelayTime{0.001, 20.0, 48000.0}, base);
    // Rate, point count and step come from base, not from the 48000 in the delay record. The
    // record supplies just the offset: 0.001 turns into 1.0 and replaces the 7.0 of base instead
    // of adding to it.
    QCOMPARE(shifted.sampleRate, 44100.0);
    QCOMPARE(shifted.pointCount, 4097);
    QCOMPARE(shifted.angularStep, base.angularStep);
    QCOMPARE(shifted.timeOffset, 1.0);
}

void TestSpectrumHelpers::hermitianExtendMirrorsConjugates()
{
    const arma::cx_fvec half{{1.0f, 0.5f}, {2.0f, -1.0f}, {3.0f, 4.0f}};
    const arma::cx_fvec full = hermitianExtend(half);
    // Three bins extend to 2 * 3 - 2 = 4 elements. Element N - k holds the conjugate of bin k.
    QCOMPARE(int(full.n_elem), 4);
    QCOMPARE(std::complex<float>(full[0]), std::complex<float>(1.0f, 0.5f));
    QCOMPARE(std::complex<float>(full[1]), std::complex<float>(2.0f, -1.0f));
    // The last bin appears once, and in conjugated form, because the mirrored half begins at N /
    // 2. Code that reads this element must expect the flipped sign.
    QCOMPARE(std::complex<float>(full[2]), std::complex<float>(3.0f, -4.0f));
    QCOMPARE(std::complex<float>(full[3]), std::complex<float>(2.0f, 1.0f));

    const arma::cx_vec halfDouble{{1.0, 0.0}, {0.0, 1.0}};
    const arma::cx_vec fullDouble = hermitianExtend(halfDouble);
    QCOMPARE(int(fullDouble.n_elem), 2);
    QCOMPARE(std::complex<double>(fullDouble[1]), std::complex<double>(0.0, -1.0));
    // A single bin gives 2 * 1 - 2 = 0 elements, so the result is empty.
    QCOMPARE(int(hermitianExtend(arma::cx_fvec(1)).n_elem), 0);
}

void TestSpectrumHelpers::onsetAndCentroidOfImpulse_data()
{
    QTest::addColumn<int>("bins");
    QTest::addColumn<int>("position");
    QTest::newRow("sample 100 on the default grid") << 8193 << 100;
    QTest::newRow("sample 0") << 8193 << 0;
    // With 33 bins there are 64 samples, so 63 is the last index. An onset or centroid that took
    // it for sample -1 would fail here.
    QTest::newRow("last sample of a short response") << 33 << 63;
}

void TestSpectrumHelpers::onsetAndCentroidOfImpulse()
{
    QFETCH(int, bins);
    QFETCH(int, position);
    const arma::cx_fvec half = impulseSpectrum(bins, position);
    // An impulse has its whole energy in one sample, so the first sample above the threshold and
    // the energy centroid coincide.
    QCOMPARE(onsetIndex(half), double(position));
    QVERIFY(std::fabs(energyCentroidIndex(half) - position) < 0.01);
    // The double path gets a bound a hundred times tighter than the float path, although its input
    // was rounded to float as well.
    QVERIFY(std::fabs(energyCentroidIndex(arma::cx_vec(arma::conv_to<arma::cx_vec>::from(half))) - position)
            < 1e-4);

    // Against the stored curve: samples -> ms at the curve's rate.
    SampledResult curve;
    curve.second = SamplingMetaData(48000.0, bins);
    for (const std::complex<float> &v : half)
        curve.first.append(v);
    // At 48 kHz a millisecond holds 48 samples, so sample 100 lies at about 2.083 ms. The centroid
    // keeps its bound of 0.01 samples, converted to milliseconds.
    QVERIFY(std::fabs(onsetTimeMs(curve) - position / 48.0) < 1e-12);
    QVERIFY(std::fabs(energyCentroidTimeMs(curve) - position / 48.0) < 0.01 / 48);
}

void TestSpectrumHelpers::onsetOfSilence()
{
    // Nothing exceeds a thousandth of a zero peak: the length.
    QCOMPARE(onsetIndex(arma::cx_fvec(9, arma::fill::zeros)), 16.0);
    QVERIFY_EXCEPTION_THROWN(onsetIndex(arma::cx_fvec()), std::logic_error);
}

void TestSpectrumHelpers::centroidOfZerosIsNaN()
{
    // The sum of the weights is the divisor, so zeros give 0 / 0. Callers have to expect NaN for a
    // silent input.
    QVERIFY(std::isnan(centroid(arma::vec(5, arma::fill::zeros))));
    QVERIFY(std::isnan(centroid(arma::fvec(5, arma::fill::zeros))));
    // Indices count from zero: (1 + 3) / 2 = 2.
    QCOMPARE(centroid(arma::vec{0.0, 1.0, 0.0, 1.0}), 2.0);
    QCOMPARE(centroid(arma::fvec{3.0f}), 0.0);
}

void TestSpectrumHelpers::smoothingAveragesTheBand()
{
    arma::vec x(1000);
    for (arma::uword i = 0; i < x.n_elem; ++i)
        x[i] = std::sin(0.37 * i) + 0.001 * i * i;
    const double spacing = 2.9296875;
    const arma::vec y = smoothFractionalOctave(x, spacing, 3.0);
    QCOMPARE(y.n_elem, x.n_elem);
    // Third-octave bands: bin 100 reaches from 79 to 126.
    QVERIFY(std::fabs(y[100] - arma::mean(x.subvec(79, 126))) < 1e-9);
    // Scaling index 0 by a ratio leaves it at 0, so the first bin is its own band.
    QCOMPARE(y[0], x[0]);
    // Near the top the band is cut at the last bin.
    QVERIFY(std::fabs(y[990] - arma::mean(x.subvec(std::lround(990 / std::cbrt(2.0)), 999))) < 1e-9);
    // One band per octave: bin 1 reaches bins 1 (0.5 rounds away) to 2.
    const arma::vec octave = smoothFractionalOctave(x, spacing, 1.0);
    QVERIFY(std::fabs(octave[1] - (x[1] + x[2]) / 2) < 1e-12);
}

void TestSpectrumHelpers::smoothingKeepsBandsInside_data()
{
    QTest::addColumn<double>("bandsPerOctave");
    QTest::newRow("zero bands: the whole spectrum") << 0.0;
    QTest::newRow("negative bands") << -3.0;
    QTest::newRow("NaN bands") << std::nan("");
}

void TestSpectrumHelpers::smoothingKeepsBandsInside()
{
    QFETCH(double, bandsPerOctave);
    arma::vec x = arma::linspace(1.0, 64.0, 64);
    const arma::vec y = smoothFractionalOctave(x, 10.0, bandsPerOctave);
    QCOMPARE(y.n_elem, x.n_elem);
    QCOMPARE(y[0], x[0]);
    if (bandsPerOctave == 0.0) {
        // Zero bands per octave make the band infinitely wide, so bin 1 averages the values 1 to
        // 64 and gives 32.5. Bin 0 still keeps its own value, as checked above.
        QCOMPARE(y[1], arma::mean(x));
    } else if (bandsPerOctave < 0) {
        // A negative count swaps the lower and upper edge, and the result must be that of the
        // positive count.
        const arma::vec positive = smoothFractionalOctave(x, 10.0, -bandsPerOctave);
        QVERIFY(arma::approx_equal(y, positive, "absdiff", 1e-12));
    } else {
        // For NaN no particular smoothing is promised, just finite values of the right number and
        // an unchanged first bin.
        QVERIFY(y.is_finite());
    }
}

void TestSpectrumHelpers::halfHannWindow_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<float>("fadeIn");
    QTest::addColumn<float>("fadeOut");
    QTest::addColumn<int>("riseEnd");   // first index no longer rising, -1 for none
    QTest::addColumn<int>("fallStart"); // first falling index, length for none

    // Each ramp takes length * fade / 2 samples, rounded down: 5 * 1.0 / 2 gives 2, so the rise
    // ends at index 2 and the fall starts at 5 - 2 = 3. For 512 taps the ramps are 100 / 2 = 50
    // and 156 / 2 = 78 samples, hence 50 and 434.
    QTest::newRow("five samples, full ramps") << 5 << 1.0f << 1.0f << 2 << 3;
    // A design of 512 taps at 5 ms latency and a 40-sample centroid.
    QTest::newRow("512 taps") << 512 << 0.1953125f << 0.3046875f << 50 << 434;
    QTest::newRow("no fade-in") << 16 << 0.0f << 0.5f << 0 << 12;
    QTest::newRow("no fade-out") << 16 << 0.5f << 0.0f << 4 << 16;
    QTest::newRow("one sample") << 1 << 0.0f << 0.0f << 0 << 1;
}

void TestSpectrumHelpers::halfHannWindow()
{
    QFETCH(int, length);
    QFETCH(float, fadeIn);
    QFETCH(float, fadeOut);
    QFETCH(int, riseEnd);
    QFETCH(int, fallStart);

    // The namespace must be spelled out, because inside the class the test slot of the same name
    // hides the function.
    const arma::fvec w = ZevAlgo::halfHannWindow(length, fadeIn, fadeOut);
    QCOMPARE(int(w.n_elem), length);
    QVERIFY(w.is_finite());
    for (int i = 0; i < length; ++i) {
        if (i < riseEnd) {
            // The i == 0 test comes first so that w[i - 1] is not read before the start of the
            // window. In the falling branch, i == fallStart exempts the first sample, which has no
            // earlier falling one to compare with.
            QVERIFY2(w[i] < 1.0f && (i == 0 || w[i] > w[i - 1]), qPrintable(QString::number(i)));
        } else if (i >= fallStart) {
            QVERIFY2(w[i] < 1.0f && (i == fallStart || w[i] < w[i - 1]), qPrintable(QString::number(i)));
        } else {
            QVERIFY2(w[i] == 1.0f, qPrintable(QString::number(i)));
        }
    }
    // The first sample has to be exactly zero, whereas the last one may miss it by float rounding.
    if (riseEnd > 0)
        QCOMPARE(w[0], 0.0f);
    if (fallStart < length)
        QVERIFY(std::fabs(w[length - 1]) < 1e-7f);
    if (length == 5)
        QVERIFY(arma::approx_equal(w, arma::fvec{0.0f, 0.5f, 1.0f, 0.5f, 0.0f}, "absdiff", 1e-7f));
}

void TestSpectrumHelpers::resampleToFinerGrid()
{
    std::vector<std::complex<float>> source;
    for (int k = 0; k < 4097; ++k)
        source.emplace_back(float(k), float(-k));
    const arma::cx_vec r = resampleNearest(source, SamplingMetaData(48000.0, 4097), SamplingMetaData());
    QCOMPARE(int(r.n_elem), 8193);
    QCOMPARE(std::complex<double>(r[0]), std::complex<double>(0.0, 0.0));
    // The target grid is twice as fine, so target bin i sits at source position i / 2 and the loop
    // covers every bin from 1 to 8192.
    for (int k = 1; k <= 4096; ++k) {
        QCOMPARE(r[2 * k - 1].real(), double(k));  // 2k - 1 = k - 0.5 rounds away from zero
        QCOMPARE(r[2 * k].real(), double(k));
    }
}

void TestSpectrumHelpers::resampleToOtherRate()
{
    std::vector<std::complex<float>> source(8193);
    for (int k = 0; k < 8193; ++k)
        source[k] = {float(k + 1), 0.0f};
    const arma::cx_vec r = resampleNearest(source, SamplingMetaData(44100.0, 8193), SamplingMetaData());
    QCOMPARE(int(r.n_elem), 8193);
    // Target bin i lies at source position i * 48000 / 44100. Bin 7526 falls on 8191.57 and takes
    // bin 8192; bin 7527 falls on 8192.65, rounds to 8193 and is past the end, so zeros begin
    // there.
    QCOMPARE(r[7526].real(), 8193.0);  // from source bin 8192
    QVERIFY(r[7525].real() > 0);
    for (int i = 7527; i < 8193; ++i)
        QCOMPARE(std::complex<double>(r[i]), std::complex<double>(0.0, 0.0));
}

void TestSpectrumHelpers::resampleFromUndefinedGrid()
{
    // A reader's sampling before its header is read runs backwards.
    const std::vector<std::complex<float>> source(8193, {1.0f, 0.0f});
    const arma::cx_vec r = resampleNearest(source, SamplingMetaData(-1.0, 8193), SamplingMetaData());
    QCOMPARE(r[0].real(), 1.0);
    // With a rate of -1 the source step is negative: target bin 1 would need source bin -48000.
    // Just bin 0 finds a partner, and the others stay zero.
    QCOMPARE(arma::accu(arma::abs(r.subvec(1, r.n_elem - 1))), 0.0);
    // The length follows the target grid, even if there is no source at all.
    QCOMPARE(int(resampleNearest({}, SamplingMetaData(), SamplingMetaData()).n_elem), 8193);
}

void TestSpectrumHelpers::interpolationTakesShortWayRound()
{
    const std::vector<std::complex<float>> s{{1, 0}, {1, 0}, std::polar(2.0f, 3.0f),
                                             std::polar(8.0f, -3.0f)};
    // From 3 to -3 radians the short way leads through pi and is 0.28 long. Averaging the two
    // angles directly would give 0, the opposite direction.
    const std::complex<float> v = interpolateSpectrum(s, 2.5);
    QVERIFY(std::fabs(std::abs(v) - 4.0f) < 1e-5f);  // geometric mean of 2 and 8
    // The phase may come out just on either side of the jump from pi to -pi, so its absolute value
    // is compared.
    QVERIFY(std::fabs(std::fabs(std::arg(v)) - float(M_PI)) < 1e-3f);
}

void TestSpectrumHelpers::interpolationOnBinAndOutside()
{
    const std::vector<std::complex<float>> s{{3, 4}, {0, 0}, {0, 2}};
    // On a bin the zero neighbour carries no weight.
    const std::complex<float> onBin = interpolateSpectrum(s, 0.0);
    QVERIFY(std::abs(onBin - std::complex<float>(3, 4)) < 1e-5f);
    // The last bin has no right neighbour and answers itself.
    QVERIFY(std::abs(interpolateSpectrum(s, 2.75) - std::complex<float>(0, 2)) < 1e-5f);
    // Valid positions run from 0 up to, but not including, the number of bins. NaN needs its own
    // case because it fails both range comparisons, and an empty spectrum has no valid position.
    QVERIFY_EXCEPTION_THROWN(interpolateSpectrum(s, 3.0), std::out_of_range);
    QVERIFY_EXCEPTION_THROWN(interpolateSpectrum(s, -0.5), std::out_of_range);
    QVERIFY_EXCEPTION_THROWN(interpolateSpectrum(s, std::nan("")), std::out_of_range);
    QVERIFY_EXCEPTION_THROWN(interpolateSpectrum({}, 0.0), std::out_of_range);
}

QTEST_GUILESS_MAIN(TestSpectrumHelpers)
#include "tst_spectrumhelpers.moc"
