/*
 * Drives EqEditor through real widgets and a DevicePreset, checking that the band table, the sum
 * plot, the buttons and the preset stay in step. A fresh preset with full lists is built before
 * each test. A test then usually trims a list, binds an editor to a table model and a channel
 * address, and acts through the mouse, addElement() or direct writes to the preset. It compares
 * what the view, the plot and the preset hold afterwards. The preset and the host window are
 * members shared by the test functions, and cleanup destroys the window before the preset. The
 * order setup(), setBandFilter(), setColumnWidths() is kept wherever an editor is prepared.
 */
#include "copyeqstosiblingsdialog.h"
#include "curveplotcurve.h"
#include "developereqtablemodel.h"
#include "devicepreset.h"
#include "dynamicfiltertablemodel.h"
#include "editorfixtures.h"
#include "editortestsupport.h"
#include "eqeditor.h"
#include "eqgui.h"
#include "eqmarker.h"
#include "eqtabledelegate.h"
#include "orvoutputorder.h"
#include "plotstyle.h"
#include "roomeqfiltermodel.h"
#include "siblinglistmodel.h"
#include "textfit.h"
#include "treeitem.h"

#include <QAbstractItemModelTester>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <qwt_plot.h>
#include <qwt_scale_div.h>

#include <cmath>
#include <memory>

using namespace EditorFixtures;

namespace {

// The list tag for setChildCount() and childCount(). bandAddress() spells the same tag as a
// literal, so the two have to change together.
const QString eqTag = QStringLiteral("eq");
// Fractions of the viewport width for the six band columns, adding up to 1. At 400 pixels they
// give 36, 120, 88, 60, 60 and 36.
const QList<double> eqWidths{0.09, 0.3, 0.22, 0.15, 0.15, 0.09};
// The widths expected from the editor itself for the seven filter columns, as the filter tests
// pass none. Both lists add up to 1. In the plain one column 5 gets 0 and its share goes to
// columns 1 to 4.
const QList<double> specialFilterWidths{0.08, 0.23, 0.23, 0.16, 0.11, 0.11, 0.08};
const QList<double> plainFilterWidths{0.08, 0.28, 0.24, 0.2, 0.12, 0, 0.08};

// Here band is the index in the preset's own list, not a row of a filtered view. For example,
// bandAddress(outputAddress(0), 2, "gain") is the gain of the third band of the first output.
TreeItemAddress bandAddress(const TreeItemAddress &channel, int band, const char *tag)
{
    return channel + TreeItemAddress{"eq", band, tag};
}

// Every band's frequency of the rows a view shows, in row order.
QList<double> shownFrequencies(const QAbstractItemModel *model)
{
    // Column 2 is the frequency in the source model and in its filtered proxies alike, so one
    // helper serves both. The edit role gives a number that can be compared.
    QList<double> frequencies;
    for (int row = 0; row < model->rowCount(); ++row)
        frequencies.append(model->data(model->index(row, 2), Qt::EditRole).toDouble());
    return frequencies;
}

// The grid point where the sum curve peaks.
int sumPeak(const EqGui *plot)
{
    // Needs a curve with samples: for an empty one the loop does not run and the returned 0 names
    // no point.
    const CurvePlotCurve *curve = plot->sumCurve();
    int peak = 0;
    for (int i = 1; i < int(curve->dataSize()); ++i) {
        // The strict comparison keeps the lowest index among equal values, so a flat curve gives
        // 0.
        if (curve->sample(i).y() > curve->sample(peak).y())
            peak = i;
    }
    return peak;
}

// Whether every column of the list has round(fraction x viewport width).
bool hasWidths(const QTableView *view, const QList<double> &fractions, QString *why)
{
    // The viewport is measured, not the view, so the frame and a vertical scroll bar do not count.
    const int width = view->viewport()->width();
    for (int column = 0; column < fractions.size(); ++column) {
        // Each column is rounded on its own, so the total may miss the viewport by a few pixels.
        // With eqWidths and 386 pixels the columns are 35, 116, 85, 58, 58 and 35, which makes
        // 387.
        const int expected = int(std::lround(fractions.at(column) * width));
        // Stops at the first column that differs, and only then writes to why, which must not be
        // null. A hidden column reports width 0 and so matches a fraction of 0.
        if (view->columnWidth(column) != expected) {
            *why = QStringLiteral("column %1: %2 instead of %3 (viewport %4)")
                       .arg(column)
                       .arg(view->columnWidth(column))
                       .arg(expected)
                       .arg(width);
            return false;
        }
    }
    return true;
}

// Waits until the delegate has made the check boxes and remove buttons of the
// rows in sight and the view has placed them: they are made while painting.
void settle(QTableView *view)
{
    // Grabbing renders the viewport at once, which makes the delegate paint and thereby create its
    // widgets.
    view->viewport()->grab();
    // The row at the top edge stands for the rows in sight. In an empty view rowAt() gives -1, the
    // index is invalid and the wait below fails.
    const QModelIndex first = view->model()->index(view->rowAt(0), 0);
    // On failure this macro returns from settle() alone. The test is marked as failed, but its
    // caller goes on.
    QTRY_VERIFY(view->indexWidget(first));
    // Lets pending layout and move events place the new widgets, so that the second grab paints
    // them where they belong.
    QCoreApplication::processEvents();
    view->viewport()->grab();
    QCoreApplication::processEvents();
}

} // namespace

