// The table delegate in shown table views over the dynamic EQ and filter
// tables of a preset, and over hand-made models for the roles alone.
#include "cautiouscombobox.h"
#include "cautiousdoublespinbox.h"
#include "dynamiceqtablemodel.h"
#include "dynamicfiltertablemodel.h"
#include "eqpresetfixture.h"
#include "eqtabledelegate.h"
#include "guitest.h"
#include "stylecolours.h"
#include "stylesheet.h"
#include "textcontrast.h"
#include "treetableroles.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <memory>

using namespace TreeTable;

namespace {

// The designer window's rules for tables and plots.
const char *const developerStyleSheet = "\n\tQTableView QCheckBox { spacing: 0; }\n"
                                        "\tQTableView QCheckBox::indicator { width: 25px; height: 25px; }\n"
                                        "\tQwtPlotCanvas { border: 0; background: #03151B; }\n";

// The EQ editor's rules for its table: a frame around the hovered cell.
const char *const eqEditorStyleSheet = "QTableView::item:hover { border: 1px solid rgb(202, 206, 235); margin: 0;}"
                                       "QTableView::item { border: 1px solid rgba(0,0,0,0); margin: 0;}";

// Text cells painted the way the style paints them on its own, around the
// delegate's own drawing of plain texts: the picture the delegate must give.
class StyleTextDelegate : public EqTableDelegate
{
public:
    using EqTableDelegate::EqTableDelegate;

    // Button cells go to the tested delegate, because its paint also creates their widgets. All
    // other cells skip EqTableDelegate::paint and go straight to QStyledItemDelegate, which makes
    // this the reference for the comparisons.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.data(CellKindRole).toString() == QLatin1String("button")) {
            EqTableDelegate::paint(painter, option, index);
            return;
        }
        const QVariant background = index.data(Qt::BackgroundRole);
        if (background.isValid()) {
            // Without a pen the rectangle covers exactly the cell; an outline would reach one
            // pixel beyond it. The restore keeps this pen and brush out of the text painting that
            // follows.
            painter->save();
            painter->setPen(Qt::NoPen);
            painter->setBrush(QBrush(background.value<QColor>()));
            painter->drawRect(option.rect);
            painter->restore();
        }
        QStyledItemDelegate::paint(painter, option, index);
    }
};

// A table view that lends out its item options, as it gives them to the delegate.
class OptionTableView : public QTableView
{
public:
    // viewOptions is protected in the view classes, so only a subclass can hand it out. The option
    // brings the view's own font and palette, which a default-made one would lack.
    QStyleOptionViewItem itemOption() const { return viewOptions(); }
};

