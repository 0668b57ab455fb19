/*
 * Checks a grid of routing settings (gain, delay, active and exclude for each pair of input and
 * output) through sizing, writing, addressing, copying and signalling. A test sizes its own matrix
 * with setDimensions() before it writes, because setEntry() refuses a position outside the grid,
 * and then reads the result back through entry(). Where positions matter the grid is filled with
 * distinct values, so that a mixed-up index shows. Spies on entryChanged separate the calls that
 * notify from those that stay silent, such as resizing and assigning.
 */
#include "routingmatrix.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// A grid whose every entry differs from the defaults and from the others.
void fillDistinct(RoutingMatrix &matrix)
{
    // The gain is -(10 * input + output + 1), so entry 1,4 gets -15 and no entry gets the default
    // 0. The delay follows the output alone and the exclude flag alternates, so swapped indexes or
    // fields show up as well.
    for (int i = 0; i < matrix.inputCount(); ++i) {
        for (int j = 0; j < matrix.outputCount(); ++j)
            matrix.setEntry(i, j, -(i * 10 + j + 1), 0.5 * (j + 1), true, (i + j) % 2 == 0);
    }
}

// Exact comparison is fine here: a default entry holds plain zeros, not the result of a
// calculation.
bool isDefault(const RoutingItem &item)
{
    return !item.isActive() && !item.isExcluded() && item.gain() == 0.0 && item.delay() == 0.0;
}

// Spells the address out by hand, as tags with an optional index after each, so that hasEntry()
// and value() are tested without relying on RoutingMatrix::address().
TreeItemAddress matrixAddress(int input, int output)
{
    return TreeItemAddress{"matrix", "input", input, "output", output, "matrix"};
}

} // namespace

// Qt Test calls the private slots in turn. A slot ending in _data fills a table, and its namesake
// then runs once for each row.
class TestRoutingMatrix : public QObject
{
    Q_OBJECT

private slots:
    void newMatrixIsEmpty();
    void dimensionsGiveDefaultEntries();
    void resizeKeepsOverlappingEntries();
    void noRowsMeansNoOutputs();

    void setEntryStoresAndSignals();
    void setEntryWithUnchangedValuesStillSignals();
    void setEntryOutsideGridIsRefused_data();
    void setEntryOutsideGridIsRefused();

    void hasEntry_data();
    void hasEntry();
    void value_data();
    void value();
    void addressOfEntry();

    void cloneIsIndependentCopy();
    void assignTakesDimensionsSilently();

    void itemSettersReportChange_data();
    void itemSettersReportChange();
    void itemTravelsInVariant();
};

void TestRoutingMatrix::newMatrixIsEmpty()
{
    RoutingMatrix matrix;
    QCOMPARE(matrix.inputCount(), 0);
    QCOMPARE(matrix.outputCount(), 0);
}

void TestRoutingMatrix::dimensionsGiveDefaultEntries()
{
    RoutingMatrix matrix;
    QSignalSpy spy(&matrix, &RoutingMatrix::entryChanged);
    matrix.setDimensions(2, 6);
    QCOMPARE(matrix.inputCount(), 2);
    QCOMPARE(matrix.outputCount(), 6);
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 6; ++j)
            QVERIFY2(isDefault(matrix.entry(i, j)), qPrintable(QStringLiteral("entry %1,%2").arg(i).arg(j)));
    }
    // Adding entries does not count as changing them: the 12 new entries cause no signal.
    QCOMPARE(spy.count(), 0);
}

void TestRoutingMatrix::resizeKeepsOverlappingEntries()
{
    RoutingMatrix matrix;
    matrix.setDimensions(2, 6);
    fillDistinct(matrix);
    // Copies, taken while the full grid still exists, because the next call drops the other
    // entries.
    const RoutingItem kept[3] = {matrix.entry(0, 0), matrix.entry(0, 1), matrix.entry(0, 2)};

    // Of the 12 entries only 0,0 to 0,2 fit into 1 by 3. Growing back must give defaults for the
    // other nine, not their former values.
    matrix.setDimensions(1, 3);
    QCOMPARE(matrix.inputCount(), 1);
    QCOMPARE(matrix.outputCount(), 3);
    matrix.setDimensions(2, 6);

    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 6; ++j) {
            const QString where = QStringLiteral("entry %1,%2").arg(i).arg(j);
            if (i == 0 && j < 3)
                QVERIFY2(matrix.entry(i, j) == kept[j], qPrintable(where));
            else
                QVERIFY2(isDefault(matrix.entry(i, j)), qPrintable(where));
        }
    }
}