// Qt Test finds the private slots through the meta-object. init() and cleanup() run around each
// test function and around each data row, so no row sees the preset edits of another. A slot
// ending in _data fills the rows for the slot of the same name.
class TestEqEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formAndTableSettings();
    void hostArrangements_data();
    void hostArrangements();
    void typedFrequencyIsStoredAndTheSumFollows_data();
    void typedFrequencyIsStoredAndTheSumFollows();
    void presetChangeElsewhereShowsInTableAndPlot();
    void addButtonFollowsTheCapacity_data();
    void addButtonFollowsTheCapacity();
    void copyButtonFollowsTheSiblings();
    void masterAndRoomListDisjointBands();
    void flagChangedElsewhereMovesTheBand();
    void unfilteredAddTakesTheOutputsSetting_data();
    void unfilteredAddTakesTheOutputsSetting();
    void addOnAFullListWritesNothing();
    void filterTableFollowsTheOutputsSpecialFlag();
    void widthsStayProportionalOnResize();
    void squeezedPlotKeepsItsTitleWhole();
    void secondSetupDropsTheEarlierBinding();
    void deletedPresetLeavesTheEditorInert();
    void copyButtonRunsTheDialog();
    void screenshots();

private:
    // An editor in a page column 410 wide, shown and active.
    EqEditor *showEditor(QAbstractItemModel *model, const QString &name, const TreeItemAddress &channel,
                         bool copy, int filter = 0, const QList<double> &widths = eqWidths);

    // Rebuilt by init(). One test resets it early to see how an editor copes with the loss.
    std::unique_ptr<DevicePreset> m_preset;
    // The window that holds the editors. Resetting it deletes them too, so pointers returned by
    // showEditor() end with it.
    std::unique_ptr<QWidget> m_host;
};

// The plot style the application sets at start-up: pens and the 20 marker icons.
void TestEqEditor::initTestCase()
{
    setUpPlotStyle();
}

void TestEqEditor::init()
{
    // The lists start out full, so a test that wants to add a band must first shorten its list
    // with setChildCount().
    m_preset = maximalAmplifierPreset();
}

void TestEqEditor::cleanup()
{
    // The window goes first so that the editors are gone before the preset they are bound to. The
    // other order would run their reaction to a lost preset in each teardown, which
    // deletedPresetLeavesTheEditorInert() covers on purpose.
    m_host.reset();
    m_preset.reset();
}

// Binds a new editor to m_preset and the channel, then puts it into a fresh window that replaces
// the one in m_host. Returns null if the window does not become active, so callers check the
// result before using it. The model stays the caller's.
EqEditor *TestEqEditor::showEditor(QAbstractItemModel *model, const QString &name, const TreeItemAddress &channel,
                                   bool copy, int filter, const QList<double> &widths)
{
    auto *editor = new EqEditor;
    editor->setup(m_preset.get(), model, name, channel, copy);
    // 0 shows the model itself, 1 only the bands whose "is-special" is true and 2 only those where
    // it is false.
    editor->setBandFilter(filter);
    // The filter table's host leaves the widths to the editor.
    if (!widths.isEmpty())
        editor->setColumnWidths(widths);
    m_host.reset(EditorTest::makeHostForm(editor, 410));
    // Only the height is set here; the width made for the 410 column stays.
    m_host->resize(m_host->width(), 600);
    if (!GuiTest::showActive(m_host.get()))
        return nullptr;
    return editor;
}

// A page squeezes the plot down to its minimum size hint, which follows the
// gain steps it shows, and those follow its height: squeezed until nothing
// moves, the plot keeps the height its "gain [dB]" needs at full length (the
// text-fit check measures the axis title's room).
void TestEqEditor::squeezedPlotKeepsItsTitleWhole()
{
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    // This editor gets no setup() call: the axes and their title can be measured without a preset
    // or bands.
    auto *editor = new EqEditor;
    layout->addWidget(editor);
    host.resize(410, 600);
    QVERIFY(GuiTest::showActive(&host));
    EqGui *plot = editor->eqGui();
    // No shown plot has height 0, so the first pass runs.
    int height = 0;
    // Looks for a height that reproduces itself: each pass caps the plot at its current minimum
    // hint, and the new height may change that hint. The loop ends once a pass leaves the height
    // as it was, or after ten passes.
    for (int pass = 0; pass < 10 && plot->height() != height; ++pass) {
        height = plot->height();
        plot->setMaximumHeight(plot->minimumSizeHint().height());
        // The new height arrives through the layout, so it is waited for. Reading the next hint
        // earlier would use the old height.
        QTRY_COMPARE(plot->height(), plot->maximumHeight());
        QCoreApplication::processEvents();
    }
    // Tells a settled height from a loop that merely ran out of passes.
    QCOMPARE(plot->height(), plot->minimumSizeHint().height());
    GuiTest::TextFitCheck check;
    QStringList clipped;
    // All clipped texts are collected before the check, so one failure message names them
    // together.
    for (const GuiTest::ClippedText &text : check.clippedTexts(plot))
        clipped << text.toString();
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
}