// Pixels in which two pictures of the same size differ.
int differingPixels(const QImage &a, const QImage &b)
{
    // Pictures of different sizes count as one more than the pixels of the first, so the result is
    // never 0 and lies above any real count: 101 for a first picture of 10 x 10.
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

// A one-cell model whose roles the test sets by hand.
std::unique_ptr<QStandardItemModel> cellModel(const QString &kind, const QVariantMap &roles = {})
{
    // Builds the cell from a kind and a map of further roles. QVariantMap has text keys, so
    // callers write a role as its decimal number and the loop turns it back with toInt. The kind
    // is set first, so an entry for CellKindRole in the map would replace it.
    auto model = std::make_unique<QStandardItemModel>(1, 1);
    auto *item = new QStandardItem;
    item->setData(kind, CellKindRole);
    for (auto it = roles.cbegin(); it != roles.cend(); ++it)
        item->setData(it.value(), it.key().toInt());
    // The model takes ownership of the item here, which is why it is created without a smart
    // pointer.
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
    void typedNumbersUnderCommaLocales_data();
    void typedNumbersUnderCommaLocales();
    void kindsWithoutEditor();
    void buttonsAppearAtTheFirstPaint();
    void checkBoxClickTogglesActive();
    void paintShowsTheModelWithoutWriting();
    void disabledCellDisablesItsButton();
    void removeClickDeletesExactlyItsRow();
    void textCellsAsTheStylePaintsThem_data();
    void textCellsAsTheStylePaintsThem();
    void tablesAsTheStylePaintsThem_data();
    void tablesAsTheStylePaintsThem();
    void screenshots();
    void markedFilterRowsReadableUnderTheSheet_data();
    void markedFilterRowsReadableUnderTheSheet();

private:
    void showTable(QAbstractItemModel *model, const QSize &size) { showTable(m_view.get(), model, size); }
    static void showTable(QTableView *view, QAbstractItemModel *model, const QSize &size);
    // Gives null both when the cell has no widget and when its widget is of another class, so a
    // test that finds a QCheckBox has checked the type as well.
    template<class Widget>
    Widget *indexWidget(int row, int column) const
    {
        return qobject_cast<Widget *>(m_view->indexWidget(m_view->model()->index(row, column)));
    }

    // The preset holds on to the address of the description, so the description is declared first
    // and is destroyed last.
    EqTestDescription m_description;
    std::unique_ptr<DevicePreset> m_preset;
    std::unique_ptr<QTableView> m_view;
};

void TestEqTableDelegate::init()
{
    m_preset = std::make_unique<DevicePreset>(&m_description);
    setBands(*m_preset, 0, fiveBands());
    m_view = std::make_unique<QTableView>();
    // setItemDelegate does not take ownership; the view as parent is what deletes the delegate.
    m_view->setItemDelegate(new EqTableDelegate(m_view.get()));
}

void TestEqTableDelegate::cleanup()
{
    // The locale tests change the default of the whole process. Undoing it here also covers a row
    // that fails halfway, since cleanup still runs after a failed check.
    QLocale::setDefault(QLocale::c());
    // The view and its delegate go before the preset whose values they show.
    m_view.reset();
    m_preset.reset();
}

// Shows the model and returns once the widget of the first cell exists. The model therefore needs
// a button in row 0, column 0; without one the wait at the end runs into its timeout. The view is
// a parameter so that tests with a view of their own can use this too.
void TestEqTableDelegate::showTable(QTableView *view, QAbstractItemModel *model, const QSize &size)
{
    view->setModel(model);
    view->setStyleSheet(QLatin1String(developerStyleSheet));
    view->verticalHeader()->setDefaultSectionSize(27);
    // The widths are taken after the style sheet is set, because its rules for the check boxes and
    // their indicators affect what a cell needs.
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
    // The spy starts after the table is shown, so it counts only what the editor causes.
    QSignalSpy values(m_preset.get(), &DevicePreset::valueChanged);

    const QModelIndex type = model.index(2, 1);
    m_view->edit(type);
    // An open editor is a child of the viewport. The widgets in the button columns live there too,
    // but they are check boxes and push buttons, so the class is enough to find it.
    auto *box = m_view->viewport()->findChild<CautiousComboBox *>();
    QVERIFY(box);
    QVERIFY(!box->hasFrame());
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) {
        texts << box->itemText(i);
        // Each entry carries its own index as data, the same number that the preset stores for the
        // type.
        QCOMPARE(box->itemData(i), QVariant(i));
    }
    QCOMPARE(texts, eqTypeNames());
    // Opening shows the band's type and writes nothing.
    QCOMPARE(box->currentText(), QStringLiteral("Bell"));
    QCOMPARE(values.count(), 0);

    // Only the index changes; no key is pressed and the editor is not closed. The preset must have
    // the new type as soon as this call returns, so no waiting check is used below.
    box->setCurrentIndex(6);
    QCOMPARE(m_preset->value(bandAddress(0, 2, "eqtype")), QVariant(6));
    QCOMPARE(values.count(), 1);
    // Written without leaving the editor.
    QCOMPARE(m_view->viewport()->findChild<CautiousComboBox *>(), box);
    QVERIFY(box->isVisible());
}

