/*
 * Tests a downhill simplex minimiser through the objective it calls and the result it returns.
 * Lambdas record the visited points, count calls, return NaN or throw, so the order and number of
 * evaluations can be checked as well as the minimum. The expected counts rest on one cost model: n
 * + 1 evaluations for the first simplex, and 1 + 1 + n for an iteration that ends in a shrink.
 * Changing when the search evaluates or stops therefore breaks several of these tests at once.
 */
#include "simplexsearch.h"

#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>

using ZevAlgo::SimplexResult;
using ZevAlgo::simplexSearch;

namespace {

arma::vec toArma(const QVector<double> &values)
{
    return arma::vec(std::vector<double>(values.cbegin(), values.cend()));
}

}

class TestSimplexSearch : public QObject
{
    Q_OBJECT

private slots:
    void initialSimplex_data();
    void initialSimplex();
    void constantObjectiveShrinksToTolerance();
    void findsQuadraticMinimum_data();
    void findsQuadraticMinimum();
    void budgetEndsUnboundedSearch_data();
    void budgetEndsUnboundedSearch();
    void nanIsNeverAccepted();
    void emptyObjectiveThrows();
    void objectiveExceptionPasses();
};

void TestSimplexSearch::initialSimplex_data()
{
    QTest::addColumn<QVector<double>>("start");
    QTest::addColumn<QVector<double>>("moved");  // element j of vertex j + 1

    // A zero element moves by the fixed 0.00025, since a relative step would leave it in place; a
    // nonzero one grows by 5 %, so 2 becomes 2.1 and -1 becomes -1.05.
    QTest::newRow("nine zeros") << QVector<double>(9, 0.0) << QVector<double>(9, 0.00025);
    QTest::newRow("2 and -1") << QVector<double>{2.0, -1.0} << QVector<double>{2.1, -1.05};
}

void TestSimplexSearch::initialSimplex()
{
    QFETCH(QVector<double>, start);
    QFETCH(QVector<double>, moved);

    QVector<arma::vec> calls;
    auto objective = [&calls](arma::vec x) {
        calls << x;
        return arma::accu(arma::square(x - 5.0));
    };
    simplexSearch(objective, toArma(start), 1e-4, 1e-4);

    // Guards the indexing below, which reads calls[0] for the start point and calls[1] to calls[n]
    // for the moved vertices, in the order of their elements.
    QVERIFY(calls.size() > start.size());
    QVERIFY(arma::all(calls[0] == toArma(start)));
    for (int j = 0; j < start.size(); ++j) {
        arma::vec expected = toArma(start);
        expected[j] = moved[j];
        QVERIFY2(arma::approx_equal(calls[j + 1], expected, "absdiff", 1e-15), qPrintable(QString::number(j)));
    }
}

void TestSimplexSearch::constantObjectiveShrinksToTolerance()
{
    // Reflection and both contractions fail every time; two shrinks bring
    // the 0.00025 steps down to 0.0000625, within the tolerance.
    const SimplexResult result =
        simplexSearch([](arma::vec) { return 3.0; }, arma::vec(9, arma::fill::zeros), 1e-4, 1e-4);
    QCOMPARE(result.iteration, 3u);
    // Ten calls build the first simplex. Each shrink iteration then costs a reflection, a
    // contraction and nine vertices evaluated anew, which makes 10 + 2 * 11 = 32. One shrink would
    // not do, as 0.000125 is still above 1e-4.
    QCOMPARE(result.evaluations, 10u + 2u * (1u + 1u + 9u));
    QCOMPARE(result.value, 3.0);
    // With equal values everywhere the start vertex must stay the best one, and shrinking towards
    // it leaves its zeros untouched.
    QVERIFY(arma::all(result.vertex == 0.0));
}

void TestSimplexSearch::findsQuadraticMinimum_data()
{
    QTest::addColumn<int>("dimensions");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("tolerance");
    QTest::newRow("one parameter from 0") << 1 << 0.0 << 1e-4;
    QTest::newRow("three parameters from 0") << 3 << 0.0 << 1e-3;
    // Steps of 5 % give the nine-parameter simplex room to move.
    QTest::newRow("nine parameters from 1") << 9 << 1.0 << 1e-4;
}