void TestRoutingMatrix::noRowsMeansNoOutputs()
{
    RoutingMatrix matrix;
    // The four outputs asked for are not remembered: with no input, outputCount() reports 0 and
    // even position 0,0 is refused.
    matrix.setDimensions(0, 4);
    QCOMPARE(matrix.inputCount(), 0);
    QCOMPARE(matrix.outputCount(), 0);
    QVERIFY(!matrix.setEntry(0, 0, 1.0, 1.0, true, false));
}

void TestRoutingMatrix::setEntryStoresAndSignals()
{
    RoutingMatrix matrix;
    matrix.setDimensions(2, 3);
    QSignalSpy spy(&matrix, &RoutingMatrix::entryChanged);

    QVERIFY(matrix.setEntry(1, 2, -6.5, 1.25, true, true));
    const RoutingItem item = matrix.entry(1, 2);
    QCOMPARE(item.gain(), -6.5);
    QCOMPARE(item.delay(), 1.25);
    QVERIFY(item.isActive());
    QVERIFY(item.isExcluded());
    // One neighbour in the same column and one in the same row, to show that the write hit a
    // single entry.
    QVERIFY(isDefault(matrix.entry(0, 2)));
    QVERIFY(isDefault(matrix.entry(1, 1)));

    QCOMPARE(spy.count(), 1);
    // The signal carries the position, input first, and not the new values; a receiver reads those
    // with entry().
    QCOMPARE(spy.at(0), (QVariantList{1, 2}));
}

void TestRoutingMatrix::setEntryWithUnchangedValuesStillSignals()
{
    RoutingMatrix matrix;
    matrix.setDimensions(2, 3);
    QVERIFY(matrix.setEntry(0, 1, -3.0, 2.0, true, false));
    // Created after the first write, so that only the repeated one is counted. Unlike the setters
    // of RoutingItem, setEntry() does not compare before it signals.
    QSignalSpy spy(&matrix, &RoutingMatrix::entryChanged);
    QVERIFY(matrix.setEntry(0, 1, -3.0, 2.0, true, false));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0), (QVariantList{0, 1}));
}

void TestRoutingMatrix::setEntryOutsideGridIsRefused_data()
{
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("output");

    // Each row breaks one index and keeps the other at 0, for a grid of 2 inputs and 3 outputs.
    // The counts themselves are the first positions past the end.
    QTest::newRow("input -1") << -1 << 0;
    QTest::newRow("input equal to the input count") << 2 << 0;
    QTest::newRow("output -1") << 0 << -1;
    QTest::newRow("output equal to the output count") << 0 << 3;
}

void TestRoutingMatrix::setEntryOutsideGridIsRefused()
{
    QFETCH(int, input);
    QFETCH(int, output);

    RoutingMatrix matrix;
    matrix.setDimensions(2, 3);
    QSignalSpy spy(&matrix, &RoutingMatrix::entryChanged);
    QVERIFY(!matrix.setEntry(input, output, -1.0, 1.0, true, true));
    QCOMPARE(spy.count(), 0);
    // Reading there is tolerated too, with or without Q_ASSERT.
    QVERIFY(isDefault(matrix.entry(input, output)));
    QCOMPARE(matrix.inputCount(), 2);
    QCOMPARE(matrix.outputCount(), 3);
    // A refused write must not land elsewhere either. In a flat array of rows, 0,3 would be the
    // same place as 1,0.
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 3; ++j)
            QVERIFY(isDefault(matrix.entry(i, j)));
    }
}

