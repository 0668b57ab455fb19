/*
 * Checks biquad, IIR, FIR, bypass and serial filters against closed formulas and edge cases,
 * mostly through their complex response at an angular frequency. Helpers turn Hz into angular
 * frequency, spread test points over the band and collect warnings, either from Qt's message
 * handler or from the standard error descriptor. Cascaded designs are checked twice: their
 * sections against a normalised prototype, and their summed effect at the design frequency. Both
 * kinds of capture redirect something that belongs to the whole process, so a test puts it back
 * before it judges what was collected.
 */
#include "biquadfilter.h"
#include "bypassfilter.h"
#include "filterdesignerror.h"
#include "firfilter.h"
#include "iirfilter.h"
#include "realfft.h"
#include "serialfilter.h"

#include <QtTest>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <stdexcept>

#include <unistd.h>

using namespace ZevAlgo;

namespace {

// 8193 points stand for 16384 samples, so a bin is 48000 / 16384 = 2.93 Hz wide and the last one,
// 8192, lies at 24000 Hz.
const SamplingMetaData grid;  // 48000 Hz, 8193 points

// The responses take angular frequency in rad/s, while the tests think in Hz.
double w(double hz)
{
    return 2 * M_PI * hz;
}

// Frequencies across the band, Nyquist included.
QVector<double> sweep()
{
    QVector<double> f;
    // Steps by a constant ratio, as hearing does: i = 0 gives 5 Hz, i = 30 gives 346 Hz and i = 60
    // gives 24000 Hz. The divisor must stay a floating-point number, or the exponent would be 0 up
    // to the last step.
    for (int i = 0; i <= 60; ++i)
        f << 5.0 * std::pow(24000.0 / 5.0, i / 60.0);
    return f;
}

// Qt's message handler is a plain function without a user pointer, so the texts collect here. A
// test clears the list before it installs the handler.
QStringList capturedWarnings;
void captureWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Messages of other types are dropped while this handler is installed.
    if (type == QtWarningMsg)
        capturedWarnings << message;
}

// Captures what the code under test writes to standard error.
class StderrCapture
{
public:
    // Points the descriptor of standard error at a temporary file, which catches C stdio and C++
    // streams alike. The redirection lasts until finish(), so a capture needs that call before the
    // test reports anything.
    StderrCapture()
    {
        // Text buffered before the capture still belongs to the real standard error.
        std::fflush(stderr);
        m_file.open();
        // dup2() closes the descriptor it replaces; this duplicate keeps the real target open for
        // finish().
        m_saved = dup(fileno(stderr));
        dup2(m_file.handle(), fileno(stderr));
    }
    // Restores standard error and returns the text written since construction. It closes the saved
    // descriptor, so it can be called once per capture.
    QString finish()
    {
        // Both streams are flushed while the file is still in place; later, buffered text would go
        // to the restored target and be missing from the result.
        std::cerr.flush();
        std::fflush(stderr);
        dup2(m_saved, fileno(stderr));
        close(m_saved);
        // The writes went through a descriptor that shares its offset with the file, so reading
        // has to go back to the start.
        m_file.seek(0);
        return QString::fromLocal8Bit(m_file.readAll());
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

}

// Qt Test finds the tests through the private slots. A slot ending in _data fills the table for
// the test of the same name, which then runs once per row.
class TestFilters : public QObject
{
    Q_OBJECT

private slots:
    void bypassIsGainTimesDelay();
    void serialFilterMultipliesInOrder();

    void biquadRejectsUnknownType_data();
    void biquadRejectsUnknownType();
    void firstOrderTypesHaveNoSecondOrderTerms_data();
    void firstOrderTypesHaveNoSecondOrderTerms();
    void cutIsInverseOfBoost_data();
    void cutIsInverseOfBoost();
    void negligibleGainIsNeutral_data();
    void negligibleGainIsNeutral();
    void bellAndShelvesReachTheirGain();
    void bellWidthFollowsWarpedQuality();
    void allpassesKeepMagnitude_data();
    void allpassesKeepMagnitude();
    void sampledResponseFollowsResponse();

