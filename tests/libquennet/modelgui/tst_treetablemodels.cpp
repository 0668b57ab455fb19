// The EQ and filter table models over presets of the built-in ":/config"
// description, each watched by QAbstractItemModelTester.
#include "dynamiceqtablemodel.h"
#include "dynamicfiltertablemodel.h"
#include "eqpresetfixture.h"
#include "eqtablemodel.h"
#include "filtertablemodel.h"
#include "treeitem.h"
#include "treetableroles.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QCoreApplication>
#include <QSize>
#include <QtTest>

#include <memory>

using namespace TreeTable;

namespace {

using Tester = QAbstractItemModelTester;

// The caller has to keep the result: a discarded tester is gone at once and checks nothing.
// Declare it after the model, so that it is destroyed first.
std::unique_ptr<Tester> watch(QAbstractItemModel *model)
{
    return std::make_unique<Tester>(model, Tester::FailureReportingMode::QtTest);
}

// What a model and its preset signalled, in order, as readable lines.
class EventLog : public QObject
{
public:
    // Slots run in the order they were connected. Whether a preset's line comes before or after
    // the model's answer to it therefore depends on whether the log is made before or after
    // setParentItem(). A null preset leaves out the "value" and "structure" lines.
    EventLog(QAbstractItemModel *model, DevicePreset *preset)
    {
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &from, const QModelIndex &to) {
                    // First the top left cell, then the bottom right one, each as row,column:
                    // "data 2,0-2,4" is the whole of row 2 in a five-column table.
                    lines << QStringLiteral("data %1,%2-%3,%4").arg(from.row()).arg(from.column()).arg(to.row()).arg(to.column());
                });
        // Only the first row is noted, which is enough as the logged tests insert and remove
        // single rows.
        connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
                [this](const QModelIndex &, int first) { lines << QStringLiteral("insert %1 begin").arg(first); });
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int first) { lines << QStringLiteral("insert %1 end").arg(first); });
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex &, int first) { lines << QStringLiteral("remove %1 begin").arg(first); });
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &, int first) { lines << QStringLiteral("remove %1 end").arg(first); });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { lines << QStringLiteral("reset"); });
        // Models of other types have no such signal; the cast gives null for them and the
        // connection is left out.
        if (auto *eq = qobject_cast<EqTableModel *>(model))
            connect(eq, &EqTableModel::eqEffectivelyChanged, this, [this] { lines << QStringLiteral("effective"); });
        if (preset) {
            connect(preset, &DevicePreset::valueChanged, this,
                    [this](const TreeItemAddress &a) { lines << QStringLiteral("value ") + a.toString(); });
            connect(preset, &DevicePreset::structureChanged, this,
                    [this](const TreeItemAddress &a) { lines << QStringLiteral("structure ") + a.toString(); });
        }
    }

    QStringList lines;
};

} // namespace

class TestTreeTableModels : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void eqRoles_data();
    void eqRoles();
    void headers();
    void eqCellsEnabledByType_data();
    void eqCellsEnabledByType();
    void typeChangeRedrawsTheRow();
    void addElement();
    void addElementStopsAtTheMaximum();
    void removeRow_data();
    void removeRow();
    void removeRowsRefusals();
    void valueChangesSignalOnlyTheirCells();
    void setDataAnswersWithThePreset_data();
    void setDataAnswersWithThePreset();
    void eqEffectivelyChanged_data();
    void eqEffectivelyChanged();
    void followsStructureAndPresetChanges();
    void presetDeleted();
    void clearAndRebind();
    void highlightedRow();
    void setElementValue();
    void characteristicBringsOrderIntoRange_data();
    void characteristicBringsOrderIntoRange();
    void characteristicTextOfNoEntryRefused();
    void orderListFollowsCharacteristic_data();
    void orderListFollowsCharacteristic();
    void filterRoles();
    void dynamicEqFrequencyAndRemoveColumn_data();
    void dynamicEqFrequencyAndRemoveColumn();
    void dynamicFilterSurplusRows();

private:
    // Declared before the preset, which keeps using it, and so destroyed after it.
    EqTestDescription m_description;
    std::unique_ptr<DevicePreset> m_preset;
};

void TestTreeTableModels::init()
{
    // The tool tip compared in dynamicFilterSurplusRows() contains this name.
    QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
    m_preset = std::make_unique<DevicePreset>(&m_description);
    // Most tests lean on rows 2 and 3 of these bands: row 2 is an active Bell at 850 Hz with -5 dB
    // and quality 2.5, row 3 is inactive.
    setBands(*m_preset, 0, fiveBands());
}

void TestTreeTableModels::cleanup()
{
    m_preset.reset();
}