// The step is ten times the resolution in each row: 0.05 gives 0.5 and 4 gives 40. The decimals
// follow the size of the resolution, not its digits, so 0.05 gets one decimal rather than two, and
// 0.5 gets none. A resolution above 1 must not lead to a negative number of decimals.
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
    // The limits, resolution and unit come from the roles alone, so a hand-made cell without a
    // preset is enough here.
    auto model = cellModel(QStringLiteral("scalar"), {{QString::number(MinimumRole), 20.0},
                                                     {QString::number(MaximumRole), 20000.0},
                                                     {QString::number(ResolutionRole), resolution},
                                                     {QString::number(UnitSuffixRole), QStringLiteral(" Hz")}});
    EqTableDelegate delegate(m_view.get());
    QWidget parent;
    // The editor is declared after its parent and so is destroyed first, which takes it out of the
    // parent's children; the parent would otherwise delete it a second time.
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

// A band's numbers typed into its cells by a user with a decimal comma: a
// dot stands for the comma, and thousands that could be read as a decimal
// point are refused (the band keeps its value), never read as another
// number ("-3.5" once gave -35 dB).
void TestEqTableDelegate::typedNumbersUnderCommaLocales_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("value");
    for (const char *locale : {"de_DE", "fr_FR"}) {
        QTest::addRow("%s, gain -3.5", locale) << locale << "gain" << "-3.5" << -3.5;
        QTest::addRow("%s, gain 2,5", locale) << locale << "gain" << "2,5" << 2.5;
        QTest::addRow("%s, quality 0.9", locale) << locale << "quality" << "0.9" << 0.9;
        QTest::addRow("%s, frequency 20000", locale) << locale << "frequency" << "20000" << 20000.0;
        // In German the dot separates thousands, so this text could mean 20000 or 20. The expected
        // 850 is the frequency that the band already had, which shows that nothing was written.
        QTest::addRow("%s, frequency 20.000", locale) << locale << "frequency" << "20.000" << 850.0;
    }
}

void TestEqTableDelegate::typedNumbersUnderCommaLocales()
{
    QFETCH(QString, locale);
    QFETCH(QString, tag);
    QFETCH(QString, typed);
    QFETCH(double, value);
    // Both locales are set: the default one for code that asks QLocale directly, the view's for
    // the widgets inside it. A child widget takes the locale of its parent, and the check on the
    // box below makes sure that the editor did.
    QLocale::setDefault(QLocale(locale));
    m_view->setLocale(QLocale(locale));
    DynamicEqTableModel model;
    model.setParentItem(m_preset.get(), inputAddress(0));
    showTable(&model, QSize(480, 220));
    // Tags without a case of their own fall to column 2, the frequency.
    const int column = tag == QLatin1String("gain") ? 3 : tag == QLatin1String("quality") ? 4 : 2;

    // The Bell band at 850 Hz, -5 dB, quality 2.5.
    m_view->setCurrentIndex(model.index(2, column));
    m_view->edit(model.index(2, column));
    auto *box = m_view->viewport()->findChild<CautiousDoubleSpinBox *>();
    QVERIFY(box);
    QCOMPARE(box->locale().name(), QLocale(locale).name());
    // The suffix stays out of the selection, so the typed text replaces only the number.
    box->selectAll();
    QTest::keyClicks(box, typed);
    QTest::keyClick(box, Qt::Key_Enter);
    // Enter closes the editor, but its widget is deleted later from the event loop. Waiting for it
    // to vanish ensures that the commit is over before the preset is read.
    QTRY_VERIFY(!m_view->viewport()->findChild<CautiousDoubleSpinBox *>());
    QCOMPARE(m_preset->value(bandAddress(0, 2, tag.toLatin1().constData())).toDouble(), value);
}