    void iirSectionsOfEdgeOrders_data();
    void iirSectionsOfEdgeOrders();
    void iirWithoutSectionsIsOne_data();
    void iirWithoutSectionsIsOne();
    void iirCutoffLevels_data();
    void iirCutoffLevels();
    void criticalOrderTwoSection();
    void unknownCharacteristicIsRejected();
    void besselBeyondTableUsesHighestOrder();
    void besselTableBoundsAreChecked();

    void firSingleTapIsFlat();
    void firDelayAndInterpolation();
    void firOutsideGridWarnsAndAnswersZero_data();
    void firOutsideGridWarnsAndAnswersZero();
    void firKeepsTapsAndWindow();
    void firRejectsMismatchedFft();
};

// A gain g with a delay d answers g e^(-j w d). With gain 2 and 1 ms, 250 Hz turns the phase by a
// quarter of a circle, giving -2j.
void TestFilters::bypassIsGainTimesDelay()
{
    // The default is gain 1 without delay. QCOMPARE uses == for std::complex, so the result has to
    // be exactly 1.
    const BypassFilter unity;
    QCOMPARE(unity.response(w(1234.0)), std::complex<double>(1.0, 0.0));

    const BypassFilter filter(2.0, 0.001);
    for (double f : {0.0, 250.0, 1000.0, 3333.0}) {
        const std::complex<double> h = filter.response(w(f));
        QVERIFY(std::abs(h - std::polar(2.0, -w(f) * 0.001)) < 1e-12);
    }
}

void TestFilters::serialFilterMultipliesInOrder()
{
    SerialFilter chain;
    // An empty chain is an empty product and answers 1.
    QCOMPARE(chain.response(w(100.0)), std::complex<double>(1.0, 0.0));

    auto lowPass = std::make_shared<BiquadFilter>(1000.0, LowPass12, 0.7, 0.0);
    auto delay = std::make_shared<BypassFilter>(0.5, 0.002);
    chain.filters.push_back(lowPass);
    // The null entry must neither be dereferenced nor change the product of its two neighbours.
    chain.filters.push_back(nullptr);  // an empty slot passes
    chain.filters.push_back(delay);
    for (double f : sweep()) {
        const std::complex<double> expected = lowPass->response(w(f)) * delay->response(w(f));
        QVERIFY(std::abs(chain.response(w(f)) - expected) <= 1e-15);
    }
}

void TestFilters::biquadRejectsUnknownType_data()
{
    // Valid types end at 10, so the rows probe the nearest integer on either side of the range.
    QTest::addColumn<int>("type");
    QTest::newRow("one above the last") << 11;
    QTest::newRow("negative") << -1;
}

void TestFilters::biquadRejectsUnknownType()
{
    QFETCH(int, type);
    try {
        BiquadFilter filter(1000.0, type, 1.0, 3.0);
        // Reached when the constructor accepts the type. An exception of another class is not
        // caught here and fails the test as well.
        QFAIL("no exception");
    } catch (const FilterDesignError &e) {
        // The text is compared whole, so a reworded message needs a change here too.
        QCOMPARE(QByteArray(e.what()), QByteArray("Illegal Biquad Type"));
    }
}

void TestFilters::firstOrderTypesHaveNoSecondOrderTerms_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("Low Pass 6") << int(LowPass6);
    QTest::newRow("High Pass 6") << int(HighPass6);
    QTest::newRow("Low Shelf 6") << int(LowShelf6);
    QTest::newRow("High Shelf 6") << int(HighShelf6);
    QTest::newRow("Allpass 6") << int(Allpass6);
}