// The columns are active, type, frequency, gain and quality, 0 to 4. An enumerated cell such as
// the type answers with its list and position, a scalar one with range, resolution and unit.
void TestTreeTableModels::eqRoles_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");

    // An invalid variant: the model must give no answer at all for that role, which differs from
    // an empty text or 0.
    const QVariant none;
    // One position for each of the eleven types, 0 to 10.
    QVariantList positions;
    for (int i = 0; i < 11; ++i)
        positions << i;
    // Kept as an int because the comparison is between variants, where the stored type matters.
    const int right = int(Qt::AlignRight | Qt::AlignVCenter);

    QTest::newRow("active shown as bool") << 0 << 0 << int(Qt::DisplayRole) << QVariant(true);
    QTest::newRow("inactive shown as bool") << 3 << 0 << int(Qt::DisplayRole) << QVariant(false);
    QTest::newRow("active is a button") << 0 << 0 << int(CellKindRole) << QVariant(QStringLiteral("button"));
    QTest::newRow("type shown as text") << 2 << 1 << int(Qt::DisplayRole) << QVariant(QStringLiteral("Bell"));
    QTest::newRow("type is a value list") << 2 << 1 << int(CellKindRole) << QVariant(QStringLiteral("valuelist"));
    QTest::newRow("type's position") << 1 << 1 << int(ValueIndexRole) << QVariant(6);
    QTest::newRow("type's current data is its position") << 1 << 1 << int(CurrentDataRole) << QVariant(6);
    QTest::newRow("type's list") << 0 << 1 << int(ValueListRole) << QVariant(eqTypeNames());
    QTest::newRow("type's list data are positions") << 0 << 1 << int(ValueListDataRole) << QVariant(positions);
    // The type has three faces: its text for display and editing, its position for the list roles,
    // and the list of all texts.
    QTest::newRow("type's edit value is its text") << 0 << 1 << int(Qt::EditRole) << QVariant(QStringLiteral("High Pass 12"));
    QTest::newRow("frequency with unit") << 2 << 2 << int(Qt::DisplayRole) << QVariant(QStringLiteral("850 Hz"));
    QTest::newRow("frequency is a scalar") << 2 << 2 << int(CellKindRole) << QVariant(QStringLiteral("scalar"));
    QTest::newRow("frequency minimum") << 2 << 2 << int(MinimumRole) << QVariant(20.0);
    QTest::newRow("frequency maximum") << 2 << 2 << int(MaximumRole) << QVariant(24000.0);
    QTest::newRow("frequency resolution") << 2 << 2 << int(ResolutionRole) << QVariant(0.5);
    QTest::newRow("frequency unit suffix") << 2 << 2 << int(UnitSuffixRole) << QVariant(QStringLiteral(" Hz"));
    QTest::newRow("frequency has no list position") << 2 << 2 << int(ValueIndexRole) << none;
    QTest::newRow("frequency has no list data") << 2 << 2 << int(ValueListDataRole) << none;
    QTest::newRow("frequency's current data") << 2 << 2 << int(CurrentDataRole) << QVariant(850.0);
    QTest::newRow("negative gain") << 2 << 3 << int(Qt::DisplayRole) << QVariant(QStringLiteral("-5 dB"));
    QTest::newRow("gain resolution") << 2 << 3 << int(ResolutionRole) << QVariant(0.1);
    // Quality has no unit, but the space that would separate it stays in the text.
    QTest::newRow("quality without unit") << 2 << 4 << int(Qt::DisplayRole) << QVariant(QStringLiteral("2.5 "));
    QTest::newRow("quality resolution") << 2 << 4 << int(ResolutionRole) << QVariant(1.0 / 400);
    // The button kind does not depend on the column: even quality, a scalar, answers "checkbox".
    // Whether a cell is a button at all is told by CellKindRole.
    QTest::newRow("every cell a check box button kind") << 2 << 4 << int(ButtonKindRole) << QVariant(QStringLiteral("checkbox"));
    QTest::newRow("row") << 4 << 2 << int(RowRole) << QVariant(4);
    QTest::newRow("not highlighted") << 4 << 2 << int(HighlightedRole) << QVariant(false);
    QTest::newRow("numbers right aligned") << 0 << 2 << int(Qt::TextAlignmentRole) << QVariant(right);
    QTest::newRow("active right aligned") << 0 << 0 << int(Qt::TextAlignmentRole) << QVariant(right);
    QTest::newRow("type left as the style has it") << 0 << 1 << int(Qt::TextAlignmentRole) << none;
    QTest::newRow("type width") << 0 << 1 << int(Qt::SizeHintRole) << QVariant(QSize(110, 20));
    QTest::newRow("quality width") << 0 << 4 << int(Qt::SizeHintRole) << QVariant(QSize(60, 20));
    QTest::newRow("unknown role") << 0 << 2 << int(Qt::ToolTipRole) << none;
}

void TestTreeTableModels::eqRoles()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(QVariant, expected);
    EqTableModel model;
    auto tester = watch(&model);
    model.setParentItem(m_preset.get(), inputAddress(0));
    // Both counts are checked first, so that the index read below is a valid one.
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.columnCount(), 5);
    QCOMPARE(model.data(model.index(row, column), role), expected);
}

void TestTreeTableModels::headers()
{
    // None of the models is bound to a preset: columns and titles must be there without one.
    EqTableModel eq;
    FilterTableModel filter;
    DynamicEqTableModel dynamicEq;
    DynamicFilterTableModel dynamicFilter;
    const auto titles = [](const QAbstractItemModel &model) {
        QStringList result;
        for (int c = 0; c < model.columnCount(); ++c)
            result << model.headerData(c, Qt::Horizontal).toString();
        return result;
    };
    QCOMPARE(titles(eq), QStringList({"", "EQ-Type", "Frequency", "Gain", "Quality"}));
    QCOMPARE(titles(dynamicEq), QStringList({"", "EQ-Type", "Frequency", "Gain", "Quality", ""}));
    QCOMPARE(titles(filter), QStringList({"", "Filter Type", "Characteristic", "Frequency", "Order"}));
    // The dynamic filter table shortens some titles and adds two columns, the maximum order and an
    // untitled one for the remove button.
    QCOMPARE(titles(dynamicFilter), QStringList({"", "Type", "Characteristic", "Freq.", "Order", "Max.", ""}));
    // Rows are counted from 1, so section 2 reads 3, as a number and not as text.
    QCOMPARE(eq.headerData(2, Qt::Vertical), QVariant(3));
    QCOMPARE(eq.headerData(2, Qt::Horizontal, Qt::ToolTipRole), QVariant());
}

