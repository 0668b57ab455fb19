/*
 * Checks DeveloperEqTableModel against a preset that is built afresh before each test and dropped
 * after it. A test attaches the model to one item holding EQ bands with setParentItem(), then
 * changes bands through the model or directly in the preset and looks at rows, roles and signals.
 * Size hints and the colours of inactive rows are compared with fixed values, while a further set
 * of roles must equal what a DynamicEqTableModel on the same item answers. The last test shows the
 * model in a real table view and judges the painted pixels.
 */
#include "developereqtablemodel.h"
#include "devicepreset.h"
#include "editorfixtures.h"
#include "editortestsupport.h"
#include "eqtabledelegate.h"
#include "treetableroles.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QTableView>

#include <memory>

using namespace EditorFixtures;

class TestDeveloperEqTableModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void passesTheModelTester_data();
    void passesTheModelTester();
    void sizeHints_data();
    void sizeHints();
    void inactiveRowsHaveTheLightBackground();
    void switchingABandRepaintsItsRow();
    void otherRolesAreTheDynamicTables();
    void screenshot();

private:
    // The models are locals of the test functions and get only the raw pointer, so they are gone
    // before cleanup() deletes the preset.
    std::unique_ptr<DevicePreset> m_preset;
};

void TestDeveloperEqTableModel::init()
{
    m_preset = maximalAmplifierPreset();
}

void TestDeveloperEqTableModel::cleanup()
{
    m_preset.reset();
}

void TestDeveloperEqTableModel::passesTheModelTester_data()
{
    // One row for each kind of item that has "eq" children. The test reads the band count from the
    // preset because the kinds need not hold equally many.
    QTest::addColumn<TreeItemAddress>("parent");
    QTest::newRow("input EQ") << inputAddress(0);
    QTest::newRow("output EQ") << outputAddress(5);
    QTest::newRow("target response") << crossoverFirAddress(2);
}

// Through bands added, written, switched off and removed.
void TestDeveloperEqTableModel::passesTheModelTester()
{
    QFETCH(TreeItemAddress, parent);

    DeveloperEqTableModel model;
    // Attached while the model is still empty, so that it follows the attaching, the removal, the
    // insertion and the detaching below and reports a broken signal sequence as a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setParentItem(m_preset.get(), parent);
    const int bands = m_preset->childCount(parent, QStringLiteral("eq"));
    QCOMPARE(model.rowCount(), bands);
    QCOMPARE(model.columnCount(), 6);
    // Has to come before addElement(): the fixture starts with the maximum number of bands, so a
    // place must be freed first.
    QVERIFY(model.removeRows(1, 1));
    QCOMPARE(model.rowCount(), bands - 1);
    // The return value is the new band's row. With 20 bands, 19 remain in rows 0 to 18 and the new
    // one is row 19, which is bands - 1.
    QCOMPARE(model.addElement(), bands - 1);
    QVERIFY(model.setData(model.index(0, 0), false));
    QVERIFY(model.setData(model.index(0, 2), 1234.0));
    // Goes past the model straight to the preset; the row count has to follow without another
    // setParentItem().
    m_preset->setChildCount(parent, QStringLiteral("eq"), 2);
    QCOMPARE(model.rowCount(), 2);
    // A null preset detaches the model and must leave an empty table, whatever the address.
    model.setParentItem(nullptr, parent);
    QCOMPARE(model.rowCount(), 0);
}

void TestDeveloperEqTableModel::sizeHints_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QSize>("hint");

    QTest::newRow("active") << 0 << QSize(25, 20);
    QTest::newRow("type") << 1 << QSize(98, 20);
    QTest::newRow("frequency") << 2 << QSize(80, 20);
    QTest::newRow("gain") << 3 << QSize(50, 20);
    QTest::newRow("quality") << 4 << QSize(55, 20);
    QTest::newRow("remove") << 5 << QSize(25, 20);
}