void TestSimplexSearch::findsQuadraticMinimum()
{
    QFETCH(int, dimensions);
    QFETCH(double, start);
    QFETCH(double, tolerance);
    // For one dimension linspace yields its end value, so the minimum lies at 0.8 with weight 3.
    // Three dimensions give the centre -0.4, 0.2, 0.8 and the weights 1, 2, 3.
    const arma::vec centre = arma::linspace(-0.4, 0.8, dimensions);
    const arma::vec weights = arma::linspace(1.0, 3.0, dimensions);
    auto objective = [&](arma::vec x) { return 1.5 + arma::accu(weights % arma::square(x - centre)); };
    const SimplexResult result = simplexSearch(objective, arma::vec(dimensions, arma::fill::value(start)), 1e-8, 1e-10);
    QVERIFY(result.evaluations <= 200u * dimensions + dimensions + 1);
    QVERIFY2(arma::approx_equal(result.vertex, centre, "absdiff", tolerance),
             qPrintable(QStringLiteral("value %1 after %2 evaluations").arg(result.value).arg(result.evaluations)));
    // The reported value has to belong to the reported vertex, not to another point of the
    // simplex.
    QCOMPARE(result.value, objective(result.vertex));
}

void TestSimplexSearch::budgetEndsUnboundedSearch_data()
{
    QTest::addColumn<int>("dimensions");
    QTest::newRow("one parameter: 200 evaluations") << 1;
    QTest::newRow("four parameters: 800 evaluations") << 4;
}

void TestSimplexSearch::budgetEndsUnboundedSearch()
{
    QFETCH(int, dimensions);
    // Falls without end along every axis.
    const SimplexResult result =
        simplexSearch([](arma::vec x) { return -arma::accu(x); }, arma::vec(dimensions, arma::fill::ones), 0, 0);
    const unsigned budget = 200u * dimensions;
    QVERIFY(result.evaluations >= budget || result.iteration >= budget);
    // The limit may be overshot by one iteration: started at 799 of 800 evaluations in four
    // dimensions, a shrink adds 1 + 1 + 4 and ends at 805 = 800 + 4 + 1.
    QVERIFY(result.evaluations <= budget + dimensions + 1);
    QVERIFY(result.iteration <= budget);
    // The start is worth -1 or -4, so passing -10 shows that the simplex really travelled.
    QVERIFY(result.value < -10.0);
}

void TestSimplexSearch::nanIsNeverAccepted()
{
    // Undefined beyond 0.5: the search must stay where the objective is defined.
    auto objective = [](arma::vec x) {
        // The parabola has its minimum at 1, inside the undefined range, so the slope keeps
        // pulling the search against the edge at 0.5. NaN compares false with everything, which is
        // why it needs care when vertices are ranked.
        return x[0] > 0.5 ? std::numeric_limits<double>::quiet_NaN() : (x[0] - 1) * (x[0] - 1);
    };
    const SimplexResult result = simplexSearch(objective, arma::vec{0.3}, 1e-9, 1e-12);
    QVERIFY(std::isfinite(result.value));
    QVERIFY(result.vertex[0] <= 0.5);
    // Stopping early is not enough either: the search must close in on the edge to within 0.01.
    QVERIFY(result.vertex[0] > 0.49);
}

void TestSimplexSearch::emptyObjectiveThrows()
{
    QVERIFY_EXCEPTION_THROWN(simplexSearch(std::function<double(arma::vec)>(), arma::vec(3, arma::fill::zeros), 1e-4, 1e-4),
                             std::bad_function_call);
}

void TestSimplexSearch::objectiveExceptionPasses()
{
    int calls = 0;
    auto objective = [&calls](arma::vec) -> double {
        // Nine parameters need ten calls for the first simplex, so the seventh throws while it is
        // still being built.
        if (++calls == 7)
            throw std::range_error("objective failed");
        return calls;
    };
    QVERIFY_EXCEPTION_THROWN(simplexSearch(objective, arma::vec(9, arma::fill::zeros), 1e-4, 1e-4),
                             std::range_error);
    // The count stays at 7 only if the search makes no further call after the exception.
    QCOMPARE(calls, 7);
}

QTEST_GUILESS_MAIN(TestSimplexSearch)
#include "tst_simplexsearch.moc"