void TestEqTableDelegate::kindsWithoutEditor()
{
    EqTableDelegate delegate(m_view.get());
    QWidget parent;
    for (const char *kind : {"int", "string", "unknown"}) {
        auto model = cellModel(QLatin1String(kind));
        // The expected warning must be announced before the call that causes it. The text has to
        // match exactly, and the test fails if the warning does not come, so this checks the
        // message as well as hiding it.
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("No editor implemented for type \"%1\" in EqTableDelegate!")
                                            .arg(QLatin1String(kind))));
        QVERIFY(!delegate.createEditor(&parent, QStyleOptionViewItem(), model->index(0, 0)));
    }
    // Buttons have no editor and need no warning.
    auto model = cellModel(QStringLiteral("button"));
    QVERIFY(!delegate.createEditor(&parent, QStyleOptionViewItem(), model->index(0, 0)));
    // The parent must still be empty, so no call above made a widget and then returned null.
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
        // Table rows follow the order of the bands, so the row number also picks the band to
        // compare with.
        QCOMPARE(active->isChecked(), fiveBands().at(row).active);
        auto *remove = indexWidget<QPushButton>(row, 5);
        QVERIFY(remove);
        QVERIFY(remove->text().isEmpty());
        QVERIFY(!remove->icon().isNull());
        // An icon made from a file name counts as not null even if the file is missing; only
        // asking for a pixmap shows that there is a picture to draw.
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
    // The click goes through the widget itself, so this covers the whole way from the mouse to the
    // preset and on to the signal of the model.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
    QCOMPARE(m_preset->value(bandAddress(0, 1, "active")), QVariant(false));
    QCOMPARE(effective.count(), 1);
    // The property must not stay set once the click has been handled. A property that does not
    // exist reads as false too, so the check does not ask for it to be present.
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
    // The change is made before the spy exists, so the spy sees only what the following repaint
    // does. A paint that wrote the state back through the check box would show up as a count above
    // 0.
    m_preset->setValue(bandAddress(0, 3, "active"), true);
    QSignalSpy values(m_preset.get(), &DevicePreset::valueChanged);
    // The box follows with the next paint of its cell, not inside setValue, hence the waiting
    // check.
    QTRY_VERIFY(box->isChecked());
    QVERIFY(!box->property("justclicked").toBool());
    QCOMPARE(values.count(), 0);
}

void TestEqTableDelegate::disabledCellDisablesItsButton()
{
    auto model = cellModel(QStringLiteral("button"), {{QString::number(ButtonKindRole), QStringLiteral("checkbox")}});
    // The state of the check box comes from DisplayRole, and it must be shown even while the cell
    // is disabled.
    model->item(0, 0)->setData(true, Qt::DisplayRole);
    model->item(0, 0)->setEnabled(false);
    showTable(model.get(), QSize(200, 80));
    auto *box = indexWidget<QCheckBox>(0, 0);
    QVERIFY(box);
    QVERIFY(!box->isEnabled());
    QVERIFY(box->isChecked());
    // Changing the item makes the view repaint the cell, and that paint has to enable the existing
    // widget again.
    model->item(0, 0)->setEnabled(true);
    QTRY_VERIFY(box->isEnabled());
}

void TestEqTableDelegate::removeClickDeletesExactlyItsRow()
{
    DynamicEqTableModel model;
    model.setParentItem(m_preset.get(), inputAddress(0));
    showTable(&model, QSize(480, 220));
    auto *remove = indexWidget<QPushButton>(2, 5);
    // Row 2 is the band at 850 Hz, so the frequencies around it must remain in their order.
    QTest::mouseClick(remove, Qt::LeftButton, Qt::NoModifier, remove->rect().center());
    QCOMPARE(model.rowCount(), 4);
    QList<double> frequencies;
    for (int row = 0; row < model.rowCount(); ++row)
        frequencies << model.data(model.index(row, 2), CurrentDataRole).toDouble();
    QCOMPARE(frequencies, QList<double>({45, 120, 3200, 9000}));

    // The buttons of the rows that moved up still remove their own rows.
    QTRY_VERIFY(indexWidget<QPushButton>(3, 5));
    // The widget is looked up again, since the row of the first button is gone. Row 3 now holds
    // 9000 Hz, which was row 4 before; a button that remembered its old row would miss it.
    // Afterwards 3200 Hz is the last of three rows.
    remove = indexWidget<QPushButton>(3, 5);
    QTest::mouseClick(remove, Qt::LeftButton, Qt::NoModifier, remove->rect().center());
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.data(model.index(2, 2), CurrentDataRole).toDouble(), 3200.0);
}

