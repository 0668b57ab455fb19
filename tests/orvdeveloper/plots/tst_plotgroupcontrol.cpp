// The box "Curves" of the curve panel, driven by clicks: the input selector
// over input types with the first input of each type, the follow button and
// a fake designer window, the sections of check boxes with their headers
// and their icons.
#include "editinputselectormodel.h"
#include "eqplot.h"
#include "fakewindow.h"
#include "guitest.h"
#include "plotfixtures.h"
#include "plotgroupcontrol.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QVBoxLayout>

using PlotFixtures::inputCurve;
using PlotFixtures::outputCurve;

using Headers = QList<QPair<QString, bool>>;

namespace {

// Builds the address under which the preset keeps the type of one input. setTypes both writes and
// reads back through it, so the two can't drift apart.
TreeItemAddress inputType(int input)
{
    return TreeItemAddress{deviceAddress(), "input", input, "inputtype"};
}

// The map the plot group builds for input 0 feeding outputs 0 and 2, with
// input EQs and sums: keys of a group are inserted in the group's order.
QMultiMap<int, FullCurveId> curvesOfInput0()
{
    // A QMultiMap sorts its keys but hands out the values of one key newest first. Key -1
    // therefore puts the input's own group ahead of outputs 0 and 2, and Net, inserted last in
    // each group, comes out as the first box of that group.
    QMultiMap<int, FullCurveId> curves;
    for (CurveType type : {CurveType::Sum, CurveType::MasterEq, CurveType::RoomEq, CurveType::Net})
        curves.insert(-1, inputCurve(type, 0));
    // Output 1 is left out on purpose of the fixture: the second section belongs to output 2, so a
    // mix-up of section index and output number shows. The map holds 4 + 5 + 5 = 14 keys.
    for (int output : {0, 2}) {
        for (CurveType type :
             {CurveType::Measurement, CurveType::Iir, CurveType::Fir, CurveType::NetFilter, CurveType::Net})
            curves.insert(output, outputCurve(type, output));
    }
    return curves;
}

// Collects the labels in list order, so one comparison covers both the wording and the order of
// the boxes.
QStringList texts(const QList<QCheckBox *> &boxes)
{
    QStringList result;
    for (const QCheckBox *box : boxes)
        result.append(box->text());
    return result;
}

} // namespace

// The fixture rebuilds preset and plot before each test function and data row, while the
// description is loaded once. Every test makes its own control on the stack, so no control
// outlives the preset and plot it was given.
class TestPlotGroupControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void form();
    void currentInput_data();
    void currentInput();
    void followingTheWindow();
    void sections();
    void replacingTheCurvesDeletesTheOldBoxes();
    void headers_data();
    void headers();
    void headerImagesAreDrawn();
    void checkedCurvesFromTheGroup();
    void clickingBoxes();
    void checkBoxWithoutKey();
    void iconsOfTheWidgetsLayer();
    void picture();

private:
    void setTypes(const QList<int> &types);

    // The preset is built on a raw pointer to the description. Members are destroyed in reverse
    // order of declaration, so the description has to stay declared before the preset.
    std::unique_ptr<PresetDescription> m_description;
    std::unique_ptr<DevicePreset> m_preset;
    std::unique_ptr<EqPlot> m_plot;
};

void TestPlotGroupControl::initTestCase()
{
    m_description = PlotFixtures::configDescription();
    // The boxes carry their FullCurveId inside a QVariant property, so the type is registered
    // before any test creates a control.
    registerFullCurveIdMetaType();
}

// QtTest calls this before each data row too, so a row that changes the input types leaves nothing
// behind for the next one.
void TestPlotGroupControl::init()
{
    m_preset = std::make_unique<DevicePreset>(m_description.get());
    // Three outputs are numbered 0 to 2, which covers the highest output used in curvesOfInput0().
    m_preset->setOutputCount(3);
    setTypes({0, 1});
    m_plot = std::make_unique<EqPlot>(nullptr);
    // The plot gets the same keys that the tests later list in the control; setCurves() is given
    // both.
    m_plot->createCurves(curvesOfInput0().values());
}

