/*
 * Checks a real FFT that maps 2 * bins - 2 samples to bins complex values, using an impulse,
 * numpy, its own inverse and a run on several threads. Seeded noise feeds the forward transform,
 * and a Python helper receives the same input as JSON and returns the reference values in double
 * precision. Qt Test fills the table in the _data slot first and then calls the slot of the same
 * name for each row. QVERIFY and QCOMPARE return from the slot on failure, so length checks stand
 * ahead of the code that indexes by those lengths.
 */
#include "pythonreference.h"
#include "realfft.h"

#include <QtConcurrent>
#include <QtTest>

#include <armadillo>

#include <random>
#include <stdexcept>

using ZevAlgo::RealFft;

namespace {

arma::fvec noise(int length, unsigned seed)
{
    // The same seed and length give the same samples again, which lets two separate calls feed
    // identical input to transforms that are compared later.
    std::mt19937 generator(seed);
    std::normal_distribution<float> normal;
    arma::fvec x(length);
    for (float &v : x)
        v = normal(generator);
    return x;
}

QJsonArray toJson(const arma::fvec &x)
{
    QJsonArray array;
    for (float v : x)
        array.append(double(v));
    return array;
}

// Largest deviation relative to the largest reference magnitude.
template<typename Ours, typename Theirs>
double relativeDeviation(const Ours &ours, const Theirs &theirs)
{
    // The loop runs over the length of ours and indexes theirs without a check, so callers compare
    // the lengths first. The reference needs a nonzero element, because its largest magnitude is
    // the divisor.
    double deviation = 0.0;
    double scale = 0.0;
    for (size_t i = 0; i < size_t(ours.n_elem); ++i) {
        const std::complex<double> a(ours[i]), b(theirs[i]);
        deviation = std::max(deviation, std::abs(a - b));
        scale = std::max(scale, std::abs(b));
    }
    return deviation / scale;
}

}

class TestRealFft : public QObject
{
    Q_OBJECT

private slots:
    void impulseIsFlat();
    void matchesNumpy_data();
    void matchesNumpy();
    void inverseUndoesForward();
    void rejectsBadSizes();
    void sharedPlansAcrossThreads();
};

void TestRealFft::impulseIsFlat()
{
    RealFft fft(8193);
    QCOMPARE(fft.size(), 16384);
    arma::fvec x(16384, arma::fill::zeros);
    x[0] = 1.0f;
    const arma::cx_fvec X = fft.forward(x);
    QCOMPARE(int(X.n_elem), 8193);
    // The comparison of complex values is exact, with no tolerance: a forward transform that
    // scaled by 1 / N would already fail here.
    for (const std::complex<float> &v : X)
        QCOMPARE(v, std::complex<float>(1.0f, 0.0f));
}

void TestRealFft::matchesNumpy_data()
{
    // Rows give bins, not samples: 78 bins stand for 2 * 78 - 2 = 154 = 2 * 7 * 11 samples, a
    // length that is no power of two.
    QTest::addColumn<int>("bins");
    QTest::newRow("2 samples") << 2;
    QTest::newRow("32 samples") << 17;
    QTest::newRow("154 samples (factors 7 and 11)") << 78;
    QTest::newRow("2000 samples") << 1001;
    QTest::newRow("16384 samples, the default grid") << 8193;
    QTest::newRow("65536 samples") << 32769;
}