void TestTreeTableModels::eqCellsEnabledByType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("gainEnabled");
    QTest::addColumn<bool>("qualityEnabled");
    // Indexed by the type's position, each pair being gain, then quality. Position 0, Low Pass 6,
    // uses neither; position 4, Bell, uses both.
    const bool expected[11][2] = {{false, false}, {false, true}, {false, false}, {false, true},
                                  {true, true},   {true, false}, {true, true},   {true, false},
                                  {true, true},   {false, false}, {false, true}};
    for (int t = 0; t < 11; ++t)
        QTest::newRow(qPrintable(eqTypeNames().at(t))) << t << expected[t][0] << expected[t][1];
}

void TestTreeTableModels::eqCellsEnabledByType()
{
    QFETCH(int, type);
    QFETCH(bool, gainEnabled);
    QFETCH(bool, qualityEnabled);
    EqTableModel model;
    model.setParentItem(m_preset.get(), inputAddress(0));
    // Written past the model, so the flags have to follow what the preset holds and not what the
    // model was last told.
    m_preset->setValue(bandAddress(0, 2, "eqtype"), type);
    QCOMPARE(model.flags(model.index(2, 3)).testFlag(Qt::ItemIsEnabled), gainEnabled);
    QCOMPARE(model.flags(model.index(2, 4)).testFlag(Qt::ItemIsEnabled), qualityEnabled);
    // Active, type and frequency are usable with every type.
    for (int c : {0, 1, 2}) {
        QVERIFY(model.flags(model.index(2, c)).testFlag(Qt::ItemIsEnabled));
        QVERIFY(model.flags(model.index(2, c)).testFlag(Qt::ItemIsEditable));
    }
    // Disabled cells stay editable: the delegate decides by the enabled flag.
    QVERIFY(model.flags(model.index(2, 3)).testFlag(Qt::ItemIsEditable));
}

void TestTreeTableModels::typeChangeRedrawsTheRow()
{
    EqTableModel model;
    auto tester = watch(&model);
    model.setParentItem(m_preset.get(), inputAddress(0));
    // Starts from a type without gain and quality, so that the change to Bell has cells to enable.
    // The spy is made afterwards and sees only that second change.
    m_preset->setValue(bandAddress(0, 2, "eqtype"), 0); // Low Pass 6
    QVERIFY(!model.flags(model.index(2, 3)).testFlag(Qt::ItemIsEnabled));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(model.setData(model.index(2, 1), 4)); // Bell
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(2, 0));
    // One signal covers the row up to the quality column. Were only the type cell reported, a view
    // would go on drawing gain and quality as disabled.
    QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(2, 4));
    QVERIFY(model.flags(model.index(2, 3)).testFlag(Qt::ItemIsEnabled));
    QVERIFY(model.flags(model.index(2, 4)).testFlag(Qt::ItemIsEnabled));
}

void TestTreeTableModels::addElement()
{
    // Emptied before the model is bound, so that the first added band becomes row 0.
    setBands(*m_preset, 0, {});
    EqTableModel model;
    auto tester = watch(&model);
    EventLog log(&model, m_preset.get());
    model.setParentItem(m_preset.get(), inputAddress(0));
    // Drops what setParentItem() itself caused; the lines below belong to addElement() alone.
    log.lines.clear();
    QCOMPARE(model.addElement(), 0);
    // Nothing reports data between the insertion's begin and end.
    QCOMPARE(log.lines, QStringList({"insert 0 begin", "value /device[0]/input[0]/eq[0]/active[0]", "effective",
                                     "insert 0 end", "data 0,0-0,0"}));
    // A new band starts out active and as a Bell.
    QVERIFY(model.isRowActive(0));
    QCOMPARE(model.data(model.index(0, 1)), QVariant(QStringLiteral("Bell")));

    log.lines.clear();
    // The second band brings the same lines as the first, but without the data line after the
    // insertion.
    QCOMPARE(model.addElement(), 1);
    QCOMPARE(log.lines, QStringList({"insert 1 begin", "value /device[0]/input[0]/eq[1]/active[0]", "effective",
                                     "insert 1 end"}));
    QCOMPARE(m_preset->childCount(inputAddress(0), QStringLiteral("eq")), 2);
}

void TestTreeTableModels::addElementStopsAtTheMaximum()
{
    EqTableModel model;
    auto tester = watch(&model);
    QVERIFY(!model.canAddElement());
    // Unbound, the model has nowhere to add a band and answers -1, just as it does when full.
    QCOMPARE(model.addElement(), -1);
    model.setParentItem(m_preset.get(), inputAddress(0));
    // Fills up from the five bands of init(); canAddElement() must turn false at 20 or the loop
    // would not end.
    while (model.canAddElement())
        model.addElement();
    QCOMPARE(model.rowCount(), 20);
    // Made after the filling, so an empty log proves that the refused call neither signalled nor
    // wrote anything.
    EventLog log(&model, m_preset.get());
    QCOMPARE(model.addElement(), -1);
    QVERIFY(log.lines.isEmpty());
    QCOMPARE(m_preset->childCount(inputAddress(0), QStringLiteral("eq")), 20);
}

// A row listed here needs a neighbour on both sides, since removeRow() also reads row - 1 and row
// + 1: with five bands that leaves 1 to 3.
void TestTreeTableModels::removeRow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("expected");
    // An active band is first switched off while its row still exists, which gives the value, data
    // and "effective" lines, and is taken out after that. An inactive band goes without an
    // "effective" line, as it had no effect to lose.
    QTest::newRow("active band") << 2
                                 << QStringList{"value /device[0]/input[0]/eq[2]/active[0]", "data 2,0-2,0",
                                                "effective", "remove 2 begin", "structure /device[0]/input[0]",
                                                "remove 2 end"};
    QTest::newRow("inactive band") << 3
                                   << QStringList{"remove 3 begin", "structure /device[0]/input[0]", "remove 3 end"};
}

