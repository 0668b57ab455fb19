// The input selector model of the curve panel on a preset of the ORV
// description: one row per distinct input type, ascending, kept row by row
// while the preset's input types change.
#include "editinputselectormodel.h"
#include "plotfixtures.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Checks a list model that shows the distinct input types of a preset, sorted by type number, and
// follows the preset as it changes. The tests set types through setTypes, build the model on the
// preset, change the preset and compare the rows, while signal spies tell single-row updates from
// a reset. A model tester watches most of the models and turns a breach of the item model rules
// into a test failure. The description is loaded once, and the preset is made anew for each test.
TreeItemAddress inputType(int input)
{
    return TreeItemAddress{deviceAddress(), "input", input, "inputtype"};
}

// Reads the display text of column 0 from top to bottom, so a comparison covers the order of the
// rows as well as their names.
QStringList rowNames(const QAbstractItemModel &model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names.append(model.index(row, 0).data().toString());
    return names;
}

} // namespace

class TestEditInputSelectorModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void rows_data();
    void rows();
    void changesInsertAndRemoveSingleRows();
    void presetWithoutInputs();
    void inputsAddedAndRemoved();
    void wholePresetReplaced();
    void otherValuesChangeNothing();
    void presetGoesAway();

private:
    void setTypes(const QList<int> &types);

    // Declared before the preset, so it is destroyed after it; the preset is built on a plain
    // pointer to this description.
    std::unique_ptr<PresetDescription> m_description;
    std::unique_ptr<DevicePreset> m_preset;
};

void TestEditInputSelectorModel::initTestCase()
{
    m_description = PlotFixtures::configDescription();
}

// Runs before each test function and each data row, so a preset changed or deleted by one test
// doesn't reach the next.
void TestEditInputSelectorModel::init()
{
    m_preset = std::make_unique<DevicePreset>(m_description.get());
    m_preset->setOutputCount(2);
}

void TestEditInputSelectorModel::setTypes(const QList<int> &types)
{
    m_preset->setChildCount(deviceAddress(), QStringLiteral("input"), types.size());
    // setValue() returns false when the value is already there, which is no failure here; the
    // second half accepts that case by reading the value back.
    for (int i = 0; i < types.size(); ++i)
        QVERIFY(m_preset->setValue(inputType(i), types.at(i)) || m_preset->value(inputType(i)).toInt() == types.at(i));
}

void TestEditInputSelectorModel::rows_data()
{
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("userRoles");

    // The types 10, 3, 10 become 3, 10: the duplicate is dropped, and the user role carries the
    // type number itself.
    QTest::newRow("Dante 1, Analog 1, Dante 1: two rows, ascending")
        << QList<int>{10, 3, 10} << QStringList{"Analog 1", "Dante 1"} << QList<int>{3, 10};
    QTest::newRow("one input per type, in order")
        << QList<int>{0, 1, 2} << QStringList{"Device Setting 1", "Device Setting 2", "Device Setting 1+2"}
        << QList<int>{0, 1, 2};
    // Shows that the number decides the order, not the name: 15, 16, 25 stay in this order
    // although "AES 3+4" would come first by alphabet.
    QTest::newRow("sums and Off")
        << QList<int>{16, 15, 25} << QStringList{"Dante 3+4", "Off", "AES 3+4"} << QList<int>{15, 16, 25};
}

void TestEditInputSelectorModel::rows()
{
    QFETCH(QList<int>, types);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, userRoles);
    setTypes(types);
    EditInputSelectorModel model(m_preset.get());
    // Stays alive until the end of the test, as it checks the model again whenever the model
    // signals a change.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(rowNames(model), names);
    for (int row = 0; row < model.rowCount(); ++row) {
        QCOMPARE(model.index(row, 0).data(Qt::UserRole).toInt(), userRoles.at(row));
        QVERIFY(!model.index(row, 0).data(Qt::DecorationRole).isValid());
    }
    QVERIFY(!model.index(model.rowCount(), 0).isValid());
}