void TestDeveloperEqTableModel::sizeHints()
{
    QFETCH(int, column);

    DeveloperEqTableModel model;
    model.setParentItem(m_preset.get(), inputAddress(1));
    // First, inner and last row: the hint depends on the column alone.
    for (int row : {0, 3, 19})
        QTEST(model.data(model.index(row, column), Qt::SizeHintRole).toSize(), "hint");
    // An invalid index must give an invalid QVariant, not some default size.
    QVERIFY(!model.data(QModelIndex(), Qt::SizeHintRole).isValid());
}

void TestDeveloperEqTableModel::inactiveRowsHaveTheLightBackground()
{
    DeveloperEqTableModel model;
    model.setParentItem(m_preset.get(), outputAddress(0));
    // QColor's comparison includes the colour spec and alpha, so the model has to answer with an
    // opaque HSV colour; the same shade given as RGB would count as different.
    const QColor light = QColor::fromHsv(37, 5, 235);
    QCOMPARE(light.alpha(), 255);
    for (int row = 0; row < model.rowCount(); ++row) {
        for (int column = 0; column < model.columnCount(); ++column) {
            const QVariant background = model.data(model.index(row, column), Qt::BackgroundRole);
            const QVariant foreground = model.data(model.index(row, column), Qt::ForegroundRole);
            if (isInactiveBand(row)) {
                QCOMPARE(background.value<QColor>(), light);
                // Dark text on the light row.
                QCOMPARE(foreground.value<QColor>(), QColor(Qt::black));
            } else {
                // Active rows must answer with no value at all rather than with a colour, which
                // leaves their look to the view and its style.
                QVERIFY2(!background.isValid(), qPrintable(QStringLiteral("row %1").arg(row)));
                QVERIFY(!foreground.isValid());
            }
        }
    }
}

void TestDeveloperEqTableModel::switchingABandRepaintsItsRow()
{
    DeveloperEqTableModel model;
    model.setParentItem(m_preset.get(), inputAddress(2));
    // Created after setParentItem(), so that signals from attaching are not recorded.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Written to the preset and not through setData(), to see that the model reacts to changes
    // made elsewhere.
    m_preset->setValue(inputAddress(2) + TreeItemAddress{"eq", 4, "active"}, false);
    QVERIFY(!changed.isEmpty());
    // The whole row, so that every cell takes the new background.
    QCOMPARE(changed.last().at(0).toModelIndex(), model.index(4, 0));
    // Column 5 is the last of the six, so the reported range runs from (4, 0) to (4, 5).
    QCOMPARE(changed.last().at(1).toModelIndex(), model.index(4, 5));
    QCOMPARE(model.data(model.index(4, 3), Qt::BackgroundRole).value<QColor>(), QColor::fromHsv(37, 5, 235));
    m_preset->setValue(inputAddress(2) + TreeItemAddress{"eq", 4, "active"}, true);
    QVERIFY(!model.data(model.index(4, 3), Qt::BackgroundRole).isValid());
}

void TestDeveloperEqTableModel::otherRolesAreTheDynamicTables()
{
    DeveloperEqTableModel model;
    // The reference: both models read the same item of the same preset, so a difference can only
    // come from the models themselves.
    DynamicEqTableModel plain;
    model.setParentItem(m_preset.get(), outputAddress(1));
    plain.setParentItem(m_preset.get(), outputAddress(1));
    // Size hint, background and foreground are left out, as the developer model has its own
    // answers there.
    const QList<int> roles{Qt::DisplayRole, Qt::EditRole, Qt::TextAlignmentRole, TreeTable::CellKindRole,
                           TreeTable::ButtonKindRole, TreeTable::MinimumRole, TreeTable::MaximumRole,
                           TreeTable::UnitSuffixRole, TreeTable::CurrentDataRole,
                           // Answered without reading the preset: they must stay unanswered below.
                           Qt::DecorationRole, Qt::FontRole, Qt::CheckStateRole};
    for (int row : {0, 3}) {
        for (int column = 0; column < 6; ++column) {
            for (int role : roles)
                QCOMPARE(model.data(model.index(row, column), role), plain.data(plain.index(row, column), role));
            QCOMPARE(model.flags(model.index(row, column)), plain.flags(plain.index(row, column)));
        }
    }
    QCOMPARE(model.headerData(2, Qt::Horizontal), plain.headerData(2, Qt::Horizontal));
}