void TestTreeTableModels::removeRow()
{
    QFETCH(int, row);
    QFETCH(QStringList, expected);
    EqTableModel model;
    auto tester = watch(&model);
    // Logging before the model connects: the preset's signals come first.
    EventLog log(&model, m_preset.get());
    model.setParentItem(m_preset.get(), inputAddress(0));
    // Removes the lines from binding the model, so that the comparison starts with the removal.
    log.lines.clear();
    QVERIFY(model.removeRow(row));
    QCOMPARE(log.lines, expected);
    QCOMPARE(model.rowCount(), 4);
    // The rows after it moved up; the one before stays.
    QCOMPARE(model.data(model.index(row - 1, 2), CurrentDataRole), QVariant(fiveBands().at(row - 1).frequency));
    // The row number now belongs to the band that followed: after removing row 2, row 2 holds the
    // former band 3.
    QCOMPARE(model.data(model.index(row, 2), CurrentDataRole), QVariant(fiveBands().at(row + 1).frequency));
}

void TestTreeTableModels::removeRowsRefusals()
{
    EqTableModel model;
    auto tester = watch(&model);
    QVERIFY(!model.removeRow(0)); // no preset
    model.setParentItem(m_preset.get(), inputAddress(0));
    EventLog log(&model, m_preset.get());
    // Only exactly one existing row at top level can be removed. Two rows, none, one past the end,
    // a negative one and a row below another cell are each refused without a signal.
    QVERIFY(!model.removeRows(0, 2));
    QVERIFY(!model.removeRows(0, 0));
    QVERIFY(!model.removeRow(5));
    QVERIFY(!model.removeRow(-1));
    QVERIFY(!model.removeRow(0, model.index(0, 0)));
    QVERIFY(log.lines.isEmpty());
    model.setParentItem(m_preset.get(), inputAddress(3)); // an input the preset lacks
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.removeRow(0));
    // Neither the refusals nor the binding to a lacking input have touched the bands of input 0.
    QCOMPARE(m_preset->childCount(inputAddress(0), QStringLiteral("eq")), 5);
}

void TestTreeTableModels::valueChangesSignalOnlyTheirCells()
{
    // The second input gets the same bands, so a model that ignored the input's index would find a
    // row for the change made there and report it.
    m_preset->setChildCount(TreeItemAddress{"device"}, QStringLiteral("input"), 2);
    setBands(*m_preset, 1, fiveBands());
    EqTableModel model;
    auto tester = watch(&model);
    model.setParentItem(m_preset.get(), inputAddress(0));
    EventLog log(&model, nullptr);

    m_preset->setValue(bandAddress(0, 4, "gain"), -6.0);
    m_preset->setValue(bandAddress(0, 1, "quality"), 1.2);
    m_preset->setValue(bandAddress(0, 0, "frequency"), 50.0);
    m_preset->setValue(bandAddress(0, 3, "active"), true);
    m_preset->setValue(bandAddress(1, 4, "gain"), -7.0);       // another input
    m_preset->setValue(bandAddress(0, 4, "is-special"), true); // no column
    m_preset->setValue(inputAddress(0) + TreeItemAddress{"gain"}, -3.0); // the input's own gain
    // Four cells for seven writes: the last three touch nothing this table shows. Band 3 was
    // switched on past the model, and no "effective" line appears: here that signal does not
    // follow a write made directly on the preset.
    QCOMPARE(log.lines, QStringList({"data 4,3-4,3", "data 1,4-1,4", "data 0,2-0,2", "data 3,0-3,0"}));
}

// "accepted" is the answer of setData(), "stored" is what the model reads back afterwards.
void TestTreeTableModels::setDataAnswersWithThePreset_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("new gain") << 3 << QVariant(-2.5) << true << QVariant(-2.5);
    // Writing the value already held counts as not accepted, because nothing changes.
    QTest::newRow("same gain") << 3 << QVariant(-5.0) << false << QVariant(-5.0);
    // A value outside the range is refused, not brought to the nearest limit: 60 leaves the gain
    // at -5.
    QTest::newRow("gain above the range") << 3 << QVariant(60.0) << false << QVariant(-5.0);
    QTest::newRow("frequency below the range") << 2 << QVariant(5.0) << false << QVariant(850.0);
    QTest::newRow("type by position") << 1 << QVariant(8) << true << QVariant(8);
    // Text is converted, so an editor may hand over what was typed.
    QTest::newRow("quality as text") << 4 << QVariant(QStringLiteral("1.5")) << true << QVariant(1.5);
}

void TestTreeTableModels::setDataAnswersWithThePreset()
{
    QFETCH(int, column);
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);
    QFETCH(QVariant, stored);
    EqTableModel model;
    auto tester = watch(&model);
    model.setParentItem(m_preset.get(), inputAddress(0));
    QSignalSpy effective(&model, &EqTableModel::eqEffectivelyChanged);
    QCOMPARE(model.setData(model.index(2, column), value), accepted);
    // Compared as doubles because the type's position is an integer and the other cells are not.
    QCOMPARE(model.data(model.index(2, column), CurrentDataRole).toDouble(), stored.toDouble());
    // The band is active: every write counts, taken or not.
    QCOMPARE(effective.count(), 1);
    // Writing works through the edit role only, which is the default; an invalid index is refused
    // as well.
    QVERIFY(!model.setData(model.index(2, column), value, Qt::DisplayRole));
    QVERIFY(!model.setData(QModelIndex(), value));
}