void TestRealFft::matchesNumpy()
{
    QFETCH(int, bins);
    RealFft fft(bins);
    const arma::fvec x = noise(fft.size(), unsigned(bins));
    arma::cx_fvec half(bins);
    // The sine is 0 in bin 0 but in general not in the last bin. With 2 bins, bin 1 becomes about
    // 0.985 + 0.296j, so the inverse has an imaginary part to ignore there.
    for (int k = 0; k < bins; ++k)
        half[k] = {float(std::cos(0.1 * k)) / (1 + 0.01f * k), float(std::sin(0.3 * k))};

    QJsonArray re, im;
    for (const std::complex<float> &v : half) {
        re.append(double(v.real()));
        im.append(double(v.imag()));
    }
    QString error;
    const QJsonArray results = runPythonReference(
        {QJsonObject{{"kind", "rfft"}, {"x", toJson(x)}},
         QJsonObject{{"kind", "irfft"}, {"re", re}, {"im", im}, {"n", fft.size()}}},
        &error);
    QVERIFY2(!results.isEmpty(), qPrintable(error));

    const std::vector<std::complex<double>> X = complexFromJson(results.at(0).toObject());
    QCOMPARE(int(X.size()), bins);
    const double forwardDeviation = relativeDeviation(fft.forward(x), X);
    QVERIFY2(forwardDeviation < 1e-6, qPrintable(QString::number(forwardDeviation)));

    // numpy's irfft, like ours, ignores the imaginary parts of bins 0 and n - 1.
    const QJsonArray samples = results.at(1).toObject().value("x").toArray();
    QCOMPARE(samples.size(), fft.size());
    std::vector<double> expected;
    for (const QJsonValue &v : samples)
        expected.push_back(v.toDouble());
    const double inverseDeviation = relativeDeviation(fft.inverse(half), expected);
    QVERIFY2(inverseDeviation < 1e-6, qPrintable(QString::number(inverseDeviation)));
}

void TestRealFft::inverseUndoesForward()
{
    RealFft fft(4097);
    const arma::fvec x = noise(fft.size(), 7);
    // Recovering x without a factor means that the pair carries the 1 / 8192 scaling, and since
    // forward leaves an impulse at 1, it sits in inverse.
    const arma::fvec back = fft.inverse(fft.forward(x));
    QVERIFY(arma::approx_equal(back, x, "absdiff", 1e-5f));
}

void TestRealFft::rejectsBadSizes()
{
    QVERIFY_EXCEPTION_THROWN(RealFft(1), std::invalid_argument);
    QVERIFY_EXCEPTION_THROWN(RealFft(0), std::invalid_argument);
    QVERIFY_EXCEPTION_THROWN(RealFft(-5), std::invalid_argument);
    // Nine bins mean 16 samples, so the two calls below miss by one: a sample too many, then a bin
    // too few.
    RealFft fft(9);
    QVERIFY_EXCEPTION_THROWN(fft.forward(arma::fvec(17)), std::invalid_argument);
    QVERIFY_EXCEPTION_THROWN(fft.inverse(arma::cx_fvec(8)), std::invalid_argument);
}

void TestRealFft::sharedPlansAcrossThreads()
{
    // Thread-pool tasks make transforms of sizes nobody planned before, at
    // the same time; each must get the result of the one shared plan.
    QVector<int> jobs;
    for (int round = 0; round < 4; ++round) {
        // A size comes back only after the seven others, so the first eight tasks plan eight
        // different lengths, 6000 to 6014 samples, and later rounds meet them again.
        for (int bins = 3001; bins <= 3008; ++bins)
            jobs << bins;
    }
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    QVector<QFuture<arma::cx_fvec>> parallel;
    for (int bins : jobs) {
        parallel << QtConcurrent::run(&pool, [bins]() {
            RealFft fft(bins);
            return fft.forward(noise(fft.size(), unsigned(bins)));
        });
    }
    // result() blocks until its task is done. The match must be exact, so both sides have to use
    // the same seed and the same kind of plan; a plan chosen per thread could differ in the last
    // bits.
    for (int j = 0; j < jobs.size(); ++j) {
        RealFft fft(jobs[j]);
        const arma::cx_fvec serial = fft.forward(noise(fft.size(), unsigned(jobs[j])));
        QVERIFY(arma::all(serial == parallel[j].result()));
    }
}

QTEST_GUILESS_MAIN(TestRealFft)
#include "tst_realfft.moc"