void TestEqTableDelegate::textCellsAsTheStylePaintsThem_data()
{
    QTest::addColumn<QString>("styleSheet");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wordWrap");
    QTest::addColumn<QVariant>("foreground");
    QTest::addColumn<bool>("bold");

    // The sheets build on each other: the program's sheet with the designer window's rules, then
    // the frames of the EQ editor added at the end.
    const QString designer = loadStyleSheet() + developerWindowStyleSheet;
    const QString eqEditor = designer + QLatin1String(eqEditorStyleSheet);
    const int right = Qt::AlignRight | Qt::AlignVCenter;
    const int left = Qt::AlignLeft | Qt::AlignVCenter;
    // An invalid QVariant stands for "no colour set"; the test then leaves the foreground role of
    // the item alone.
    const QVariant none;
    const QVariant grey = QColor(Qt::gray);
    QTest::newRow("no style sheet, right") << QString() << "1.095 kHz" << right << 90 << true << none << false;
    QTest::newRow("no style sheet, left") << QString() << "Low Shelf 6" << left << 120 << false << none << false;
    QTest::newRow("designer, right, wrap") << designer << "25 Hz" << right << 80 << true << none << false;
    QTest::newRow("designer, centred top") << designer << "Bell" << int(Qt::AlignHCenter | Qt::AlignTop) << 80
                                           << false << none << false;
    QTest::newRow("designer, bottom") << designer << "Bell" << int(Qt::AlignLeft | Qt::AlignBottom) << 80 << false
                                      << none << false;
    QTest::newRow("EQ editor, grey") << eqEditor << "1.6" << right << 60 << true << grey << false;
    QTest::newRow("EQ editor, bold") << eqEditor << "High Shelf 12" << left << 110 << true << none << true;
    QTest::newRow("EQ editor, elided") << eqEditor << "-3.5 dB" << right << 40 << false << none << false;
    QTest::newRow("EQ editor, elided left") << eqEditor << "Low Shelf 12" << left << 50 << false << none << false;
    // Wrapped onto two lines, or two lines of its own: the style draws it.
    QTest::newRow("EQ editor, wrapped") << eqEditor << "1.095 kHz" << right << 40 << true << none << false;
    QTest::newRow("two lines") << eqEditor << QStringLiteral("Bell\nShelf") << left << 80 << true << none << false;
    // At 4 pixels there may be nothing left to draw, so the test leaves out its blank check for
    // widths below 10.
    QTest::newRow("no room at all") << eqEditor << "Bell" << left << 4 << false << none << false;
    QTest::newRow("right to left text") << designer << QStringLiteral("\u05e9\u05dc\u05d5\u05dd 5")
                                        << right << 60 << false << none << false;
}