// The gain of 4 dB is far from the neutral range tested below, so the shelves produce real
// coefficients here.
void TestFilters::firstOrderTypesHaveNoSecondOrderTerms()
{
    QFETCH(int, type);
    const BiquadFilter filter(700.0, type, 2.0, 4.0);
    // QCOMPARE's tolerance for doubles is relative, so against 0.0 it accepts nothing but zero.
    QCOMPARE(filter.coefficients().b2, 0.0);
    QCOMPARE(filter.coefficients().a2, 0.0);
    QVERIFY(filter.coefficients().b1 != 0.0);
    QVERIFY(filter.coefficients().a1 != 0.0);
}

void TestFilters::cutIsInverseOfBoost_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("Bell") << int(Bell);
    QTest::newRow("Low Shelf 6") << int(LowShelf6);
    QTest::newRow("Low Shelf 12") << int(LowShelf12);
    QTest::newRow("High Shelf 6") << int(HighShelf6);
    QTest::newRow("High Shelf 12") << int(HighShelf12);
}

// A cut has the numerator and denominator of the boost exchanged. The complex product must
// therefore be 1, which tests the phase as well as the level: +6 dB and -6 dB cancel, and so do
// their phase shifts.
void TestFilters::cutIsInverseOfBoost()
{
    QFETCH(int, type);
    const BiquadFilter boost(1500.0, type, 1.4, 6.0);
    const BiquadFilter cut(1500.0, type, 1.4, -6.0);
    for (double f : sweep()) {
        const std::complex<double> product = boost.response(w(f)) * cut.response(w(f));
        QVERIFY2(std::abs(product - 1.0) < 1e-12, qPrintable(QString::number(f)));
    }
}

void TestFilters::negligibleGainIsNeutral_data()
{
    // The rows stay below 0.01 dB in magnitude on both sides of zero, with one row at exactly 0
    // dB.
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("gain");
    QTest::newRow("Bell +0.005 dB") << int(Bell) << 0.005;
    QTest::newRow("Low Shelf 6 -0.009 dB") << int(LowShelf6) << -0.009;
    QTest::newRow("Low Shelf 12 0 dB") << int(LowShelf12) << 0.0;
    QTest::newRow("High Shelf 6 +0.0099 dB") << int(HighShelf6) << 0.0099;
    QTest::newRow("High Shelf 12 -0.001 dB") << int(HighShelf12) << -0.001;
}

// Below the threshold the response is one real constant, the same at all swept frequencies and for
// all five types. It is compared exactly, so a section that was merely close to flat would fail.
void TestFilters::negligibleGainIsNeutral()
{
    QFETCH(int, type);
    QFETCH(double, gain);
    const BiquadFilter filter(1000.0, type, 2.0, gain);
    for (double f : sweep())
        QCOMPARE(filter.response(w(f)), std::complex<double>(1.000000238, 0.0));

    // Just above the threshold the section is a real filter again.
    const BiquadFilter audible(1000.0, type, 2.0, gain < 0 ? -0.011 : 0.011);
    // The sign of the tested gain was kept, so rows with a cut cross the threshold on the cut
    // side: -0.009 dB is neutral, -0.011 dB is not.
    QVERIFY(audible.coefficients().a1 != 0.0);
}

void TestFilters::bellAndShelvesReachTheirGain()
{
    // The bilinear transform is prewarped at the design frequency, so the
    // bell peaks at exactly its gain there, and the shelves reach theirs at
    // 0 Hz and at half the sample rate.
    const double V = std::pow(10.0, 9.0 / 20.0);
    // 9 dB is a factor V of 2.818 and -9 dB its inverse, 0.355. At 15000 Hz the bilinear transform
    // bends the frequency axis strongly, so a missing prewarp would move the peak.
    for (double f : {100.0, 3000.0, 15000.0}) {
        QVERIFY(std::fabs(std::abs(BiquadFilter(f, Bell, 3.0, 9.0).response(w(f))) - V) < 1e-12);
        QVERIFY(std::fabs(std::abs(BiquadFilter(f, Bell, 3.0, -9.0).response(w(f))) - 1 / V) < 1e-12);
    }
    // The bilinear transform maps infinite analogue frequency to half the sample rate. A shelf
    // thus reaches its far level there exactly and not just approximately.
    const double nyquist = w(24000.0);
    for (int type : {LowShelf6, LowShelf12}) {
        const BiquadFilter shelf(500.0, type, 0.7, 9.0);
        QVERIFY(std::fabs(std::abs(shelf.response(0.0)) - V) < 1e-12);
        QVERIFY(std::fabs(std::abs(shelf.response(nyquist)) - 1.0) < 1e-9);
    }
    for (int type : {HighShelf6, HighShelf12}) {
        const BiquadFilter shelf(500.0, type, 0.7, 9.0);
        QVERIFY(std::fabs(std::abs(shelf.response(0.0)) - 1.0) < 1e-12);
        QVERIFY(std::fabs(std::abs(shelf.response(nyquist)) - V) < 1e-9);
    }
}

