/*
 * Tests the list model of crossover types, where setAllTypesSelectable(false) disables rows 0, 3
 * and 4 and leaves the two FIR rows enabled. Row order, item flags, the dataChanged signal and the
 * effect in a real combo box are checked. Each test makes its own model, which starts with all
 * types selectable.
 */
#include "xovertypelistmodel.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QSignalSpy>
#include <QtTest>

class TestXoverTypeListModel : public QObject
{
    Q_OBJECT

private slots:
    void rowsAreTheCrossoverTypes();
    void selectableRows_data();
    void selectableRows();
    void switchTellsViewsOnce();
    void comboBoxOffersOnlyEnabledRows();
};

void TestXoverTypeListModel::rowsAreTheCrossoverTypes()
{
    XoverTypeListModel model;
    // Stays attached until the test ends and reports a breach of the item model rules as a test
    // failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(model.allTypesSelectable());
    // Row = the preset's "xover-type" value.
    QCOMPARE(model.stringList(), (QStringList{"Off", "FIR (no speaker compensation)", "FIR (with speaker compensation)",
                                              "IIR", "Custom"}));
}

void TestXoverTypeListModel::selectableRows_data()
{
    QTest::addColumn<bool>("allTypes");
    QTest::addColumn<QVector<bool>>("enabled");

    QTest::newRow("all types") << true << QVector<bool>{true, true, true, true, true};
    QTest::newRow("FIR types only") << false << QVector<bool>{false, true, true, false, false};
}

void TestXoverTypeListModel::selectableRows()
{
    QFETCH(bool, allTypes);
    QFETCH(QVector<bool>, enabled);

    XoverTypeListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Going through false first makes the "all types" row a real switch back, not just the
    // starting state.
    model.setAllTypesSelectable(false);
    model.setAllTypesSelectable(allTypes);
    QCOMPARE(model.allTypesSelectable(), allTypes);
    for (int row = 0; row < model.rowCount(); ++row) {
        const Qt::ItemFlags flags = model.flags(model.index(row));
        QCOMPARE(bool(flags & Qt::ItemIsEnabled), enabled.at(row));
        // Only the enabled flag differs from the plain string list's.
        QCOMPARE(flags | Qt::ItemIsEnabled, model.QStringListModel::flags(model.index(row)) | Qt::ItemIsEnabled);
    }
    // The invalid index stands for the list itself, not for a crossover type, and keeps its drop
    // flag.
    QVERIFY(model.flags(QModelIndex()) & Qt::ItemIsDropEnabled);
}

void TestXoverTypeListModel::switchTellsViewsOnce()
{
    XoverTypeListModel model;
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // A new model is in this state already, so no signal is due. The spy's count runs on through
    // the whole test.
    model.setAllTypesSelectable(true);
    QCOMPARE(changed.count(), 0);
    model.setAllTypesSelectable(false);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(0));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(4));
    model.setAllTypesSelectable(false);
    QCOMPARE(changed.count(), 1);
}

// The crossover page's type box: its keys skip the disabled types.
void TestXoverTypeListModel::comboBoxOffersOnlyEnabledRows()
{
    XoverTypeListModel model;
    QComboBox box;
    box.setModel(&model);
    // Row 1 is enabled in both modes, so the switch does not disable the current entry.
    box.setCurrentIndex(1);
    model.setAllTypesSelectable(false);
    QTest::keyClick(&box, Qt::Key_Down);
    QCOMPARE(box.currentIndex(), 2);
    // Rows 3 and 4 are disabled, so there is nothing to move to and the index stays at 2.
    QTest::keyClick(&box, Qt::Key_Down);
    QCOMPARE(box.currentIndex(), 2);
    // Home goes to the first enabled row: 1 now, 0 once all types are selectable again.
    QTest::keyClick(&box, Qt::Key_Home);
    QCOMPARE(box.currentIndex(), 1);
    model.setAllTypesSelectable(true);
    QTest::keyClick(&box, Qt::Key_Home);
    QCOMPARE(box.currentIndex(), 0);
}

QTEST_MAIN(TestXoverTypeListModel)
#include "tst_xovertypelistmodel.moc"