void TestEqTableDelegate::textCellsAsTheStylePaintsThem()
{
    QFETCH(QString, styleSheet);
    QFETCH(QString, text);
    QFETCH(int, alignment);
    QFETCH(int, width);
    QFETCH(bool, wordWrap);
    QFETCH(QVariant, foreground);
    QFETCH(bool, bold);

    // The kind must not be "button", or the reference delegate would pass the cell on to the
    // delegate under test and the comparison would prove nothing.
    auto model = cellModel(QStringLiteral("scalar"), {{QString::number(Qt::TextAlignmentRole), alignment}});
    QStandardItem *item = model->item(0, 0);
    item->setText(text);
    if (foreground.isValid())
        item->setForeground(foreground.value<QColor>());
    if (bold) {
        QFont font = QApplication::font();
        font.setBold(true);
        item->setFont(font);
    }
    OptionTableView view;
    view.setStyleSheet(styleSheet);
    view.setWordWrap(wordWrap);
    view.setModel(model.get());
    // The view is never shown here, so it has to be polished by hand for the style sheet to reach
    // its font and palette before the option is taken.
    view.ensurePolished();
    EqTableDelegate delegate(&view);
    StyleTextDelegate stock(&view);

    // The list covers the active and the inactive window, a disabled cell (State_Active without
    // State_Enabled), hover, selection, focus and a cell being edited.
    const QList<QStyle::State> states{QStyle::State_Enabled | QStyle::State_Active,
                                      QStyle::State_Enabled,
                                      QStyle::State_Active,
                                      QStyle::State_Enabled | QStyle::State_Active | QStyle::State_MouseOver,
                                      QStyle::State_Enabled | QStyle::State_Active | QStyle::State_Selected,
                                      QStyle::State_Enabled | QStyle::State_Active | QStyle::State_HasFocus,
                                      QStyle::State_Enabled | QStyle::State_Editing};
    for (const QStyle::State state : states) {
        QStyleOptionViewItem option = view.itemOption();
        // The cell sits 3 pixels from the left and right edges and 2 from the top and bottom:
        // width + 6 across and 25 + 4 = 29 down. Drawing that strays a little outside the cell is
        // therefore compared too.
        option.rect = QRect(3, 2, width, 25);
        option.state = state;
        QImage expected(width + 6, 29, QImage::Format_RGB32);
        QImage actual(expected.size(), expected.format());
        // Twice: the second paint comes from what the first one kept.
        for (int round = 0; round < 2; ++round) {
            // A new QImage has undefined pixels, so both get the same fill before each paint. The
            // colour also stands in for whatever lies behind a cell that draws no background.
            expected.fill(QColor(40, 60, 70));
            actual.fill(QColor(40, 60, 70));
            QPainter stockPainter(&expected);
            stock.paint(&stockPainter, option, model->index(0, 0));
            // The painter has to end before the picture is read.
            stockPainter.end();
            QPainter painter(&actual);
            delegate.paint(&painter, option, model->index(0, 0));
            painter.end();
            const int differing = differingPixels(actual, expected);
            QVERIFY2(differing == 0, qPrintable(QStringLiteral("state %1, paint %2: %3 pixels differ")
                                                     .arg(int(state), 0, 16)
                                                     .arg(round + 1)
                                                     .arg(differing)));
        }
        // Not a blank cell that both delegates failed to draw.
        QImage blank(actual.size(), actual.format());
        blank.fill(QColor(40, 60, 70));
        QVERIFY(width < 10 || actual != blank);
    }
}

void TestEqTableDelegate::tablesAsTheStylePaintsThem_data()
{
    QTest::addColumn<QString>("styleSheet");
    QTest::addColumn<QSize>("size");
    QTest::newRow("EQ editor") << loadStyleSheet() + developerWindowStyleSheet + QLatin1String(eqEditorStyleSheet)
                               << QSize(470, 190);
    // Columns narrower than their texts: elided and wrapped texts.
    QTest::newRow("EQ editor, narrow") << loadStyleSheet() + developerWindowStyleSheet
                                                 + QLatin1String(eqEditorStyleSheet)
                                          << QSize(260, 190);
    QTest::newRow("no style sheet") << QString() << QSize(470, 190);
}