// Gives the preset exactly as many inputs as there are types, with the list position as the input
// number. An empty list leaves no inputs. Call it before constructing a control when the selector
// should start out with these types.
void TestPlotGroupControl::setTypes(const QList<int> &types)
{
    // The count is set first, so that every address written in the loop belongs to an existing
    // input.
    m_preset->setChildCount(deviceAddress(), QStringLiteral("input"), types.size());
    for (int i = 0; i < types.size(); ++i) {
        m_preset->setValue(inputType(i), types.at(i));
        // Reading the value back shows a type the preset did not take right here, not later as a
        // puzzling selector row. A failing QCOMPARE leaves only this helper; the calling test runs
        // on, though it is already marked as failed.
        QCOMPARE(m_preset->value(inputType(i)).toInt(), types.at(i));
    }
}

void TestPlotGroupControl::form()
{
    // The window is declared before the control that holds a pointer to it, so it is destroyed
    // after it.
    FakeWindow window;
    PlotGroupControl control(m_preset.get(), &window);
    QCOMPARE(control.title(), QStringLiteral("Curves"));
    QCOMPARE(control.sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
    QCOMPARE(control.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    QVERIFY(qobject_cast<EditInputSelectorModel *>(control.inputSelector()->model()));
    // init() set up two inputs of the different types 0 and 1, hence two rows.
    QCOMPARE(control.inputSelector()->count(), 2);
    QCOMPARE(control.inputSelector()->currentText(), QStringLiteral("Device Setting 1"));

    QPushButton *follow = control.followButton();
    QVERIFY(follow->isCheckable());
    // Following is off at the start, even though a window is there to follow.
    QVERIFY(!follow->isChecked());
    QVERIFY(follow->text().isEmpty());
    QVERIFY(!follow->icon().isNull());
    QCOMPARE(follow->minimumWidth(), 24);
    QCOMPARE(follow->maximumWidth(), 24);

    auto *outer = qobject_cast<QVBoxLayout *>(control.layout());
    // qobject_cast gives null for another layout class. Each cast is verified before use, so a
    // changed structure ends the test with a message and not with a crash.
    QVERIFY(outer);
    QCOMPARE(outer->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(outer->sizeConstraint(), QLayout::SetMinAndMaxSize);
    auto *row = qobject_cast<QHBoxLayout *>(outer->itemAt(0)->layout());
    QVERIFY(row);
    QCOMPARE(row->contentsMargins(), QMargins(6, 6, 6, 0));
    QCOMPARE(row->itemAt(0)->widget(), follow);
    QCOMPARE(row->itemAt(1)->widget(), control.inputSelector());
    auto *scrollArea = qobject_cast<QScrollArea *>(outer->itemAt(1)->widget());
    QVERIFY(scrollArea);
    QVERIFY(scrollArea->widgetResizable());
    QCOMPARE(scrollArea->frameShape(), QFrame::NoFrame);
    // Without a horizontal bar, content wider than the panel could not be scrolled to, so the
    // width has to come from the size limits of the layouts.
    QCOMPARE(scrollArea->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // Nothing is listed before the group says what.
    QVERIFY(control.checkBoxes().isEmpty());
    QVERIFY(control.headers().isEmpty());
    QVERIFY(control.checkedCurves().isEmpty());
}

void TestPlotGroupControl::currentInput_data()
{
    // Each row lists the types by input number, then the selector texts from top to bottom, then
    // the input expected for each of those texts.
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QList<int>>("inputOfRow");

    // Rows are ordered by type value, not by input number. With types {10, 3}, type 3 comes first
    // and belongs to input 1, so inputOfRow is {1, 0}. With {7, 3, 7, 3}, type 3 first occurs at
    // input 1 and type 7 at input 0; inputs 2 and 3 get no row of their own.
    QTest::newRow("one input per type, ascending: row = input")
        << QList<int>{0, 1, 2} << QStringList{"Device Setting 1", "Device Setting 2", "Device Setting 1+2"}
        << QList<int>{0, 1, 2};
    QTest::newRow("types out of order") << QList<int>{10, 3} << QStringList{"Analog 1", "Dante 1"}
                                        << QList<int>{1, 0};
    QTest::newRow("a shared type names its first input")
        << QList<int>{7, 3, 7, 3} << QStringList{"Analog 1", "AES 1"} << QList<int>{1, 0};
    QTest::newRow("no inputs: input 0") << QList<int>{} << QStringList{} << QList<int>{};
}

void TestPlotGroupControl::currentInput()
{
    QFETCH(QList<int>, types);
    QFETCH(QStringList, rows);
    QFETCH(QList<int>, inputOfRow);
    setTypes(types);
    // No window is passed: the selector has to work without one.
    PlotGroupControl control(m_preset.get(), nullptr);
    QCOMPARE(control.inputSelector()->count(), rows.size());
    // With no rows the loop below never runs, so the fallback to input 0 is checked here.
    if (rows.isEmpty())
        QCOMPARE(control.currentInput(), 0);
    // The spy starts after construction, so only changes made by the loop are counted.
    QSignalSpy changed(&control, &PlotGroupControl::currentInputChanged);
    for (int row = 0; row < rows.size(); ++row) {
        control.inputSelector()->setCurrentIndex(row);
        QCOMPARE(control.inputSelector()->currentText(), rows.at(row));
        QCOMPARE(control.currentInput(), inputOfRow.at(row));
    }
    // Row 0 is already current, so selecting it emits nothing and each later row emits once: three
    // rows give 2 signals. The max turns the -1 of an empty selector into 0, and the cast gives it
    // two arguments of the same type.
    QCOMPARE(changed.count(), std::max(0, int(rows.size()) - 1));
}

void TestPlotGroupControl::followingTheWindow()
{
    // Sorted by type, the rows are Analog 1 (type 3, input 1), AES 1 (type 7, input 2) and Dante 1
    // (type 10, input 0). No row number equals its input number, so confusing the two fails the
    // test.
    setTypes({10, 3, 7});
    FakeWindow window;
    PlotGroupControl control(m_preset.get(), &window);
    // Showing the control lays out its children, which gives the follow button a real area for the
    // simulated clicks.
    control.show();
    QSignalSpy changed(&control, &PlotGroupControl::currentInputChanged);
    QCOMPARE(control.currentInput(), 1); // Analog 1 is the first row

    // Off: the window's choice does not move the selector.
    window.select(0);
    QCOMPARE(control.currentInput(), 1);
    QCOMPARE(changed.count(), 0);

    // Turning it on jumps to the window's input at once.
    QTest::mouseClick(control.followButton(), Qt::LeftButton);
    QVERIFY(control.followButton()->isChecked());
    QCOMPARE(control.currentInput(), 0);
    QCOMPARE(control.inputSelector()->currentText(), QStringLiteral("Dante 1"));
    QCOMPARE(changed.count(), 1);

    // While on, every change follows; a page without an input and an input
    // the preset does not have leave it where it is.
    window.select(2);
    QCOMPARE(control.inputSelector()->currentText(), QStringLiteral("AES 1"));
    // Input 2 sits in row 1: the window's input number has to be translated through its type
    // before a row can be chosen.
    QCOMPARE(control.currentInput(), 2);
    window.select(-1);
    window.select(7);
    QCOMPARE(control.currentInput(), 2);
    // One signal for the jump and one for the move to input 2; the two ignored selections add
    // none.
    QCOMPARE(changed.count(), 2);

    // Turning it off changes nothing, and nothing follows any more.
    QTest::mouseClick(control.followButton(), Qt::LeftButton);
    QVERIFY(!control.followButton()->isChecked());
    QCOMPARE(control.currentInput(), 2);
    window.select(1);
    QCOMPARE(control.currentInput(), 2);
    QCOMPARE(changed.count(), 2);

    // The user's own choice.
    control.inputSelector()->setCurrentIndex(0);
    QCOMPARE(control.currentInput(), 1);
    // Row 0 stands for input 1, so picking it by hand moves away from input 2 and emits the third
    // signal, with following still off.
    QCOMPARE(changed.count(), 3);
}

void TestPlotGroupControl::sections()
{
    PlotGroupControl control(m_preset.get(), nullptr);
    QSignalSpy state(&control, &PlotGroupControl::stateChanged);
    control.setCurves(curvesOfInput0(), m_plot.get());
    // Filling the list is not a change of the user's choice, so it must not announce one.
    QCOMPARE(state.count(), 0);

    // Each group lists its keys last inserted first: the input's own curves
    // without a header, then one indented section per output.
    QCOMPARE(texts(control.checkBoxes()),
             (QStringList{"Total", "Room EQ", "Master EQ", "Total (w/o EQ)", "Total", "Total Filter", "FIR + Delay",
                          "IIR + Ch. EQ", "Measurement", "Total", "Total Filter", "FIR + Delay", "IIR + Ch. EQ",
                          "Measurement"}));
    QCOMPARE(control.headers().size(), 2);
    // Index 11 is 4 input boxes, plus 5 of output 0, plus the third box of output 2. Looking up by
    // key has to find the same widget as counting through the list.
    QCOMPARE(control.checkBox(outputCurve(CurveType::Fir, 2)), control.checkBoxes().at(11));
    for (QCheckBox *box : control.checkBoxes()) {
        QVERIFY(!box->isChecked());
        QVERIFY(!box->icon().isNull());
        QVERIFY(box->property("curveId").canConvert<FullCurveId>());
    }

    // The content widget is found by its object name, so renaming it in the control breaks this
    // lookup.
    QWidget *content = control.findChild<QWidget *>(QStringLiteral("content"));
    auto *curveLayout = qobject_cast<QVBoxLayout *>(content->layout());
    QVERIFY(curveLayout);
    QCOMPARE(curveLayout->sizeConstraint(), QLayout::SetMinAndMaxSize);
    // Items 0 to 3 are the input's boxes, item 4 is the gap, item 5 the first header and item 6
    // the nested layout with the five boxes of output 0, which begin at index 4 of checkBoxes().
    QCOMPARE(curveLayout->itemAt(0)->widget(), control.checkBoxes().first());
    QCOMPARE(curveLayout->itemAt(4)->spacerItem()->sizeHint().height(), 10);
    QCOMPARE(curveLayout->itemAt(5)->widget(), control.headers().first());
    auto *section = qobject_cast<QVBoxLayout *>(curveLayout->itemAt(6)->layout());
    QVERIFY(section);
    QCOMPARE(section->contentsMargins(), QMargins(10, 0, 0, 0));
    QCOMPARE(section->spacing(), 3);
    QCOMPARE(section->count(), 5);
    QCOMPARE(section->itemAt(0)->widget(), control.checkBoxes().at(4));
    // The final stretch keeps the sections at the top.
    QCOMPARE(curveLayout->itemAt(curveLayout->count() - 1)->spacerItem()->expandingDirections(), Qt::Vertical);

    // Only the input's group: no header, and headers given then change nothing.
    QMultiMap<int, FullCurveId> inputOnly;
    inputOnly.insert(-1, inputCurve(CurveType::Net, 0));
    control.setCurves(inputOnly, m_plot.get());
    QVERIFY(control.headers().isEmpty());
    // There is no section to take the pair, so it is dropped and no header appears.
    control.setHeaders({{QStringLiteral("Out 1"), false}});
    QCOMPARE(texts(control.checkBoxes()), QStringList{"Total"});
}

void TestPlotGroupControl::replacingTheCurvesDeletesTheOldBoxes()
{
    PlotGroupControl control(m_preset.get(), nullptr);
    control.setCurves(curvesOfInput0(), m_plot.get());
    // The three keys cover different cases: one stays listed, one loses its box in the next map,
    // and one never had a box.
    control.setCheckedCurves({inputCurve(CurveType::Net, 0), outputCurve(CurveType::Fir, 2),
                              inputCurve(CurveType::Net, 5)});
    // A QPointer turns null when its object is destroyed. No event loop runs between setCurves()
    // and the checks, so the old widgets have to be gone when it returns; a deferred deletion
    // would still leave the pointers set.
    QList<QPointer<QWidget>> old;
    for (QCheckBox *box : control.checkBoxes())
        old.append(box);
    for (QLabel *label : control.headers())
        old.append(label);
    QPointer<QLayout> oldLayout = control.findChild<QWidget *>(QStringLiteral("content"))->layout();

    QSignalSpy state(&control, &PlotGroupControl::stateChanged);
    QMultiMap<int, FullCurveId> other;
    other.insert(-1, inputCurve(CurveType::Net, 0));
    other.insert(0, outputCurve(CurveType::Fir, 0));
    control.setCurves(other, m_plot.get());
    // Ticks are dropped along with their keys, yet no signal follows: whoever replaces the curves
    // has to read checkedCurves() again if the set matters.
    QCOMPARE(state.count(), 0);
    for (const QPointer<QWidget> &widget : old)
        QVERIFY(widget.isNull());
    QVERIFY(oldLayout.isNull());
    // Listed keys keep their tick, the others are forgotten.
    QCOMPARE(control.checkedCurves(), QSet<FullCurveId>{inputCurve(CurveType::Net, 0)});
    QVERIFY(control.checkBox(inputCurve(CurveType::Net, 0))->isChecked());
    // The earlier tick was on the Fir curve of output 2. A key includes its output, so the same
    // type on output 0 starts unticked.
    QVERIFY(!control.checkBox(outputCurve(CurveType::Fir, 0))->isChecked());
    QCOMPARE(control.headers().size(), 1);
}

void TestPlotGroupControl::headers_data()
{
    QTest::addColumn<Headers>("pairs");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("styles");
    QTest::addColumn<QStringList>("toolTips");

    const QString unmuted = QStringLiteral("<h3><img src=\"://resources/mono/speaker32.png\" width=\"16\" "
                                           "height=\"16\"/>&nbsp;%1</h3>");
    const QString muted = QStringLiteral("<h3><img src=\"://resources/mono/speakermute32.png\" width=\"16\" "
                                         "height=\"16\"/>&nbsp;%1</h3>");
    // The tests list two sections, for outputs 0 and 2. Pairs are matched to them by position: a
    // section without a pair gets an empty name and counts as playing, and surplus pairs are
    // ignored.
    QTest::newRow("one playing, one muted")
        << Headers{{"Out 1", false}, {"Virtual LF 1", true}}
        << QStringList{unmuted.arg("Out 1"), muted.arg("Virtual LF 1")}
        << QStringList{"color: #ffac3a;", "color: #056a8c;"}
        << QStringList{"Select curves to be shown for Out 1", "Virtual LF 1 is muted"};
    QTest::newRow("fewer pairs than sections")
        << Headers{{"Out 1", true}} << QStringList{muted.arg("Out 1"), unmuted.arg(QString())}
        << QStringList{"color: #056a8c;", "color: #ffac3a;"}
        << QStringList{"Out 1 is muted", "Select curves to be shown for "};
    QTest::newRow("more pairs than sections")
        << Headers{{"A", false}, {"B", false}, {"C", true}}
        << QStringList{unmuted.arg("A"), unmuted.arg("B")} << QStringList{"color: #ffac3a;", "color: #ffac3a;"}
        << QStringList{"Select curves to be shown for A", "Select curves to be shown for B"};
    // A name with markup shows as typed; a "%2" in it is no placeholder.
    QTest::newRow("a name with markup and a percent sign")
        << Headers{{"<b>Bass & Sub</b> %2", false}, {"Out 2", false}}
        << QStringList{unmuted.arg("&lt;b&gt;Bass &amp; Sub&lt;/b&gt; %2"), unmuted.arg("Out 2")}
        << QStringList{"color: #ffac3a;", "color: #ffac3a;"}
        << QStringList{"Select curves to be shown for <b>Bass & Sub</b> %2", "Select curves to be shown for Out 2"};
}

void TestPlotGroupControl::headers()
{
    // QFETCH is a macro, and the commas in the full template type would split its arguments, hence
    // the alias Headers.
    QFETCH(Headers, pairs);
    // This local list hides the helper function texts() for the rest of the test.
    QFETCH(QStringList, texts);
    QFETCH(QStringList, styles);
    QFETCH(QStringList, toolTips);
    PlotGroupControl control(m_preset.get(), nullptr);
    control.setCurves(curvesOfInput0(), m_plot.get());
    control.setHeaders(pairs);
    QCOMPARE(control.headers().size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QLabel *label = control.headers().at(i);
        QCOMPARE(label->text(), texts.at(i));
        QCOMPARE(label->styleSheet(), styles.at(i));
        // The label text is rich text and needs the name escaped, while the tooltip is expected to
        // hold the name exactly as given.
        QCOMPARE(label->toolTip(), toolTips.at(i));
    }
}

void TestPlotGroupControl::headerImagesAreDrawn()
{
    // The icon of a header comes from the resources; a label that could
    // not load it would draw no pixel of the icon's colour.
    PlotGroupControl control(m_preset.get(), nullptr);
    control.setCurves(curvesOfInput0(), m_plot.get());
    control.setHeaders({{QStringLiteral("Out 1"), false}, {QStringLiteral("Out 3"), true}});
    control.resize(240, 600);
    control.show();
    for (QLabel *label : control.headers()) {
        // grab() renders the label off screen, so the check sees what is painted and not just the
        // path in the text.
        const QImage image = label->grab().toImage();
        bool iconColour = false;
        for (int y = 0; y < image.height() && !iconColour; ++y) {
            // The icon is 16 pixels wide and leads the line, so the left 30 columns suffice; the
            // image width caps them to keep pixelColor() in range.
            for (int x = 0; x < std::min(30, image.width()) && !iconColour; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Asks for strong blue with little red. Neither header text colour meets this:
                // #ffac3a has red 255 and blue 58, #056a8c has only blue 140.
                iconColour = c.blue() > 200 && c.red() < 160;
            }
        }
        QVERIFY2(iconColour, qPrintable(label->text()));
    }
}

void TestPlotGroupControl::checkedCurvesFromTheGroup()
{
    PlotGroupControl control(m_preset.get(), nullptr);
    control.setCurves(curvesOfInput0(), m_plot.get());
    int slotCalls = 0;
    // Counts the boxes' own signals. Had setCheckedCurves() let them through, each ticked box
    // would announce itself and the group would hear several changes for one call.
    for (QCheckBox *box : control.checkBoxes())
        connect(box, &QCheckBox::stateChanged, &control, [&slotCalls] { ++slotCalls; });
    QSignalSpy state(&control, &PlotGroupControl::stateChanged);

    // A key without a box is kept, ticks nothing, and the signal comes once.
    const QSet<FullCurveId> keys{inputCurve(CurveType::MasterEq, 0), outputCurve(CurveType::Net, 2),
                                 outputCurve(CurveType::Net, 4)};
    control.setCheckedCurves(keys);
    QCOMPARE(state.count(), 1);
    QCOMPARE(slotCalls, 0);
    // All three keys come back, including output 4, which has no box. Only a later setCurves()
    // drops keys that are not listed.
    QCOMPARE(control.checkedCurves(), keys);
    QStringList ticked;
    for (QCheckBox *box : control.checkBoxes()) {
        if (box->isChecked())
            ticked.append(box->property("curveId").value<FullCurveId>().toString());
    }
    // The order is that of the boxes: Master EQ is at index 2 and the total of output 2 at index
    // 9.
    QCOMPARE(ticked, (QStringList{inputCurve(CurveType::MasterEq, 0).toString(),
                                  outputCurve(CurveType::Net, 2).toString()}));

    control.setCheckedCurves({});
    QCOMPARE(state.count(), 2);
    for (QCheckBox *box : control.checkBoxes())
        QVERIFY(!box->isChecked());
}

void TestPlotGroupControl::clickingBoxes()
{
    PlotGroupControl control(m_preset.get(), nullptr);
    control.setCurves(curvesOfInput0(), m_plot.get());
    control.resize(240, 600);
    control.show();
    QVERIFY(QTest::qWaitForWindowExposed(&control));
    QSignalSpy state(&control, &PlotGroupControl::stateChanged);
    // These pointers hold only until the next setCurves(), which deletes the boxes.
    QCheckBox *fir = control.checkBox(outputCurve(CurveType::Fir, 0));
    QCheckBox *total = control.checkBox(inputCurve(CurveType::Net, 0));

    // The click aims near the left edge, where the tick mark is. Without a position it would go to
    // the centre, which in a box stretched wider than its text may not react.
    QTest::mouseClick(fir, Qt::LeftButton, {}, QPoint(8, fir->height() / 2));
    QTest::mouseClick(total, Qt::LeftButton, {}, QPoint(8, total->height() / 2));
    QCOMPARE(state.count(), 2);
    QCOMPARE(control.checkedCurves(),
             (QSet<FullCurveId>{outputCurve(CurveType::Fir, 0), inputCurve(CurveType::Net, 0)}));
    QTest::mouseClick(fir, Qt::LeftButton, {}, QPoint(8, fir->height() / 2));
    QCOMPARE(state.count(), 3);
    QCOMPARE(control.checkedCurves(), QSet<FullCurveId>{inputCurve(CurveType::Net, 0)});
}

void TestPlotGroupControl::checkBoxWithoutKey()
{
    PlotGroupControl control(m_preset.get(), nullptr);
    // The signal carries only the state, so the slot has to take the key from the box that sent
    // it. A box from outside the control can therefore drive the slot directly.
    QCheckBox stray;
    stray.setTristate(true);
    connect(&stray, &QCheckBox::stateChanged, &control, &PlotGroupControl::onCheckboxStateChanged);
    QSignalSpy state(&control, &PlotGroupControl::stateChanged);

    // A partial state changes nothing but is still announced.
    stray.setCheckState(Qt::PartiallyChecked);
    QCOMPARE(state.count(), 1);
    QVERIFY(control.checkedCurves().isEmpty());
    // Without a key property the box stands for the default key.
    stray.setCheckState(Qt::Checked);
    QCOMPARE(state.count(), 2);
    QCOMPARE(control.checkedCurves(), QSet<FullCurveId>{FullCurveId()});
    QCOMPARE(FullCurveId().curveType, CurveType::NoCurve);
    // A string can't be converted to a key, so it too yields the default key. Unticking then
    // removes the very key that was added before, and the set ends up empty.
    stray.setProperty("curveId", QStringLiteral("no key"));
    stray.setCheckState(Qt::Unchecked);
    QVERIFY(control.checkedCurves().isEmpty());
}

void TestPlotGroupControl::iconsOfTheWidgetsLayer()
{
    // The follow button and the headers use the widgets layer's icons,
    // which the control registers itself.
    PlotGroupControl control(m_preset.get(), nullptr);
    // The control has to exist before the paths are tried, as its construction makes the icons
    // available.
    for (const QString &path : {QStringLiteral("://resources/mono/circleleft32.png"), PlotGroupControl::unmutedIcon,
                                PlotGroupControl::mutedIcon}) {
        const QImage image(path);
        // An image that failed to load is null and has size 0 x 0, so the size check also proves
        // that the file was found.
        QCOMPARE(image.size(), QSize(32, 32));
        QVERIFY(image.hasAlphaChannel());
    }
    // A QIcon made from an unreadable path can still be non-null, so only a rendered pixmap shows
    // that the picture is there.
    QVERIFY(!control.followButton()->icon().pixmap(24, 24).isNull());
}

// Puts the control into a typical state and saves a screenshot. Nothing is compared with a
// reference picture; the test fails only if the window is not exposed or the returned text is
// empty.
void TestPlotGroupControl::picture()
{
    setTypes({3, 4, 5});
    FakeWindow window;
    PlotGroupControl control(m_preset.get(), &window);
    control.setCurves(curvesOfInput0(), m_plot.get());
    control.setHeaders({{QStringLiteral("Out 1"), false}, {QStringLiteral("Out 3"), true}});
    control.setCheckedCurves({inputCurve(CurveType::Net, 0), outputCurve(CurveType::Fir, 0),
                              outputCurve(CurveType::Net, 2)});
    control.followButton()->setChecked(true);
    // The width is taken from the size hint after curves and headers are set, so that it accounts
    // for their texts.
    control.resize(control.sizeHint().width(), 560);
    control.show();
    QVERIFY(QTest::qWaitForWindowExposed(&control));
    QVERIFY(!GuiTest::saveScreenshot(&control, QStringLiteral("plotgroupcontrol")).isEmpty());
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it.
SORVANE_GUITEST_MAIN(TestPlotGroupControl)
#include "tst_plotgroupcontrol.moc"
