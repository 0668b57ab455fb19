// The table delegate in shown table views over the dynamic EQ and filter
// tables of a preset, and over hand-made models for the roles alone.
#include "cautiouscombobox.h"
#include "cautiousdoublespinbox.h"
#include "dynamiceqtablemodel.h"
#include "dynamicfiltertablemodel.h"
#include "eqpresetfixture.h"
#include "eqtabledelegate.h"
#include "guitest.h"
#include "treetableroles.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

#include <memory>

using namespace TreeTable;

namespace {

// The designer window's rules for tables and plots.
const char *const developerStyleSheet = "\n\tQTableView QCheckBox { spacing: 0; }\n"
                                        "\tQTableView QCheckBox::indicator { width: 25px; height: 25px; }\n"
                                        "\tQwtPlotCanvas { border: 0; background: #03151B; }\n";

// A one-cell model whose roles the test sets by hand.
std::unique_ptr<QStandardItemModel> cellModel(const QString &kind, const QVariantMap &roles = {})
{
    auto model = std::make_unique<QStandardItemModel>(1, 1);
    auto *item = new QStandardItem;
    item->setData(kind, CellKindRole);
    for (auto it = roles.cbegin(); it != roles.cend(); ++it)
        item->setData(it.value(), it.key().toInt());
    model->setItem(0, 0, item);
    return model;
}

} // namespace

class TestEqTableDelegate : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void valueListEditorWritesAtOnce();
    void scalarEditor_data();
    void scalarEditor();
    void kindsWithoutEditor();
    void buttonsAppearAtTheFirstPaint();
    void checkBoxClickTogglesActive();
    void paintShowsTheModelWithoutWriting();
    void disabledCellDisablesItsButton();
    void removeClickDeletesExactlyItsRow();
    void screenshots();

private:
    void showTable(QAbstractItemModel *model, const QSize &size) { showTable(m_view.get(), model, size); }
    static void showTable(QTableView *view, QAbstractItemModel *model, const QSize &size);
    template<class Widget>
    Widget *indexWidget(int row, int column) const
    {
        return qobject_cast<Widget *>(m_view->indexWidget(m_view->model()->index(row, column)));
    }

    EqTestDescription m_description;
    std::unique_ptr<DevicePreset> m_preset;
    std::unique_ptr<QTableView> m_view;
};

void TestEqTableDelegate::init()
{
    m_preset = std::make_unique<DevicePreset>(&m_description);
    setBands(*m_preset, 0, fiveBands());
    m_view = std::make_unique<QTableView>();
    m_view->setItemDelegate(new EqTableDelegate(m_view.get()));
}

void TestEqTableDelegate::cleanup()
{
    m_view.reset();
    m_preset.reset();
}

void TestEqTableDelegate::showTable(QTableView *view, QAbstractItemModel *model, const QSize &size)
{
    view->setModel(model);
    view->setStyleSheet(QLatin1String(developerStyleSheet));
    view->verticalHeader()->setDefaultSectionSize(27);
    view->resizeColumnsToContents();
    view->resize(size);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    // Index widgets are made by the first paint of their cells.
    QTRY_VERIFY(view->indexWidget(model->index(0, 0)));
}

void TestEqTableDelegate::valueListEditorWritesAtOnce()
{
    DynamicEqTableModel model;
    model.setParentItem(m_preset.get(), inputAddress(0));
    showTable(&model, QSize(480, 220));
    QSignalSpy values(m_preset.get(), &DevicePreset::valueChanged);

    const QModelIndex type = model.index(2, 1);
    m_view->edit(type);
    auto *box = m_view->viewport()->findChild<CautiousComboBox *>();
    QVERIFY(box);
    QVERIFY(!box->hasFrame());
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) {
        texts << box->itemText(i);
        QCOMPARE(box->itemData(i), QVariant(i));
    }
    QCOMPARE(texts, eqTypeNames());
    // Opening shows the band's type and writes nothing.
    QCOMPARE(box->currentText(), QStringLiteral("Bell"));
    QCOMPARE(values.count(), 0);

    box->setCurrentIndex(6);
    QCOMPARE(m_preset->value(bandAddress(0, 2, "eqtype")), QVariant(6));
    QCOMPARE(values.count(), 1);
    // Written without leaving the editor.
    QCOMPARE(m_view->viewport()->findChild<CautiousComboBox *>(), box);
    QVERIFY(box->isVisible());
}

