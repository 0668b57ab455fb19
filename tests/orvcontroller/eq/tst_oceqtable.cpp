// The band table and EQ plot of the controller tabs on a user preset whose
// context holds a base preset: the transposed model, frequency texts and
// quality steps, input bands limited by stereo links, resetting a band from
// the base preset (and without one), the band and reset buttons, highlights
// passed between table and plot, marker drags that write while they move,
// the output plot over the active crossover filters, and pictures under the
// application style sheet.

#include "builtinresources.h"
#include "devicepreset.h"
#include "eqmarker.h"
#include "frequencydoublespinbox.h"
#include "guitest.h"
#include "livesyncer.h"
#include "logcapture.h"
#include "ochelper.h"
#include "oceqgui.h"
#include "oceqtabledelegate.h"
#include "oceqtablemodel.h"
#include "orvdeviceconfigrepo.h"
#include "plotstyle.h"
#include "curveplotcurve.h"
#include "stylesheet.h"
#include "syncfixture.h"
#include "transposingproxymodel.h"
#include "treeitem.h"
#include "treetableroles.h"
#include "userpresetcontext.h"
#include "userpresetfixtures.h"
#include "userpresetsync.h"
#include "widgetresources.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace UserFixture;

namespace {

using Counts = QVector<int>;
using Flags = QVector<bool>;

// Four inputs have three stereo links, one between each pair of neighbours: link 0 joins inputs 0
// and 1, link 2 joins inputs 2 and 3.
constexpr int inputCount = 4;
constexpr int outputCount = 2;

// The values of one EQ band in the order the tests write them: {4, 500.0, 0.0, 1.0, true} is a
// Bell at 500 Hz with 0 dB and quality 1, switched on.
struct Band
{
    int type; // position in the EQ type list; 4 is "Bell"
    double frequency;
    double gain;
    double quality;
    bool active;
};

// Writes the five values one after the other, so a listener can see several changes for one band.
// The row must exist, because the list of EQs is indexed without a check. The type is set by its
// position in the list, the rest by value.
void setBand(DevicePreset &preset, const TreeItemAddress &channel, int row, const Band &band)
{
    TreeItem *eq = preset.item(channel)->children(S("eq")).at(row);
    eq->setChildValueIndex(S("eqtype"), band.type);
    eq->setChildValue(S("frequency"), band.frequency);
    eq->setChildValue(S("gain"), band.gain);
    eq->setChildValue(S("quality"), band.quality);
    eq->setChildValue(S("active"), band.active);
}

// A user preset of 4 inputs and 2 outputs over a base preset whose channels
// release all their EQs (input 0: 6, the others 4) and whose output 0 has two
// crossover filters; every band a Bell at its own frequency.
struct Rig
{
    explicit Rig(const ORVDeviceConfigRepo &registry, bool withBase = true)
    {
        std::unique_ptr<DevicePreset> base = makePreset(registry, AmplifierType, inputCount, outputCount);
        // One flag per EQ, true for a released one. Input 0 gets more bands than its neighbour, so
        // linking the two leaves its bands 5 and 6 beyond the limit.
        for (int i = 0; i < inputCount; ++i)
            setSpecialFlags(*base, input(i), "eq", Flags(i == 0 ? 6 : 4, true));
        for (int k = 0; k < outputCount; ++k) {
            base->item(output(k))->setChildValue(S("is-special"), true);
            setSpecialFlags(*base, output(k), "eq", Flags(5, true));
        }
        setSpecialFlags(*base, output(0), "filter", {true, true});
        base->item(at(output(0), "filter[0]"))->setChildValue(S("max-order"), 8);
        base->item(at(output(0), "filter[1]"))->setChildValue(S("max-order"), 4);
        for (int i = 0; i < inputCount; ++i)
            for (int row = 0; row < base->childCount(input(i), S("eq")); ++row)
                setBand(*base, input(i), row, {4, 100.0 * (row + 1), -2.0, 1.0, true});

        user.reset(registry.createPreset(UserType));
        // Copies the structure while base still owns the preset; after the move into the context
        // below, base is null. A rig without a base preset therefore still has all its bands.
        Orv::adaptStructureToBasePreset(user.get(), base.get());
        user->setContext(&context);
        if (withBase)
            context.setBasePreset(std::move(base));
        // Differs from the base in frequency, gain and quality, so a reset is visible in each of
        // them: row 2 has 600 Hz, 3 dB and quality 2 here, but 300 Hz, -2 dB and quality 1 in the
        // base. Even rows are on, odd rows off.
        for (int i = 0; i < inputCount; ++i)
            for (int row = 0; row < user->childCount(input(i), S("eq")); ++row)
                setBand(*user, input(i), row, {4, 200.0 * (row + 1), 3.0, 2.0, row % 2 == 0});
    }