// Computes the two edge frequencies of the bell from the formula and asks the filter for its power
// there, so both the width and the position of the curve are pinned.
void TestFilters::bellWidthFollowsWarpedQuality()
{
    // In the prewarped domain (W = tan(pi f / fs) / tan(pi f0 / fs)) the bell
    // is (s^2 + V s / Q' + 1) / (s^2 + s / Q' + 1) with Q' = Q cos(pi f0 / fs),
    // whose level is (1 + V^2) / 2 in power where W - 1 / W = +-1 / Q'. High
    // design frequencies, where cos differs most from 1, show the form.
    const double gainDb = 12.0;
    const double V = std::pow(10.0, gainDb / 20.0);
    for (double f0 : {1000.0, 12000.0, 18000.0}) {
        for (double Q : {0.5, 2.0, 6.0}) {
            const BiquadFilter bell(f0, Bell, Q, gainDb);
            const double phi = M_PI * f0 / grid.sampleRate;
            // At 12000 Hz phi is pi / 4, so a Q of 2 becomes 2 * 0.7071 = 1.414.
            const double bellQ = Q * std::cos(phi);
            for (double sign : {-1.0, 1.0}) {
                const double d = sign / bellQ;
                // The positive root of W^2 - d W - 1 = 0. For Q' = 1.414, d = +-0.7071 gives W =
                // 1.414 and 0.7071; the two edges are each other's inverse.
                const double W = (d + std::sqrt(d * d + 4)) / 2;
                // Solves the definition of W for f. In the same example the edges are 14596 Hz and
                // 9404 Hz.
                const double f = std::atan(W * std::tan(phi)) * grid.sampleRate / M_PI;
                // std::norm is the squared magnitude. With 12 dB, V^2 is 15.85 and the expected
                // power (1 + 15.85) / 2 = 8.42.
                const double power = std::norm(bell.response(w(f)));
                QVERIFY2(std::fabs(power - (1 + V * V) / 2) < 1e-9,
                         qPrintable(QStringLiteral("f0 %1 Q %2 edge %3 Hz").arg(f0).arg(Q).arg(f)));
            }
        }
    }
}

void TestFilters::allpassesKeepMagnitude_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("Allpass 6") << int(Allpass6);
    QTest::newRow("Allpass 12") << int(Allpass12);
}

void TestFilters::allpassesKeepMagnitude()
{
    QFETCH(int, type);
    const BiquadFilter filter(800.0, type, 0.9, 0.0);
    for (double f : sweep())
        QVERIFY(std::fabs(std::abs(filter.response(w(f))) - 1.0) < 1e-12);
    // The phase passes -180 degrees per order at the design frequency.
    const double expected = type == Allpass6 ? -M_PI / 2 : -M_PI;
    // Signs are dropped because a phase of -180 degrees may come out of std::arg as +pi or -pi,
    // depending on rounding.
    QVERIFY(std::fabs(std::fabs(std::arg(filter.response(w(800.0)))) - std::fabs(expected)) < 1e-9);
}