void TestEqTableDelegate::scalarEditor_data()
{
    QTest::addColumn<double>("resolution");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("step");
    QTest::newRow("whole hertz") << 1.0 << 0 << 10.0;
    QTest::newRow("tenths") << 0.1 << 1 << 1.0;
    QTest::newRow("twentieths") << 0.05 << 1 << 0.5;
    QTest::newRow("thousandths") << 0.001 << 3 << 0.01;
    QTest::newRow("half hertz") << 0.5 << 0 << 5.0;
    QTest::newRow("coarser than one") << 4.0 << 0 << 40.0;
}

void TestEqTableDelegate::scalarEditor()
{
    QFETCH(double, resolution);
    QFETCH(int, decimals);
    QFETCH(double, step);
    auto model = cellModel(QStringLiteral("scalar"), {{QString::number(MinimumRole), 20.0},
                                                     {QString::number(MaximumRole), 20000.0},
                                                     {QString::number(ResolutionRole), resolution},
                                                     {QString::number(UnitSuffixRole), QStringLiteral(" Hz")}});
    EqTableDelegate delegate(m_view.get());
    QWidget parent;
    std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), model->index(0, 0)));
    auto *box = qobject_cast<CautiousDoubleSpinBox *>(editor.get());
    QVERIFY(box);
    QCOMPARE(box->parentWidget(), &parent);
    QCOMPARE(box->minimum(), 20.0);
    QCOMPARE(box->maximum(), 20000.0);
    QCOMPARE(box->decimals(), decimals);
    QCOMPARE(box->singleStep(), step);
    QCOMPARE(box->suffix(), QStringLiteral(" Hz"));
}

void TestEqTableDelegate::kindsWithoutEditor()
{
    EqTableDelegate delegate(m_view.get());
    QWidget parent;
    for (const char *kind : {"int", "string", "unknown"}) {
        auto model = cellModel(QLatin1String(kind));
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("No editor implemented for type \"%1\" in EqTableDelegate!")
                                            .arg(QLatin1String(kind))));
        QVERIFY(!delegate.createEditor(&parent, QStyleOptionViewItem(), model->index(0, 0)));
    }
    // Buttons have no editor and need no warning.
    auto model = cellModel(QStringLiteral("button"));
    QVERIFY(!delegate.createEditor(&parent, QStyleOptionViewItem(), model->index(0, 0)));
    QVERIFY(parent.children().isEmpty());
}

void TestEqTableDelegate::buttonsAppearAtTheFirstPaint()
{
    DynamicEqTableModel model;
    model.setParentItem(m_preset.get(), inputAddress(0));
    showTable(&model, QSize(480, 220));
    for (int row = 0; row < model.rowCount(); ++row) {
        auto *active = indexWidget<QCheckBox>(row, 0);
        QVERIFY(active);
        QCOMPARE(active->isChecked(), fiveBands().at(row).active);
        auto *remove = indexWidget<QPushButton>(row, 5);
        QVERIFY(remove);
        QVERIFY(remove->text().isEmpty());
        QVERIFY(!remove->icon().isNull());
        QVERIFY(!remove->icon().pixmap(16).isNull());
        // Other cells are painted, not widgets.
        QVERIFY(!m_view->indexWidget(model.index(row, 2)));
    }
}

void TestEqTableDelegate::checkBoxClickTogglesActive()
{
    DynamicEqTableModel model;
    model.setParentItem(m_preset.get(), inputAddress(0));
    showTable(&model, QSize(480, 220));
    QSignalSpy effective(&model, &EqTableModel::eqEffectivelyChanged);
    auto *box = indexWidget<QCheckBox>(1, 0);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
    QCOMPARE(m_preset->value(bandAddress(0, 1, "active")), QVariant(false));
    QCOMPARE(effective.count(), 1);
    QVERIFY(!box->property("justclicked").toBool());
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
    QCOMPARE(m_preset->value(bandAddress(0, 1, "active")), QVariant(true));
    QCOMPARE(effective.count(), 2);
}