void TestEditInputSelectorModel::changesInsertAndRemoveSingleRows()
{
    setTypes({10, 3, 10});
    EditInputSelectorModel model(m_preset.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // Must stay at zero: a reset would give the same names in the end but make an attached view
    // lose its selection.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // The third input leaves Dante 1: AES 1 comes in between, Dante 1 stays
    // with the first input.
    QVERIFY(m_preset->setValue(inputType(2), 7));
    QCOMPARE(rowNames(model), (QStringList{"Analog 1", "AES 1", "Dante 1"}));
    QCOMPARE(inserted.count(), 1);
    // The arguments of rowsInserted are the parent, the first row and the last row. The types are
    // now 10, 3, 7, so type 7 enters as row 1 alone, between 3 and 10.
    QCOMPARE(inserted.first().at(1).toInt(), 1);
    QCOMPARE(inserted.first().at(2).toInt(), 1);
    QCOMPARE(removed.count(), 0);

    // The first input leaves Dante 1 as well: its row goes.
    QVERIFY(m_preset->setValue(inputType(0), 7));
    QCOMPARE(rowNames(model), (QStringList{"Analog 1", "AES 1"}));
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(removed.count(), 1);
    // The types 7, 3, 7 no longer contain 10, so the last row, row 2, goes. Type 7 was listed
    // already and brings no second insertion.
    QCOMPARE(removed.first().at(1).toInt(), 2);
    QCOMPARE(reset.count(), 0);

    // A change to a type that is listed already changes no row.
    QVERIFY(m_preset->setValue(inputType(1), 7));
    // Input 1 was the last one on type 3, so the row of Analog 1 leaves. This is the second
    // removal counted below, again without an insertion.
    QCOMPARE(rowNames(model), (QStringList{"AES 1"}));
    QVERIFY(m_preset->setValue(inputType(1), 7) == false);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(removed.count(), 2);
}

void TestEditInputSelectorModel::presetWithoutInputs()
{
    setTypes({});
    EditInputSelectorModel model(m_preset.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);
    // A null preset is allowed and gives an empty model.
    EditInputSelectorModel withoutPreset(nullptr);
    QCOMPARE(withoutPreset.rowCount(), 0);
}

void TestEditInputSelectorModel::inputsAddedAndRemoved()
{
    setTypes({3, 4});
    EditInputSelectorModel model(m_preset.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(rowNames(model), (QStringList{"Analog 1", "Analog 2"}));
    m_preset->setChildCount(deviceAddress(), QStringLiteral("input"), 1);
    QCOMPARE(rowNames(model), QStringList{"Analog 1"});
    // Two inputs are new, but only the third gets a type here; the second keeps the type the
    // preset gives it, which is read back below.
    m_preset->setChildCount(deviceAddress(), QStringLiteral("input"), 3);
    QVERIFY(m_preset->setValue(inputType(2), 9));
    // Whatever type the new second input starts with, the rows stay sorted
    // and distinct.
    QList<int> expected{3, m_preset->value(inputType(1)).toInt(), 9};
    std::sort(expected.begin(), expected.end());
    // std::unique drops only equal neighbours, so the sort has to come first. If the new input
    // starts with type 3, then 3, 3, 9 becomes 3, 9.
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    QCOMPARE(model.types(), expected);
}

void TestEditInputSelectorModel::wholePresetReplaced()
{
    setTypes({3, 4});
    EditInputSelectorModel model(m_preset.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    DevicePreset other(m_description.get());
    other.setOutputCount(2);
    other.setChildCount(deviceAddress(), QStringLiteral("input"), 2);
    QVERIFY(other.setValue(inputType(0), 20));
    QVERIFY(other.setValue(inputType(1), 3));
    // Replaces the contents but not the preset object, so the model stays attached and has to take
    // up both types: 20 and 3 appear as 3, 20.
    m_preset->copyFrom(other);
    QCOMPARE(model.types(), (QList<int>{3, 20}));
}

void TestEditInputSelectorModel::otherValuesChangeNothing()
{
    setTypes({3});
    EditInputSelectorModel model(m_preset.get());
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // An output's type is no input's.
    m_preset->setValue(outputAddress(0) + TreeItemAddress{"inputtype"}, 7);
    m_preset->setChildCount(outputAddress(0), QStringLiteral("eq"), 2);
    QVERIFY(!EditInputSelectorModel::isInputTypeAddress(outputAddress(0) + TreeItemAddress{"inputtype"}));
    // Input 5 doesn't exist in this preset; the check goes by the form of the address, not by what
    // the preset holds.
    QVERIFY(EditInputSelectorModel::isInputTypeAddress(inputType(5)));
    QVERIFY(!EditInputSelectorModel::isInputTypeAddress(inputType(5).parentAddress()));
    QCOMPARE(model.types(), QList<int>{3});
    QCOMPARE(inserted.count() + removed.count(), 0);
}

void TestEditInputSelectorModel::presetGoesAway()
{
    setTypes({3});
    EditInputSelectorModel model(m_preset.get());
    // The preset is deleted while the model still lives. The model has to keep its row and the
    // row's text without reading from the preset again.
    m_preset.reset();
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Analog 1"));
}

QTEST_GUILESS_MAIN(TestEditInputSelectorModel)
#include "tst_editinputselectormodel.moc"