    // Declared before user and so destroyed after it, since the user preset is given a pointer to
    // this context.
    UserPresetContext context;
    std::unique_ptr<DevicePreset> user;
};

// A tab's EQ part: plot above the band table, set up as every tab does.
struct EqPage
{
    // The model is the page's first child, so it goes before the plot: the
    // order in which a plot outliving its model once crashed.
    EqPage(DevicePreset *preset, const TreeItemAddress &channel)
        : model(new OcEqTableModel(preset, channel, &page)), gui(new OcEqGui(&page)), view(new QTableView(&page))
    {
        auto *layout = new QVBoxLayout(&page);
        layout->addWidget(gui, 1);
        layout->addWidget(view);
        // Afterwards the view's model is the transposing proxy and its delegate an
        // OcEqTableDelegate, which proxy(), delegate() and cell() below rely on.
        OcHelper::setupEqTable(gui, view, model, preset->description());
        // As on the tabs, the table keeps the height of its six rows.
        view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        page.resize(900, 560);
    }
    TransposingProxyModel *proxy() const { return qobject_cast<TransposingProxyModel *>(view->model()); }
    // The cell of band `band` in table row `row`.
    QModelIndex cell(int row, int band) const { return view->model()->index(row, band); }
    // Gives null for a cell without a widget and for a widget of another type.
    template <class T> T *widgetAt(int row, int band) const { return qobject_cast<T *>(view->indexWidget(cell(row, band))); }
    OcEqTableDelegate *delegate() const { return qobject_cast<OcEqTableDelegate *>(view->itemDelegate()); }
    // Opens the editor of a cell as a click would; the view owns it.
    QWidget *openEditor(int row, int band)
    {
        // The signal makes the view close the previous editor. The QPointer turns null once the
        // view has deleted that editor, so a dead one is not closed again.
        if (editor)
            emit view->itemDelegate()->closeEditor(editor);
        view->edit(cell(row, band));
        // indexWidget() also finds an open editor. The result is null if the cell could not be
        // edited.
        editor = view->indexWidget(cell(row, band));
        return editor;
    }
    void show()
    {
        // A failed QVERIFY leaves only this method; the calling test is marked as failed but runs
        // on.
        QVERIFY(GuiTest::showActive(&page));
        // repaint() paints at once, unlike update(), so whatever the view and its delegate bring
        // up to date while painting is ready when show() returns.
        view->viewport()->repaint();
    }

