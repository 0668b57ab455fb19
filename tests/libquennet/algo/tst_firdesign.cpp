// The FIR design against an independent numpy/scipy reference
// (data/firdesign_reference.py), its windows and phase splice on worked
// cases, its failures, and designs run side by side in the thread pool.
#include "filterdesignerror.h"
#include "firdesign.h"
#include "firdesigncontext.h"
#include "firdesignfixtures.h"
#include "firdesignsteps.h"
#include "firfilter.h"
#include "pythonreference.h"
#include "simplexsearch.h"

#include <QHash>
#include <QThreadPool>
#include <QtConcurrent>
#include <QtTest>

#include <armadillo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

using namespace ZevAlgo;

namespace {

using Cut = BandTarget::Cut;

// The rate of the designed filters; a measurement may have another. 32769 points on it stand for
// 65536 samples, or 0.73 Hz per bin.
const double sampleRate = 48000.0;
// The grid the FIR curves live on.
const SamplingMetaData outputSampling(sampleRate, 32769);

// Stands for a missing band edge; optionalCut() sends a cut without a positive order to the
// reference as null.
const Cut noCut{};
const Cut highPass100{IirFilter::Butterworth, 4, 100.0};
const Cut lowPass2k{IirFilter::LinkwitzRiley, 4, 2000.0};
const Cut lowPass300{IirFilter::LinkwitzRiley, 4, 300.0};

// One complete input of a design. An empty measurement means that no speaker was measured. The
// cases are written as brace lists, so the order of the fields matters.
struct DesignCase
{
    BandTarget target;
    SamplingMetaData measurementSampling;
    std::vector<std::complex<float>> measurement;
    FirDesignParameters params;
};

// Common settings with the latency in seconds. Fields not set here, such as the window switch and
// the optimiser, keep the defaults of the type, and the cases that need other values change them
// afterwards.
FirDesignParameters parameters(int taps, double targetDelay, bool equalize = true)
{
    FirDesignParameters p;
    p.smoothingOctFraction = 3.0;
    p.targetDelay = targetDelay;
    p.targetSpl = 100.0;
    p.taps = taps;
    p.equalizeMeasurement = equalize;
    return p;
}

// The cases the reference designs too, by name.
QVector<QPair<QString, DesignCase>> referenceCases()
{
    // The default grid has 8193 points at 48000 Hz. The coarse one differs in rate and size, so
    // its bins do not fall on those of the design.
    const SamplingMetaData grid;
    const SamplingMetaData coarseGrid(44100.0, 4097);
    const BandTarget band(highPass100, lowPass2k);
    const BandTarget subwoofer(noCut, lowPass300);

    // A latency in taps is the delay times the rate: 5 ms is 240 of 1024 taps, while 20 ms is 960
    // and lies beyond the 512 taps of a later case.
    FirDesignParameters lowPassOnly = parameters(1024, 0.005);
    lowPassOnly.lowPassOnly = true;
    FirDesignParameters unwindowed = parameters(1024, 0.005);
    unwindowed.irWindowing = false;
    FirDesignParameters fine = parameters(1024, 0.004);
    fine.smoothingOctFraction = 12.0;
    fine.targetSpl = 94.0;
    std::vector<std::complex<float>> flatWithoutDc(grid.pointCount, {0.5f, 0.0f});
    // The subwoofer target has no high pass and asks for full level at 0 Hz, just where this
    // speaker gives none.
    flatWithoutDc[0] = 0.0f;

    // The names are the keys of the reference table, so they have to stay unique.
    return {
        {"equalised, 1024 taps, latency inside the taps",
         {band, grid, speakerSpectrum(grid), parameters(1024, 0.005)}},
        {"not equalised", {band, grid, speakerSpectrum(grid), parameters(1024, 0.005, false)}},
        {"no measurement", {band, grid, {}, parameters(512, 0.003)}},
        {"low-pass only", {subwoofer, grid, speakerSpectrum(grid), lowPassOnly}},
        {"low-pass only, flat speaker without DC", {subwoofer, grid, flatWithoutDc, lowPassOnly}},
        {"no windowing", {band, grid, speakerSpectrum(grid), unwindowed}},
        {"latency beyond the taps", {band, grid, speakerSpectrum(grid), parameters(512, 0.02)}},
        {"not equalised, latency beyond the taps", {band, grid, {}, parameters(256, 0.01, false)}},
        {"record's default latency of -1 s", {band, grid, speakerSpectrum(grid), parameters(512, -1.0)}},
        {"deep notch, 1/12 octave", {band, grid, speakerSpectrum(grid, -60.0), fine}},
        {"44.1 kHz measurement of 4097 points, 2048 taps",
         {band, coarseGrid, speakerSpectrum(coarseGrid), parameters(2048, 0.008)}},
    };
}

// A characteristic other than Linkwitz-Riley goes out as Butterworth, so a new case with a third
// kind would need its own word here and in the script.
QJsonObject cutToJson(const Cut &cut)
{
    return {{"kind", cut.characteristic == IirFilter::LinkwitzRiley ? "linkwitz-riley" : "butter"},
            {"order", cut.order},
            {"f", cut.frequency}};
}

QJsonValue optionalCut(const Cut &cut)
{
    return cut.order > 0 ? QJsonValue(cutToJson(cut)) : QJsonValue();
}

// Describes the case for the script in the same units as the C++ side. The optimiser switch is not
// passed on, so the reference answers for the direct design.
QJsonObject designCaseToJson(const DesignCase &c)
{
    QJsonArray re, im;
    for (const std::complex<float> &v : c.measurement) {
        // Widening a float to double is exact, so the script starts from the same measured values.
        re.append(double(v.real()));
        im.append(double(v.imag()));
    }
    const FirDesignParameters &p = c.params;
    return {{"kind", "fir-design"},
            {"fs", sampleRate},
            {"target", QJsonObject{{"low", optionalCut(c.target.low())}, {"high", optionalCut(c.target.high())}}},
            {"measurement",
             QJsonObject{{"fs", c.measurementSampling.sampleRate},
                         {"points", int(c.measurement.size())},
                         {"re", re},
                         {"im", im}}},
            {"params",
             QJsonObject{{"smoothingOctFraction", p.smoothingOctFraction},
                         {"targetDelay", p.targetDelay},
                         {"targetSpl", p.targetSpl},
                         {"taps", p.taps},
                         {"equalizeMeasurement", p.equalizeMeasurement},
                         {"lowPassOnly", p.lowPassOnly},
                         {"irWindowing", p.irWindowing}}}};
}

// A missing key gives an empty vector and an entry that is not a number gives 0, so callers
// compare the size before they index.
std::vector<double> doublesFromJson(const QJsonValue &value)
{
    std::vector<double> values;
    for (const QJsonValue &v : value.toArray())
        values.push_back(v.toDouble());
    return values;
}

std::unique_ptr<FirFilter> design(const DesignCase &c)
{
    return designFirFilter(c.measurement, c.measurementSampling, c.params, c.target, outputSampling);
}

// Stricter than ==: 0.0 and -0.0 differ, while equal NaN patterns match. It is meant for designs
// that must take the same arithmetic path, not for comparisons with the reference.
bool sameBits(const std::vector<float> &a, const std::vector<float> &b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

bool sameBits(const std::vector<std::complex<float>> &a, const std::vector<std::complex<float>> &b)
{
    // sizeof does not evaluate a[0], so empty vectors are allowed. A complex float is two floats
    // side by side, without padding to compare.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0;
}

// What keptEqualisationOnlyForItsSpeaker changes between two designs.
enum DesignChange { OtherTarget, OneBinDiffers, LowPassOnly, OtherSmoothing, OtherMeasurementGrid, OneBinFewer };

// The points of the Legendre basis of a 301-tap design, as the design
// spaces them.
const int legendreTaps301 = 301;
arma::fvec legendreBasisPoints()
{
    // Spaced in single precision. The same values go to scipy, so a difference in the results
    // comes from the polynomials and not from the points.
    return arma::linspace<arma::fvec>(-1.0f, 1.0f, legendreTaps301);
}

// First and last index of the window's samples below 1 in [from, to).
QPair<int, int> rampBounds(const std::vector<float> &window, int from, int to)
{
    // Gives (-1, -1) when no sample is below 1. Samples between the two bounds are not looked at,
    // so callers split a window with two ramps and ask for each half by itself.
    int first = -1, last = -1;
    for (int i = from; i < to; ++i) {
        if (window[i] < 1.0f) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    return {first, last};
}

}

// initTestCase() runs once before the tests and asks the script for everything in one go. If it
// fails, Qt Test skips the rest. The two tests against the script read the members it filled, and
// the others need just the library.
class TestFirDesign : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void matchesReference_data();
    void matchesReference();

    void equalisedSpeakerMeetsTarget();
    void windowOfWorkedExample();
    void negativeLatencyFadesOutTheLastQuarter();
    void latencyBeyondTapsLeavesNoFadeOut();
    void withoutEqualisationSplAndSpeakerDoNotMatter();
    void targetWithinLatencyBecomesPureDelay();
    void phaseSpliceJoinsWithoutStep();

    void refusesTapCounts_data();
    void refusesTapCounts();
    void silentSpeakerFailsTheDesign();
    void measuredNonNumbersCountAsSilence();
    void refusesUndefinedSamplings();
    void failureCrossesFromWorkerThread();

    void identityAndStoredTaps();

    void concurrentDesignsEqualLoneDesigns();
    void keptEqualisationOnlyForItsSpeaker_data();
    void keptEqualisationOnlyForItsSpeaker();

    void legendreBasisMatchesScipy();
    void errorOfPureDelays();
    void magnitudeDbFloorsAt80dBBelowOne();
    void optimisedDesignImprovesOnDirect();

private:
    // Answers of the script by case name.
    QHash<QString, QJsonObject> m_reference;
    QJsonObject m_legendreReference;
};

void TestFirDesign::initTestCase()
{
    QJsonArray cases;
    // Kept in one list, because the answers are matched to the names by index further down.
    const auto named = referenceCases();
    for (const auto &entry : named)
        cases.append(designCaseToJson(entry.second));
    QJsonArray x;
    for (float v : arma::fvec(legendreBasisPoints()))
        x.append(double(v));
    // Goes in after the design cases, so its answer is the last one.
    cases.append(QJsonObject{{"kind", "legendre"}, {"x", x}, {"degrees", legendreTermCount}});
    QString error;
    const QJsonArray results = runPythonReference(cases, &error, QStringLiteral("firdesign_reference.py"));
    // The list of cases is not empty, so an empty answer can only mean an error.
    QVERIFY2(!results.isEmpty(), qPrintable(error));
    for (int i = 0; i < named.size(); ++i)
        m_reference.insert(named.at(i).first, results.at(i).toObject());
    m_legendreReference = results.last().toObject();
}

void TestFirDesign::matchesReference_data()
{
    QTest::addColumn<QString>("name");
    for (const auto &entry : referenceCases())
        QTest::newRow(qPrintable(entry.first)) << entry.first;
}

// Compares taps, window and start of the phase splice with the independent design. The row carries
// just the name; the case itself is built anew.
void TestFirDesign::matchesReference()
{
    QFETCH(QString, name);
    DesignCase designCase = [&name] {
        for (const auto &entry : referenceCases()) {
            if (entry.first == name)
                return entry.second;
        }
        // Ends the program, which is why this path of the lambda returns nothing.
        qFatal("no case %s", qPrintable(name));
    }();
    const QJsonObject reference = m_reference.value(name);
    const std::vector<double> expectedTaps = doublesFromJson(reference.value("taps"));
    const std::vector<double> expectedWindow = doublesFromJson(reference.value("window"));

    const std::unique_ptr<FirFilter> filter = design(designCase);
    const std::vector<float> &taps = filter->coefficients();
    QCOMPARE(int(taps.size()), designCase.params.taps);
    // Both sizes are settled before the loop indexes the two vectors together.
    QCOMPARE(int(expectedTaps.size()), designCase.params.taps);
    QCOMPARE(filter->sampling(), outputSampling);

    // The phase splice starts where the reference's does.
    const SamplingMetaData g = firDesignGrid(sampleRate);
    const arma::cx_vec T = targetOnGrid(designCase.target, g);
    // The last argument leaves the top hundredth of the bins out of the search; for 8193 points
    // that is 81.
    QCOMPARE(delayPhaseStartIndex(arma::arg(T), g, designCase.params.targetDelay, g.pointCount / 100),
             reference.value("start").toInt());

    double peak = 0.0, deviation = 0.0;
    int worst = 0;
    // One pass finds the largest reference tap and the largest difference with its index, for the
    // message.
    for (size_t i = 0; i < taps.size(); ++i) {
        peak = std::max(peak, std::abs(expectedTaps[i]));
        if (std::abs(taps[i] - expectedTaps[i]) > deviation) {
            deviation = std::abs(taps[i] - expectedTaps[i]);
            worst = int(i);
        }
    }
    // Without this, a reference of zeros would agree with a design of zeros.
    QVERIFY(peak > 0.0);
    // The limit is relative to the peak and not to the single tap, since taps far from the peak
    // are tiny and carry rounding of the order of the largest ones.
    QVERIFY2(deviation <= 1e-5 * peak,
             qPrintable(QStringLiteral("tap %1: %2, reference %3 (peak %4)")
                            .arg(worst)
                            .arg(double(taps[worst]), 0, 'g', 9)
                            .arg(expectedTaps[worst], 0, 'g', 9)
                            .arg(peak)));

    // Window weights lie between 0 and 1, so an absolute limit fits them.
    const std::vector<float> &window = filter->window();
    QCOMPARE(window.size(), expectedWindow.size());
    for (size_t i = 0; i < window.size(); ++i)
        QVERIFY2(std::abs(window[i] - expectedWindow[i]) <= 1e-6, qPrintable(QString::number(i)));
}

void TestFirDesign::equalisedSpeakerMeetsTarget()
{
    // FIR times speaker is the target at 100 dB SPL (2 Pa) with the 5 ms
    // latency, in the band where the smoothing and window do not reach the
    // target's edges.
    const SamplingMetaData grid;
    const std::vector<std::complex<float>> speaker = speakerSpectrum(grid);
    const DesignCase c{BandTarget(highPass100, lowPass2k), grid, speaker, parameters(2048, 0.005)};
    const std::unique_ptr<FirFilter> filter = design(c);
    for (double hz : {300.0, 500.0, 700.0, 1000.0, 1400.0}) {
        const double w = 2 * M_PI * hz;
        // The speaker is known at its bins, so the test moves to the nearest one: 300 Hz becomes
        // bin 102, or 298.8 Hz. Such a bin is also a point of the output grid, whose bins are four
        // times as narrow, so response() adds no rounding of its own.
        const int bin = int(std::lround(w / grid.angularStep));
        const std::complex<double> s(speaker[bin].real(), speaker[bin].imag());
        const std::complex<double> expected = 2.0 * std::abs(c.target.response(bin * grid.angularStep));
        // Speaker and filter are multiplied, then the 5 ms are turned back. What is left has to be
        // real and positive, because the design replaces the target's phase by the latency in this
        // band.
        const std::complex<double> result = filter->response(bin * grid.angularStep) * s
            * std::polar(1.0, bin * grid.angularStep * 0.005);
        const double levelDb = 20 * std::log10(std::abs(result) / std::abs(expected));
        QVERIFY2(std::abs(levelDb) < 0.5, qPrintable(QStringLiteral("%1 Hz: %2 dB").arg(hz).arg(levelDb)));
        QVERIFY2(std::abs(std::arg(result)) < 0.1, qPrintable(QStringLiteral("%1 Hz: %2 rad").arg(hz).arg(std::arg(result))));
    }
}

// Shows how latency and centroid divide the window. The ramps found here match a quarter of the
// stretch on either side of x: 511 * 0.390625 / 4 = 49.9 gives taps 0 to 49, and 511 - 511 *
// 0.609375 / 4 = 433.2 gives taps 434 to 511.
void TestFirDesign::windowOfWorkedExample()
{
    // A speaker that is a pure delay of 40 samples has its energy centroid at
    // 40: x = (48000 * 0.005 - 40) / 512 = 0.390625.
    const SamplingMetaData grid;
    std::vector<std::complex<float>> delayed(grid.pointCount);
    for (int i = 0; i < grid.pointCount; ++i)
        delayed[i] = std::polar(1.0f, float(-i * grid.angularStep * 40 / sampleRate));
    // Measurement and design are both at 48000 Hz, so 40 samples mean the same delay in both.
    const DesignCase c{BandTarget(highPass100, lowPass2k), grid, delayed, parameters(512, 0.005)};

    const std::vector<float> window = design(c)->window();
    QCOMPARE(int(window.size()), 512);
    // The halves are asked separately, as both ramps fall below 1.
    QCOMPARE(rampBounds(window, 0, 256), qMakePair(0, 49));
    QCOMPARE(rampBounds(window, 256, 512), qMakePair(434, 511));
    QCOMPARE(window[0], 0.0f);
    QCOMPARE(window[511], 0.0f);
}

void TestFirDesign::negativeLatencyFadesOutTheLastQuarter()
{
    const DesignCase c{BandTarget(highPass100, lowPass2k), SamplingMetaData(), {}, parameters(512, -1.0)};
    const std::unique_ptr<FirFilter> filter = design(c);
    // No fade-in; the fade-out starts at ceil(0.75 * 511) = 384.
    QCOMPARE(rampBounds(filter->window(), 0, 512), qMakePair(384, 511));
    // With no fade-in the rising ramp has length 0; a division by it would show up here as NaN.
    QVERIFY(arma::fvec(filter->coefficients()).is_finite());
}

void TestFirDesign::latencyBeyondTapsLeavesNoFadeOut()
{
    // x = 48000 * 0.02 / 256 > 1: the falling ramp has length 0 and must not
    // divide by it.
    const DesignCase c{BandTarget(highPass100, lowPass2k), SamplingMetaData(), {}, parameters(256, 0.02, false)};
    const std::unique_ptr<FirFilter> filter = design(c);
    const std::vector<float> &window = filter->window();
    // The fade-in covers (M / 2) / 2 = 63.75 taps.
    QCOMPARE(rampBounds(window, 0, 256), qMakePair(0, 63));
    // The last tap keeps its full weight, where an ordinary window would end at 0.
    QCOMPARE(window.back(), 1.0f);
    QVERIFY(arma::fvec(filter->coefficients()).is_finite());
}

// The two cases differ in speaker, level and smoothing, and share target, latency and tap count.
// With equalisation off, the three must not enter the arithmetic at all, so even the last bit has
// to agree.
void TestFirDesign::withoutEqualisationSplAndSpeakerDoNotMatter()
{
    const SamplingMetaData grid;
    const BandTarget band(highPass100, lowPass2k);
    const DesignCase quiet{band, grid, {}, parameters(1024, 0.005, false)};
    DesignCase loud{band, grid, speakerSpectrum(grid, -30.0), parameters(1024, 0.005, false)};
    loud.params.targetSpl = 120.0;
    loud.params.smoothingOctFraction = 6.0;

    const std::unique_ptr<FirFilter> a = design(quiet);
    const std::unique_ptr<FirFilter> b = design(loud);
    QVERIFY(sameBits(a->coefficients(), b->coefficients()));
    QVERIFY(sameBits(a->window(), b->window()));
}

void TestFirDesign::targetWithinLatencyBecomesPureDelay()
{
    // A flat target with a group delay of 1 ms never exceeds a latency of
    // 2 ms: the whole target becomes |T| with the latency's phase.
    const SamplingMetaData g = firDesignGrid(sampleRate);
    arma::cx_vec T(g.pointCount);
    // The magnitude rises from bin to bin, so a splice that touched it or moved it by a bin would
    // be noticed.
    for (int i = 0; i < g.pointCount; ++i)
        T[i] = std::polar(0.5 + i * 1e-4, -i * g.angularStep * 0.001);
    // Start 0 means that no bin keeps the phase of the target.
    QCOMPARE(delayPhaseStartIndex(arma::arg(T), g, 0.002, 81), 0);

    const arma::cx_vec spliced = replaceTargetPhaseByDelay(T, g, 0.002);
    for (int i = 0; i < g.pointCount; i += 97) {
        const std::complex<double> expected = std::polar(std::abs(T[i]), -i * g.angularStep * 0.002);
        QVERIFY2(std::abs(spliced[i] - expected) < 1e-9, qPrintable(QString::number(i)));
    }
}

void TestFirDesign::phaseSpliceJoinsWithoutStep()
{
    // A group delay of 3 ms up to bin 1000 and 0 above, against a latency of
    // 1 ms: the target keeps its phase up to bin 1000, shifted to meet the
    // latency's phase there.
    const SamplingMetaData g = firDesignGrid(sampleRate);
    arma::cx_vec T(g.pointCount);
    for (int i = 0; i < g.pointCount; ++i)
        T[i] = std::polar(1.0, -std::min(i, 1000) * g.angularStep * 0.003);
    const arma::vec phi = arma::arg(T);
    // The start is where the group delay stops exceeding the latency, seen from the top of the
    // band.
    QCOMPARE(delayPhaseStartIndex(phi, g, 0.001, 81), 1000);
    // The top m bins are left out of the search: here all but bins 0 to 898.
    QCOMPARE(delayPhaseStartIndex(phi, g, 0.001, g.pointCount - 900), 899);

    const arma::cx_vec spliced = replaceTargetPhaseByDelay(T, g, 0.001);
    const double step = g.angularStep * 0.001;
    for (int i : {0, 1, 500, 999, 1000, 1001, 5000, 8192}) {
        // Below the start the target's own phase is moved by one constant. At i = 1000 both
        // branches give -1000 * step, which is the join without a step.
        const double expected = i < 1000 ? phi[i] - (phi[1000] + 1000 * step) : -i * step;
        // arg() gives phases within one turn, while the expected ones run on. Turning back by the
        // expected phase and taking the rest compares them regardless of whole turns.
        QVERIFY2(std::abs(std::arg(spliced[i] * std::polar(1.0, -expected))) < 1e-9,
                 qPrintable(QString::number(i)));
    }
}

// The accepted range is 1 to 16384, tested at both ends and one step beyond each, plus a negative
// count.
void TestFirDesign::refusesTapCounts_data()
{
    QTest::addColumn<int>("taps");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("0") << 0 << false;
    QTest::newRow("-5") << -5 << false;
    QTest::newRow("16385, one beyond the impulse response") << 16385 << false;
    QTest::newRow("1") << 1 << true;
    QTest::newRow("16384, the whole impulse response") << 16384 << true;
}

void TestFirDesign::refusesTapCounts()
{
    QFETCH(int, taps);
    QFETCH(bool, accepted);
    const DesignCase c{BandTarget(highPass100, lowPass2k), SamplingMetaData(), {}, parameters(taps, 0.005, false)};
    if (!accepted) {
        try {
            design(c);
            QFAIL("no error");
        } catch (const FilterDesignError &e) {
            // The message has to name the refused number, so that a user can see which setting
            // caused it.
            QVERIFY2(e.message().contains(QString::number(taps)), e.what());
        }
        return;
    }
    // The accepted ends of the range must give usable taps too; a single tap leaves a window with
    // no length to spread its ramps over.
    const std::unique_ptr<FirFilter> filter = design(c);
    QCOMPARE(int(filter->coefficients().size()), taps);
    QVERIFY(arma::fvec(filter->coefficients()).is_finite());
}

void TestFirDesign::silentSpeakerFailsTheDesign()
{
    const SamplingMetaData grid;
    const std::vector<std::complex<float>> silence(grid.pointCount);
    // Low-pass only treats the speaker differently, so both paths have to notice that there is
    // nothing to divide by.
    for (bool lowPassOnly : {false, true}) {
        DesignCase c{BandTarget(highPass100, lowPass2k), grid, silence, parameters(512, 0.005)};
        c.params.lowPassOnly = lowPassOnly;
        QVERIFY_EXCEPTION_THROWN(design(c), FilterDesignError);
    }
    // A measurement grid that runs backwards reaches no bin: silent too.
    DesignCase backwards{BandTarget(highPass100, lowPass2k), SamplingMetaData(-48000.0, 8193),
                         speakerSpectrum(grid), parameters(512, 0.005)};
    // The values themselves are those of an ordinary speaker; the negative rate alone makes the
    // design fail.
    QVERIFY_EXCEPTION_THROWN(design(backwards), FilterDesignError);
}

void TestFirDesign::measuredNonNumbersCountAsSilence()
{
    // A low pass at the Nyquist frequency leaves 0 / 0 in a speaker's last
    // bin. The design takes it for silence: the taps and window of a 0
    // there, and no boost of the top third of an octave, whose smoothing
    // reaches that bin.
    const SamplingMetaData grid;
    std::vector<std::complex<float>> speaker = speakerSpectrum(grid);
    // Without a low pass the target asks for level up to the top of the band, so the last bin has
    // a say in the taps.
    const DesignCase measured{BandTarget(highPass100, noCut), grid, speaker, parameters(2048, 0.005)};
    DesignCase broken = measured;
    broken.measurement.back() = {std::nanf(""), std::nanf("")};
    DesignCase silent = measured;
    silent.measurement.back() = {};

    const std::unique_ptr<FirFilter> fromBroken = design(broken);
    const std::unique_ptr<FirFilter> fromSilent = design(silent);
    const std::unique_ptr<FirFilter> fromMeasured = design(measured);
    // NaN and 0 must give the same bits, window included, since the centroid that shapes the
    // window is taken from the same spectrum.
    QVERIFY(sameBits(fromBroken->coefficients(), fromSilent->coefficients()));
    QVERIFY(sameBits(fromBroken->window(), fromSilent->window()));
    // The third of an octave below 24000 Hz begins at 19049 Hz, so the last two frequencies lie
    // inside it and the others below.
    for (double hz : {12000.0, 18000.0, 19000.0, 19500.0, 20000.0}) {
        const double w = 2 * M_PI * hz;
        const double differenceDb =
            20 * std::log10(std::abs(fromBroken->response(w)) / std::abs(fromMeasured->response(w)));
        QVERIFY2(std::abs(differenceDb) < 0.5, qPrintable(QStringLiteral("%1 Hz: %2 dB").arg(hz).arg(differenceDb)));
    }
}

void TestFirDesign::refusesUndefinedSamplings()
{
    const BandTarget band(highPass100, lowPass2k);
    // Equalisation is off and there is no measurement, so a failure below can come from nothing
    // but the output sampling or the latency.
    const FirDesignParameters p = parameters(512, 0.005, false);
    // A single point leaves no interval between bins, and NaN is neither positive nor negative, so
    // a test for values up to 0 alone would miss it.
    for (const SamplingMetaData &bad : {SamplingMetaData(0.0, 32769), SamplingMetaData(-48000.0, 32769),
                                        SamplingMetaData(std::nan(""), 32769), SamplingMetaData(48000.0, 1)}) {
        QVERIFY_EXCEPTION_THROWN(designFirFilter({}, SamplingMetaData(), p, band, bad), FilterDesignError);
    }
    // An undefined latency gives an undefined target.
    FirDesignParameters undefinedDelay = p;
    undefinedDelay.targetDelay = std::numeric_limits<double>::quiet_NaN();
    QVERIFY_EXCEPTION_THROWN(designFirFilter({}, SamplingMetaData(), undefinedDelay, band, outputSampling),
                             FilterDesignError);
}

// Qt Concurrent carries exceptions derived from QException over to the waiting thread with their
// own type. Another exception would arrive as QUnhandledException and miss the catch below.
void TestFirDesign::failureCrossesFromWorkerThread()
{
    const SamplingMetaData grid;
    // The measurement is made of zeros, the silent speaker that fails a design.
    const DesignCase c{BandTarget(highPass100, lowPass2k), grid, std::vector<std::complex<float>>(grid.pointCount),
                       parameters(512, 0.005)};
    // The result is a shared pointer because a QFuture hands out copies, which a unique pointer
    // does not allow.
    QFuture<std::shared_ptr<FirFilter>> future =
        QtConcurrent::run(QThreadPool::globalInstance(), [c] { return std::shared_ptr<FirFilter>(design(c)); });
    try {
        // Waits and rethrows what the worker threw.
        future.waitForFinished();
        QFAIL("no error");
    } catch (const ZevException &e) {
        QVERIFY2(e.message().contains(QStringLiteral("not numbers")), e.what());
    }
}

void TestFirDesign::identityAndStoredTaps()
{
    const std::unique_ptr<FirFilter> identity = identityFir(1, outputSampling);
    QCOMPARE(identity->coefficients(), std::vector<float>{1.0f});
    QVERIFY(identity->window().empty());
    for (const std::complex<float> &v : identity->sampledResponse())
        QCOMPARE(v, std::complex<float>(1.0f, 0.0f));
    // A single 1 followed by zeros passes the signal without delay, whatever the length.
    QCOMPARE(identityFir(3, SamplingMetaData())->coefficients(), (std::vector<float>{1.0f, 0.0f, 0.0f}));
    // A wrong count is an out_of_range here, not the FilterDesignError that a design throws.
    QVERIFY_EXCEPTION_THROWN(identityFir(0, outputSampling), std::out_of_range);

    // Two taps 1, 1 have the response 1 + e^(-j w / fs): 2 at 0 Hz, 0 at fs / 2.
    const SamplingMetaData grid;
    // The window is stored next to the taps and not multiplied in: the response at 0 Hz is 1 + 1 =
    // 2, where weighted taps would give 1.
    const std::unique_ptr<FirFilter> pair = firFromTaps({1.0f, 1.0f}, grid, {0.5f, 0.5f});
    QCOMPARE(pair->window(), (std::vector<float>{0.5f, 0.5f}));
    QCOMPARE(pair->sampledResponse().front(), std::complex<float>(2.0f, 0.0f));
    QVERIFY(std::abs(pair->sampledResponse().back()) < 1e-6f);
}

// Compares designs from the pool with the same ones made on this thread, bit for bit. State shared
// between designs, such as kept equalisations, must therefore not leak from one into another.
void TestFirDesign::concurrentDesignsEqualLoneDesigns()
{
    // Tasks hold copies of the cases, whose targets share their filters with
    // the originals, as the design tasks of the curve calculators do.
    QVector<DesignCase> cases;
    for (const auto &entry : referenceCases())
        cases << entry.second;
    // Each case appears twice, so the pool also gets pairs of designs for the same speaker.
    cases += cases;

    QVector<QFuture<std::shared_ptr<FirFilter>>> futures;
    for (const DesignCase &c : cases)
        futures << QtConcurrent::run(QThreadPool::globalInstance(), [c] { return std::shared_ptr<FirFilter>(design(c)); });

    for (int i = 0; i < cases.size(); ++i) {
        const std::unique_ptr<FirFilter> alone = design(cases[i]);
        // Blocks until that task is done and rethrows its failure, if it had one.
        const std::shared_ptr<FirFilter> together = futures[i].result();
        QVERIFY2(sameBits(alone->coefficients(), together->coefficients()), qPrintable(QString::number(i)));
        QVERIFY2(sameBits(alone->window(), together->window()), qPrintable(QString::number(i)));
        QVERIFY2(sameBits(alone->sampledResponse(), together->sampledResponse()), qPrintable(QString::number(i)));
    }
}

void TestFirDesign::keptEqualisationOnlyForItsSpeaker_data()
{
    // A design right after another one's, which leaves its speaker's
    // equalisation behind, against the same design made after every kept
    // equalisation has been pushed out: bit for bit the same, whether the
    // kept one applies (same speaker and magnitude settings) or not.
    QTest::addColumn<int>("change");
    QTest::newRow("same speaker, other target, latency and level") << int(OtherTarget);
    QTest::newRow("one measured bin differs") << int(OneBinDiffers);
    QTest::newRow("low-pass only") << int(LowPassOnly);
    QTest::newRow("other smoothing") << int(OtherSmoothing);
    QTest::newRow("same values on another measurement grid") << int(OtherMeasurementGrid);
    QTest::newRow("one bin fewer") << int(OneBinFewer);
}

// Makes the second design twice, once straight after the first and once with the kept
// equalisations replaced. A key that forgot one of the inputs varied here would reuse the wrong
// equalisation in the first of the two.
void TestFirDesign::keptEqualisationOnlyForItsSpeaker()
{
    QFETCH(int, change);
    const SamplingMetaData grid;
    const DesignCase first{BandTarget(highPass100, lowPass2k), grid, speakerSpectrum(grid), parameters(1024, 0.005)};
    DesignCase second = first;
    switch (change) {
    case OtherTarget:
        // Target, latency and level change while speaker and smoothing stay, so this is the row in
        // which the kept equalisation still applies.
        second.target = BandTarget(lowPass300, lowPass2k);
        second.params.targetDelay = 0.004;
        second.params.targetSpl = 90.0;
        break;
    case OneBinDiffers:
        // Twice the value, or 6 dB, in the bin at 1172 Hz.
        second.measurement[400] *= 2.0f;
        break;
    case LowPassOnly:
        second.params.lowPassOnly = true;
        break;
    case OtherSmoothing:
        second.params.smoothingOctFraction = 6.0;
        break;
    case OtherMeasurementGrid:
        // The same numbers now mean half the frequency: bin 400 moves from 1172 Hz to 586 Hz. A
        // comparison of the values alone would not see it.
        second.measurementSampling = SamplingMetaData(24000.0, grid.pointCount);
        break;
    case OneBinFewer:
        // 8192 values are left, equal to the first ones of the kept measurement, so the length has
        // to count as well.
        second.measurement.pop_back();
        break;
    }
    // Run for what it leaves behind; the filter itself is dropped. No other design may come
    // between this one and the next.
    design(first);
    const std::unique_ptr<FirFilter> afterFirst = design(second);

    // As many new speakers as equalisations are kept. The second argument differs in each round,
    // so no round can reuse the entry of an earlier one.
    for (int k = 0; k < firDesignKeptEqualisations; ++k)
        design({first.target, grid, speakerSpectrum(grid, -1.0 - k), parameters(64, 0.001)});
    const std::unique_ptr<FirFilter> alone = design(second);

    QVERIFY(sameBits(afterFirst->coefficients(), alone->coefficients()));
    QVERIFY(sameBits(afterFirst->window(), alone->window()));
    QVERIFY(sameBits(afterFirst->sampledResponse(), alone->sampledResponse()));
}

// Column l - 1 holds the associated Legendre function of degree l and order 1, one row per tap.
// Tap 150 of 301 lies at x = 0, where degree 1 is -1 because of the sign mentioned below.
void TestFirDesign::legendreBasisMatchesScipy()
{
    // scipy's lpmv carries the Condon-Shortley phase, as Boost's legendre_p does.
    const arma::fmat basis = legendreBasis(legendreTaps301);
    QCOMPARE(int(basis.n_rows), legendreTaps301);
    QCOMPARE(int(basis.n_cols), legendreTermCount);
    const QJsonArray degrees = m_legendreReference.value("p").toArray();
    QCOMPARE(degrees.size(), legendreTermCount);
    for (int l = 1; l <= legendreTermCount; ++l) {
        const std::vector<double> expected = doublesFromJson(degrees.at(l - 1));
        QCOMPARE(int(expected.size()), legendreTaps301);
        for (int j = 0; j < legendreTaps301; ++j) {
            // Relative above 1 and absolute below it: these functions grow with the degree, while
            // near their zeros a relative limit would ask for more than single precision holds. An
            // expected 50 may be off by 1e-4.
            const double tolerance = 2e-6 * std::max(1.0, std::abs(expected[j]));
            QVERIFY2(std::abs(basis(j, l - 1) - expected[j]) <= tolerance,
                     qPrintable(QStringLiteral("P(%1, 1) at tap %2: %3, scipy %4")
                                    .arg(l)
                                    .arg(j)
                                    .arg(double(basis(j, l - 1)))
                                    .arg(expected[j])));
        }
        // Zero at both ends, so that the optimiser keeps the first and last taps.
        QCOMPARE(basis(0, l - 1), 0.0f);
        // Order 1 carries the factor sqrt(1 - x^2), which vanishes at x = -1 and x = 1.
        QCOMPARE(basis(legendreTaps301 - 1, l - 1), 0.0f);
    }
}

void TestFirDesign::errorOfPureDelays()
{
    // R M a pure delay of 5 ms with the magnitude of D: no level error, and a
    // phase slope of -5 ms in every bin, which is 10 ms from the latency of
    // +5 ms; a slope of +5 ms meets it.
    const SamplingMetaData g = firDesignGrid(sampleRate);
    const arma::vec absD(g.pointCount, arma::fill::ones);
    const arma::cx_vec M(g.pointCount, arma::fill::ones);
    arma::cx_vec delayed(g.pointCount), advanced(g.pointCount);
    for (int i = 0; i < g.pointCount; ++i) {
        // A delay of 5 ms turns the phase by -w * 0.005, so its slope over w is -0.005 s; the
        // conjugate has the opposite slope.
        delayed[i] = std::polar(1.0, -i * g.angularStep * 0.005);
        advanced[i] = std::conj(delayed[i]);
    }
    const arma::vec slope = phaseSlope(delayed, g);
    // Bin 0 has no lower neighbour to take a slope from and holds 0, so the comparison below
    // leaves it out.
    QCOMPARE(slope[0], 0.0);
    QVERIFY(arma::approx_equal(slope.tail(g.pointCount - 1), arma::vec(g.pointCount - 1, arma::fill::value(-0.005)),
                               "absdiff", 1e-12));

    double e2 = 0.0;
    // Squared delay errors are weighted by 1 / f, with f held between 20 and 20000 Hz. A bin at
    // 1000 Hz adds 0.0001 / 1000 = 1e-7, and bins below 20 Hz count as if they were at 20 Hz.
    for (int i = 1; i < g.pointCount; ++i)
        e2 += 0.01 * 0.01 / std::clamp(i * g.angularStep / (2 * M_PI), 20.0, 20000.0);
    // With equal magnitudes the level part is 0, so the whole error is the delay part with its
    // factor of 1000 under the root.
    QVERIFY(std::abs(firDesignError(absD, delayed, M, g, 0.005) - std::sqrt(1000 * e2)) < 1e-9);
    QVERIFY(firDesignError(absD, advanced, M, g, 0.005) < 1e-9);
}

void TestFirDesign::magnitudeDbFloorsAt80dBBelowOne()
{
    // 0 would be minus infinity and 1e-5 would be -100 dB; both are held at -80 dB, which 1e-4
    // reaches by itself.
    const arma::vec level = magnitudeDb(arma::vec{0.0, 1e-5, 1e-4, 1.0, 10.0});
    QVERIFY(arma::approx_equal(level, arma::vec{-80.0, -80.0, -80.0, 0.0, 20.0}, "absdiff", 1e-12));
}

void TestFirDesign::optimisedDesignImprovesOnDirect()
{
    // Without equalisation the design spectrum is the spliced target and the
    // speaker is 1, so the search can be repeated here step by step.
    DesignCase c{BandTarget(highPass100, lowPass2k), SamplingMetaData(), {}, parameters(256, 0.004, false)};
    // The same case with and without the optimiser; the direct taps are the starting point of the
    // search.
    const std::unique_ptr<FirFilter> direct = design(c);
    c.params.useOptimizer = true;
    const std::unique_ptr<FirFilter> optimised = design(c);

    const SamplingMetaData g = firDesignGrid(sampleRate);
    // Rebuilds the design spectrum from the public steps, in the order the design uses them.
    const arma::cx_vec D = replaceTargetPhaseByDelay(targetOnGrid(c.target, g), g, c.params.targetDelay);
    const arma::cx_vec Ms(g.pointCount, arma::fill::ones);
    const arma::fvec window(direct->window());
    SimplexResult search;
    // Hands out the details of the search, which the finished filter does not keep.
    const arma::fvec taps = optimisedFirTaps(D, g, window, Ms, c.params.targetDelay, &search);
    // Equal bits show that the design runs this very search on the same inputs.
    QVERIFY(sameBits(arma::conv_to<std::vector<float>>::from(taps), optimised->coefficients()));
    QVERIFY(sameBits(direct->window(), optimised->window()));

    const std::vector<float> &before = direct->coefficients();
    const std::vector<float> &after = optimised->coefficients();
    QVERIFY(arma::fvec(after).is_finite());
    // The basis is 0 at both ends, so no combination of its terms can move the first or last tap.
    QCOMPARE(after.front(), before.front());
    QCOMPARE(after.back(), before.back());
    // Guards against a search that returns its starting point and would pass the other checks.
    QVERIFY(!sameBits(after, before));

    // The search rates trials in the context's buffers, as the filters of
    // those taps would answer.
    FirDesignContext context(g);
    // If the buffered path differed from a real filter, the search would optimise something other
    // than what it delivers.
    QVERIFY(sameBits(context.sampledResponse(taps), context.makeFirFilter(after)->sampledResponse()));

    // The search starts at the direct design and keeps its best vertex.
    const arma::fmat basis = legendreBasis(int(window.n_elem));
    // With zero for each coefficient the correction vanishes, so the objective rates the direct
    // taps themselves.
    const double directError = firDesignObjective(arma::vec(legendreTermCount, arma::fill::zeros), arma::fvec(before),
                                                  basis, context, arma::abs(D), Ms, c.params.targetDelay);
    // Not greater is enough, since a simplex search that keeps its best vertex cannot end above
    // its start.
    QVERIFY2(search.value <= directError, qPrintable(QStringLiteral("%1 > %2").arg(search.value).arg(directError)));
    QVERIFY(std::isfinite(search.value));
    // 200 evaluations per coefficient, and as many more as a simplex has vertices: one above the
    // number of coefficients.
    QVERIFY2(search.evaluations <= 200u * legendreTermCount + legendreTermCount + 1,
             qPrintable(QString::number(search.evaluations)));
}

// Starts the tests with a core application, so no display is needed. The moc include below belongs
// to the class defined in this source file.
QTEST_GUILESS_MAIN(TestFirDesign)
#include "tst_firdesign.moc"
