/*
 * Checks how a curve key built from a type, a channel kind and a channel index behaves as text, as
 * a hash key, in a QVariant and as a signal argument. Most tests build keys from plain integers
 * through one helper, so the expected values pin the numbering of the enums as well as the
 * functions under test. The text checks are table-driven, with one function supplying rows and
 * another running once per row. A minimal calculator serves the last two tests: one sends its key
 * across threads, the other reads the results it inherits.
 */
#include "curvecalculator.h"
#include "fullcurveid.h"

#include <QHash>
#include <QThread>
#include <QtTest>

namespace {

// The least a calculator must implement: every result operation is inherited.
class BareCalculator : public CurveCalculator
{
public:
    int status() const override { return Invalid; }
    QList<ResultFormat> resultFormats() const override { return {}; }
    FullCurveId curveId() const override { return FullCurveId(CurveType::Sum, ChannelKind::Input, 1); }
    void compute() override { emit resultCompleted(curveId()); }
};

// The casts let a test form values with no named enumerator, such as type 42 or kind 5, to
// exercise the fallback texts.
FullCurveId key(int type, int kind, int index)
{
    return FullCurveId(CurveType(type), ChannelKind(kind), index);
}

}

class TestFullCurveId : public QObject
{
    Q_OBJECT

private slots:
    void defaultKey();
    void texts_data();
    void texts();
    void classification();
    void equalityAndHash();
    void crossesQueuedConnections();
    void calculatorDefaults();
};

void TestFullCurveId::defaultKey()
{
    const FullCurveId id;
    QCOMPARE(int(id.curveType), 11);
    QCOMPARE(int(id.channelKind), 0);
    QCOMPARE(id.channelIndex, -1);
    QCOMPARE(id.toString(), QStringLiteral("FullCurveId(11, Input, -1)"));
    // Default construction inside containers keeps the default key too.
    QCOMPARE(QVector<FullCurveId>(3).at(2), FullCurveId());
}

void TestFullCurveId::texts_data()
{
    QTest::addColumn<FullCurveId>("id");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("fileBase");

    // With no base name for the type, the file name is just the side suffix, hence the leading
    // underscore.
    QTest::newRow("measurement") << key(0, 1, 0) << "FullCurveId(Measurement, Output, 0)" << "Measurement"
                                 << "_by_output";
    QTest::newRow("pre-fir") << key(1, 1, 4) << "FullCurveId(PreFir, Output, 4)" << "" << "_by_output";
    // For this type the side changes the whole base name, not only the suffix: compare the next
    // row.
    QTest::newRow("iir by input") << key(2, 0, 0) << "FullCurveId(Iir, Input, 0)" << "IIR + Ch. EQ"
                                  << "master_eq_by_input";
    QTest::newRow("iir by output") << key(2, 1, 3) << "FullCurveId(Iir, Output, 3)" << "IIR + Ch. EQ"
                                   << "iir_pre_fir_eq_by_output";
    QTest::newRow("fir") << key(3, 1, 2) << "FullCurveId(Fir, Output, 2)" << "FIR + Delay" << "fir_by_output";
    QTest::newRow("net") << key(4, 0, 1) << "FullCurveId(Net, Input, 1)" << "Total" << "total_by_input";
    QTest::newRow("net filter") << key(5, 1, 0) << "FullCurveId(NetFilter, Output, 0)" << "Total Filter"
                                << "total_filter_by_output";
    QTest::newRow("sum") << key(6, 0, 1) << "FullCurveId(Sum, Input, 1)" << "Total (w/o EQ)"
                         << "total_without_master_eq_by_input";
    // From type 7 on, toString() prints the number instead of a name, even where a display name
    // exists, as for 8 and 9.
    QTest::newRow("extra curve") << key(7, 0, 0) << "FullCurveId(7, Input, 0)" << "" << "_by_input";
    QTest::newRow("master eq") << key(8, 0, 0) << "FullCurveId(8, Input, 0)" << "Master EQ" << "_by_input";
    QTest::newRow("room eq") << key(9, 0, 2) << "FullCurveId(9, Input, 2)" << "Room EQ" << "_by_input";
    QTest::newRow("crossover") << key(10, 1, 1) << "FullCurveId(10, Output, 1)" << "" << "_by_output";
    // Kind 5 is printed as a number by toString(), while the file name falls back to the input
    // suffix.
    QTest::newRow("unknown kind") << key(4, 5, 7) << "FullCurveId(Net, 5, 7)" << "Total" << "total_by_input";
    QTest::newRow("unknown type") << key(42, 1, -3) << "FullCurveId(42, Output, -3)" << "" << "_by_output";
}