void TestEqTableDelegate::paintShowsTheModelWithoutWriting()
{
    DynamicEqTableModel model;
    model.setParentItem(m_preset.get(), inputAddress(0));
    showTable(&model, QSize(480, 220));
    auto *box = indexWidget<QCheckBox>(3, 0);
    QVERIFY(!box->isChecked());
    m_preset->setValue(bandAddress(0, 3, "active"), true);
    QSignalSpy values(m_preset.get(), &DevicePreset::valueChanged);
    QTRY_VERIFY(box->isChecked());
    QVERIFY(!box->property("justclicked").toBool());
    QCOMPARE(values.count(), 0);
}

void TestEqTableDelegate::disabledCellDisablesItsButton()
{
    auto model = cellModel(QStringLiteral("button"), {{QString::number(ButtonKindRole), QStringLiteral("checkbox")}});
    model->item(0, 0)->setData(true, Qt::DisplayRole);
    model->item(0, 0)->setEnabled(false);
    showTable(model.get(), QSize(200, 80));
    auto *box = indexWidget<QCheckBox>(0, 0);
    QVERIFY(box);
    QVERIFY(!box->isEnabled());
    QVERIFY(box->isChecked());
    model->item(0, 0)->setEnabled(true);
    QTRY_VERIFY(box->isEnabled());
}

void TestEqTableDelegate::removeClickDeletesExactlyItsRow()
{
    DynamicEqTableModel model;
    model.setParentItem(m_preset.get(), inputAddress(0));
    showTable(&model, QSize(480, 220));
    auto *remove = indexWidget<QPushButton>(2, 5);
    QTest::mouseClick(remove, Qt::LeftButton, Qt::NoModifier, remove->rect().center());
    QCOMPARE(model.rowCount(), 4);
    QList<double> frequencies;
    for (int row = 0; row < model.rowCount(); ++row)
        frequencies << model.data(model.index(row, 2), CurrentDataRole).toDouble();
    QCOMPARE(frequencies, QList<double>({45, 120, 3200, 9000}));

    // The buttons of the rows that moved up still remove their own rows.
    QTRY_VERIFY(indexWidget<QPushButton>(3, 5));
    remove = indexWidget<QPushButton>(3, 5);
    QTest::mouseClick(remove, Qt::LeftButton, Qt::NoModifier, remove->rect().center());
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.data(model.index(2, 2), CurrentDataRole).toDouble(), 3200.0);
}

void TestEqTableDelegate::screenshots()
{
    DynamicEqTableModel eqModel;
    eqModel.setParentItem(m_preset.get(), inputAddress(0));
    showTable(&eqModel, QSize(470, 190));
    QVERIFY(!GuiTest::saveScreenshot(m_view.get(), QStringLiteral("eqtable-dynamic-five-bands")).isEmpty());

    // Two special low passes: the second is surplus and painted yellow.
    setFilters(*m_preset, 0, {{true, 1, 3, 80, 4, false}, {true, 0, 3, 2200, 4, true}, {true, 0, 2, 3000, 2, true}});
    DynamicFilterTableModel filterModel;
    filterModel.setParentItem(m_preset.get(), outputAddress(0));
    QTableView filters;
    filters.setItemDelegate(new EqTableDelegate(&filters));
    showTable(&filters, &filterModel, QSize(560, 140));
    const QRect cell = filters.visualRect(filterModel.index(2, 3));
    const QImage picture = filters.viewport()->grab().toImage();
    const QColor background = picture.pixelColor(cell.left() + 3, cell.center().y());
    QCOMPARE(background.red(), background.green());
    QVERIFY2(background.red() > 200 && background.blue() < 100, qPrintable(background.name()));
    QVERIFY(!GuiTest::saveScreenshot(&filters, QStringLiteral("filtertable-dynamic-surplus")).isEmpty());
}

SORVANE_GUITEST_MAIN(TestEqTableDelegate)
#include "tst_eqtabledelegate.moc"