void TestRoutingMatrix::hasEntry_data()
{
    QTest::addColumn<TreeItemAddress>("address");
    QTest::addColumn<bool>("named");

    QTest::newRow("last entry") << matrixAddress(1, 2) << true;
    QTest::newRow("first entry") << matrixAddress(0, 0) << true;
    QTest::newRow("output out of range") << matrixAddress(1, 3) << false;
    QTest::newRow("input out of range") << matrixAddress(2, 0) << false;
    QTest::newRow("negative input") << matrixAddress(-1, 0) << false;
    // Segments are counted, not arguments: an index belongs to the tag before it, so these five
    // values make three segments.
    QTest::newRow("three segments")
        << TreeItemAddress{"matrix", "input", 1, "output", 2} << false;
    // Appends a segment to an address that is valid by itself, so the length alone makes it fail.
    QTest::newRow("five segments")
        << TreeItemAddress{matrixAddress(1, 2), "matrix"} << false;
    QTest::newRow("first tag not matrix")
        << TreeItemAddress{"device", "input", 1, "output", 2, "matrix"} << false;
    QTest::newRow("last tag not matrix")
        << TreeItemAddress{"matrix", "input", 1, "output", 2, "gain"} << false;
    // The right length and the right end tags, but input stands where output is required.
    QTest::newRow("no output segment")
        << TreeItemAddress{"matrix", "input", 1, "input", 2, "matrix"} << false;
    QTest::newRow("matrix indexes are not looked at")
        << TreeItemAddress{"matrix", 5, "input", 1, "output", 2, "matrix", 7} << true;
    QTest::newRow("empty address") << TreeItemAddress() << false;
}

void TestRoutingMatrix::hasEntry()
{
    QFETCH(TreeItemAddress, address);
    QFETCH(bool, named);

    RoutingMatrix matrix;
    matrix.setDimensions(2, 3);
    QCOMPARE(matrix.hasEntry(address), named);
}

void TestRoutingMatrix::value_data()
{
    QTest::addColumn<TreeItemAddress>("address");
    QTest::addColumn<int>("input"); // -1: invalid value expected
    QTest::addColumn<int>("output");

    QTest::newRow("entry") << matrixAddress(1, 2) << 1 << 2;
    QTest::newRow("other entry") << matrixAddress(0, 1) << 0 << 1;
    QTest::newRow("input out of range") << matrixAddress(5, 0) << -1 << -1;
    QTest::newRow("output out of range") << matrixAddress(0, 3) << -1 << -1;
    QTest::newRow("no output segment")
        << TreeItemAddress{"matrix", "input", 1, "matrix"} << -1 << -1;
    // value() looks for the first input and the first output, and so accepts an address of five
    // segments that hasEntry() would refuse. The result must be entry 1,0 with gain -11, not 0,0
    // with gain -1.
    QTest::newRow("first of repeated segments counts")
        << TreeItemAddress{"matrix", "input", 1, "output", 0, "input", 0, "matrix"} << 1 << 0;
}

void TestRoutingMatrix::value()
{
    QFETCH(TreeItemAddress, address);
    QFETCH(int, input);
    QFETCH(int, output);

    RoutingMatrix matrix;
    matrix.setDimensions(2, 3);
    fillDistinct(matrix);

    const QVariant value = matrix.value(address);
    // Must return here: the -1 in the row is a marker and not a position to compare with.
    if (input < 0) {
        QVERIFY(!value.isValid());
        return;
    }
    QVERIFY(value.canConvert<RoutingItem>());
    QVERIFY(value.value<RoutingItem>() == matrix.entry(input, output));
}

void TestRoutingMatrix::addressOfEntry()
{
    // A segment without an index of its own is written as index 0, as both matrix segments show.
    QCOMPARE(RoutingMatrix::address(1, 2).toString(), QStringLiteral("/matrix[0]/input[1]/output[2]/matrix[0]"));

    RoutingMatrix matrix;
    matrix.setDimensions(2, 3);
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 3; ++j)
            QVERIFY(matrix.hasEntry(RoutingMatrix::address(i, j)));
    }
}