// A write counts as effective if it flips the active flag or touches another cell of an active
// band.
void TestTreeTableModels::eqEffectivelyChanged_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("emissions");
    QTest::newRow("switching an inactive band on") << 3 << 0 << QVariant(true) << 1;
    QTest::newRow("switching an active band off") << 2 << 0 << QVariant(false) << 1;
    // For the active flag only a real flip counts. This differs from the other cells, where
    // setDataAnswersWithThePreset() expects the signal even for an unchanged gain.
    QTest::newRow("active written again") << 2 << 0 << QVariant(true) << 0;
    QTest::newRow("inactive written again") << 3 << 0 << QVariant(false) << 0;
    QTest::newRow("gain of an active band") << 2 << 3 << QVariant(1.0) << 1;
    // The gain does change here, but an inactive band has no effect on the sound of the EQ, so
    // nothing is signalled.
    QTest::newRow("gain of an inactive band") << 3 << 3 << QVariant(1.0) << 0;
}

void TestTreeTableModels::eqEffectivelyChanged()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QVariant, value);
    QFETCH(int, emissions);
    EqTableModel model;
    model.setParentItem(m_preset.get(), inputAddress(0));
    QSignalSpy effective(&model, &EqTableModel::eqEffectivelyChanged);
    model.setData(model.index(row, column), value);
    QCOMPARE(effective.count(), emissions);
}

void TestTreeTableModels::followsStructureAndPresetChanges()
{
    EqTableModel model;
    auto tester = watch(&model);
    model.setParentItem(m_preset.get(), inputAddress(0));
    // Made after the binding, so the counts below leave out the reset that came with it.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // Bands added outside the model: the parent's structure changed.
    m_preset->setChildCount(inputAddress(0), QStringLiteral("eq"), 7);
    // Two bands were added in one call, and the model answers with one reset, not with row
    // insertions.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 7);
    // Another element's structure: nothing.
    m_preset->setChildCount(outputAddress(0), QStringLiteral("filter"), 2);
    QCOMPARE(reset.count(), 1);

    // Replaced by another preset's content.
    DevicePreset other(&m_description);
    // The first two of the five bands, so both the row count and the last row's frequency tell the
    // two presets apart.
    setBands(other, 0, fiveBands().mid(0, 2));
    m_preset->copyFrom(other);
    QCOMPARE(reset.count(), 2);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.data(model.index(1, 2), CurrentDataRole), QVariant(120.0));

    // Back to the description's defaults: no bands.
    m_preset->reset(&m_description, 1);
    QCOMPARE(reset.count(), 3);
    QCOMPARE(model.rowCount(), 0);
    // Still bound to the same preset.
    setBands(*m_preset, 0, fiveBands());
    // The bands come back without another setParentItem(): neither copyFrom() nor reset() loosens
    // the binding.
    QCOMPARE(model.rowCount(), 5);
}

void TestTreeTableModels::presetDeleted()
{
    DynamicFilterTableModel filters;
    EqTableModel model;
    auto tester = watch(&model);
    auto filterTester = watch(&filters);
    // The fields are active, filter type, characteristic, frequency, order and is-special. This is
    // an active low pass, Butterworth, at 2000 Hz with order 4.
    setFilters(*m_preset, 0, {{true, 0, 2, 2000, 4, false}});
    model.setParentItem(m_preset.get(), inputAddress(0));
    filters.setParentItem(m_preset.get(), outputAddress(0));
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // The models get no other notice than the deletion itself. Each must drop its pointer and its
    // rows, or the calls below would reach a deleted preset. cleanup() later finds the pointer
    // empty, which does no harm.
    m_preset.reset();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(filters.rowCount(), 0);
    QVERIFY(!model.preset());
    QVERIFY(!model.canAddElement());
    QCOMPARE(model.addElement(), -1);
    // With no rows left index() gives an invalid index, and reading and writing through it must
    // both come back empty-handed.
    QVERIFY(!model.setData(model.index(0, 2), 100.0));
    QCOMPARE(model.data(model.index(0, 2)), QVariant());
}

void TestTreeTableModels::clearAndRebind()
{
    FilterTableModel model;
    auto tester = watch(&model);
    setFilters(*m_preset, 0, {{true, 0, 2, 2000, 4, false}, {true, 1, 3, 80, 4, false}});
    model.setParentItem(m_preset.get(), outputAddress(0));
    QCOMPARE(model.rowCount(), 2);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // Clearing empties the address along with the rows and costs a single reset.
    model.clear();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(model.parentAddress().isEmpty());
    // Cleared, it ignores the preset's changes.
    m_preset->setValue(filterAddress(0, 0, "frequency"), 2500.0);
    m_preset->setChildCount(outputAddress(0), QStringLiteral("filter"), 3);
    // Still the one reset from clear(), although both a value and the number of filters have
    // changed since.
    QCOMPARE(reset.count(), 1);

    DevicePreset other(&m_description);
    model.setParentItem(&other, outputAddress(0));
    // The new preset has no filters under this output, so the two rows seen before must not
    // linger.
    QCOMPARE(model.rowCount(), 0);
    // The old preset is no longer followed.
    m_preset->setChildCount(outputAddress(0), QStringLiteral("filter"), 1);
    // The second reset came from binding to the other preset; the change to the old one has added
    // none.
    QCOMPARE(reset.count(), 2);
    // A null preset is allowed even with an address and leaves the table empty. It also unbinds
    // the model before the other preset, declared later, is destroyed ahead of it.
    model.setParentItem(nullptr, outputAddress(0));
    QCOMPARE(model.rowCount(), 0);
}