// The sampled curve must be the exact response at each bin, computed in double and rounded to
// float part by part.
void TestFilters::sampledResponseFollowsResponse()
{
    const IirFilter filter(2000.0, IirFilter::HighPass, IirFilter::Butterworth, 5);
    const std::vector<std::complex<float>> sampled = filter.sampledResponse();
    QCOMPARE(int(sampled.size()), grid.pointCount);
    // The ends of the grid, the bin beside 0 Hz, one next to the corner (682 is 1998 Hz) and the
    // middle at 12000 Hz.
    for (int i : {0, 1, 682, 4096, 8192}) {
        const std::complex<double> h = filter.response(i * grid.angularStep);
        QCOMPARE(sampled[i], std::complex<float>(float(h.real()), float(h.imag())));
    }
}

// A pair (a, b) stands for the denominator 1 + a s + b s^2 of a low pass with its corner at 1. The
// order 3 Butterworth is (1 + s)(1 + s + s^2), hence 1, 0, 1, 1. Linkwitz-Riley 4 is the
// second-order Butterworth section twice.
void TestFilters::iirSectionsOfEdgeOrders_data()
{
    QTest::addColumn<int>("characteristic");
    QTest::addColumn<int>("order");
    QTest::addColumn<QVector<double>>("prototype");  // (a, b) pairs in section order

    const double r2 = std::sqrt(2.0);
    QTest::newRow("Butterworth 1") << int(IirFilter::Butterworth) << 1 << QVector<double>{1, 0};
    QTest::newRow("Butterworth 3") << int(IirFilter::Butterworth) << 3 << QVector<double>{1, 0, 1, 1};
    QTest::newRow("Linkwitz-Riley 2") << int(IirFilter::LinkwitzRiley) << 2 << QVector<double>{2, 1};
    QTest::newRow("Linkwitz-Riley 4") << int(IirFilter::LinkwitzRiley) << 4
                                      << QVector<double>{r2, 1, r2, 1};
    QTest::newRow("Bessel 3") << int(IirFilter::Bessel) << 3 << QVector<double>{0.756, 0.0, 0.9996, 0.4772};
    QTest::newRow("Bessel 10, last section") << int(IirFilter::Bessel) << 10
                                             << QVector<double>{1.0215, 0.265, 0.9393, 0.2549, 0.7815,
                                                                0.2351, 0.5604, 0.2059, 0.2883, 0.1665};
}

// Follows each pair through two stages: the prototype lookup, then the biquad the filter builds
// from it.
void TestFilters::iirSectionsOfEdgeOrders()
{
    QFETCH(int, characteristic);
    QFETCH(int, order);
    QFETCH(QVector<double>, prototype);

    const double f = 1200.0;
    const double wn = M_PI * f / grid.sampleRate;
    for (int passType : {IirFilter::LowPass, IirFilter::HighPass}) {
        const IirFilter filter(f, passType, IirFilter::FilterChar(characteristic), order);
        // An odd order has a first-order section with b = 0 in front, so order 3 needs two
        // sections.
        QCOMPARE(int(filter.sections().size()), prototype.size() / 2);
        for (int s = 0; s < prototype.size() / 2; ++s) {
            const double a = prototype[2 * s];
            const double b = prototype[2 * s + 1];
            // Sections count from 1 in prototypeSection(), but from 0 in the filter's list.
            const PrototypeSection p = prototypeSection(characteristic, order, s + 1);
            QVERIFY(std::fabs(p.a - a) < 1e-12 && p.b == b);

            const BiquadFilter &section = *filter.sections()[s];
            const bool lowPass = passType == IirFilter::LowPass;
            // b = 0 selects the first-order type: 0 or 1 for low pass, 2 or 3 for high pass.
            QCOMPARE(section.type(), lowPass ? (b != 0 ? 1 : 0) : (b != 0 ? 3 : 2));
            QCOMPARE(section.quality(), std::sqrt(b) / a);
            QCOMPARE(section.gain(), 0.0);
            // 1 + a s + b s^2 has its own corner at 1 / sqrt(b), or at 1 / a without a square
            // term. A high pass replaces s by 1 / s, which turns the factor over.
            double k = b > 0 ? std::sqrt(b) : a;
            if (lowPass)
                k = 1 / k;
            // The corner is scaled between tan and atan, in the warped domain. The first Bessel 3
            // section, a = 0.756, lands at about 1585 Hz as a low pass and at 908 Hz as a high
            // pass for a design frequency of 1200 Hz.
            QVERIFY(std::fabs(section.frequency() - std::atan(k * std::tan(wn)) * f / wn) < 1e-9);
        }
    }
}

