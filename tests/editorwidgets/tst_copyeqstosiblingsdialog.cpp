/*
 * Tests the dialog that copies a channel's EQ bands to the other channels of its kind, together
 * with the list model that decides which of them have room. A test writes short band strings
 * straight into the tree of a fresh maximal preset, opens the dialog on a source channel with a
 * filter (0 all bands, 1 room bands, 2 master bands), sets the selection and calls accept(). It
 * then reads the bands back in the same notation and compares whole lists, so a wrong order, kind
 * or count shows up. The filter sets both what is copied and which of the target's bands are
 * replaced; the others stay and take up room.
 */
#include "copyeqstosiblingsdialog.h"
#include "devicepreset.h"
#include "editorfixtures.h"
#include "editortestsupport.h"
#include "orvoutputorder.h"
#include "siblinglistmodel.h"
#include "treeitem.h"
#include "treeitemdescription.h"

#include <QAbstractItemModelTester>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>

#include <memory>

using namespace EditorFixtures;

namespace {

const QString eqTag = QStringLiteral("eq");

// A band written as its kind and frequency: "m100" a master band (is-special
// false) at 100 Hz, "r100" a room band (is-special true).
using Bands = QStringList;

// Replaces the channel's bands straight on the tree, without the rules.
void setBands(DevicePreset *preset, const TreeItemAddress &channel, const Bands &bands)
{
    // Resizes the list first, so that children() returns one item per band to fill in. "r1000"
    // becomes is-special true and frequency 1000; a band with another first letter is written as a
    // master band.
    TreeItem *item = preset->item(channel);
    item->setChildCount(eqTag, bands.size());
    const QList<TreeItem *> children = item->children(eqTag);
    for (int i = 0; i < bands.size(); ++i) {
        children.at(i)->setChildValue(QStringLiteral("is-special"), bands.at(i).startsWith(QLatin1Char('r')));
        children.at(i)->setChildValue(QStringLiteral("frequency"), bands.at(i).mid(1).toDouble());
    }
}

Bands bandsOf(const DevicePreset *preset, const TreeItemAddress &channel)
{
    // The inverse of setBands for the frequencies used here. QString::number writes six
    // significant digits, so a frequency of 1000000 or more would come back in exponent form and
    // not match its string.
    Bands bands;
    for (const TreeItem *band : preset->item(channel)->children(eqTag)) {
        bands.append((band->childValue(QStringLiteral("is-special")).toBool() ? QStringLiteral("r") : QStringLiteral("m"))
                     + QString::number(band->childValue(QStringLiteral("frequency")).toDouble()));
    }
    return bands;
}

// `count` bands of one kind from the frequency `first` up.
Bands series(QChar kind, int count, int first = 100)
{
    // The frequencies rise by 1, so series('m', 3) gives m100, m101, m102. No two bands are equal,
    // which lets a comparison notice a lost or swapped one.
    Bands bands;
    for (int i = 0; i < count; ++i)
        bands.append(kind + QString::number(first + i));
    return bands;
}

// Every band of every input and output.
QList<Bands> everyBand(const DevicePreset *preset)
{
    // Inputs come before outputs, so output o sits at index MaximalInputs + o.
    // copiesIntoTheChosenSibling cuts out its two channels by that position.
    QList<Bands> all;
    for (int i = 0; i < MaximalInputs; ++i)
        all.append(bandsOf(preset, inputAddress(i)));
    for (int o = 0; o < MaximalOutputs; ++o)
        all.append(bandsOf(preset, outputAddress(o)));
    return all;
}

QList<int> selectedRows(const QListView *view)
{
    QList<int> rows;
    for (const QModelIndex &index : view->selectionModel()->selectedIndexes())
        rows.append(index.row());
    // The selection model promises no order for its indexes, so the rows are sorted to compare
    // with a fixed list.
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

class TestCopyEqsToSiblingsDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsTheOtherChannels_data();
    void listsTheOtherChannels();
    void aSingleInputHasNoSiblings();
    void titleAndWarningNameTheElement();
    void opensWithEveryRowThatFitsSelected();
    void copiesIntoTheChosenSibling_data();
    void copiesIntoTheChosenSibling();
    void copiesIntoEverySelectedSibling();
    void cancelAndEmptyOkWriteNothing();
    void deletedPresetEmptiesTheList();
    void screenshot();

private:
    // Owned here and not by a dialog, so that a test can destroy the preset while a dialog on it
    // is still open.
    std::unique_ptr<DevicePreset> m_preset;
};

void TestCopyEqsToSiblingsDialog::init()
{
    // Runs before each test function and each data row, so bands written by one row do not reach
    // the next.
    m_preset = maximalAmplifierPreset();
}

void TestCopyEqsToSiblingsDialog::cleanup()
{
    m_preset.reset();
}

void TestCopyEqsToSiblingsDialog::listsTheOtherChannels_data()
{
    QTest::addColumn<TreeItemAddress>("source");
    QTest::addColumn<QList<int>>("indexes");

    // The siblings are expected in channel order with the source left out, so rows after the gap
    // no longer equal channel indexes: for input 2, row 2 is input 3.
    QTest::newRow("first input") << inputAddress(0) << QList<int>{1, 2, 3, 4, 5, 6, 7};
    QTest::newRow("middle input") << inputAddress(2) << QList<int>{0, 1, 3, 4, 5, 6, 7};
    QTest::newRow("last output") << outputAddress(5) << QList<int>{0, 1, 2, 3, 4};
}

void TestCopyEqsToSiblingsDialog::listsTheOtherChannels()
{
    QFETCH(TreeItemAddress, source);
    QFETCH(QList<int>, indexes);

    for (int filter : {0, 1, 2}) {
        SiblingListModel model(m_preset.get(), source, filter);
        // Checks the model against Qt's rules for item models and reports a breach as a failure of
        // this test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), indexes.size());
        for (int row = 0; row < indexes.size(); ++row) {
            const QModelIndex index = model.index(row, 0);
            const TreeItemAddress sibling = source.withLastIndex(indexes.at(row));
            QCOMPARE(model.siblings().at(row), sibling);
            // The user role carries the channel's index, not the row.
            QCOMPARE(index.data(Qt::UserRole).toInt(), indexes.at(row));
            QCOMPARE(index.data().toString(), Orv::channelName(m_preset.get(), sibling));
            QVERIFY(!index.data().toString().isEmpty());
            // The maximal preset's lists fit: every row can be chosen.
            QCOMPARE(index.data(Qt::ToolTipRole).toString(), QString());
            QVERIFY(model.flags(index) & Qt::ItemIsSelectable);
            QVERIFY(!index.data(Qt::DecorationRole).isValid());
        }
    }
}

void TestCopyEqsToSiblingsDialog::aSingleInputHasNoSiblings()
{
    // With one input left the list is empty, and accept() must still close the dialog as accepted
    // and leave the source's own bands alone.
    m_preset->deviceItem()->setChildCount(QStringLiteral("input"), 1);
    CopyEqsToSiblingsDialog dialog(m_preset.get(), inputAddress(0), 0, QStringLiteral("EQ"));
    QCOMPARE(dialog.siblingModel()->rowCount(), 0);
    const Bands before = bandsOf(m_preset.get(), inputAddress(0));
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(bandsOf(m_preset.get(), inputAddress(0)), before);
}

void TestCopyEqsToSiblingsDialog::titleAndWarningNameTheElement()
{
    // The element's name goes into the title as given and into the warning with a plural s.
    CopyEqsToSiblingsDialog dialog(m_preset.get(), inputAddress(1), 2, QStringLiteral("Master EQ"));
    QCOMPARE(dialog.objectName(), QStringLiteral("CopyEqsToSiblingsDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Copy Master EQ from %1 to sibling channels")
                                       .arg(Orv::channelName(m_preset.get(), inputAddress(1))));
    QCOMPARE(dialog.warningText()->text(),
             QStringLiteral("All Master EQs in the selected channels will be overwritten. Please be careful!"));
    // In this mode a plain click toggles a row without clearing the others, which the click test
    // below relies on.
    QCOMPARE(dialog.listView()->selectionMode(), QAbstractItemView::MultiSelection);
    // Holds the dialog at its size hint, so it follows its contents and cannot be resized by hand.
    QCOMPARE(dialog.verticalLayout()->sizeConstraint(), QLayout::SetFixedSize);
    QCOMPARE(dialog.buttonBox()->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
}

// Room bands: an input with too many master bands beside them is listed,
// disabled, unselected and says why; a click toggles the others.
void TestCopyEqsToSiblingsDialog::opensWithEveryRowThatFitsSelected()
{
    // Three room bands have to be placed; m400 does not count under filter 1. A channel takes 20
    // bands, so input 2 with 18 masters would need 21 and is refused, while input 4 with 17 comes
    // to exactly 20 and fits.
    setBands(m_preset.get(), inputAddress(0), Bands{"r100", "r200", "r300", "m400"});
    setBands(m_preset.get(), inputAddress(2), series('m', 18));
    setBands(m_preset.get(), inputAddress(4), series('m', 17));
    CopyEqsToSiblingsDialog dialog(m_preset.get(), inputAddress(0), 1, QStringLiteral("Room EQ"));
    const SiblingListModel *model = dialog.siblingModel();
    QCOMPARE(model->needed(), 3);
    // Rows 0 to 6 are inputs 1 to 7; input 2 is row 1.
    QCOMPARE(selectedRows(dialog.listView()), (QList<int>{0, 2, 3, 4, 5, 6}));
    const QModelIndex full = model->index(1, 0);
    QVERIFY(!(model->flags(full) & Qt::ItemIsEnabled));
    QVERIFY(!(model->flags(full) & Qt::ItemIsSelectable));
    QCOMPARE(full.data(Qt::ToolTipRole).toString(), QStringLiteral("Channel doesn't have enough free EQs"));
    QCOMPARE(full.data(Qt::ForegroundRole).value<QColor>(), QColor(128, 128, 128));
    // Row 3 is input 4, the one that fits exactly: it has no tool tip and no grey text.
    QCOMPARE(model->index(3, 0).data(Qt::ToolTipRole).toString(), QString());
    QVERIFY(!model->index(3, 0).data(Qt::ForegroundRole).isValid());

    dialog.show();
    // The clicks below aim at row rectangles, which need a window that is laid out and on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QListView *view = dialog.listView();
    // Row 2 was selected on opening, so the click takes it out. The later click on the disabled
    // row must change nothing.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(model->index(2, 0)).center());
    QCOMPARE(selectedRows(view), (QList<int>{0, 3, 4, 5, 6}));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(full).center());
    QCOMPARE(selectedRows(view), (QList<int>{0, 3, 4, 5, 6}));
}

void TestCopyEqsToSiblingsDialog::copiesIntoTheChosenSibling_data()
{
    QTest::addColumn<bool>("outputs"); // source output 0 and target output 1, else inputs
    QTest::addColumn<QVariant>("configurable"); // the target output's "iirs-configurable"
    QTest::addColumn<int>("filter");
    QTest::addColumn<Bands>("source");
    QTest::addColumn<Bands>("before");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<Bands>("after");

    // An invalid variant leaves "iirs-configurable" as the preset has it. QVariant(false) is valid
    // and does get written.
    const QVariant none;
    // The target keeps its 17 masters and gains the three room bands: 17 + 3 = 20, the limit. The
    // source's m50 and m60 are not copied.
    QTest::newRow("room bands beside 17 masters") << false << none << 1 << Bands{"m50", "r1000", "r2000", "r3000", "m60"}
                                                  << series('m', 17) << true
                                                  << series('m', 17) + Bands{"r1000", "r2000", "r3000"};
    QTest::newRow("room bands beside 18 masters do not fit")
        << false << none << 1 << Bands{"r1000", "r2000", "r3000"} << series('m', 18) << false << series('m', 18);
    // Kept bands come first in their old order and the copies follow: r500 and r700 go, m600 and
    // m800 move up, then r1000 and r2000 are appended.
    QTest::newRow("room bands replace room bands, masters move to the front")
        << false << none << 1 << Bands{"r1000", "m50", "r2000"} << Bands{"r500", "m600", "r700", "m800"} << true
        << Bands{"m600", "m800", "r1000", "r2000"};
    QTest::newRow("master bands replace master bands")
        << false << none << 2 << Bands{"m1000", "r50", "m2000"} << Bands{"m500", "r600", "m700"} << true
        << Bands{"r600", "m1000", "m2000"};
    // 18 + 2 = 20 just fits; the next row has 19 + 2 = 21 and must leave the target as it was.
    QTest::newRow("master bands beside 18 rooms fill the list")
        << false << none << 2 << Bands{"m1000", "m2000"} << series('r', 18) << true
        << series('r', 18) + Bands{"m1000", "m2000"};
    QTest::newRow("master bands beside 19 rooms do not fit")
        << false << none << 2 << Bands{"m1000", "m2000"} << series('r', 19) << false << series('r', 19);
    // With nothing to copy the row still counts as fitting, and the copy is not skipped: the
    // target's room bands are removed, so it ends up like the source.
    QTest::newRow("no room bands clear the target's") << false << none << 1 << Bands{"m1000"}
                                                      << Bands{"r500", "m600"} << true << Bands{"m600"};
    // Under filter 0 no band of the target is kept, so its 20 bands take no room from the copies.
    QTest::newRow("all bands replace a longer list")
        << false << none << 0 << Bands{"m1000", "r2000"} << series('m', 20) << true << Bands{"m1000", "r2000"};
    QTest::newRow("all of 20 bands into an empty list")
        << false << none << 0 << series('r', 20, 1000) << Bands{} << true << series('r', 20, 1000);
    // For outputs under filter 0 the kind is not copied from the source. It follows the target's
    // "iirs-configurable": false turns r1000 into m1000, and true in the next row turns m1000 into
    // r1000.
    QTest::newRow("all bands take a plain output's setting")
        << true << QVariant(false) << 0 << Bands{"r1000", "r2000", "r3000"} << series('r', 20) << true
        << Bands{"m1000", "m2000", "m3000"};
    QTest::newRow("all bands take a configurable output's setting")
        << true << QVariant(true) << 0 << Bands{"m1000", "m2000"} << Bands{"m500"} << true
        << Bands{"r1000", "r2000"};
}

// Chosen through the selection, copied through accept(); the other siblings
// stay as they were.
void TestCopyEqsToSiblingsDialog::copiesIntoTheChosenSibling()
{
    QFETCH(bool, outputs);
    QFETCH(QVariant, configurable);
    QFETCH(int, filter);
    QFETCH(Bands, source);
    QFETCH(Bands, before);
    QFETCH(bool, enabled);
    QFETCH(Bands, after);

    const TreeItemAddress from = outputs ? outputAddress(0) : inputAddress(0);
    const TreeItemAddress to = from.withLastIndex(1);
    if (configurable.isValid())
        m_preset->item(to)->setChildValue(QStringLiteral("iirs-configurable"), configurable);
    setBands(m_preset.get(), from, source);
    setBands(m_preset.get(), to, before);
    // Every channel's bands but those of source and target.
    const auto others = [&] {
        // Source and target are channels 0 and 1 of their kind and thus neighbours in the list, so
        // one erase of two entries removes both. For outputs the pair starts after the inputs.
        QList<Bands> all = everyBand(m_preset.get());
        const int first = outputs ? MaximalInputs : 0;
        all.erase(all.begin() + first, all.begin() + first + 2);
        return all;
    };
    const QList<Bands> untouched = others();

    CopyEqsToSiblingsDialog dialog(m_preset.get(), from, filter, QStringLiteral("EQ"));
    // The source is channel 0 and is left out, so row 0 stands for channel 1, the target.
    const QModelIndex row = dialog.siblingModel()->index(0, 0);
    QCOMPARE(row.data(Qt::UserRole).toInt(), 1);
    QCOMPARE(bool(dialog.siblingModel()->flags(row) & Qt::ItemIsEnabled), enabled);
    // The item flags, the model's own answer and the initial selection must agree on whether the
    // bands fit.
    QCOMPARE(dialog.siblingModel()->hasEnoughFreeEqs(0), enabled);
    QCOMPARE(dialog.listView()->selectionModel()->isSelected(row), enabled);
    // Drops the initial selection, so that the target alone is chosen and a write to another
    // sibling shows up in others().
    dialog.listView()->clearSelection();
    // Chosen around the flags, the row must still not overflow.
    dialog.listView()->selectionModel()->select(row, QItemSelectionModel::Select);
    dialog.accept();

    // The dialog closes as accepted even when the chosen row does not fit; the expected bands then
    // equal those from before.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(bandsOf(m_preset.get(), to), after);
    QCOMPARE(bandsOf(m_preset.get(), from), source);
    QCOMPARE(others(), untouched);
    // The limit is read from the target's own description, so this check holds whatever number the
    // description sets.
    const int maximum = m_preset->item(to)->description()->childRule(eqTag).maxElements;
    QVERIFY(m_preset->childCount(to, eqTag) <= maximum);
}

// The default selection copies into every sibling that fits, and the
// structure signals reach a model on a target.
void TestCopyEqsToSiblingsDialog::copiesIntoEverySelectedSibling()
{
    const Bands room{"r1000", "r2000"};
    setBands(m_preset.get(), inputAddress(3), Bands{"m100"} + room);
    // Two room bands are needed and 19 + 2 = 21 exceeds the limit, so input 6 is not selected on
    // opening and must keep its list.
    setBands(m_preset.get(), inputAddress(6), series('m', 19));
    // Set up after the bands are written, so it records the dialog's changes and not those of
    // setBands.
    QSignalSpy structure(m_preset.get(), &DevicePreset::structureChanged);
    CopyEqsToSiblingsDialog dialog(m_preset.get(), inputAddress(3), 1, QStringLiteral("Room EQ"));
    dialog.accept();
    QVERIFY(!structure.isEmpty());
    for (int input = 0; input < MaximalInputs; ++input) {
        if (input == 3 || input == 6)
            continue;
        // Skips the ten bands that the test expects the preset's inputs to keep in front; what
        // follows must be exactly the two copied room bands.
        QCOMPARE(bandsOf(m_preset.get(), inputAddress(input)).mid(10), room);
    }
    QCOMPARE(bandsOf(m_preset.get(), inputAddress(6)), series('m', 19));
}

void TestCopyEqsToSiblingsDialog::cancelAndEmptyOkWriteNothing()
{
    const QList<Bands> before = everyBand(m_preset.get());
    // Both signals are watched over all three filters, because comparing the lists alone would
    // miss a value that bandsOf does not read, or a change that was undone again.
    QSignalSpy structure(m_preset.get(), &DevicePreset::structureChanged);
    QSignalSpy values(m_preset.get(), &DevicePreset::valueChanged);
    for (int filter : {0, 1, 2}) {
        {
            CopyEqsToSiblingsDialog dialog(m_preset.get(), outputAddress(0), filter, QStringLiteral("EQ"));
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            // Here the rows selected on opening are left selected, so it is the Cancel button
            // alone that keeps the copy from happening.
            QTest::mouseClick(dialog.buttonBox()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        }
        CopyEqsToSiblingsDialog dialog(m_preset.get(), inputAddress(0), filter, QStringLiteral("EQ"));
        // The opposite case: the dialog is accepted, but with no row chosen, so there is no target
        // to write to.
        dialog.listView()->clearSelection();
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QVERIFY(structure.isEmpty());
    QVERIFY(values.isEmpty());
    QCOMPARE(everyBand(m_preset.get()), before);
}

void TestCopyEqsToSiblingsDialog::deletedPresetEmptiesTheList()
{
    CopyEqsToSiblingsDialog dialog(m_preset.get(), inputAddress(0), 1, QStringLiteral("Room EQ"));
    // Stays attached while the preset is destroyed, so the emptying of the list is checked against
    // Qt's model rules as well.
    QAbstractItemModelTester tester(dialog.siblingModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(dialog.siblingModel()->rowCount(), MaximalInputs - 1);
    // The dialog is still alive here. Its model must drop its rows, and the accept() that follows
    // must cope without a preset. cleanup() later resets an already empty pointer, which does
    // nothing.
    m_preset.reset();
    QCOMPARE(dialog.siblingModel()->rowCount(), 0);
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Made after the preset went: an empty list, no title channel.
    CopyEqsToSiblingsDialog late(nullptr, inputAddress(0), 0, QStringLiteral("EQ"));
    QCOMPARE(late.siblingModel()->rowCount(), 0);
    late.accept();
}

// Room EQs of input 1: input 3 holds 19 master bands and cannot take them.
void TestCopyEqsToSiblingsDialog::screenshot()
{
    // The source is input 1, so the rows are inputs 0, 2, 3 and on, and the full input 3 is row 2.
    // With 19 bands in place it has one free, so two room bands in the source are enough to
    // disable it.
    setBands(m_preset.get(), inputAddress(3), series('m', 19));
    CopyEqsToSiblingsDialog dialog(m_preset.get(), inputAddress(1), 1, QStringLiteral("Room EQ"));
    // Set before the dialog is shown, so that the widths checked below are those of the styled
    // widgets.
    dialog.setStyleSheet(EditorTest::designerStyleSheet());
    QVERIFY(GuiTest::showActive(&dialog));
    QVERIFY(!(dialog.siblingModel()->flags(dialog.siblingModel()->index(2, 0)) & Qt::ItemIsEnabled));
    // Every text fits its widget.
    QVERIFY(dialog.warningText()->width() >= dialog.warningText()->sizeHint().width());
    // An empty result counts as a screenshot that was not saved.
    QVERIFY(!GuiTest::saveScreenshot(&dialog, QStringLiteral("copyeqstosiblingsdialog-disabled-row")).isEmpty());
}

SORVANE_GUITEST_MAIN(TestCopyEqsToSiblingsDialog)
#include "tst_copyeqstosiblingsdialog.moc"
