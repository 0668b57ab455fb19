// The preset list's context menu (built by the function the menu event
// runs), its signals, the right button that leaves the current row alone, the
// current-row signal that stays quiet without a row, and the row that becomes
// current when the current row is removed.
#include "guitest.h"
#include "orvpresetlistview.h"

#include <QMenu>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

namespace {

// Ids in column 0, names in column 1, as the preset list model has them.
std::unique_ptr<QStandardItemModel> presetModel(int rows)
{
    auto model = std::make_unique<QStandardItemModel>(rows, 2);
    for (int row = 0; row < rows; ++row) {
        // Ids start at 10, so in these small models an id never equals a row number: row 0 has id
        // 10. Code that mixed up the two would fail. The model takes ownership of the items.
        model->setItem(row, 0, new QStandardItem(QString::number(row + 10)));
        model->setItem(row, 1, new QStandardItem(QStringLiteral("Preset %1").arg(row)));
    }
    return model;
}

// A shown view over a preset model of the rows.
struct ShownList
{
    explicit ShownList(int rows)
        : model(presetModel(rows))
    {
        // The model comes first, then the column: the view shows the names in column 1, and the
        // tests therefore build their indexes with column 1.
        view.setModel(model.get());
        view.setModelColumn(1);
        view.resize(200, 300);
        view.show();
    }
    // Declared before view, so the model is built first and outlives the view that points to it.
    std::unique_ptr<QStandardItemModel> model;
    OrvPresetListView view;
};

} // namespace

// The menu is tested through contextMenuFor(), which needs no shown window. Tests that work with
// positions or mouse events use ShownList and wait until the window is exposed.
class TestOrvPresetListView : public QObject
{
    Q_OBJECT

private slots:
    void menu_data();
    void menu();
    void noMenuOutsideTheRows();
    void rightButtonKeepsTheCurrentRow();
    void noSignalWithoutCurrentRow();
    void removedCurrentRow_data();
    void removedCurrentRow();
};

void TestOrvPresetListView::menu_data()
{
    // The last three columns say which actions are enabled: up needs a row above, down a row
    // below, and remove a second preset, so the list cannot be emptied from the menu.
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("up");
    QTest::addColumn<bool>("down");
    QTest::addColumn<bool>("remove");
    QTest::newRow("only preset") << 1 << 0 << false << false << false;
    QTest::newRow("first of three") << 3 << 0 << false << true << true;
    QTest::newRow("middle of three") << 3 << 1 << true << true << true;
    QTest::newRow("last of three") << 3 << 2 << true << false << true;
}

void TestOrvPresetListView::menu()
{
    QFETCH(int, rows);
    QFETCH(int, row);
    QFETCH(bool, up);
    QFETCH(bool, down);
    QFETCH(bool, remove);
    const auto model = presetModel(rows);
    OrvPresetListView view;
    view.setModel(model.get());
    view.setModelColumn(1);
    QSignalSpy swaps(&view, &OrvPresetListView::presetSwapRequested);
    QSignalSpy deletes(&view, &OrvPresetListView::deleteRequested);

    // The caller owns the menu and its actions, so it has to stay alive until the actions have
    // been triggered below.
    const std::unique_ptr<QMenu> menu = view.contextMenuFor(model->index(row, 1));
    QVERIFY(menu);
    const QList<QAction *> actions = menu->actions();
    QCOMPARE(actions.size(), 4);
    const QString name = QStringLiteral("Preset %1").arg(row);
    QCOMPARE(actions.at(0)->text(), QStringLiteral("Move \"%1\" up in list").arg(name));
    QCOMPARE(actions.at(1)->text(), QStringLiteral("Move \"%1\" down in list").arg(name));
    QVERIFY(actions.at(2)->isSeparator());
    QCOMPARE(actions.at(3)->text(), QStringLiteral("Delete \"%1\"").arg(name));
    QCOMPARE(actions.at(0)->isEnabled(), up);
    QCOMPARE(actions.at(1)->isEnabled(), down);
    QCOMPARE(actions.at(3)->isEnabled(), remove);
    // Index 2 is the separator, which has no icon to check.
    for (int i : {0, 1, 3})
        QVERIFY(!actions.at(i)->icon().isNull());

    // Triggered in menu order, so the swap up comes before the swap down. The view only asks for
    // the changes: the model stays as it is, and row still fits the later actions.
    for (QAction *action : actions) {
        if (action->isEnabled())
            action->trigger();
    }
    QList<QList<QVariant>> expectedSwaps;
    if (up)
        expectedSwaps << QList<QVariant>{row, row - 1};
    if (down)
        expectedSwaps << QList<QVariant>{row, row + 1};
    // Compares number, order and arguments at once. For the middle of three, row 1 gives {1, 0}
    // and then {1, 2}; a single preset gives an empty list.
    QCOMPARE(QList<QList<QVariant>>(swaps), expectedSwaps);
    QCOMPARE(deletes.count(), remove ? 1 : 0);
    if (remove)
        QCOMPARE(deletes.first().first().toInt(), row);
}