void TestFilters::iirWithoutSectionsIsOne_data()
{
    QTest::addColumn<int>("order");
    QTest::newRow("order 0") << 0;
    QTest::newRow("negative order") << -3;
}

// Characteristic 9 would be refused if a section were designed; with order 0 or below there is
// none to look up, and the empty product is 1.
void TestFilters::iirWithoutSectionsIsOne()
{
    QFETCH(int, order);
    // Even an unknown characteristic designs nothing without sections.
    for (int characteristic : {0, 1, 2, 3, 9}) {
        const IirFilter filter(1000.0, IirFilter::LowPass, IirFilter::FilterChar(characteristic), order);
        QVERIFY(filter.sections().empty());
        QCOMPARE(filter.response(w(1000.0)), std::complex<double>(1.0, 0.0));
    }
}

void TestFilters::iirCutoffLevels_data()
{
    QTest::addColumn<int>("characteristic");
    QTest::addColumn<double>("level");  // |H| at the design frequency

    // The first two are 3 dB down at the corner. A Linkwitz-Riley filter is a Butterworth filter
    // applied twice, so its level is sqrt(0.5) squared.
    QTest::newRow("Critical") << int(IirFilter::Critical) << std::sqrt(0.5);
    QTest::newRow("Butterworth") << int(IirFilter::Butterworth) << std::sqrt(0.5);
    QTest::newRow("Linkwitz-Riley") << int(IirFilter::LinkwitzRiley) << 0.5;
}

void TestFilters::iirCutoffLevels()
{
    QFETCH(int, characteristic);
    QFETCH(double, level);
    for (int order = 1; order <= 16; ++order) {
        // Linkwitz-Riley filters exist for even orders, because they are made of two equal halves.
        if (characteristic == IirFilter::LinkwitzRiley && order % 2)
            continue;
        for (int passType : {IirFilter::LowPass, IirFilter::HighPass}) {
            for (double f : {40.0, 2500.0, 18000.0}) {
                const IirFilter filter(f, passType, IirFilter::FilterChar(characteristic), order);
                QVERIFY2(std::fabs(std::abs(filter.response(w(f))) - level) < 1e-9,
                         qPrintable(QStringLiteral("order %1 pass %2 at %3 Hz").arg(order).arg(passType).arg(f)));
                // Far in the passband the filter passes unity.
                const double pass = passType == IirFilter::LowPass ? f / 1000 : 23999.0;
                // For a low pass the probe lies three decades below the corner, 40 Hz giving 0.04
                // Hz; for a high pass it lies just under half the sample rate.
                QVERIFY(std::fabs(std::abs(filter.response(w(pass))) - 1.0) < 1e-3);
            }
        }
    }
}

// Two equal first-order stages give (1 + x s)^2 = 1 + 2 x s + x^2 s^2. Their power at the corner
// is 1 / (1 + x^2)^2, which is one half for x^2 = sqrt(2) - 1, so x = 0.6436.
void TestFilters::criticalOrderTwoSection()
{
    const double x = std::sqrt(std::sqrt(2.0) - 1.0);
    const PrototypeSection p = prototypeSection(IirFilter::Critical, 2, 1);
    QVERIFY(std::fabs(p.a - 2 * x) < 1e-15 && std::fabs(p.b - x * x) < 1e-15);

    const double f = 800.0;
    const double wn = M_PI * f / grid.sampleRate;
    const IirFilter lowPass(f, IirFilter::LowPass, IirFilter::Critical, 2);
    QCOMPARE(int(lowPass.sections().size()), 1);
    // sqrt(b) / a = x / (2 x), whatever x is.
    QVERIFY(std::fabs(lowPass.sections()[0]->quality() - 0.5) < 1e-15);
    // Each stage sits above the overall corner, here at about 1241 Hz, so that both together are 3
    // dB down at 800 Hz.
    QVERIFY(std::fabs(lowPass.sections()[0]->frequency() - std::atan(std::tan(wn) / x) * f / wn) < 1e-9);
}