// Checks what the constructor alone sets up, on an editor that is neither shown nor bound to a
// preset.
void TestEqEditor::formAndTableSettings()
{
    EqEditor editor;
    QCOMPARE(editor.objectName(), QStringLiteral("EqEditor"));
    QCOMPARE(editor.windowTitle(), QStringLiteral("Form"));
    QCOMPARE(editor.size(), QSize(400, 265));
    QCOMPARE(editor.verticalLayout()->spacing(), 2);
    QCOMPARE(editor.verticalLayout()->contentsMargins(), QMargins(0, 0, 0, 5));
    QCOMPARE(editor.eqGui()->maximumHeight(), 300);
    QCOMPARE(editor.eqTableView()->minimumHeight(), 100);
    QCOMPARE(editor.addEqButton()->text(), QStringLiteral("Add EQ"));
    QCOMPARE(editor.copyButton()->text(), QStringLiteral("Copy to siblings..."));
    // The icons come from the widgets layer's bundle.
    QVERIFY(!editor.addEqButton()->icon().pixmap(16).isNull());
    QVERIFY(!editor.copyButton()->icon().pixmap(16).isNull());

    const QTableView *view = editor.eqTableView();
    QVERIFY(qobject_cast<EqTableDelegate *>(view->itemDelegate()));
    // A view does not take ownership of its item delegate, so the parent is what deletes it along
    // with the view.
    QCOMPARE(view->itemDelegate()->parent(), view);
    QCOMPARE(view->selectionMode(), QAbstractItemView::NoSelection);
    // With these triggers a single click opens a cell's editor, which the typed frequency test
    // depends on.
    QCOMPARE(view->editTriggers(), QAbstractItemView::AllEditTriggers);
    QCOMPARE(view->focusPolicy(), Qt::NoFocus);
    QCOMPARE(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(!view->horizontalHeader()->sectionsClickable());
    QVERIFY(view->verticalHeader()->isHidden());
    QCOMPARE(view->verticalHeader()->defaultSectionSize(), 25);
    // Qwt works out an axis's scale division in updateAxes(). The plot has not been shown, so the
    // call is made by hand before the bounds are read.
    editor.eqGui()->updateAxes();
    const QwtScaleDiv scale = editor.eqGui()->axisScaleDiv(QwtPlot::yLeft);
    QCOMPARE(scale.lowerBound(), -20.0);
    QCOMPARE(scale.upperBound(), 20.0);
    // Nothing to add to before setup.
    QVERIFY(!editor.addEqButton()->isEnabled());
    // -1 means that nothing was added. A full list and a deleted preset give the same answer.
    QCOMPARE(editor.addElement(), -1);
}

void TestEqEditor::hostArrangements_data()
{
    QTest::addColumn<TreeItemAddress>("channel");
    QTest::addColumn<bool>("filterTable");
    // The value handed to setBandFilter(). The master and room rows use the same input with 2 and
    // 1 and split its list into 10 bands each.
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("copy");
    QTest::addColumn<int>("rows");

    QTest::newRow("target response") << crossoverFirAddress(0) << false << 0 << "Target Response EQ" << false
                                     << MaximalTargetBands;
    QTest::newRow("output EQ") << outputAddress(1) << false << 0 << "EQ" << true << MaximalEqBands;
    QTest::newRow("master EQ") << inputAddress(0) << false << 2 << "Master EQ" << true << 10;
    QTest::newRow("room EQ") << inputAddress(0) << false << 1 << "Room EQ" << true << 10;
    QTest::newRow("IIR filter") << outputAddress(2) << true << 0 << "IIR Filter" << false << MaximalFilters;
}

// Every host's arrangement over the maximal preset, whose lists are all full.
void TestEqEditor::hostArrangements()
{
    QFETCH(TreeItemAddress, channel);
    QFETCH(bool, filterTable);
    QFETCH(int, filter);
    QFETCH(QString, name);
    QFETCH(bool, copy);
    QFETCH(int, rows);

    DeveloperEqTableModel eqModel;
    DynamicFilterTableModel filterModel;
    // The cast gives both branches of the conditional one common pointer type, which two sibling
    // classes do not have by themselves.
    AbstractTreeTableModel *model = filterTable ? static_cast<AbstractTreeTableModel *>(&filterModel) : &eqModel;
    // The empty list makes showEditor() skip setColumnWidths(), so the filter table keeps the
    // widths the editor picks.
    EqEditor *editor = showEditor(model, name, channel, copy, filter, filterTable ? QList<double>() : eqWidths);
    QVERIFY(editor);

    QCOMPARE(editor->preset(), m_preset.get());
    QCOMPARE(editor->model(), model);
    QCOMPARE(model->parentAddress(), channel);
    const QAbstractItemModel *shown = editor->eqTableView()->model();
    QCOMPARE(shown->rowCount(), rows);
    // Without a filter the view works on the model directly; with one it sits on a proxy, whose
    // rows are fewer than the model's.
    QCOMPARE(shown == model, filter == 0);
    // The tester checks the rows, indexes and parents of the shown model and reports any
    // inconsistency as a test failure.
    QAbstractItemModelTester tester(editor->eqTableView()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(editor->eqGui()->isVisibleTo(editor), !filterTable);
    // The plot must draw from the same rows as the table. Bound to the source model, a filtered
    // editor would also sum the other kind's bands.
    if (!filterTable)
        QCOMPARE(editor->eqGui()->model(), shown);
    QCOMPARE(editor->addEqButton()->text(), QStringLiteral("Add ") + name);
    // The lists of the maximal preset have no room left, so the button is grey in each
    // arrangement.
    QVERIFY(!editor->addEqButton()->isEnabled());
    QCOMPARE(editor->copyButton()->isVisibleTo(editor), copy);
    if (copy) {
        QCOMPARE(editor->copyButton()->text(), QStringLiteral("Copy %1 to...").arg(name));
        QVERIFY(editor->copyButton()->isEnabled());
    }
    // Fixed sections cannot be dragged by the user, so the widths come from the editor's fractions
    // alone.
    QCOMPARE(editor->eqTableView()->horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    // A filtered editor lists only bands of its kind.
    if (filter != 0) {
        const auto *proxy = qobject_cast<const RoomEqFilterModel *>(shown);
        QVERIFY(proxy);
        for (int row = 0; row < shown->rowCount(); ++row) {
            // A proxy row is not the band's index in the preset, so it is mapped back before an
            // address is built from it.
            const int band = proxy->mapToSource(shown->index(row, 0)).row();
            QCOMPARE(m_preset->value(bandAddress(channel, band, "is-special")).toBool(), filter == 1);
        }
    }
    QString why;
    if (!filterTable)
        QVERIFY2(hasWidths(editor->eqTableView(), eqWidths, &why), qPrintable(why));
}

void TestEqEditor::typedFrequencyIsStoredAndTheSumFollows_data()
{
    QTest::addColumn<QString>("typed");
    // What the preset holds after Enter. Of "99999" four digits get in, since the fifth would pass
    // 24000. A "5" can be typed as the start of a larger number, but as a final value it is
    // dropped for the 440 set beforehand.
    QTest::addColumn<double>("stored");

    QTest::newRow("in range") << "1234" << 1234.0;
    // The spin box takes no digit that leaves its range (20 to 24000 Hz) ...
    QTest::newRow("above the maximum") << "99999" << 9999.0;
    // ... and puts back the last value for a number below it.
    QTest::newRow("below the minimum") << "5" << 440.0;
}

// The user clicks a frequency cell, types a value and presses Enter: the
// preset holds it and the sum's peak moves to the new frequency.
void TestEqEditor::typedFrequencyIsStoredAndTheSumFollows()
{
    QFETCH(QString, typed);
    QFETCH(double, stored);

    const TreeItemAddress channel = outputAddress(0);
    // With a single band the sum curve is that band's curve, so its peak must show the band's own
    // frequency and gain.
    m_preset->setChildCount(channel, eqTag, 1);
    m_preset->setValue(bandAddress(channel, 0, "eqtype"), 4); // Bell
    m_preset->setValue(bandAddress(channel, 0, "gain"), 6.0);
    m_preset->setValue(bandAddress(channel, 0, "quality"), 2.0);
    m_preset->setValue(bandAddress(channel, 0, "frequency"), 440.0);
    m_preset->setValue(bandAddress(channel, 0, "active"), true);
    DeveloperEqTableModel model;
    EqEditor *editor = showEditor(&model, QStringLiteral("EQ"), channel, true);
    QVERIFY(editor);
    QTableView *view = editor->eqTableView();

    // visualRect() is given in viewport coordinates, so the click goes to the viewport and not to
    // the view.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(model.index(0, 2)).center());
    QDoubleSpinBox *box = nullptr;
    // The spin box exists only once the cell is being edited. The inner parentheses keep the found
    // pointer in box while the macro repeats the search.
    QTRY_VERIFY((box = view->viewport()->findChild<QDoubleSpinBox *>()));
    QCOMPARE(box->suffix(), QStringLiteral(" Hz"));
    // The spy has to be in place before the typing starts, or the commit could pass unseen.
    QSignalSpy committed(view->itemDelegate(), &QAbstractItemDelegate::commitData);
    EditorTest::typeInto(box, typed);

    // The delegate commits a queued Enter.
    QTRY_VERIFY(!committed.isEmpty());
    // The preset and the model are both compared, so a value that reached only one of them is
    // caught.
    QCOMPARE(m_preset->value(bandAddress(channel, 0, "frequency")).toDouble(), stored);
    QCOMPARE(model.data(model.index(0, 2), Qt::EditRole).toDouble(), stored);
    const EqGui *plot = editor->eqGui();
    // Half a grid step is 0.5/145, about 0.0034 in the logarithm. For 1234 Hz the peak may
    // therefore lie up to about 4.3 Hz away.
    const int peak = sumPeak(plot);
    // The grid is spaced by e^(1/145): the peak lies at the point nearest the band.
    QVERIFY2(std::abs(std::log(plot->frequencyGrid().at(peak) / stored)) <= 0.5 / 145,
             qPrintable(QString::number(plot->frequencyGrid().at(peak))));
    // The nearest grid point can miss the band's exact centre, where the bell reaches 6.0, so a
    // small difference is allowed.
    QVERIFY(std::abs(plot->sumCurve()->sample(peak).y() - 6.0) < 0.05);
}

void TestEqEditor::presetChangeElsewhereShowsInTableAndPlot()
{
    const TreeItemAddress channel = outputAddress(3);
    m_preset->setChildCount(channel, eqTag, 2);
    // Two bells of unequal gain far apart: the peak of the sum follows the band with 9.0 and tells
    // where it is.
    for (int band : {0, 1}) {
        m_preset->setValue(bandAddress(channel, band, "eqtype"), 4);
        m_preset->setValue(bandAddress(channel, band, "gain"), band == 0 ? 9.0 : 3.0);
        m_preset->setValue(bandAddress(channel, band, "frequency"), band == 0 ? 100.0 : 5000.0);
        m_preset->setValue(bandAddress(channel, band, "active"), true);
    }
    DeveloperEqTableModel model;
    EqEditor *editor = showEditor(&model, QStringLiteral("EQ"), channel, true);
    QVERIFY(editor);
    const EqGui *plot = editor->eqGui();
    QVERIFY(plot->frequencyGrid().at(sumPeak(plot)) < 200);

    m_preset->setValue(bandAddress(channel, 0, "frequency"), 8000.0);
    // The rows keep the order of the preset's bands: band 0 stays first although its frequency is
    // now the higher one.
    QCOMPARE(shownFrequencies(&model), (QList<double>{8000.0, 5000.0}));
    // The limit is loose on purpose, since the flanks of the two bells overlap and may shift the
    // peak a little.
    QVERIFY(plot->frequencyGrid().at(sumPeak(plot)) > 4000);
    // Switching the band off elsewhere takes it out of the sum and hides its marker.
    m_preset->setValue(bandAddress(channel, 0, "active"), false);
    // isVisibleTo() asks for the marker's own state relative to the plot, whatever the window's
    // visibility is.
    QVERIFY(!plot->markers().at(0)->isVisibleTo(plot));
    QVERIFY(plot->markers().at(1)->isVisibleTo(plot));
    // Only band 1 is left in the sum, so the peak drops from band 0's gain to 3.0.
    QVERIFY(std::abs(plot->sumCurve()->sample(sumPeak(plot)).y() - 3.0) < 0.05);
}

void TestEqEditor::addButtonFollowsTheCapacity_data()
{
    QTest::addColumn<TreeItemAddress>("channel");
    QTest::addColumn<int>("maximum");

    QTest::newRow("input") << inputAddress(4) << MaximalEqBands;
    QTest::newRow("output") << outputAddress(4) << MaximalEqBands;
    QTest::newRow("target response") << crossoverFirAddress(4) << MaximalTargetBands;
}

// Full: disabled; one band removed through its remove button: enabled; a
// click on it fills the list again.
void TestEqEditor::addButtonFollowsTheCapacity()
{
    QFETCH(TreeItemAddress, channel);
    QFETCH(int, maximum);

    DeveloperEqTableModel model;
    EqEditor *editor = showEditor(&model, QStringLiteral("EQ"), channel, false);
    QVERIFY(editor);
    QTableView *view = editor->eqTableView();
    QCOMPARE(model.rowCount(), maximum);
    QVERIFY(!editor->addEqButton()->isEnabled());

    QAbstractButton *remove = nullptr;
    // Column 5 holds the remove button. The delegate creates it while painting, so it may not
    // exist right after the window is shown.
    QTRY_VERIFY((remove = qobject_cast<QAbstractButton *>(view->indexWidget(model.index(1, 5)))));
    remove->click();
    QCOMPARE(model.rowCount(), maximum - 1);
    QVERIFY(editor->addEqButton()->isEnabled());

    QTest::mouseClick(editor->addEqButton(), Qt::LeftButton);
    QCOMPARE(m_preset->childCount(channel, eqTag), maximum);
    // The new band goes to the end of the list, to the row just freed at maximum - 1, and starts
    // switched on.
    QVERIFY(model.isRowActive(maximum - 1));
    QVERIFY(!editor->addEqButton()->isEnabled());
}

void TestEqEditor::copyButtonFollowsTheSiblings()
{
    DeveloperEqTableModel model;
    EqEditor *editor = showEditor(&model, QStringLiteral("EQ"), outputAddress(0), true);
    QVERIFY(editor);
    QVERIFY(editor->copyButton()->isEnabled());
    // A single output has no sibling to copy to.
    m_preset->setOutputCount(1);
    QVERIFY(!editor->copyButton()->isEnabled());
    // Two outputs are the smallest number that leaves one sibling to copy to.
    m_preset->setOutputCount(2);
    QVERIFY(editor->copyButton()->isEnabled());
}

// One model behind both editors of an input: each lists its kind once, and
// a band added in either lands only there.
void TestEqEditor::masterAndRoomListDisjointBands()
{
    const TreeItemAddress channel = inputAddress(1);
    // Six bands have the indexes 0 to 5, so the two bands added below must get 6 and 7.
    m_preset->setChildCount(channel, eqTag, 6);
    DeveloperEqTableModel model;
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *master = new EqEditor;
    auto *room = new EqEditor;
    layout->addWidget(master);
    layout->addWidget(room);
    // Both editors are given the same model and the same channel; only the band filter tells them
    // apart.
    master->setup(m_preset.get(), &model, QStringLiteral("Master EQ"), channel, true);
    master->setBandFilter(2);
    room->setup(m_preset.get(), &model, QStringLiteral("Room EQ"), channel, true);
    room->setBandFilter(1);
    for (EqEditor *editor : {master, room})
        editor->setColumnWidths(eqWidths);
    m_host.reset(EditorTest::makeHostForm(page, 410));
    QVERIFY(GuiTest::showActive(m_host.get()));

    QCOMPARE(room->addEqButton()->text(), QStringLiteral("Add Room EQ"));
    QAbstractItemModel *masterRows = master->eqTableView()->model();
    QAbstractItemModel *roomRows = room->eqTableView()->model();
    QAbstractItemModelTester masterTester(masterRows, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester roomTester(roomRows, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Joins the rows of both editors in sorted order, since splitting by kind loses the order of
    // the source list. Equality with the sorted source means that no band is missing and none is
    // listed twice.
    const auto listed = [&] {
        QList<double> all = shownFrequencies(masterRows) + shownFrequencies(roomRows);
        std::sort(all.begin(), all.end());
        return all;
    };
    QList<double> every = shownFrequencies(&model);
    std::sort(every.begin(), every.end());
    QCOMPARE(listed(), every);

    const int masterCount = masterRows->rowCount();
    const int roomCount = roomRows->rowCount();
    QTest::mouseClick(room->addEqButton(), Qt::LeftButton);
    // The room editor must flag its new band as special. Otherwise the band would turn up in the
    // master list.
    QCOMPARE(m_preset->value(bandAddress(channel, 6, "is-special")).toBool(), true);
    QCOMPARE(roomRows->rowCount(), roomCount + 1);
    QCOMPARE(masterRows->rowCount(), masterCount);
    QCOMPARE(room->eqGui()->model()->rowCount(), roomCount + 1);

    // addElement() returns the index in the preset's list, not the row in the master editor's
    // shorter view.
    QCOMPARE(master->addElement(), 7);
    QCOMPARE(m_preset->value(bandAddress(channel, 7, "is-special")).toBool(), false);
    QCOMPARE(masterRows->rowCount(), masterCount + 1);
    QCOMPARE(roomRows->rowCount(), roomCount + 1);
    // Taken again from the model, which now holds two more bands than the first list.
    every = shownFrequencies(&model);
    std::sort(every.begin(), every.end());
    QCOMPARE(listed(), every);
    // Both buttons follow the shared list's capacity.
    m_preset->setChildCount(channel, eqTag, MaximalEqBands);
    QVERIFY(!master->addEqButton()->isEnabled());
    QVERIFY(!room->addEqButton()->isEnabled());
}

// "is-special" is no column: its change reaches no proxy by itself.
void TestEqEditor::flagChangedElsewhereMovesTheBand()
{
    const TreeItemAddress channel = inputAddress(0);
    DeveloperEqTableModel model;
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *master = new EqEditor;
    auto *room = new EqEditor;
    layout->addWidget(master);
    layout->addWidget(room);
    master->setup(m_preset.get(), &model, QStringLiteral("Master EQ"), channel, true);
    master->setBandFilter(2);
    room->setup(m_preset.get(), &model, QStringLiteral("Room EQ"), channel, true);
    room->setBandFilter(1);
    // A plain shown page will do here: the test sends no mouse or key input and needs no active
    // window.
    m_host.reset(page);
    m_host->show();

    // The frequency identifies the band in both lists. This works only while no other master band
    // shares it.
    const double frequency = m_preset->value(bandAddress(channel, 3, "frequency")).toDouble();
    QVERIFY(shownFrequencies(master->eqTableView()->model()).contains(frequency));
    QVERIFY(m_preset->setValue(bandAddress(channel, 3, "is-special"), true));
    // Band 3 starts among the 10 master bands. One moves over, so the lists hold 9 and 11.
    QCOMPARE(master->eqTableView()->model()->rowCount(), 9);
    QCOMPARE(room->eqTableView()->model()->rowCount(), 11);
    QVERIFY(!shownFrequencies(master->eqTableView()->model()).contains(frequency));
    QVERIFY(shownFrequencies(room->eqTableView()->model()).contains(frequency));
    QCOMPARE(room->eqGui()->model()->rowCount(), 11);
}

void TestEqEditor::unfilteredAddTakesTheOutputsSetting_data()
{
    QTest::addColumn<TreeItemAddress>("channel");
    QTest::addColumn<QVariant>("configurable"); // the output's "iirs-configurable"; invalid: leave it
    QTest::addColumn<bool>("special");

    QTest::newRow("output, configurable") << outputAddress(0) << QVariant(true) << true;
    QTest::newRow("output, not configurable") << outputAddress(0) << QVariant(false) << false;
    // No "iirs-configurable" above an input or a target response: the
    // description's default stays.
    QTest::newRow("input") << inputAddress(0) << QVariant() << false;
    QTest::newRow("target response") << crossoverFirAddress(0) << QVariant() << false;
}

void TestEqEditor::unfilteredAddTakesTheOutputsSetting()
{
    QFETCH(TreeItemAddress, channel);
    QFETCH(QVariant, configurable);

    // An invalid QVariant marks a row whose channel has no such setting, so nothing is written.
    if (configurable.isValid())
        m_preset->setValue(channel + TreeItemAddress{"iirs-configurable"}, configurable);
    // Leaves indexes 0 and 1 in use, so the added band must come back as index 2.
    m_preset->setChildCount(channel, eqTag, 2);
    DeveloperEqTableModel model;
    // Declared after the model, so it is destroyed first and does not outlive the model it shows.
    EqEditor editor;
    editor.setup(m_preset.get(), &model, QStringLiteral("EQ"), channel, false);
    QCOMPARE(editor.addElement(), 2);
    const TreeItemAddress flag = bandAddress(channel, 2, "is-special");
    // Checked apart from the value, because an invalid QVariant would turn into false as well and
    // hide a missing item.
    QVERIFY(m_preset->hasItem(flag));
    QTEST(m_preset->value(flag).toBool(), "special");
}

void TestEqEditor::addOnAFullListWritesNothing()
{
    // Covers the unfiltered editor on an output and both filtered kinds on an input, where the
    // limit is that of the shared list and not of the rows shown.
    for (int filter : {0, 1, 2}) {
        DeveloperEqTableModel model;
        EqEditor editor;
        editor.setup(m_preset.get(), &model, QStringLiteral("EQ"), filter == 0 ? outputAddress(0) : inputAddress(0),
                     true);
        editor.setBandFilter(filter);
        // The spies start after setup, so they count only what addElement() causes. No signal may
        // come even for a value written and taken back.
        QSignalSpy values(m_preset.get(), &DevicePreset::valueChanged);
        QSignalSpy structure(m_preset.get(), &DevicePreset::structureChanged);
        QCOMPARE(editor.addElement(), -1);
        QVERIFY(values.isEmpty());
        QVERIFY(structure.isEmpty());
    }
}

void TestEqEditor::filterTableFollowsTheOutputsSpecialFlag()
{
    const TreeItemAddress channel = outputAddress(1);
    // This flag belongs to the output itself. The flag of the same name in the band tests sits on
    // a single band.
    const TreeItemAddress special = channel + TreeItemAddress{"is-special"};
    DynamicFilterTableModel model;
    EqEditor *editor = showEditor(&model, QStringLiteral("IIR Filter"), channel, false, 0, {});
    QVERIFY(editor);
    const QTableView *view = editor->eqTableView();
    QString why;
    // The fixture starts with the flag on, so the test goes from special to plain and back again.
    QVERIFY(m_preset->value(special).toBool());
    QVERIFY(!view->isColumnHidden(5));
    QCOMPARE(editor->columnWidths(), specialFilterWidths);
    QVERIFY2(hasWidths(view, specialFilterWidths, &why), qPrintable(why));

    QVERIFY(m_preset->setValue(special, false));
    // Checked without waiting: the editor has to react within the setValue() call.
    QVERIFY(view->isColumnHidden(5));
    QCOMPARE(editor->columnWidths(), plainFilterWidths);
    QVERIFY2(hasWidths(view, plainFilterWidths, &why), qPrintable(why));
    QCOMPARE(view->columnWidth(5), 0);

    QVERIFY(m_preset->setValue(special, true));
    QVERIFY(!view->isColumnHidden(5));
    QVERIFY2(hasWidths(view, specialFilterWidths, &why), qPrintable(why));
    // Showing the column again is not enough; it must also get its width back after having had 0.
    QVERIFY(view->columnWidth(5) > 0);

    // Another output's flag changes nothing here.
    QVERIFY(m_preset->setValue(outputAddress(2) + TreeItemAddress{"is-special"}, false));
    QVERIFY(!view->isColumnHidden(5));
    // A whole preset loaded into the object: the update runs again.
    auto other = maximalAmplifierPreset();
    // The other preset differs in this flag. copyFrom() changes the contents of the object the
    // editor is bound to, so the binding stays and no new setup() is made.
    other->setValue(outputAddress(1) + TreeItemAddress{"is-special"}, false);
    m_preset->copyFrom(*other);
    QVERIFY(view->isColumnHidden(5));
    QCOMPARE(model.rowCount(), MaximalFilters);
}

void TestEqEditor::widthsStayProportionalOnResize()
{
    DeveloperEqTableModel model;
    // A fraction of 0 must stay at 0 pixels at any window width, without rounding up.
    const QList<double> withZero{0.1, 0.4, 0, 0.2, 0.2, 0.1};
    EqEditor *editor = showEditor(&model, QStringLiteral("EQ"), outputAddress(0), true, 0, withZero);
    QVERIFY(editor);
    QString why;
    // The widths go up as well as down, so columns that only grow or only shrink would be noticed.
    for (int width : {410, 600, 333, 800}) {
        m_host->setFixedWidth(width);
        // The host form takes 12 pixels beside the editor, so 410 leaves 398. The layout delivers
        // the new size through events, hence the wait.
        QTRY_COMPARE(editor->width(), width - 12);
        QVERIFY2(hasWidths(editor->eqTableView(), withZero, &why), qPrintable(why));
        QCOMPARE(editor->eqTableView()->columnWidth(2), 0);
    }
}

void TestEqEditor::secondSetupDropsTheEarlierBinding()
{
    DeveloperEqTableModel first;
    DeveloperEqTableModel second;
    EqEditor editor;
    editor.setup(m_preset.get(), &first, QStringLiteral("Master EQ"), inputAddress(0), true);
    editor.setBandFilter(2);
    // The guarded pointer turns null when the proxy is deleted, which shows that the second
    // binding leaves no old proxy behind.
    QPointer<QAbstractItemModel> oldProxy = editor.eqTableView()->model();
    // Three bands leave room on the new channel, so an enabled button can only come from it: the
    // old channel's list is still full.
    m_preset->setChildCount(outputAddress(2), eqTag, 3);
    editor.setup(m_preset.get(), &second, QStringLiteral("EQ"), outputAddress(2), false);
    editor.setBandFilter(0);

    QVERIFY(oldProxy.isNull());
    QCOMPARE(editor.eqTableView()->model(), &second);
    QCOMPARE(editor.eqGui()->model(), &second);
    QCOMPARE(editor.addEqButton()->text(), QStringLiteral("Add EQ"));
    // isHidden() is asked because the editor was never shown, and isVisible() would be false for
    // each of its children.
    QVERIFY(editor.copyButton()->isHidden());
    QVERIFY(editor.addEqButton()->isEnabled());
    // The first model no longer drives the buttons.
    m_preset->setChildCount(outputAddress(2), eqTag, MaximalEqBands);
    QVERIFY(!editor.addEqButton()->isEnabled());
    // The old channel now has room while the new one is full. A leftover connection to the first
    // model would wrongly enable the button.
    m_preset->setChildCount(inputAddress(0), eqTag, 1);
    QVERIFY(!editor.addEqButton()->isEnabled());
    // Adding lands on the new channel only.
    m_preset->setChildCount(outputAddress(2), eqTag, 3);
    // The index 3 fits the new channel's three bands; on the old channel, with one band, it would
    // have been 1.
    QCOMPARE(editor.addElement(), 3);
    QCOMPARE(m_preset->childCount(inputAddress(0), eqTag), 1);
}

// The preset goes: the table empties, the buttons go grey, and neither the
// editor nor the dialog touches anything.
void TestEqEditor::deletedPresetLeavesTheEditorInert()
{
    DeveloperEqTableModel model;
    // Four bands leave room, so the button is enabled before the preset goes and its change can be
    // seen.
    m_preset->setChildCount(inputAddress(0), eqTag, 4);
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *room = new EqEditor;
    layout->addWidget(room);
    room->setup(m_preset.get(), &model, QStringLiteral("Room EQ"), inputAddress(0), true);
    room->setBandFilter(1);
    m_host.reset(page);
    m_host->show();
    QVERIFY(room->addEqButton()->isEnabled());
    QVERIFY(room->copyButton()->isEnabled());

    // The preset is destroyed while the model, the proxy and the window are all still alive.
    m_preset.reset();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(room->eqTableView()->model()->rowCount(), 0);
    QVERIFY(!room->addEqButton()->isEnabled());
    QVERIFY(!room->copyButton()->isEnabled());
    QCOMPARE(room->addElement(), -1);
    // No dialog opens: a click would otherwise block here.
    QMetaObject::invokeMethod(room->copyButton(), "click");
    QVERIFY(!QApplication::activeModalWidget());
    // Calls that arrive after the preset is gone must still work. Going back to filter 0 puts the
    // source model under the view, and it is empty too.
    room->setColumnWidths(eqWidths);
    room->setBandFilter(0);
    QCOMPARE(room->eqTableView()->model()->rowCount(), 0);
}

// The copy button runs the dialog modally; it copies on OK.
void TestEqEditor::copyButtonRunsTheDialog()
{
    const TreeItemAddress source = inputAddress(0);
    DeveloperEqTableModel model;
    // Filter 1 makes this the room editor, so only bands with the special flag are to be copied.
    EqEditor *editor = showEditor(&model, QStringLiteral("Room EQ"), source, true, 1);
    QVERIFY(editor);
    // Read before the copy, so the expected values do not depend on its result.
    const QList<bool> sourceFlags = SiblingListModel::specialFlags(m_preset.get(), source);
    m_preset->item(inputAddress(3))->setChildCount(eqTag, 0);

    QString title;
    // If the timer finds no dialog, -1 and the empty title stay and the comparisons below fail.
    int listed = -1;
    // Queued before the click, because the click returns only when the modal dialog has closed.
    // The timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<CopyEqsToSiblingsDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        title = dialog->windowTitle();
        listed = dialog->siblingModel()->rowCount();
        // Acts as OK: it starts the copy and ends the loop in which the click is waiting.
        dialog->accept();
    });
    QTest::mouseClick(editor->copyButton(), Qt::LeftButton);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(title, QStringLiteral("Copy Room EQ from %1 to sibling channels").arg(Orv::channelName(m_preset.get(), source)));
    // The dialog lists the inputs except the source itself.
    QCOMPARE(listed, MaximalInputs - 1);
    // Input 3 had no bands: it now holds the source's room bands.
    const int rooms = int(std::count(sourceFlags.cbegin(), sourceFlags.cend(), true));
    // The source shows 10 room bands in the maximal preset, so input 3 goes from 0 bands to 10,
    // each flagged as special.
    QCOMPARE(SiblingListModel::specialFlags(m_preset.get(), inputAddress(3)), QVector<bool>(rooms, true).toList());
    // Every other input kept its master bands and holds the room bands after them.
    const QList<bool> expected = QVector<bool>(10, false).toList() + QVector<bool>(rooms, true).toList();
    // Comparing whole lists covers length and order too, so a room band standing among the master
    // bands would show up.
    QCOMPARE(SiblingListModel::specialFlags(m_preset.get(), inputAddress(5)), expected);
}

void TestEqEditor::screenshots()
{
    // An output EQ with every fourth band switched off; its pass filters
    // become bells, so that the sum stays inside the gain axis.
    {
        for (int band = 0; band < MaximalEqBands; ++band) {
            // Types below 4 are replaced by 4, the bell; the other types stay as the fixture made
            // them.
            if (eqBandType(band) < 4)
                m_preset->setValue(bandAddress(outputAddress(0), band, "eqtype"), 4);
        }
        DeveloperEqTableModel model;
        EqEditor *editor = showEditor(&model, QStringLiteral("EQ"), outputAddress(0), true);
        QVERIFY(editor);
        m_host->resize(m_host->width(), 720);
        settle(editor->eqTableView());
        QVERIFY(!GuiTest::saveScreenshot(m_host.get(), QStringLiteral("eqeditor-output-eq")).isEmpty());
        // Closes the window while the model it shows still exists, since the model ends with this
        // block.
        m_host.reset();
    }
    // The master and room editors of an input, over one model.
    {
        DeveloperEqTableModel model;
        // Fewer bands than the list can hold, so the picture shows both editors with their add
        // buttons enabled.
        m_preset->setChildCount(inputAddress(0), eqTag, 14);
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        // The master editor comes first, so it stands above the room editor in the picture.
        for (int filter : {2, 1}) {
            auto *editor = new EqEditor;
            editor->setup(m_preset.get(), &model, filter == 2 ? QStringLiteral("Master EQ") : QStringLiteral("Room EQ"),
                          inputAddress(0), true);
            editor->setBandFilter(filter);
            editor->setColumnWidths(eqWidths);
            layout->addWidget(editor);
        }
        m_host.reset(EditorTest::makeHostForm(page, 410));
        m_host->resize(m_host->width(), 900);
        QVERIFY(GuiTest::showActive(m_host.get()));
        for (const EqEditor *editor : page->findChildren<EqEditor *>())
            settle(editor->eqTableView());
        QVERIFY(!GuiTest::saveScreenshot(m_host.get(), QStringLiteral("eqeditor-master-room")).isEmpty());
        m_host.reset();
    }
    // The IIR filters of an output with and without the maximum-order column.
    // Two of them switched on; with the column, the second special low pass
    // is marked surplus.
    for (int filter : {0, 1})
        m_preset->setValue(outputAddress(1) + TreeItemAddress{"filter", filter, "active"}, true);
    m_preset->setValue(outputAddress(1) + TreeItemAddress{"filter", 0, "filtertype"}, 1);
    m_preset->setValue(outputAddress(1) + TreeItemAddress{"filter", 0, "frequency"}, 80.0);
    // Both passes use the same preset, so the filter values set above appear in both pictures and
    // only the flag differs.
    for (bool special : {true, false}) {
        DynamicFilterTableModel model;
        m_preset->setValue(outputAddress(1) + TreeItemAddress{"is-special"}, special);
        EqEditor *editor = showEditor(&model, QStringLiteral("IIR Filter"), outputAddress(1), false, 0, {});
        QVERIFY(editor);
        m_host->resize(m_host->width(), 200);
        settle(editor->eqTableView());
        QVERIFY(!GuiTest::saveScreenshot(m_host.get(), special ? QStringLiteral("eqeditor-iir-filters-special")
                                                               : QStringLiteral("eqeditor-iir-filters"))
                     .isEmpty());
        // The model belongs to this pass, so the window is closed before the next one begins.
        m_host.reset();
    }
}

// Supplies main() for the test class. The moc file follows because a Q_OBJECT class defined in a
// source file needs its generated code included there.
SORVANE_GUITEST_MAIN(TestEqEditor)
#include "tst_eqeditor.moc"