    // Owns the model, plot and view as its children, so the pointers below are not deleted
    // separately. It has to be declared before them: members are initialised in this order, and
    // each of the three takes &page as its parent.
    QWidget page;
    OcEqTableModel *model;
    OcEqGui *gui;
    QTableView *view;
    QPointer<QWidget> editor;
};

// QImage tells images of different formats apart, so both overloads convert to the same one before
// a comparison. QIcon does not scale a pixmap up, so a 15 pixel image comes back at its own size.
QImage imageOf(const QIcon &icon, QIcon::State state)
{
    // The marker images are 15 pixels wide; the circle is registered for 18.
    return icon.pixmap(QSize(18, 18), QIcon::Normal, state).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A file that can't be loaded gives a null image, which differs from the picture of a button.
QImage imageOf(const QString &path)
{
    return QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The summed curve's level at the grid point nearest to f.
double levelAt(const EqGui &gui, double f)
{
    // Nearest is meant on a logarithmic scale: for 100 Hz, a point at 110 (ratio 1.1) is closer
    // than one at 90 (ratio 1/0.9, about 1.11). The grid must not be empty and f must be positive.
    // The curve's samples are taken to have the same indexes as the grid.
    const QVector<double> &grid = gui.frequencyGrid();
    int best = 0;
    for (int i = 1; i < grid.size(); ++i)
        if (std::abs(std::log(grid.at(i) / f)) < std::abs(std::log(grid.at(best) / f)))
            best = i;
    return gui.sumCurve()->sample(best).y();
}

} // namespace

Q_DECLARE_METATYPE(Counts)
Q_DECLARE_METATYPE(Flags)

class TestOcEqTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void transposedModel();
    void frequencyTexts_data();
    void frequencyTexts();
    void editors();
    void qualitySteps_data();
    void qualitySteps();
    void typedNumbersUnderCommaLocales_data();
    void typedNumbersUnderCommaLocales();
    void stereoLinksLimitInputBands_data();
    void stereoLinksLimitInputBands();
    void resetRestoresTheBaseBand();
    void resetWithoutBasePreset();
    void bandButtons();
    void highlightsBetweenTableAndPlot();
    void markerDragWritesWhileMoving();
    void bandMenu();
    void markerDragQueuesLiveChanges();
    void outputPlotOverActiveFilters();
    void screenshots();

private:
    // Built once for the whole run, as presets and their descriptions come from it; each test
    // creates its own presets.
    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
};

void TestOcEqTable::initTestCase()
{
    // Qt Test calls this once before the first test, so resources and plot style are in place
    // before a preset or page is made.
    initBuiltinDescriptions();
    initWidgetResources();
    setUpPlotStyle();
    m_registry = makeRegistry();
}

void TestOcEqTable::cleanup()
{
    // Runs after every test, including a failed one. Without it the default locale set by the
    // typing test and the style sheet set for the screenshots would reach later tests, and a
    // decimal comma would change how numbers are read and shown.
    QLocale::setDefault(QLocale::c());
    qApp->setStyleSheet(QString());
}

void TestOcEqTable::transposedModel()
{
    Rig rig(*m_registry);
    // The page is declared after the rig and thus destroyed before it, as its model works on the
    // rig's user preset.
    EqPage page(rig.user.get(), input(0));
    // The testers listen to the model's signals and check its index and row rules on every change,
    // so adding and removing a band below is checked in both the model and the proxy.
    QAbstractItemModelTester modelTester(page.model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester proxyTester(page.proxy(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    QAbstractItemModel *proxy = page.view->model();
    // With six bands and six columns all four counts are 6, so it is the captions and the swapped
    // indexes below that prove the transposition.
    QCOMPARE(page.model->columnCount(), 6);
    QCOMPARE(page.model->rowCount(), 6);
    QCOMPARE(proxy->rowCount(), 6);
    QCOMPARE(proxy->columnCount(), 6);
    QStringList captions;
    for (int row = 0; row < proxy->rowCount(); ++row)
        captions << proxy->headerData(row, Qt::Vertical).toString();
    QCOMPARE(captions, (QStringList{"", "EQ-Type", "Frequency", "Gain", "Quality", "Reset"}));
    // Table row 3, column 2 is the gain of band 2, which the source model holds at row 2, column
    // 3.
    QCOMPARE(proxy->index(3, 2).data(Qt::EditRole), page.model->index(2, 3).data(Qt::EditRole));
    QCOMPARE(proxy->index(0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignHCenter | Qt::AlignVCenter));
    QCOMPARE(proxy->index(5, 4).data(TreeTable::CellKindRole).toString(), S("button"));
    QCOMPARE(proxy->index(5, 4).data(TreeTable::ButtonKindRole).toString(), S("reset"));
    // A button cell passes its band's QAction through the value list role, which is how a button
    // gets from a table cell to the reset of that band.
    QCOMPARE(qvariant_cast<QAction *>(proxy->index(5, 4).data(TreeTable::ValueListRole)), page.model->resetAction(4));
    // Compares the whole set of flags: enabled, but neither selectable nor editable.
    QCOMPARE(proxy->index(5, 4).flags(), Qt::ItemFlags(Qt::ItemIsEnabled));

    // Bands come and go as columns; a changed value arrives at its transposed cell.
    QSignalSpy inserted(proxy, &QAbstractItemModel::columnsInserted);
    QSignalSpy removed(proxy, &QAbstractItemModel::columnsRemoved);
    QSignalSpy changed(proxy, &QAbstractItemModel::dataChanged);
    // addElement() returns the new band's index. The inserted source row has to leave the proxy as
    // an inserted column, whose first index is the signal's second argument.
    QCOMPARE(page.model->addElement(), 6);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 6);
    QCOMPARE(proxy->columnCount(), 7);
    QVERIFY(page.model->removeRow(6));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(proxy->columnCount(), 6);
    // Drops the signals of adding and removing, so that last() below belongs to this write. It
    // goes to the preset, not the model, and must still arrive at the proxy.
    changed.clear();
    rig.user->setValue(at(input(0), "eq[2]/gain"), 4.5);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(changed.last().at(0).toModelIndex(), proxy->index(3, 2));
    QCOMPARE(proxy->index(3, 2).data(Qt::EditRole).toDouble(), 4.5);
}

void TestOcEqTable::frequencyTexts_data()
{
    QTest::addColumn<double>("frequency");
    QTest::addColumn<QString>("text");
    QTest::newRow("lowest") << 20.0 << "20 Hz";
    // Below 1000 Hz the text stays in Hz; from there on the value is divided by 1000 and trailing
    // zeros are left out, so 1250 becomes 1.25 kHz and 1000 becomes 1 kHz.
    QTest::newRow("just below a kilohertz") << 999.5 << "999.5 Hz";
    QTest::newRow("one kilohertz") << 1000.0 << "1 kHz";
    QTest::newRow("fraction of a kilohertz") << 1250.0 << "1.25 kHz";
    QTest::newRow("twenty kilohertz") << 20000.0 << "20 kHz";
    QTest::newRow("highest") << 24000.0 << "24 kHz";
}

void TestOcEqTable::frequencyTexts()
{
    QFETCH(double, frequency);
    QFETCH(QString, text);
    Rig rig(*m_registry);
    rig.user->setValue(at(input(1), "eq[0]/frequency"), frequency);
    OcEqTableModel model(rig.user.get(), input(1));
    QCOMPARE(model.index(0, EqTableModel::FrequencyColumn).data().toString(), text);
}

void TestOcEqTable::editors()
{
    Rig rig(*m_registry);
    EqPage page(rig.user.get(), input(0));
    page.show();
    // Opening an editor also reports its band as hovered, which the checks after each openEditor()
    // call follow.
    QSignalSpy hovered(page.delegate(), &OcEqTableDelegate::elementHovered);

    auto *frequencyBox = qobject_cast<FrequencyDoubleSpinBox *>(page.openEditor(2, 3));
    QVERIFY(frequencyBox);
    QCOMPARE(frequencyBox->minimum(), 20.0);
    QCOMPARE(frequencyBox->maximum(), 24000.0);
    // With keyboard tracking on, typing 20000 would send 2, 20, 200 and 2000 to the preset on the
    // way.
    QVERIFY(!frequencyBox->keyboardTracking());
    QCOMPARE(frequencyBox->alignment(), Qt::Alignment(Qt::AlignCenter));
    QCOMPARE(hovered.count(), 1);
    QCOMPARE(hovered.at(0).at(0).toInt(), 3);

    auto *gainBox = qobject_cast<QDoubleSpinBox *>(page.openEditor(3, 1));
    QVERIFY(gainBox);
    // A FrequencyDoubleSpinBox would pass the cast to QDoubleSpinBox too, so a plain box has to be
    // ruled in by this second cast.
    QVERIFY(!qobject_cast<FrequencyDoubleSpinBox *>(gainBox));
    QVERIFY(!gainBox->keyboardTracking());
    QCOMPARE(hovered.last().at(0).toInt(), 1);

    auto *combo = qobject_cast<QComboBox *>(page.openEditor(1, 5));
    QVERIFY(combo);
    QCOMPARE(combo->count(), 11);
    for (int i = 0; i < combo->count(); ++i)
        QCOMPARE(combo->itemData(i, Qt::TextAlignmentRole).toInt(), int(Qt::AlignHCenter | Qt::AlignVCenter));
    QCOMPARE(hovered.last().at(0).toInt(), 5);

    // Every step of a box is written at once, while the editor stays open.
    gainBox = qobject_cast<QDoubleSpinBox *>(page.openEditor(3, 1));
    // Created after the editor has opened, so it records only what the step writes. A step isn't
    // typed text and is therefore not held back by the missing keyboard tracking.
    QSignalSpy values(rig.user.get(), &DevicePreset::valueChanged);
    gainBox->stepBy(1);
    QCOMPARE(rig.user->value(at(input(0), "eq[1]/gain")).toDouble(), gainBox->value());
    QVERIFY(!values.isEmpty());
}

void TestOcEqTable::qualitySteps_data()
{
    QTest::addColumn<double>("quality");
    QTest::addColumn<double>("step");
    // The step grows with the value, from 0.05 at a quality of 0.7 to 50 at the top.
    QTest::newRow("0.7") << 0.7 << 0.05;
    QTest::newRow("1.5") << 1.5 << 0.1;
    QTest::newRow("3") << 3.0 << 0.2;
    QTest::newRow("7") << 7.0 << 0.5;
    QTest::newRow("15") << 15.0 << 1.0;
    QTest::newRow("150") << 150.0 << 10.0;
    // A value on the bound between two ranges already steps by 50, as 1000 does.
    QTest::newRow("500, on a bound") << 500.0 << 50.0;
    QTest::newRow("highest") << 1000.0 << 50.0;
}

void TestOcEqTable::qualitySteps()
{
    QFETCH(double, quality);
    QFETCH(double, step);
    Rig rig(*m_registry);
    EqPage page(rig.user.get(), input(0));
    page.show();
    auto *box = qobject_cast<QDoubleSpinBox *>(page.openEditor(4, 0));
    QVERIFY(box);
    QVERIFY(!qobject_cast<FrequencyDoubleSpinBox *>(box));
    QCOMPARE(box->decimals(), 2);
    QCOMPARE(box->minimum(), 0.1);
    QCOMPARE(box->maximum(), 1000.0);
    // The step follows the current value, so it can only be read after the value is set.
    box->setValue(quality);
    QCOMPARE(box->singleStep(), step);
    // The value reached the band before the editor closed.
    QCOMPARE(rig.user->value(at(input(0), "eq[0]/quality")).toDouble(), quality);
}

// A band's numbers typed by a user with a decimal comma: a dot stands for
// the comma, and thousands that could be read as a decimal point are
// refused (the band keeps its value). Table rows: 2 frequency, 3 gain,
// 4 quality; band 1 is a Bell at 400 Hz, 3 dB, quality 2.
void TestOcEqTable::typedNumbersUnderCommaLocales_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("value");
    for (const char *locale : {"de_DE", "fr_FR"}) {
        QTest::addRow("%s, gain -3.5", locale) << locale << 3 << "-3.5" << -3.5;
        QTest::addRow("%s, gain 2,5", locale) << locale << 3 << "2,5" << 2.5;
        QTest::addRow("%s, quality 0.9", locale) << locale << 4 << "0.9" << 0.9;
        QTest::addRow("%s, frequency 20000", locale) << locale << 2 << "20000" << 20000.0;
        // The text is refused, so the expected value is the one the rig gave band 1: 200 * (1 + 1)
        // = 400 Hz.
        QTest::addRow("%s, frequency 20.000", locale) << locale << 2 << "20.000" << 400.0;
    }
}

void TestOcEqTable::typedNumbersUnderCommaLocales()
{
    QFETCH(QString, locale);
    QFETCH(int, row);
    QFETCH(QString, typed);
    QFETCH(double, value);
    // Has to come before the page is built, because a widget takes over the default locale when it
    // is created. The locale check on the box below confirms that it did.
    QLocale::setDefault(QLocale(locale));
    Rig rig(*m_registry);
    EqPage page(rig.user.get(), input(0));
    page.show();
    auto *box = qobject_cast<QDoubleSpinBox *>(page.openEditor(row, 1));
    QVERIFY(box);
    QCOMPARE(box->locale().name(), QLocale(locale).name());
    box->setFocus();
    // Focus arrives through the event loop once the window is active, hence the wait before
    // typing.
    QTRY_VERIFY(box->hasFocus());
    // Selected text is replaced by the first key; otherwise the new digits would join the old
    // value.
    box->selectAll();
    QTest::keyClicks(box, typed);
    // Keyboard tracking is off, so the typed number only reaches the preset with Enter.
    QTest::keyClick(box, Qt::Key_Enter);
    const char *tag = row == 2 ? "eq[1]/frequency" : row == 3 ? "eq[1]/gain" : "eq[1]/quality";
    QCOMPARE(rig.user->value(at(input(0), tag)).toDouble(), value);
}

void TestOcEqTable::stereoLinksLimitInputBands_data()
{
    QTest::addColumn<Counts>("bands");
    QTest::addColumn<Flags>("links");
    QTest::addColumn<Counts>("editable");

    QTest::newRow("no links") << Counts{6, 4, 3, 5} << Flags{false, false, false} << Counts{20, 20, 20, 20};
    // A linked input may edit as many bands as its partner has, whatever its own count; an
    // unlinked one gets 20. Input 0 with 6 bands and input 1 with 4 thus swap limits: 4 and 6.
    QTest::newRow("1 and 2 linked") << Counts{6, 4, 3, 5} << Flags{true, false, false} << Counts{4, 6, 20, 20};
    QTest::newRow("2 and 3 linked") << Counts{6, 4, 3, 5} << Flags{false, true, false} << Counts{20, 3, 4, 20};
    // The last input has no neighbour after it, so only the link before it counts: it gets the 3
    // bands of input 2, which in turn gets 5.
    QTest::newRow("3 and 4 linked, 4 has no link 3") << Counts{6, 4, 3, 5} << Flags{false, false, true}
                                                    << Counts{20, 20, 5, 3};
    // An input with two links takes the smaller neighbour: input 1 lies between 6 and 3 and gets
    // 3, input 2 lies between 4 and 5 and gets 4.
    QTest::newRow("all linked: the smaller neighbour") << Counts{6, 4, 3, 5} << Flags{true, true, true}
                                                       << Counts{4, 3, 4, 3};
    // A partner without bands gives a limit of 0, which locks all six bands of input 0.
    QTest::newRow("partner without bands") << Counts{6, 0, 3, 5} << Flags{true, false, false} << Counts{0, 6, 20, 20};
}

void TestOcEqTable::stereoLinksLimitInputBands()
{
    QFETCH(Counts, bands);
    QFETCH(Flags, links);
    QFETCH(Counts, editable);
    Rig rig(*m_registry);
    for (int i = 0; i < inputCount; ++i)
        rig.user->item(input(i))->setChildCount(S("eq"), bands.at(i));
    // Models are QObjects and can be neither copied nor moved, so the vector holds pointers to
    // them.
    std::vector<std::unique_ptr<OcEqTableModel>> models;
    for (int i = 0; i < inputCount; ++i)
        models.push_back(std::make_unique<OcEqTableModel>(rig.user.get(), input(i)));
    // Outputs take no part in stereo links, so this model has to stay at 20 throughout.
    OcEqTableModel outputModel(rig.user.get(), output(0));
    // Set up after the band counts are written and before the links are, so it records what the
    // links change for input 0.
    QSignalSpy changed(models.front().get(), &QAbstractItemModel::dataChanged);

    for (int link = 0; link < links.size(); ++link)
        rig.user->item(stereoLink(link))->setValue(links.at(link));
    Counts counts;
    for (const auto &model : models)
        counts << model->editableRowCount();
    QCOMPARE(counts, editable);
    QCOMPARE(outputModel.editableRowCount(), 20);

    // Rows beyond the limit are disabled in every cell, the reset buttons too.
    for (int i = 0; i < inputCount; ++i) {
        for (int row = 0; row < bands.at(i); ++row) {
            for (int column = 0; column <= OcEqTableModel::ResetColumn; ++column) {
                const bool enabled = models.at(i)->index(row, column).flags().testFlag(Qt::ItemIsEnabled);
                if (row >= editable.at(i))
                    QVERIFY(!enabled);
                else if (column == OcEqTableModel::ActiveColumn || column == OcEqTableModel::ResetColumn)
                    QVERIFY(enabled);
            }
        }
    }
    // A limit of 20 means input 0 is not linked and need not have reported a change. Otherwise the
    // last signal starts at the first row that got locked: row 4 for a partner with 4 bands, row 0
    // for one with none.
    if (editable.at(0) != 20) {
        QVERIFY(!changed.isEmpty());
        QCOMPARE(changed.last().at(0).toModelIndex().row(), editable.at(0));
    }

    // Unlinking gives every row back.
    for (int link = 0; link < links.size(); ++link)
        rig.user->item(stereoLink(link))->setValue(false);
    for (const auto &model : models)
        QCOMPARE(model->editableRowCount(), 20);
    for (int row = 0; row < bands.at(0); ++row)
        QVERIFY(models.front()->index(row, OcEqTableModel::ResetColumn).flags().testFlag(Qt::ItemIsEnabled));
}

void TestOcEqTable::resetRestoresTheBaseBand()
{
    Rig rig(*m_registry);
    EqPage page(rig.user.get(), input(0));
    page.show();
    const DevicePreset *base = rig.context.basePreset();
    const TreeItemAddress band = at(input(0), "eq[2]");
    // Makes sure there is something to restore: if both presets held the same frequency, the reset
    // would pass without doing anything.
    QVERIFY(rig.user->value(band + TreeItemAddress{S("frequency")}) != base->value(band + TreeItemAddress{S("frequency")}));

    QSignalSpy changed(page.model, &QAbstractItemModel::dataChanged);
    auto *reset = page.widgetAt<QPushButton>(5, 2);
    QVERIFY(reset);
    QVERIFY(reset->isEnabled());
    QTest::mouseClick(reset, Qt::LeftButton);
    // All five values of the band have to come from the base, not just the three that differ in
    // this rig.
    for (const char *tag : {"eqtype", "frequency", "gain", "quality", "active"}) {
        const TreeItemAddress value = band + TreeItemAddress{S(tag)};
        QCOMPARE(rig.user->value(value), base->value(value));
    }
    QVERIFY(!changed.isEmpty());
    // The reset reports the band's whole row, from column 0 to 5. The spy is on the model, not the
    // proxy, so the band is the row here.
    QCOMPARE(changed.last().at(0).toModelIndex(), page.model->index(2, 0));
    QCOMPARE(changed.last().at(1).toModelIndex(), page.model->index(2, 5));
    // The neighbours keep their values.
    QCOMPARE(rig.user->value(at(input(0), "eq[1]/frequency")).toDouble(), 400.0);
    QCOMPARE(rig.user->value(at(input(0), "eq[3]/frequency")).toDouble(), 800.0);

    // A reset action beyond the bands does nothing.
    page.model->resetAction(19)->trigger();
    // Action 19 exists although input 0 has only six bands. The last band still has the rig's 200
    // * 6 = 1200 Hz.
    QCOMPARE(rig.user->value(at(input(0), "eq[5]/frequency")).toDouble(), 1200.0);
}

void TestOcEqTable::resetWithoutBasePreset()
{
    // The user preset keeps its bands, but its context has no base preset to restore them from.
    Rig rig(*m_registry, false);
    OcEqTableModel model(rig.user.get(), input(0));
    QSignalSpy values(rig.user.get(), &DevicePreset::valueChanged);
    // Has to exist before the action is triggered to catch its messages. The reset must log both
    // lines and then stop before it writes a value.
    LogCapture log;
    model.resetAction(1)->trigger();
    QCOMPARE(log.count(S("Resetting EQ 1")), 1);
    QCOMPARE(log.count(S("No base preset to reset EQ 1 from")), 1);
    QCOMPARE(values.count(), 0);
    QCOMPARE(rig.user->value(at(input(0), "eq[1]/frequency")).toDouble(), 400.0);
}

void TestOcEqTable::bandButtons()
{
    Rig rig(*m_registry);
    EqPage page(rig.user.get(), input(0));
    page.show();
    for (int band = 0; band < 6; ++band) {
        auto *button = page.widgetAt<QPushButton>(0, band);
        QVERIFY(button);
        QVERIFY(button->isCheckable());
        QVERIFY(button->text().isEmpty());
        QVERIFY(button->property("glowing").toBool());
        // The property tells which band a button belongs to, counted from 0 like the table's
        // columns.
        QCOMPARE(button->property("eqId").toInt(), band);
        QCOMPARE(button->isChecked(), band % 2 == 0);
        // The image files count from 1, so band 0 shows circle1.png when on and off-1.png when
        // off.
        const QString n = QString::number(band + 1);
        QCOMPARE(imageOf(button->icon(), QIcon::On), imageOf("://resources/eqmarkers/circle" + n + ".png"));
        QCOMPARE(imageOf(button->icon(), QIcon::Off), imageOf("://resources/eqmarkers/off-" + n + ".png"));
        auto *reset = page.widgetAt<QPushButton>(5, band);
        QVERIFY(reset);
        QVERIFY(!reset->isCheckable());
        QVERIFY(!reset->icon().isNull());
        QCOMPARE(reset->property("eqId").toInt(), band);
    }

    // A click switches the band in the preset.
    QTest::mouseClick(page.widgetAt<QPushButton>(0, 1), Qt::LeftButton);
    // Band 1 began switched off and band 0 switched on, so the two clicks cover both directions.
    QVERIFY(rig.user->value(at(input(0), "eq[1]/active")).toBool());
    QTest::mouseClick(page.widgetAt<QPushButton>(0, 0), Qt::LeftButton);
    QVERIFY(!rig.user->value(at(input(0), "eq[0]/active")).toBool());

    // Linked to an input of 4 bands, bands 5 and 6 can neither be switched nor reset.
    rig.user->item(stereoLink(0))->setValue(true);
    // Paints the change now instead of on a later pass of the event loop, before the buttons are
    // read. Input 1 has four bands, so index 3 is the last one enabled and index 4 the first one
    // locked.
    page.view->viewport()->repaint();
    QVERIFY(page.widgetAt<QPushButton>(0, 3)->isEnabled());
    QVERIFY(!page.widgetAt<QPushButton>(0, 4)->isEnabled());
    QVERIFY(!page.widgetAt<QPushButton>(5, 5)->isEnabled());
}

void TestOcEqTable::highlightsBetweenTableAndPlot()
{
    Rig rig(*m_registry);
    EqPage page(rig.user.get(), input(0));
    page.show();

    // The pointer over a cell of band 5 highlights marker 5.
    QTest::mouseMove(page.view->viewport(), page.view->visualRect(page.cell(2, 4)).center());
    // Waits, because the simulated mouse move may reach the table only through the event loop.
    // Table columns and markers both count from 0, so band 5 is 4.
    QTRY_COMPARE(page.gui->highlightedMarker(), 4);
    // Entering a band's button does so as well.
    QEvent enter(QEvent::Enter);
    // A button covers its cell and receives the mouse there in place of the table, so the
    // highlight has to come from the button's own Enter event. sendEvent() delivers at once, and
    // no wait is needed.
    QApplication::sendEvent(page.widgetAt<QPushButton>(5, 1), &enter);
    QCOMPARE(page.gui->highlightedMarker(), 1);
    // Leaving the table clears it.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(page.view, &leave);
    // -1 stands for no marker, here and in eqHovered() below.
    QCOMPARE(page.gui->highlightedMarker(), -1);

    // A hovered marker frames its column: both buttons carry the highlight.
    emit page.gui->eqHovered(2);
    page.view->viewport()->repaint();
    QVERIFY(page.cell(3, 2).data(TreeTable::HighlightedRole).toBool());
    QVERIFY(page.widgetAt<QPushButton>(0, 2)->property("highlightTop").toBool());
    QVERIFY(page.widgetAt<QPushButton>(5, 2)->property("highlightBottom").toBool());
    QVERIFY(!page.widgetAt<QPushButton>(0, 1)->property("highlightTop").toBool());
    // visualRect() counts from the viewport's corner, as does a grab of the viewport, so its
    // coordinates can be used as pixel positions.
    const QImage picture = page.view->viewport()->grab().toImage();
    const QRect column = page.view->visualRect(page.cell(2, 2));
    // Takes the outermost pixels at half the height of the frequency cell, where the frame's
    // vertical lines run. The same spot in column 4 must have another colour, which rules out that
    // every column is framed.
    QCOMPARE(QColor(picture.pixel(column.left(), column.center().y())), QColor(110, 171, 221));
    QCOMPARE(QColor(picture.pixel(column.right(), column.center().y())), QColor(110, 171, 221));
    const QRect other = page.view->visualRect(page.cell(2, 4));
    QVERIFY(QColor(picture.pixel(other.left(), other.center().y())) != QColor(110, 171, 221));

    emit page.gui->eqHovered(-1);
    page.view->viewport()->repaint();
    QVERIFY(!page.widgetAt<QPushButton>(0, 2)->property("highlightTop").toBool());
}

void TestOcEqTable::markerDragWritesWhileMoving()
{
    Rig rig(*m_registry);
    EqPage page(rig.user.get(), input(0));
    // Nothing in this test switches it on, so it has to come from the shared set-up of the page.
    QVERIFY(page.gui->writeWhileDragging());
    page.show();
    EqMarker *marker = page.gui->markers().at(2);
    QVERIFY(marker->isVisible());
    // The marker's position is relative to the canvas; adding the canvas position gives plot
    // coordinates, which the mouse events below use.
    const QPoint start = marker->pos() + marker->centreOffset() + page.gui->canvas()->pos();
    QSignalSpy values(rig.user.get(), &DevicePreset::valueChanged);
    const double frequency = rig.user->value(at(input(0), "eq[2]/frequency")).toDouble();
    const double gain = rig.user->value(at(input(0), "eq[2]/gain")).toDouble();

    // Fills the event as Qt does: a move names no button as its cause but lists the left one as
    // held, and a release lists none as held any more.
    auto send = [&page](QEvent::Type type, const QPoint &pos) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent event(type, pos, page.gui->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          held, Qt::NoModifier);
        QApplication::sendEvent(page.gui, &event);
    };
    QEvent enter(QEvent::Enter);
    // The press goes to the plot and not to the marker, so the pointer is first put on the marker,
    // as a real mouse would do on its way.
    QApplication::sendEvent(marker, &enter);
    send(QEvent::MouseButtonPress, start);
    QCOMPARE(page.gui->draggedMarker(), marker);
    // Right and up on the screen, where y grows downwards, means a higher frequency and a higher
    // gain.
    send(QEvent::MouseMove, start + QPoint(30, -20));
    QVERIFY(rig.user->value(at(input(0), "eq[2]/frequency")).toDouble() > frequency);
    QVERIFY(rig.user->value(at(input(0), "eq[2]/gain")).toDouble() > gain);
    const int afterFirstMove = values.count();
    // One move writes both frequency and gain, so at least two changes have been counted before
    // the button is released.
    QVERIFY(afterFirstMove >= 2);
    send(QEvent::MouseMove, start + QPoint(60, -40));
    QVERIFY(values.count() > afterFirstMove);
    send(QEvent::MouseButtonRelease, start + QPoint(60, -40));
    // The table shows what the marker wrote.
    QCOMPARE(page.cell(3, 2).data(Qt::EditRole), rig.user->value(at(input(0), "eq[2]/gain")));
}

// The plot's own menu: one checkable action per band, switching it.
void TestOcEqTable::bandMenu()
{
    Rig rig(*m_registry);
    EqPage page(rig.user.get(), input(1));
    page.show();
    QStringList seen;
    // The menu runs its own event loop inside the sendEvent() call below, so the check has to be
    // scheduled beforehand to run while the menu is open. If no menu came up, seen stays empty and
    // the comparison at the end fails.
    QTimer::singleShot(0, [&seen] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction *action : menu->actions()) {
            // The plot keeps an action for every marker; bands it lacks are hidden.
            if (!action->isVisible())
                continue;
            // Noted before the trigger, so EQ 2 is listed in its old state, without the star.
            seen << action->text() + (action->isChecked() ? QStringLiteral(" *") : QString());
            if (action->text() == QLatin1String("EQ 2"))
                action->trigger();
        }
        // Ends the menu's event loop; until then sendEvent() below does not return.
        menu->close();
    });
    const QPoint centre = page.gui->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, centre, page.gui->mapToGlobal(centre));
    QApplication::sendEvent(page.gui, &event);
    // Input 1 has four bands, with rows 0 and 2 switched on by the rig.
    QCOMPARE(seen, (QStringList{"EQ 1 *", "EQ 2", "EQ 3 *", "EQ 4"}));
    QVERIFY(rig.user->value(at(input(1), "eq[1]/active")).toBool());
}