void TestRoutingMatrix::cloneIsIndependentCopy()
{
    QObject owner;
    RoutingMatrix matrix;
    matrix.setDimensions(2, 6);
    fillDistinct(matrix);

    // The parent passed in owns the copy, so the test does not delete it.
    RoutingMatrix *copy = matrix.clone(&owner);
    QCOMPARE(copy->parent(), &owner);
    QCOMPARE(copy->inputCount(), 2);
    QCOMPARE(copy->outputCount(), 6);
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 6; ++j)
            QVERIFY(copy->entry(i, j) == matrix.entry(i, j));
    }

    // Writing to the copy and then shrinking it must both leave the source alone, in its values
    // and in its size.
    const RoutingItem before = matrix.entry(1, 4);
    QVERIFY(copy->setEntry(1, 4, 3.0, 3.0, false, false));
    QVERIFY(matrix.entry(1, 4) == before);
    copy->setDimensions(1, 1);
    QCOMPARE(matrix.inputCount(), 2);
    QCOMPARE(matrix.outputCount(), 6);
}

void TestRoutingMatrix::assignTakesDimensionsSilently()
{
    RoutingMatrix small;
    small.setDimensions(1, 1);
    QVERIFY(small.setEntry(0, 0, -2.0, 0.75, true, false));

    RoutingMatrix matrix;
    matrix.setDimensions(2, 6);
    fillDistinct(matrix);
    QSignalSpy spy(&matrix, &RoutingMatrix::entryChanged);
    // Replaces the size along with the entries: 2 by 6 becomes 1 by 1. A listener on entryChanged
    // is not told, so it has to refresh by other means.
    matrix.assign(small);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(matrix.inputCount(), 1);
    QCOMPARE(matrix.outputCount(), 1);
    QVERIFY(matrix.entry(0, 0) == small.entry(0, 0));

    // The copy detaches on write.
    QVERIFY(matrix.setEntry(0, 0, 0.0, 0.0, false, true));
    QCOMPARE(small.entry(0, 0).gain(), -2.0);
    QVERIFY(!small.entry(0, 0).isExcluded());
}

void TestRoutingMatrix::itemSettersReportChange_data()
{
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("second");
    QTest::addColumn<bool>("changed");

    // NaN is unequal even to itself, so setting it twice reports a change twice, while 0.0 and
    // -0.0 compare equal and report none.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("same value") << -3.0 << -3.0 << false;
    QTest::newRow("different value") << -3.0 << -3.5 << true;
    QTest::newRow("zero and negative zero") << 0.0 << -0.0 << false;
    QTest::newRow("NaN always changes") << nan << nan << true;
}

void TestRoutingMatrix::itemSettersReportChange()
{
    QFETCH(double, first);
    QFETCH(double, second);
    QFETCH(bool, changed);

    RoutingItem item;
    // The results of these first calls are not checked, as they depend on the row: setting 0.0 on
    // a new item changes nothing, setting -3.0 does.
    item.setGain(first);
    item.setDelay(first);
    QCOMPARE(item.setGain(second), changed);
    QCOMPARE(item.setDelay(second), changed);

    QVERIFY(item.setActive(true));
    QVERIFY(!item.setActive(true));
    QVERIFY(item.setExclude(true));
    QVERIFY(!item.setExclude(true));
}

void TestRoutingMatrix::itemTravelsInVariant()
{
    RoutingMatrix matrix; // registers the type for queued signals
    // The lookup by name succeeds only for a type registered at run time, which queued signals
    // need to copy their arguments.
    QVERIFY(QMetaType::type("RoutingItem") != QMetaType::UnknownType);
    RoutingItem item;
    item.setGain(-1.5);
    const QVariant variant = QVariant::fromValue(item);
    QCOMPARE(variant.typeName(), "RoutingItem");
    QVERIFY(variant.value<RoutingItem>() == item);
    QVERIFY(isDefault(RoutingItem()));
}

// Generates a main() with a QCoreApplication and no GUI. The moc output has to be included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestRoutingMatrix)
#include "tst_routingmatrix.moc"