void TestFullCurveId::texts()
{
    QFETCH(FullCurveId, id);
    QFETCH(QString, text);
    QFETCH(QString, display);
    QFETCH(QString, fileBase);
    QCOMPARE(id.toString(), text);
    QCOMPARE(curveDisplayName(id), display);
    QCOMPARE(curveFileBaseName(id), fileBase);
}

void TestFullCurveId::classification()
{
    QList<int> totals;
    QList<int> filters;
    // The upper bound 11 is the type of a default key, so this also shows that such a key is
    // neither a total nor a filter.
    for (int type = 0; type <= 11; ++type) {
        if (isTotalCurve(key(type, 0, 0)))
            totals << type;
        if (isFilterCurve(key(type, 1, 0)))
            filters << type;
    }
    QCOMPARE(totals, QList<int>({4, 6}));
    QCOMPARE(filters, QList<int>({2, 3, 5, 8, 9}));
}

void TestFullCurveId::equalityAndHash()
{
    const FullCurveId input = key(4, 0, 1);
    const FullCurveId output = key(4, 1, 1);
    QVERIFY(input != output);
    // The expected hash is (index + kind * 10) ^ type ^ seed. Here that is (1 + 0 * 10) ^ 4 = 5,
    // and for the output key (1 + 1 * 10) ^ 4 = 15.
    QCOMPARE(qHash(input, 0), 1u ^ 4u);
    QCOMPARE(qHash(output, 0), 11u ^ 4u);
    QCOMPARE(qHash(output, 0x1000u), (11u ^ 4u) ^ 0x1000u);
    QVERIFY(qHash(input, 0) != qHash(output, 0));
    // Negative indexes hash without overflow: -1 + 0 * 10 = -1.
    QCOMPARE(qHash(FullCurveId(), 0), uint(-1) ^ 11u);

    QHash<FullCurveId, QString> table;
    table.insert(input, QStringLiteral("input"));
    table.insert(output, QStringLiteral("output"));
    // An equal key built separately must replace the first value, so the table stays at two
    // entries.
    table.insert(key(4, 0, 1), QStringLiteral("input again"));
    QCOMPARE(table.size(), 2);
    QCOMPARE(table.value(input), QStringLiteral("input again"));
    QCOMPARE(table.value(output), QStringLiteral("output"));

    // Keys compare by value inside QVariant as well.
    QCOMPARE(QVariant::fromValue(key(3, 1, 2)), QVariant::fromValue(key(3, 1, 2)));
    QVERIFY(QVariant::fromValue(key(3, 1, 2)) != QVariant::fromValue(key(3, 1, 1)));
}

void TestFullCurveId::crossesQueuedConnections()
{
    QCOMPARE(QMetaType::type("FullCurveId"), registerFullCurveIdMetaType());
    QCOMPARE(QMetaType::sizeOf(registerFullCurveIdMetaType()), 12);

    // The calculator signals its key from a worker thread to a receiver here.
    BareCalculator calculator;
    QThread worker;
    calculator.moveToThread(&worker);
    // Starts as the default key, type 11, which differs from the awaited one, so the wait below
    // can't succeed before the signal is delivered.
    FullCurveId received;
    QObject receiver;
    connect(&calculator, &CurveCalculator::resultCompleted, &receiver,
            [&received](FullCurveId id) { received = id; }, Qt::QueuedConnection);
    worker.start();
    // Queued to the calculator's own thread, so compute() emits from the worker; calling it
    // directly would run it on the test thread.
    QMetaObject::invokeMethod(&calculator, [&calculator] { calculator.compute(); }, Qt::QueuedConnection);
    // Keeps processing events while it waits, which the queued lambda needs in order to run on
    // this thread.
    QTRY_COMPARE(received, key(6, 0, 1));
    worker.quit();
    // The thread must have finished before its QThread object is destroyed at the end of the
    // scope.
    worker.wait();
}

void TestFullCurveId::calculatorDefaults()
{
    BareCalculator calculator;
    const SampledResult sampled = calculator.sampledResult();
    QVERIFY(sampled.first.isEmpty());
    QCOMPARE(sampled.second, emptySampledResult().second);
    const SampledResult resampled = calculator.resampledResult(ZevAlgo::SamplingMetaData());
    QVERIFY(resampled.first.isEmpty());
    QCOMPARE(resampled.second, emptySampledResult().second);
    const GridResult grid = calculator.gridResult();
    QVERIFY(grid.first.isEmpty());
    QVERIFY(grid.second.isEmpty());
    QCOMPARE(calculator.firFilter(), nullptr);
    // Pins the numeric values, so inserting or reordering enumerators ahead of these fails here.
    QCOMPARE(int(CurveCalculator::FirFilterResult), 2);
    QCOMPARE(int(CurveCalculator::NoResultFormat), 4);
}

// Supplies a core application without a GUI, enough for the event loop the queued test depends on.
QTEST_GUILESS_MAIN(TestFullCurveId)
#include "tst_fullcurveid.moc"