// The drag on a window's synchronised user preset: every move is queued for
// the device while the marker moves, not only at the release.
void TestOcEqTable::markerDragQueuesLiveChanges()
{
    SyncFixture::RecordedDevice dev(*m_registry);
    std::unique_ptr<DevicePreset> user(m_registry->createPreset(UserType));
    // Declared after the preset and the device it works on, and so destroyed before both.
    LiveSyncer syncer(user.get(), dev.device.get());
    const std::unique_ptr<DevicePreset> base = SyncFixture::makeBasePreset(*m_registry);
    const QByteArray image = m_registry->binaryConverter()->toBinary(*base);
    // Needs at least one recorded transfer, so each use comes after a wait for the expected
    // number.
    auto lastTransfer = [&dev] { return dev.commands(V2DeviceCommandFactory::PresetTransferMsg).last(); };
    dev.reportActivePreset(PresetPosition(0, false), 0);
    syncer.resync();
    // Answering the first transfer brings on the second, so each request has to be awaited before
    // it can be answered. Both get the same image, and only then is the state InSync.
    QTRY_COMPARE(dev.commands(V2DeviceCommandFactory::PresetTransferMsg).size(), 1);
    dev.answer(lastTransfer(), QByteArray(), image);
    QTRY_COMPARE(dev.commands(V2DeviceCommandFactory::PresetTransferMsg).size(), 2);
    dev.answer(lastTransfer(), QByteArray(), image);
    QCOMPARE(syncer.state(), LiveSyncer::InSync);

    setBand(*user, input(0), 0, {4, 500.0, 0.0, 1.0, true});
    // The band's changes reach the device's queue a little after they leave
    // the batch, each as a request that nothing answers here.
    QTRY_VERIFY(syncer.dirtyAddresses().isEmpty() && dev.liveCommands().size() == syncer.pendingRequestCount());
    // Nothing answers these requests and the list keeps growing, so the drag is measured as the
    // difference from this count.
    const int sent = dev.liveCommands().size();
    EqPage page(user.get(), input(0));
    page.show();
    EqMarker *marker = page.gui->markers().at(0);
    QVERIFY(marker->isVisible());
    const QPoint start = marker->pos() + marker->centreOffset() + page.gui->canvas()->pos();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(marker, &enter);
    QMouseEvent press(QEvent::MouseButtonPress, start, page.gui->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(page.gui, &press);
    const QPoint to = start + QPoint(40, -30);
    QMouseEvent move(QEvent::MouseMove, to, page.gui->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page.gui, &move);
    // Still dragging: the device is about to hear of it.
    QCOMPARE(page.gui->draggedMarker(), marker);
    // Read straight after the move, before the event loop runs and the batch can leave. Only the
    // two values the drag changes may be in it.
    QCOMPARE(syncer.dirtyAddresses(),
             (QList<TreeItemAddress>{at(input(0), "eq[0]/frequency"), at(input(0), "eq[0]/gain")}));
    QCOMPARE(syncer.state(), LiveSyncer::ChangesPending);
    // One request for each of the two addresses. The button is released only afterwards, so both
    // must come from the move.
    QTRY_COMPARE(dev.liveCommands().size(), sent + 2);
    QMouseEvent release(QEvent::MouseButtonRelease, to, page.gui->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(page.gui, &release);
}

void TestOcEqTable::outputPlotOverActiveFilters()
{
    Rig rig(*m_registry);
    // With all bands off at 0 dB the summed curve shows the filters alone.
    for (int row = 0; row < rig.user->childCount(output(0), S("eq")); ++row)
        setBand(*rig.user, output(0), row, {4, 1000.0, 0.0, 1.0, false});
    TreeItem *highPass = rig.user->item(at(output(0), "filter[0]"));
    highPass->setChildValueIndex(S("filtertype"), 1);
    highPass->setChildValueIndex(S("characteristic"), 2);
    highPass->setChildValue(S("order"), 4);
    highPass->setChildValue(S("frequency"), 1000.0);
    highPass->setChildValue(S("active"), false);

    EqPage page(rig.user.get(), output(0));
    // Ties the plot to the output's crossover filters; the input page at the end goes without this
    // call.
    page.gui->setPresetOutput(rig.user.get(), output(0));
    page.gui->updateCurves();
    QVERIFY(std::abs(levelAt(*page.gui, 100)) < 0.01);

    // Switching the filter on redraws with its slope: 4th order, a decade
    // below the cut-off about 80 dB down.
    rig.user->setValue(at(output(0), "filter[0]/active"), true);
    // The limit of -70 leaves room for the nearest grid point not lying exactly on 100 Hz. No
    // updateCurves() is called from here on, so the preset's change itself has to redraw the
    // curve.
    QVERIFY2(levelAt(*page.gui, 100) < -70, qPrintable(QString::number(levelAt(*page.gui, 100))));
    QVERIFY(std::abs(levelAt(*page.gui, 15000)) < 0.1);
    // An active band adds on top.
    rig.user->setValue(at(output(0), "eq[0]/gain"), 6.0);
    rig.user->setValue(at(output(0), "eq[0]/frequency"), 10000.0);
    rig.user->setValue(at(output(0), "eq[0]/active"), true);
    // A Bell reaches its full gain at its own frequency, and the filter adds next to nothing a
    // decade above its cut-off.
    QVERIFY(std::abs(levelAt(*page.gui, 10000) - 6.0) < 0.2);
    // Off again: the slope is gone.
    rig.user->setValue(at(output(0), "filter[0]/active"), false);
    // The tolerance is wider than at the start because the Bell at 10 kHz is still on and leaves a
    // trace down here.
    QVERIFY(std::abs(levelAt(*page.gui, 100)) < 0.1);

    // An input plot has no base filter from the preset.
    EqPage inputPage(rig.user.get(), input(1));
    inputPage.gui->updateCurves();
    // Not quite zero, since input 1 has active bands at 200 and 600 Hz whose flanks reach down a
    // little.
    QVERIFY(std::abs(levelAt(*inputPage.gui, 20)) < 1.0);
}

void TestOcEqTable::screenshots()
{
    // Set before the pages are built, so they are laid out and painted with it; cleanup() takes it
    // off again.
    qApp->setStyleSheet(loadStyleSheet());
    Rig rig(*m_registry);
    // Locks bands 5 and 6 of input 0, so the picture shows disabled cells beside the highlighted
    // column.
    rig.user->item(stereoLink(0))->setValue(true);
    EqPage inputPage(rig.user.get(), input(0));
    inputPage.show();
    emit inputPage.gui->eqHovered(2);
    inputPage.view->viewport()->repaint();
    // An empty result counts as a picture that could not be saved.
    QVERIFY(!GuiTest::saveScreenshot(&inputPage.page, "oceqtable_input_linked_highlighted").isEmpty());

    TreeItem *highPass = rig.user->item(at(output(0), "filter[0]"));
    highPass->setChildValueIndex(S("filtertype"), 1);
    highPass->setChildValueIndex(S("characteristic"), 2);
    highPass->setChildValue(S("order"), 4);
    highPass->setChildValue(S("frequency"), 80.0);
    highPass->setChildValue(S("active"), true);
    // Spreads the bands over the plot at 150, 600, 1350 Hz and so on, with gains of 5 and -4 dB in
    // turn and only the first four switched on.
    for (int row = 0; row < rig.user->childCount(output(0), S("eq")); ++row)
        setBand(*rig.user, output(0), row, {4, 150.0 * (row + 1) * (row + 1), row % 2 ? -4.0 : 5.0, 1.5, row < 4});
    EqPage outputPage(rig.user.get(), output(0));
    outputPage.gui->setPresetOutput(rig.user.get(), output(0));
    outputPage.gui->updateCurves();
    outputPage.show();
    QVERIFY(!GuiTest::saveScreenshot(&outputPage.page, "oceqtable_output_highpass").isEmpty());
}

SORVANE_GUITEST_MAIN(TestOcEqTable)

#include "tst_oceqtable.moc"