// Moving the highlight redraws the row that loses it and the row that gains it, each across all
// columns.
void TestTreeTableModels::highlightedRow()
{
    EqTableModel model;
    auto tester = watch(&model);
    model.setParentItem(m_preset.get(), inputAddress(0));
    EventLog log(&model, nullptr);
    model.setHighlightedRow(1);
    model.setHighlightedRow(3);
    model.setHighlightedRow(9); // beyond the rows: only the old row redraws
    model.setHighlightedRow(-1);
    // Going to 1 redraws row 1, going on to 3 redraws rows 1 and 3, going to 9 redraws row 3
    // alone, and going from 9 to -1 redraws nothing.
    QCOMPARE(log.lines, QStringList({"data 1,0-1,4", "data 1,0-1,4", "data 3,0-3,4", "data 3,0-3,4"}));
    model.setHighlightedRow(2);
    QCOMPARE(model.data(model.index(2, 1), HighlightedRole), QVariant(true));
    QCOMPARE(model.data(model.index(1, 1), HighlightedRole), QVariant(false));
    QCOMPARE(model.highlightedRow(), 2);
}

void TestTreeTableModels::setElementValue()
{
    EqTableModel model;
    auto tester = watch(&model);
    model.setParentItem(m_preset.get(), inputAddress(0));
    EventLog log(&model, nullptr);
    // This tag has no column, yet writing it through the model redraws the whole row. Written
    // directly on the preset in valueChangesSignalOnlyTheirCells(), it brings no signal.
    model.setElementValue(1, QStringLiteral("is-special"), true);
    QCOMPARE(m_preset->value(bandAddress(0, 1, "is-special")), QVariant(true));
    QCOMPARE(log.lines, QStringList({"data 1,0-1,4"}));
    log.lines.clear();
    // An unknown row or tag is passed over without a signal.
    model.setElementValue(7, QStringLiteral("gain"), 1.0); // no such row
    model.setElementValue(1, QStringLiteral("no-such-tag"), 1.0);
    QVERIFY(log.lines.isEmpty());
}

// Linkwitz-Riley takes even orders only, so an odd one goes up by one: 3 becomes 4 and 5 becomes
// 6. Bessel ends at 10, so 12 becomes 10. The order is written before the characteristic, so the
// preset at no time holds the new characteristic with an order it does not allow.
void TestTreeTableModels::characteristicBringsOrderIntoRange_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<QVariant>("characteristic");
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<int>("finalOrder");
    QTest::addColumn<QString>("stored"); // the characteristic afterwards
    const QString order = QStringLiteral("value /device[0]/output[0]/filter[0]/order[0]");
    const QString characteristic = QStringLiteral("value /device[0]/output[0]/filter[0]/characteristic[0]");
    QTest::newRow("Linkwitz-Riley with order 3")
        << 3 << QVariant(3) << QStringList{order, characteristic} << 4 << "Linkwitz-Riley";
    // The characteristic may come as a position or as its text; both must adjust the order in the
    // same way.
    QTest::newRow("Linkwitz-Riley by its text") << 5 << QVariant(QStringLiteral("Linkwitz-Riley"))
                                                << QStringList{order, characteristic} << 6 << "Linkwitz-Riley";
    QTest::newRow("Linkwitz-Riley by its text, order 3") << 3 << QVariant(QStringLiteral("Linkwitz-Riley"))
                                                         << QStringList{order, characteristic} << 4
                                                         << "Linkwitz-Riley";
    // An order that already fits is not written again, so a single change is reported.
    QTest::newRow("Linkwitz-Riley with order 4")
        << 4 << QVariant(3) << QStringList{characteristic} << 4 << "Linkwitz-Riley";
    QTest::newRow("Bessel with order 12") << 12 << QVariant(1) << QStringList{order, characteristic} << 10 << "Bessel";
    QTest::newRow("Bessel by its text, order 12")
        << 12 << QVariant(QStringLiteral("Bessel")) << QStringList{order, characteristic} << 10 << "Bessel";
    QTest::newRow("Bessel with order 9") << 9 << QVariant(1) << QStringList{characteristic} << 9 << "Bessel";
    // Critical allows every order, so even an odd one above 10 stays.
    QTest::newRow("Critical with order 13") << 13 << QVariant(0) << QStringList{characteristic} << 13 << "Critical";
    QTest::newRow("Critical by its text") << 13 << QVariant(QStringLiteral("Critical")) << QStringList{characteristic}
                                          << 13 << "Critical";
}

void TestTreeTableModels::characteristicBringsOrderIntoRange()
{
    QFETCH(int, order);
    QFETCH(QVariant, characteristic);
    QFETCH(QStringList, writes);
    QFETCH(int, finalOrder);
    QFETCH(QString, stored);
    // Each case starts from Butterworth, which allows any order, so the starting order can be one
    // that the new characteristic forbids.
    setFilters(*m_preset, 0, {{true, 0, 2, 2000, order, false}});
    FilterTableModel model;
    auto tester = watch(&model);
    model.setParentItem(m_preset.get(), outputAddress(0));
    // Watches the preset and not the model, because the sequence of the two writes is what counts.
    QSignalSpy values(m_preset.get(), &DevicePreset::valueChanged);
    QVERIFY(model.setData(model.index(0, 2), characteristic));
    QStringList seen;
    for (const QList<QVariant> &args : values)
        seen << QStringLiteral("value ") + args.at(0).value<TreeItemAddress>().toString();
    QCOMPARE(seen, writes);
    QCOMPARE(m_preset->value(filterAddress(0, 0, "order")).toInt(), finalOrder);
    // Address-based reads give an enumerated value's position; the item holds its text.
    QCOMPARE(m_preset->item(filterAddress(0, 0, "characteristic"))->value().toString(), stored);
}