void TestFilters::unknownCharacteristicIsRejected()
{
    // Order 2 needs one section, so the characteristic is looked up and its check is reached.
    for (int characteristic : {4, -1}) {
        try {
            IirFilter filter(1000.0, IirFilter::HighPass, IirFilter::FilterChar(characteristic), 2);
            QFAIL("no exception");
        } catch (const FilterDesignError &e) {
            QCOMPARE(QByteArray(e.what()), QByteArray("Logical error: Unknown filter type!"));
        }
    }
}

// Four designs, of which order 10 is within the table, order 16 occurs twice and order 11 once.
// The memory of reported orders outlives the filters, so a test that designs one of these orders
// earlier in the program can change the count.
void TestFilters::besselBeyondTableUsesHighestOrder()
{
    capturedWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
    const IirFilter order10(300.0, IirFilter::HighPass, IirFilter::Bessel, 10);
    const IirFilter order16(300.0, IirFilter::HighPass, IirFilter::Bessel, 16);
    const IirFilter again(300.0, IirFilter::HighPass, IirFilter::Bessel, 16);
    const IirFilter order11(300.0, IirFilter::LowPass, IirFilter::Bessel, 11);
    // Restored before the checks, since a failing QCOMPARE leaves the function at once.
    qInstallMessageHandler(previous);

    // Reported once per order, not on every redesign.
    QCOMPARE(capturedWarnings.size(), 2);
    QVERIFY(capturedWarnings.at(0).contains(QLatin1String("Bessel order 16")));
    QVERIFY(capturedWarnings.at(1).contains(QLatin1String("Bessel order 11")));

    for (const IirFilter *filter : {&order16, &again}) {
        QCOMPARE(filter->sections().size(), order10.sections().size());
        for (size_t s = 0; s < order10.sections().size(); ++s) {
            QCOMPARE(filter->sections()[s]->frequency(), order10.sections()[s]->frequency());
            QCOMPARE(filter->sections()[s]->quality(), order10.sections()[s]->quality());
            QCOMPARE(filter->sections()[s]->type(), order10.sections()[s]->type());
        }
    }
    // Five sections as for order 10; an order 11 of its own would need six.
    QCOMPARE(int(order11.sections().size()), 5);
}

// The lookup itself does not fall back to order 10; the filter does that before it asks. Order 2
// has one section and order 10 has five, so the rows step just past either end of both indices.
void TestFilters::besselTableBoundsAreChecked()
{
    QVERIFY_EXCEPTION_THROWN(prototypeSection(IirFilter::Bessel, 11, 1), std::out_of_range);
    QVERIFY_EXCEPTION_THROWN(prototypeSection(IirFilter::Bessel, 0, 1), std::out_of_range);
    QVERIFY_EXCEPTION_THROWN(prototypeSection(IirFilter::Bessel, 2, 2), std::out_of_range);
    QVERIFY_EXCEPTION_THROWN(prototypeSection(IirFilter::Bessel, 10, 6), std::out_of_range);
    QVERIFY_EXCEPTION_THROWN(prototypeSection(IirFilter::Bessel, 10, 0), std::out_of_range);
}

void TestFilters::firSingleTapIsFlat()
{
    // The transform is sized by the number of points, as the grid is, not by the number of
    // samples.
    RealFft fft(grid.pointCount);
    const FirFilter filter(grid, {1.0f}, fft);
    const std::vector<std::complex<float>> response = filter.sampledResponse();
    QCOMPARE(int(response.size()), grid.pointCount);
    for (const std::complex<float> &value : response)
        QCOMPARE(value, std::complex<float>(1.0f, 0.0f));
}