// A 20-band output EQ as the designer's EQ editors show it: every fourth
// band switched off.
void TestDeveloperEqTableModel::screenshot()
{
    // Declared before the form, so that it is destroyed after the view that uses it.
    DeveloperEqTableModel model;
    model.setParentItem(m_preset.get(), outputAddress(0));
    QWidget form;
    form.setStyleSheet(EditorTest::designerStyleSheet());
    auto *layout = new QVBoxLayout(&form);
    auto *view = new QTableView(&form);
    layout->addWidget(view);
    // The view does not take ownership of a delegate, hence the parent.
    view->setItemDelegate(new EqTableDelegate(view));
    view->setModel(&model);
    view->verticalHeader()->hide();
    // A hint height of 20 gives rows of 27 pixels.
    view->verticalHeader()->setDefaultSectionSize(model.data(model.index(0, 0), Qt::SizeHintRole).toSize().height() + 7);
    // Shares of the table width that add up to 1. At a scale factor of 1 the 380 pixels become 34,
    // 114, 84, 57, 57 and 34.
    const double widths[] = {0.09, 0.3, 0.22, 0.15, 0.15, 0.09};
    const int width = qRound(380 * uiScaleFactor(&form));
    for (int column = 0; column < 6; ++column)
        view->setColumnWidth(column, qRound(widths[column] * width));
    // High enough for all 20 rows, since the grab below holds only what the viewport shows.
    form.resize(width + 30, view->verticalHeader()->defaultSectionSize() * 20 + view->horizontalHeader()->height() + 30);
    QVERIFY(GuiTest::showActive(&form));
    // Cell widgets appear while events are processed, so this waits until the last row has one
    // before the picture is taken.
    QTRY_VERIFY(view->indexWidget(model.index(19, 0)));

    // The inactive rows' cells are painted light with dark text, the active
    // ones dark with light text.
    const QImage picture = view->viewport()->grab().toImage();
    for (int row : {2, 3}) {
        // visualRect() is in viewport coordinates, which is why the viewport is grabbed and not
        // the form. One pixel less on each side keeps the grid lines out.
        const QRect cell = view->visualRect(model.index(row, 2)).adjusted(1, 1, -1, -1);
        const QColor background = picture.pixelColor(cell.topLeft());
        // The corner pixel stands for the background, as text does not reach it. The inactive
        // colour has a value of 235, well above the limit of 200.
        QCOMPARE(background.value() > 200, isInactiveBand(row));
        // Both start at the opposite end of the range, so the first pixel replaces them. Black
        // text on the light row gives a difference of up to 235.
        int darkest = 255;
        int brightest = 0;
        for (int x = cell.left(); x <= cell.right(); ++x) {
            for (int y = cell.top(); y <= cell.bottom(); ++y) {
                darkest = qMin(darkest, picture.pixelColor(x, y).value());
                brightest = qMax(brightest, picture.pixelColor(x, y).value());
            }
        }
        // The text stands out from its background.
        QVERIFY2(brightest - darkest > 150, qPrintable(QStringLiteral("row %1").arg(row)));
    }
    QVERIFY(!GuiTest::saveScreenshot(&form, QStringLiteral("developereqtable-20-bands")).isEmpty());
}

SORVANE_GUITEST_MAIN(TestDeveloperEqTableModel)
#include "tst_developereqtablemodel.moc"