void TestTreeTableModels::characteristicTextOfNoEntryRefused()
{
    setFilters(*m_preset, 0, {{true, 0, 2, 2000, 3, false}});
    FilterTableModel model;
    auto tester = watch(&model);
    model.setParentItem(m_preset.get(), outputAddress(0));
    QSignalSpy values(m_preset.get(), &DevicePreset::valueChanged);
    // The warning is part of the expected behaviour: the test fails if it does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Refused value .*Linkwitz.*Illega data")));
    // The beginning of an entry's text is not enough to match it.
    QVERIFY(!model.setData(model.index(0, 2), QStringLiteral("Linkwitz")));
    QCOMPARE(values.count(), 0);
    QCOMPARE(m_preset->item(filterAddress(0, 0, "characteristic"))->value().toString(), QStringLiteral("Butterworth"));
    // The order was odd and would have become 4 for Linkwitz-Riley. It is still 3, so the refusal
    // came before any adjustment.
    QCOMPARE(m_preset->value(filterAddress(0, 0, "order")).toInt(), 3);
}

void TestTreeTableModels::orderListFollowsCharacteristic_data()
{
    QTest::addColumn<int>("characteristic");
    QTest::addColumn<QStringList>("orders");
    // The expected lists are worked out from the rules: all of 1 to 16, the even ones among them,
    // and 1 to 10.
    QStringList all;
    QStringList even;
    QStringList upToTen;
    for (int n = 1; n <= 16; ++n) {
        all << QString::number(n);
        if (n % 2 == 0)
            even << QString::number(n);
        if (n <= 10)
            upToTen << QString::number(n);
    }
    QTest::newRow("Critical") << 0 << all;
    QTest::newRow("Bessel") << 1 << upToTen;
    QTest::newRow("Butterworth") << 2 << all;
    QTest::newRow("Linkwitz-Riley") << 3 << even;
}

void TestTreeTableModels::orderListFollowsCharacteristic()
{
    QFETCH(int, characteristic);
    QFETCH(QStringList, orders);
    setFilters(*m_preset, 0, {{true, 1, characteristic, 80, 4, false}});
    for (bool dynamic : {false, true}) {
        // The dynamic model is a kind of the plain one, so both run through the same checks; the
        // order is column 4 in either.
        std::unique_ptr<FilterTableModel> model(dynamic ? new DynamicFilterTableModel : new FilterTableModel);
        model->setParentItem(m_preset.get(), outputAddress(0));
        const QModelIndex order = model->index(0, 4);
        QCOMPARE(model->data(order, CellKindRole), QVariant(QStringLiteral("valuelist")));
        QCOMPARE(model->data(order, ValueListRole).toStringList(), orders);
        // Order items are numbers with a list, not enumerations: the list is the data.
        QCOMPARE(model->data(order, ValueListDataRole).toStringList(), orders);
        // The current data is the order itself and not its place in the list: for Linkwitz-Riley
        // the list starts 2, 4, so the place would be 1.
        QCOMPARE(model->data(order, CurrentDataRole), QVariant(4));
        QCOMPARE(model->data(order, Qt::DisplayRole), QVariant(QStringLiteral("4")));
    }
}

void TestTreeTableModels::filterRoles()
{
    setFilters(*m_preset, 0, {{true, 1, 3, 80, 4, false}});
    FilterTableModel model;
    auto tester = watch(&model);
    model.setParentItem(m_preset.get(), outputAddress(0));
    const int right = int(Qt::AlignRight | Qt::AlignVCenter);
    QCOMPARE(model.data(model.index(0, 1)), QVariant(QStringLiteral("High Pass")));
    QCOMPARE(model.data(model.index(0, 2)), QVariant(QStringLiteral("Linkwitz-Riley")));
    QCOMPARE(model.data(model.index(0, 3)), QVariant(QStringLiteral("80 Hz")));
    QCOMPARE(model.data(model.index(0, 3), Qt::TextAlignmentRole), QVariant(right));
    QCOMPARE(model.data(model.index(0, 4), Qt::TextAlignmentRole), QVariant(right));
    QCOMPARE(model.data(model.index(0, 1), Qt::TextAlignmentRole), QVariant());
    // Unlike in the EQ table, where eqRoles_data() expects it on the right, the active column has
    // no alignment of its own here.
    QCOMPARE(model.data(model.index(0, 0), Qt::TextAlignmentRole), QVariant());
    QCOMPARE(model.data(model.index(0, 2), Qt::SizeHintRole), QVariant(QSize(90, 20)));
    QCOMPARE(model.data(model.index(0, 4), Qt::SizeHintRole), QVariant(QSize(50, 20)));

    // A filter type change redraws the row; a frequency only its cell.
    EventLog log(&model, nullptr);
    m_preset->setValue(filterAddress(0, 0, "filtertype"), 0);
    m_preset->setValue(filterAddress(0, 0, "frequency"), 90.0);
    m_preset->setValue(filterAddress(0, 0, "max-order"), 2); // no column here
    // The maximum order has a column in the dynamic table only, so its change brings no line here.
    QCOMPARE(log.lines, QStringList({"data 0,0-0,4", "data 0,3-0,3"}));
}