void TestFilters::firDelayAndInterpolation()
{
    // Three samples of delay: H = e^(-3 j theta), magnitude 1.
    RealFft fft(grid.pointCount);
    const FirFilter filter(grid, {0.0f, 0.0f, 0.0f, 1.0f}, fft);
    for (double f : {0.0, 1000.0, 1001.4648, 17000.0, 24000.0}) {
        const double theta = w(f) / grid.sampleRate;
        // response() answers with the nearest bin. 1001.4648 Hz lies between bins 341 (999.02 Hz)
        // and 342 (1001.95 Hz), so the phase of bin 342 is expected.
        const double binTheta = std::lround(w(f) / grid.angularStep) * grid.angularStep / grid.sampleRate;
        QVERIFY(std::abs(filter.response(w(f)) - std::polar(1.0, -3 * binTheta)) < 1e-5);
        // Between bins, the phase is interpolated along the line.
        QVERIFY2(std::abs(filter.interpolatedResponse(w(f)) - std::polar(1.0, -3 * theta)) < 1e-5,
                 qPrintable(QString::number(f)));
    }
}

void TestFilters::firOutsideGridWarnsAndAnswersZero_data()
{
    QTest::addColumn<double>("w");
    QTest::newRow("negative") << -1.0;
    // The last valid index is 8192. NaN fails ordinary comparisons, so a range check written the
    // wrong way round would let it through.
    QTest::newRow("one bin beyond the last") << 8193 * grid.angularStep;
    QTest::newRow("NaN") << std::nan("");
}

void TestFilters::firOutsideGridWarnsAndAnswersZero()
{
    QFETCH(double, w);
    RealFft fft(grid.pointCount);
    const FirFilter filter(grid, {0.5f, 0.5f}, fft);

    // Started after the filter is built, so the text holds what the two queries wrote.
    StderrCapture capture;
    const std::complex<double> nearest = filter.response(w);
    const std::complex<double> interpolated = filter.interpolatedResponse(w);
    const QString written = capture.finish();

    QCOMPARE(nearest, std::complex<double>(0.0, 0.0));
    QCOMPARE(interpolated, std::complex<double>(0.0, 0.0));
    // One complete line per query, the ending with its newline included.
    QCOMPARE(written.count(QStringLiteral("WARNING: requested filter frequency ")), 2);
    QCOMPARE(written.count(QStringLiteral(" out of range.\n")), 2);
}

void TestFilters::firKeepsTapsAndWindow()
{
    // 5 points stand for (5 - 1) * 2 = 8 samples, fewer than the ten taps below.
    const SamplingMetaData small(48000.0, 5);  // 8 samples
    RealFft fft(5);
    const std::vector<float> taps{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const FirFilter filter(small, taps, fft, {0.5f, 1.0f});
    // The filter keeps the two taps that do not fit its transform, and a window whose length
    // differs from the taps. The window is kept beside the taps and not applied: 1 + 2 + ... + 8 =
    // 36 is the unweighted sum.
    QCOMPARE(filter.coefficients(), taps);
    QCOMPARE(filter.window(), (std::vector<float>{0.5f, 1.0f}));
    // Only the first eight taps reach the response: bin 0 is their sum.
    QCOMPARE(filter.sampledResponse()[0], std::complex<float>(36.0f, 0.0f));
    QVERIFY(FirFilter(small, taps, fft).window().empty());
}

void TestFilters::firRejectsMismatchedFft()
{
    // 4097 points against the grid's 8193.
    RealFft fft(4097);
    QVERIFY_EXCEPTION_THROWN(FirFilter(grid, {1.0f}, fft), std::invalid_argument);
}

// Runs the tests without a display. The moc include after it is needed because the class with
// Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestFilters)
#include "tst_filters.moc"
