// The IIR designs against scipy.signal: Butterworth and Bessel low and high
// passes of every order, Linkwitz-Riley against two stacked Butterworth
// filters of half the order.
#include "iirfilter.h"
#include "pythonreference.h"

#include <QHash>
#include <QtTest>

#include <cmath>

using ZevAlgo::IirFilter;

namespace {

const double sampleRate = 48000.0;
// All three lie below the Nyquist frequency of 24000 Hz, the highest at five twelfths of it.
const double cutoffs[] = {50.0, 1000.0, 10000.0};

std::vector<double> testFrequencies(double cutoff)
{
    // Forty points spaced evenly on a logarithmic scale run from 10 Hz at i = 0 to 23000 Hz at i =
    // 39, short of Nyquist. The cutoff follows as point 41, because the grid need not hit it
    // exactly.
    std::vector<double> f;
    for (int i = 0; i < 40; ++i)
        f.push_back(10.0 * std::pow(23000.0 / 10.0, i / 39.0));
    f.push_back(cutoff);
    return f;
}

// Builds the key that ties a test row to its reference, such as "butter low order 3 at 1000 Hz".
// initTestCase() and matchesScipy_data() must pass the same texts and numbers, or the lookup finds
// nothing.
QString caseName(const QString &kind, const QString &btype, int order, double cutoff)
{
    return QStringLiteral("%1 %2 order %3 at %4 Hz").arg(kind, btype).arg(order).arg(cutoff);
}

struct Family
{
    // Goes into the request to Python as well as into the row name, so it has to be a kind the
    // script knows.
    QString kind;
    IirFilter::FilterChar characteristic;
    QVector<int> orders;
    double relativeTolerance;
};

QVector<Family> families()
{
    QVector<int> all, even, bessel;
    for (int order = 1; order <= 16; ++order) {
        all << order;
        if (order % 2 == 0)
            even << order;
        // Bessel orders end at the filter's own limit, or at 16 if that limit is higher.
        if (order <= IirFilter::maxBesselOrder)
            bessel << order;
    }
    // Butterworth and Linkwitz-Riley follow from closed forms and agree to
    // rounding. The Bessel sections are tabulated to four or five digits,
    // which bounds how close they come to the exact design.
    return {{QStringLiteral("butter"), IirFilter::Butterworth, all, 1e-9},
            {QStringLiteral("linkwitz-riley"), IirFilter::LinkwitzRiley, even, 1e-9},
            {QStringLiteral("bessel"), IirFilter::Bessel, bessel, 5e-4}};
}

}

class TestIirReference : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void matchesScipy_data();
    void matchesScipy();

private:
    // Filled once by initTestCase() and looked up by caseName() afterwards.
    QHash<QString, std::vector<std::complex<double>>> m_reference;
};

void TestIirReference::initTestCase()
{
    // All cases go to Python in a single run. The names list grows in step with the cases, so that
    // index i means the same case in both.
    QJsonArray cases;
    QStringList names;
    for (const Family &family : families()) {
        for (int order : family.orders) {
            for (const QString &btype : {QStringLiteral("low"), QStringLiteral("high")}) {
                for (double cutoff : cutoffs) {
                    cases.append(QJsonObject{{"kind", family.kind},
                                             {"order", order},
                                             {"btype", btype},
                                             {"cutoff", cutoff},
                                             {"fs", sampleRate},
                                             {"freqs", toJsonArray(testFrequencies(cutoff))}});
                    names << caseName(family.kind, btype, order, cutoff);
                }
            }
        }
    }
    QString error;
    const QJsonArray results = runPythonReference(cases, &error);
    QVERIFY2(!results.isEmpty(), qPrintable(error));
    // Results carry no name here and are matched by position. A case without a result gets no
    // entry, which the size check in matchesScipy() turns into a failure.
    for (int i = 0; i < results.size(); ++i)
        m_reference.insert(names.at(i), complexFromJson(results.at(i).toObject()));
}

void TestIirReference::matchesScipy_data()
{
    QTest::addColumn<int>("characteristic");
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("passType");
    QTest::addColumn<double>("cutoff");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<QString>("key");

    for (const Family &family : families()) {
        for (int order : family.orders) {
            for (int passType : {IirFilter::LowPass, IirFilter::HighPass}) {
                const QString btype = passType == IirFilter::LowPass ? QStringLiteral("low")
                                                                     : QStringLiteral("high");
                for (double cutoff : cutoffs) {
                    const QString key = caseName(family.kind, btype, order, cutoff);
                    QTest::newRow(qPrintable(key)) << int(family.characteristic) << order << passType
                                                   << cutoff << family.relativeTolerance << key;
                }
            }
        }
    }
}

void TestIirReference::matchesScipy()
{
    QFETCH(int, characteristic);
    QFETCH(int, order);
    QFETCH(int, passType);
    QFETCH(double, cutoff);
    QFETCH(double, tolerance);
    QFETCH(QString, key);

    const std::vector<std::complex<double>> expected = m_reference.value(key);
    const std::vector<double> frequencies = testFrequencies(cutoff);
    // An unknown key yields an empty vector, so this comparison with 41 frequencies also guards
    // the indexing below.
    QCOMPARE(expected.size(), frequencies.size());

    const IirFilter filter(cutoff, passType, IirFilter::FilterChar(characteristic), order);
    // Each section covers up to two orders, and an odd order needs one more: order 4 gives 2
    // sections, order 5 gives 3.
    QCOMPARE(int(filter.sections().size()), (order + 1) / 2);
    for (size_t i = 0; i < frequencies.size(); ++i) {
        // The response is asked for by angular frequency, so 1000 Hz is passed as about 6283.2
        // rad/s.
        const std::complex<double> actual = filter.response(2 * M_PI * frequencies[i]);
        const double deviation = std::abs(actual - expected[i]);
        // Relative to the larger of the value and the passband, so that
        // deep stopband values are not held to digits they cannot have.
        const double allowed = tolerance * std::max(std::abs(expected[i]), 1e-3);
        // With a tolerance of 1e-9, an expected magnitude of 0.5 allows a deviation of 5e-10.
        // Below a magnitude of 1e-3 the allowance stops shrinking and stays at 1e-12.
        QVERIFY2(deviation <= allowed,
                 qPrintable(QStringLiteral("at %1 Hz: ours %2%3%4j, scipy %5%6%7j (deviation %8)")
                                .arg(frequencies[i])
                                .arg(actual.real()).arg(actual.imag() < 0 ? "" : "+").arg(actual.imag())
                                .arg(expected[i].real()).arg(expected[i].imag() < 0 ? "" : "+")
                                .arg(expected[i].imag()).arg(deviation)));
    }
}

QTEST_GUILESS_MAIN(TestIirReference)
#include "tst_iirreference.moc"