void TestTreeTableModels::dynamicEqFrequencyAndRemoveColumn_data()
{
    QTest::addColumn<double>("frequency");
    QTest::addColumn<QString>("shown");
    // The unit switches at exactly 1000 Hz: one step of 0.5 Hz below, the value is still given in
    // Hz.
    QTest::newRow("below 1 kHz") << 999.5 << QStringLiteral("999.5 Hz");
    QTest::newRow("lowest") << 20.0 << QStringLiteral("20 Hz");
    QTest::newRow("1 kHz") << 1000.0 << QStringLiteral("1 kHz");
    QTest::newRow("1.5 kHz") << 1500.0 << QStringLiteral("1.5 kHz");
    // All digits are kept: 12345.5 / 1000 is shown as 12.3455, though the name of this case rounds
    // it.
    QTest::newRow("12.35 kHz") << 12345.5 << QStringLiteral("12.3455 kHz");
}

void TestTreeTableModels::dynamicEqFrequencyAndRemoveColumn()
{
    QFETCH(double, frequency);
    QFETCH(QString, shown);
    DynamicEqTableModel model;
    auto tester = watch(&model);
    model.setParentItem(m_preset.get(), inputAddress(0));
    QCOMPARE(model.columnCount(), 6);
    QVERIFY(model.setData(model.index(2, 2), frequency));
    QCOMPARE(model.data(model.index(2, 2)), QVariant(shown));

    const QModelIndex remove = model.index(2, 5);
    QCOMPARE(model.data(remove, CellKindRole), QVariant(QStringLiteral("button")));
    QCOMPARE(model.data(remove, ButtonKindRole), QVariant(QStringLiteral("remove")));
    // The remove button has a kind but no value, so nothing is shown as its text.
    QCOMPARE(model.data(remove, Qt::DisplayRole), QVariant());
    // Enabled and nothing else: the button can be pressed but neither selected nor edited. The
    // casts let QCOMPARE compare plain numbers.
    QCOMPARE(int(model.flags(remove)), int(Qt::ItemIsEnabled));
    QCOMPARE(model.data(model.index(2, 0), ButtonKindRole), QVariant(QStringLiteral("checkbox")));

    // The active flag redraws the remove button too.
    EventLog log(&model, nullptr);
    m_preset->setValue(bandAddress(0, 2, "active"), false);
    // The plain table reports only the active cell for such a change; here it is the whole row up
    // to the last column.
    QCOMPARE(log.lines, QStringList({"data 2,0-2,5"}));
}

void TestTreeTableModels::dynamicFilterSurplusRows()
{
    // Two special low passes: the second is surplus. The special high pass is
    // the first of its type.
    setFilters(*m_preset, 0, {{true, 0, 2, 2000, 4, true}, {true, 1, 2, 80, 4, true}, {false, 0, 3, 3000, 4, true}});
    DynamicFilterTableModel model;
    auto tester = watch(&model);
    model.setParentItem(m_preset.get(), outputAddress(0));
    QVERIFY(!model.isSurplus(0));
    QVERIFY(!model.isSurplus(1));
    // Row 2 is surplus although it is inactive: the special flag, the type and the position
    // decide, not whether the filter is on.
    QVERIFY(model.isSurplus(2));
    const QColor yellow(243, 243, 35, 217);
    for (int c = 0; c < 7; ++c) {
        // This row is inactive as well as surplus, so it also shows that the surplus colour goes
        // before the one for inactive rows.
        QCOMPARE(model.data(model.index(2, c), Qt::BackgroundRole), QVariant(yellow));
        QCOMPARE(model.data(model.index(0, c), Qt::BackgroundRole), QVariant());
        // Dark text on the light row; the unmarked row keeps the view's.
        QCOMPARE(model.data(model.index(2, c), Qt::ForegroundRole), QVariant(QColor(Qt::black)));
        QCOMPARE(model.data(model.index(0, c), Qt::ForegroundRole), QVariant());
    }
    // The text names the filter's own type.
    QCOMPARE(model.data(model.index(2, 3), Qt::ToolTipRole),
             QVariant(QStringLiteral("surplus Low Pass filter unusable in Sorvane Controller")));
    QCOMPARE(model.data(model.index(0, 3), Qt::ToolTipRole), QVariant());

    // No longer special: an inactive row, drawn light.
    m_preset->setValue(filterAddress(0, 2, "is-special"), false);
    QVERIFY(!model.isSurplus(2));
    // With the special flag gone, the inactive colour that the yellow had covered shows through.
    QCOMPARE(model.data(model.index(2, 1), Qt::BackgroundRole), QVariant(QColor::fromHsv(37, 5, 235)));
    QCOMPARE(model.data(model.index(2, 1), Qt::ForegroundRole), QVariant(QColor(Qt::black)));
    QCOMPARE(model.data(model.index(2, 1), Qt::ToolTipRole), QVariant());

    // Maximum order and remove button.
    QCOMPARE(model.data(model.index(0, 5)), QVariant(QStringLiteral("4")));
    QCOMPARE(model.data(model.index(0, 6), CellKindRole), QVariant(QStringLiteral("button")));
    QCOMPARE(model.data(model.index(0, 6), ButtonKindRole), QVariant(QStringLiteral("remove")));
    // The remove column does not answer this role, so the row has to be taken from the index.
    QCOMPARE(model.data(model.index(0, 6), RowRole), QVariant());
    QCOMPARE(int(model.flags(model.index(0, 6))), int(Qt::ItemIsEnabled));
    EventLog log(&model, nullptr);
    m_preset->setValue(filterAddress(0, 1, "max-order"), 6);
    m_preset->setValue(filterAddress(0, 1, "active"), false);
    // A new maximum redraws the order cell along with its own, columns 4 and 5. The active flag
    // redraws the whole row including the remove button.
    QCOMPARE(log.lines, QStringList({"data 1,4-1,5", "data 1,0-1,6"}));
}

QTEST_MAIN(TestTreeTableModels)
#include "tst_treetablemodels.moc"