void TestEqTableDelegate::tablesAsTheStylePaintsThem()
{
    QFETCH(QString, styleSheet);
    QFETCH(QSize, size);
    // The filters belong to the output table only; the bands for the EQ table were set in init.
    setFilters(*m_preset, 0, {{true, 1, 3, 80, 4, false}, {true, 0, 3, 2200, 4, true}, {true, 0, 2, 3000, 2, true}});
    DynamicEqTableModel eqModel;
    eqModel.setParentItem(m_preset.get(), inputAddress(0));
    DynamicFilterTableModel filterModel;
    filterModel.setParentItem(m_preset.get(), outputAddress(0));
    for (QAbstractItemModel *model : QList<QAbstractItemModel *>{&eqModel, &filterModel}) {
        QImage pictures[2];
        // Picture 0 comes from the delegate under test, picture 1 from the reference. Each view is
        // gone before the next one is made, while the model is shared, so only the delegate
        // differs.
        for (int stock = 0; stock < 2; ++stock) {
            QTableView view;
            if (stock)
                view.setItemDelegate(new StyleTextDelegate(&view));
            else
                view.setItemDelegate(new EqTableDelegate(&view));
            view.setModel(model);
            view.setStyleSheet(styleSheet);
            view.verticalHeader()->setDefaultSectionSize(25);
            // Stretched columns share the width of the view, so the size of the row decides how
            // tight the cells are and both pictures get the same layout. showTable fits columns to
            // their contents and would defeat this.
            view.horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
            view.resize(size);
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            // Without this wait a picture could be taken before the check boxes and buttons exist,
            // and the result would depend on timing.
            QTRY_VERIFY(view.indexWidget(model->index(0, 0)));
            pictures[stock] = view.grab().toImage();
        }
        QCOMPARE(differingPixels(pictures[0], pictures[1]), 0);
    }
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
    // The view is separate from m_view, whose model stays the EQ table.
    showTable(&filters, &filterModel, QSize(560, 140));
    const QRect cell = filters.visualRect(filterModel.index(2, 3));
    const QImage picture = filters.viewport()->grab().toImage();
    // Samples the background near the left edge of the surplus cell, at half its height.
    const QColor background = picture.pixelColor(cell.left() + 3, cell.center().y());
    QCOMPARE(background.red(), background.green());
    // Equal red and green, both strong, with little blue make yellow. The bounds leave room for
    // different shades, and a failure prints the colour that was found.
    QVERIFY2(background.red() > 200 && background.blue() < 100, qPrintable(background.name()));
    QVERIFY(!GuiTest::saveScreenshot(&filters, QStringLiteral("filtertable-dynamic-surplus")).isEmpty());
}

void TestEqTableDelegate::markedFilterRowsReadableUnderTheSheet_data()
{
    QTest::addColumn<int>("row");
    QTest::newRow("active, unmarked") << 0;
    QTest::newRow("surplus, yellow") << 1;
    QTest::newRow("inactive, light") << 2;
}

void TestEqTableDelegate::markedFilterRowsReadableUnderTheSheet()
{
    // The program's dark sheet writes table text light; the marked rows
    // have light backgrounds of their own.
    QFETCH(int, row);
    // The order matches the row names of the data: row 0 is active, row 1 is the second special
    // low pass and so surplus, row 2 is inactive.
    setFilters(*m_preset, 0, {{true, 0, 3, 2200, 4, true}, {true, 0, 2, 3000, 2, true}, {false, 1, 3, 80, 4, false}});
    DynamicFilterTableModel model;
    model.setParentItem(m_preset.get(), outputAddress(0));
    // Makes sure that the yellow case really occurs; otherwise row 1 would test an ordinary row
    // without notice.
    QVERIFY(model.isSurplus(1));
    QTableView view;
    view.setItemDelegate(new EqTableDelegate(&view));
    showTable(&view, &model, QSize(560, 140));
    // This must come after showTable, which sets a sheet of its own and would replace this one.
    view.setStyleSheet(loadStyleSheet() + developerWindowStyleSheet);
    QVERIFY(!view.styleSheet().isEmpty());

    // One pixel is taken off each side to leave out grid lines and frames, so the top left corner
    // is plain background.
    const QRect cell = view.visualRect(model.index(row, DynamicFilterTableModel::TypeColumn)).adjusted(1, 1, -1, -1);
    const QImage picture = view.viewport()->grab().toImage();
    const QColor background = picture.pixelColor(cell.topLeft());
    // The glyphs' cores: the pixel of the cell that stands out most.
    double best = 1.0;
    // Glyph edges are blended with the background, so single pixels can have low contrast in
    // readable text; the strongest one counts. A cell without visible text stays near the starting
    // ratio of 1 and fails the check below.
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x)
            best = std::max(best, GuiTest::contrastRatio(picture.pixelColor(x, y), background));
    }
    QVERIFY2(best >= 4.5, qPrintable(QStringLiteral("row %1: text contrast %2:1 on %3")
                                         .arg(row)
                                         .arg(best, 0, 'f', 2)
                                         .arg(background.name())));
    // The picture shows all three rows at once, so one data row is enough to save it.
    if (row == 1)
        GuiTest::saveScreenshot(&view, QStringLiteral("filtertable-marked-rows-styled"));
}

SORVANE_GUITEST_MAIN(TestEqTableDelegate)
#include "tst_eqtabledelegate.moc"