void TestOrvPresetListView::noMenuOutsideTheRows()
{
    ShownList list(2);
    OrvPresetListView &view = list.view;
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Two rows do not fill the 300 pixel high view, so a point 5 pixels above the bottom edge lies
    // below them. The next check makes sure of that before the menu is asked for.
    const QPoint below(10, view.viewport()->height() - 5);
    QVERIFY(!view.indexAt(below).isValid());
    QVERIFY(!view.contextMenuFor(view.indexAt(below)));
    QVERIFY(view.contextMenuFor(view.indexAt(view.visualRect(list.model->index(1, 1)).center())));
}

void TestOrvPresetListView::rightButtonKeepsTheCurrentRow()
{
    ShownList list(3);
    OrvPresetListView &view = list.view;
    QStandardItemModel *model = list.model.get();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Done before the spy is attached, so this change of the current row is not counted.
    view.selectRow(0);
    QSignalSpy current(&view, &OrvPresetListView::sigCurrentChanged);
    const QPoint onRow2 = view.visualRect(model->index(2, 1)).center();

    // A plain item view makes the pressed row current whichever button is used, so the view has to
    // prevent that for the right one.
    QTest::mousePress(view.viewport(), Qt::RightButton, {}, onRow2);
    QTest::mouseRelease(view.viewport(), Qt::RightButton, {}, onRow2);
    QCOMPARE(view.currentIndex().row(), 0);
    QCOMPARE(current.count(), 0);

    // The same point with the left button does change the row, which proves that the right button
    // had really hit row 2. The signal carries the new index first and the previous one second.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, onRow2);
    QCOMPARE(view.currentIndex().row(), 2);
    QCOMPARE(current.count(), 1);
    QCOMPARE(current.first().first().toModelIndex(), model->index(2, 1));
    QCOMPARE(current.first().at(1).toModelIndex(), model->index(0, 1));
}

void TestOrvPresetListView::noSignalWithoutCurrentRow()
{
    const auto model = presetModel(2);
    OrvPresetListView view;
    view.setModel(model.get());
    view.setModelColumn(1);
    QSignalSpy current(&view, &OrvPresetListView::sigCurrentChanged);
    view.selectRow(1);
    QCOMPARE(current.count(), 1);
    // Row -1 takes the current row away. Neither this nor clearing the model may add to the one
    // signal from selectRow(1).
    view.selectRow(-1);
    QVERIFY(!view.currentIndex().isValid());
    model->clear();
    QCOMPARE(current.count(), 1);
}

void TestOrvPresetListView::removedCurrentRow_data()
{
    // The model has 4 rows and row 3 is current. The column current is the row expected after the
    // removal. In the last case rows 2 and 3 go, and the return row 2 with them, so the neighbour
    // 1 takes over.
    QTest::addColumn<int>("returnRow"); // given while row 3 of 4 is current
    QTest::addColumn<bool>("reselected"); // the current row changed before the removal
    QTest::addColumn<int>("removedFrom"); // rows removedFrom..3 are removed
    QTest::addColumn<int>("current");
    QTest::newRow("return row") << 0 << false << 3 << 0;
    QTest::newRow("none: the neighbour") << -1 << false << 3 << 2;
    QTest::newRow("forgotten when the current row changed") << 0 << true << 3 << 2;
    QTest::newRow("return row removed with it") << 2 << false << 2 << 1;
}

// The current row removed: the return row becomes current at once, without
// passing through the neighbour; without one, the neighbour does.
void TestOrvPresetListView::removedCurrentRow()
{
    QFETCH(int, returnRow);
    QFETCH(bool, reselected);
    QFETCH(int, removedFrom);
    QFETCH(int, current);
    const auto model = presetModel(4);
    OrvPresetListView view;
    view.setModel(model.get());
    view.setModelColumn(1);
    view.selectRow(3);
    // Set after row 3 became current, because a change of the current row drops the return row.
    view.setReturnRow(returnRow);
    if (reselected) {
        // Away and back: row 3 is current again as before, but the return row 0 is forgotten, so
        // the neighbour 2 is expected.
        view.selectRow(1);
        view.selectRow(3);
    }
    // Attached after all the selecting above, so it counts only what the removal causes.
    QSignalSpy currents(&view, &OrvPresetListView::sigCurrentChanged);

    // Removes from removedFrom to the end: 3 takes one row, 2 takes two.
    QVERIFY(model->removeRows(removedFrom, 4 - removedFrom));

    QCOMPARE(view.currentIndex(), model->index(current, 1));
    // The selection has to move along with the current index: exactly one entry, with nothing left
    // over from the neighbour.
    QCOMPARE(view.selectionModel()->selectedIndexes(), QModelIndexList{model->index(current, 1)});
    QCOMPARE(currents.count(), 1);
    QCOMPARE(currents.first().first().toModelIndex(), model->index(current, 1));
}

SORVANE_GUITEST_MAIN(TestOrvPresetListView)

#include "tst_orvpresetlistview.moc"
