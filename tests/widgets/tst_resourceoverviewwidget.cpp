/*
 * Checks the panel of resource bars and issues from the outside: a test builds a preset with
 * makePreset(), hands it to the widget with setPreset() and reads the bars and labels, which it
 * finds by object name. The two descriptions are built once and shared by the tests, while each
 * test gets a fresh widget. The presets are locals of the tests, so they are destroyed before
 * cleanup() deletes the widget that was showing them. Later edits go through the preset or its
 * context, whose signals have to bring the panel up to date.
 */
#include "builtinresources.h"
#include "devicepreset.h"
#include "orvdevicemodels.h"
#include "presetcontext.h"
#include "presetdescription.h"
#include "presetissue.h"
#include "resourcebarstyles.h"
#include "resourcefixtures.h"
#include "resourceoverviewwidget.h"
#include "stylesheet.h"
#include "textcontrast.h"
#include "treeitem.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QtTest>

#include <memory>

using namespace ResourceFixture;

namespace {

constexpr int amplifierType = Orv::AmplifierPresetType;
constexpr int vt3Type = Orv::Vt3FirPresetType;

// Opens a table row and its text cell without closing them, so each expected issue text has to add
// its own "</td></tr>".
const QString warningImage =
    QStringLiteral("<tr><td><img src=\"://resources/warning_16x14.png\"/></td><td>");

// The ORV description with a settable issue list in place of the checks.
class IssueDescription : public PresetDescription
{
public:
    using PresetDescription::PresetDescription;

    // The preset is ignored: whatever a test has put into the issues field is what the panel
    // shows, so the texts can be checked without building presets that break real rules.
    QList<PresetIssue> findIssues(const DevicePreset *) const override { return issues; }

    QList<PresetIssue> issues;
};

// A context that knows a single address, the device type id. Other addresses give an invalid
// QVariant, in step with has().
class DeviceTypeContext : public PresetContext
{
public:
    QVariant value(const TreeItemAddress &address) const override
    {
        return has(address) ? QVariant(deviceTypeId) : QVariant();
    }
    bool has(const TreeItemAddress &address) const override
    {
        return address == TreeItemAddress{"context", "device-type-id"};
    }
    void setDeviceTypeId(int id)
    {
        deviceTypeId = id;
        // Sent after the new id is stored, because a receiver may read value() from within the
        // signal.
        emit valueChanged(TreeItemAddress{"context", "device-type-id"});
    }

    // Writing this field directly sends no signal; that is enough only while the context is not
    // yet attached to a preset.
    int deviceTypeId = 0;
};

// A number after a name in an address is that item's index, counted from 0; a name without a
// number means index 0. So taps(0) is the tap count of the first output.
TreeItemAddress taps(int output)
{
    return TreeItemAddress{"device", "output", output, "crossover-fir", "taps"};
}

} // namespace

class TestResourceOverviewWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void barStyleSheetsVerbatim();
    void layoutAndTexts();
    void withoutPresetNothingIsComputed();
    void barStyles_data();
    void barStyles();
    void fullBarTextReads_data();
    void fullBarTextReads();
    void barsShowTheirCounters();
    void rowsFollowPresetAndDeviceType_data();
    void rowsFollowPresetAndDeviceType();
    void deviceTypeChangeReevaluatesRows();
    void otherPresetTypesKeepLastValues();
    void issueList_data();
    void issueList();
    void warningIconIsDrawn();
    void refreshesOnPresetSignals();
    void secondPresetReplacesFirst();
    void deletedPresetIsForgotten();

private:
    QProgressBar *bar(const char *name) const;
    QLabel *label(const char *name) const;

    // Shared by the tests, and handed to makePreset() as a plain pointer, so it has to outlive
    // each preset built on it.
    std::unique_ptr<IssueDescription> m_orv;
    std::unique_ptr<PresetDescription> m_vt3;
    std::unique_ptr<ResourceOverviewWidget> m_widget;
};

void TestResourceOverviewWidget::initTestCase()
{
    initBuiltinDescriptions();
    m_orv = std::make_unique<IssueDescription>(QStringLiteral(":/config"));
    m_vt3 = std::make_unique<PresetDescription>(QStringLiteral(":/vt3config"));
}

void TestResourceOverviewWidget::init()
{
    // The description outlives the single test, so issues left by the previous one would otherwise
    // show up in this one.
    m_orv->issues.clear();
    m_widget = std::make_unique<ResourceOverviewWidget>();
}

void TestResourceOverviewWidget::cleanup()
{
    m_widget.reset();
    // Objects given to deleteLater() wait for an event loop, which may not run between two tests.
    // Delivering these events here, after the widget is gone, also catches what its destruction
    // has queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QProgressBar *TestResourceOverviewWidget::bar(const char *name) const
{
    auto *found = m_widget->findChild<QProgressBar *>(QLatin1String(name));
    // QVERIFY can only be used in a function returning void. Stopping the program here names the
    // missing child, where a null pointer would crash in the caller.
    if (!found)
        qFatal("no progress bar %s", name);
    return found;
}

QLabel *TestResourceOverviewWidget::label(const char *name) const
{
    auto *found = m_widget->findChild<QLabel *>(QLatin1String(name));
    if (!found)
        qFatal("no label %s", name);
    return found;
}

void TestResourceOverviewWidget::barStyleSheetsVerbatim()
{
    // The sheets are rebuilt from their parts because the run of 15 blanks on both sides of the
    // colour is hard to see in a literal.
    const QString blanks(15, QLatin1Char(' '));
    const QString head = QStringLiteral("QProgressBar { text-align: center;} QProgressBar::chunk {");
    const QString tail = QStringLiteral("margin: 2px;}");
    QCOMPARE(resourceBarStyleLow,
             head + blanks + "background-color: rgba(69, 130, 230, 0.65);" + blanks + tail);
    QCOMPARE(resourceBarStyleHigh,
             head + blanks + "background-color: rgba(243, 243, 35, 0.85);" + blanks + tail);
    QCOMPARE(resourceBarStyleOver,
             head + blanks + "background-color: rgba(243, 35, 35, 0.95);" + blanks + tail);
    // 57 characters of head, twice 15 blanks, 43 of colour and 13 of tail make 143. The colour of
    // the "over" sheet has one digit less, hence 142.
    QCOMPARE(resourceBarStyleLow.size(), 143);
    QCOMPARE(resourceBarStyleHigh.size(), 143);
    QCOMPARE(resourceBarStyleOver.size(), 142);
}

void TestResourceOverviewWidget::layoutAndTexts()
{
    auto *grid = qobject_cast<QGridLayout *>(m_widget->layout());
    QVERIFY(grid);
    // Gives row, column, row span and column span in one list, so that a single comparison covers
    // the whole placement.
    const auto position = [grid](QWidget *w) {
        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(grid->indexOf(w), &row, &column, &rowSpan, &columnSpan);
        return QList<int>{row, column, rowSpan, columnSpan};
    };
    // The issue text spans both columns; below it each row holds a label on the left and its bar
    // on the right.
    QCOMPARE(position(label("issueLabel")), (QList<int>{0, 0, 1, 2}));
    QCOMPARE(position(label("delayMemLabel")), (QList<int>{1, 0, 1, 1}));
    QCOMPARE(position(bar("delayMemBar")), (QList<int>{1, 1, 1, 1}));
    QCOMPARE(position(label("firTapsLabel")), (QList<int>{2, 0, 1, 1}));
    QCOMPARE(position(bar("firTapsBar")), (QList<int>{2, 1, 1, 1}));
    QCOMPARE(position(label("biquadsLabel")), (QList<int>{3, 0, 1, 1}));
    QCOMPARE(position(bar("biquadsBar")), (QList<int>{3, 1, 1, 1}));
    QCOMPARE(position(label("inputsLabel")), (QList<int>{4, 0, 1, 1}));
    QCOMPARE(position(bar("inputsBar")), (QList<int>{4, 1, 1, 1}));

    QCOMPARE(label("delayMemLabel")->text(), QStringLiteral("Delay Mem"));
    QCOMPARE(label("firTapsLabel")->text(), QStringLiteral("FIR Taps"));
    QCOMPARE(label("biquadsLabel")->text(), QStringLiteral("Biquads"));
    QCOMPARE(label("inputsLabel")->text(), QStringLiteral("Inputs"));
    QCOMPARE(bar("firTapsBar")->toolTip(), QStringLiteral("Total number of FIR taps"));
    QCOMPARE(bar("biquadsBar")->toolTip(), QStringLiteral("Maximum biquads per output"));
    QCOMPARE(bar("inputsBar")->toolTip(), QStringLiteral("Number of input channels"));
    QVERIFY(bar("delayMemBar")->toolTip().isEmpty());

    QLabel *issues = label("issueLabel");
    QVERIFY(issues->wordWrap());
    QCOMPARE(issues->margin(), 0);
    QCOMPARE(issues->minimumHeight(), 50);
}

// Both update calls have to cope with a missing preset. A progress bar that has not been given a
// value returns an empty text, so a text or a style here would mean that something was computed.
void TestResourceOverviewWidget::withoutPresetNothingIsComputed()
{
    m_widget->updateStructure();
    m_widget->updateValues();
    QVERIFY(label("issueLabel")->text().isEmpty());
    for (const char *name : {"delayMemBar", "firTapsBar", "biquadsBar", "inputsBar"}) {
        QVERIFY2(bar(name)->styleSheet().isEmpty(), name);
        QVERIFY2(bar(name)->text().isEmpty(), name);
    }
}

void TestResourceOverviewWidget::barStyles_data()
{
    // VT3 FIR exports offer 5200 taps, so 90 % is a whole number of taps.
    QTest::addColumn<int>("tapCount");
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("value");

    QTest::newRow("nothing used") << 0 << resourceBarStyleLow << 0;
    QTest::newRow("89 % is low") << 4628 << resourceBarStyleLow << 4628;
    // 4679 / 5200 is 89.98 %: a share rounded to whole percent before the comparison would already
    // turn this bar yellow.
    QTest::newRow("just below 90 % is low") << 4679 << resourceBarStyleLow << 4679;
    QTest::newRow("exactly 90 % is high") << 4680 << ResourceOverviewWidget::highBarStyleSheet() << 4680;
    QTest::newRow("exactly 100 % is high") << 5200 << ResourceOverviewWidget::highBarStyleSheet() << 5200;
    // The count passes the maximum by one, and the bar is expected to stand at 5200. QProgressBar
    // ignores a value above its maximum, so passing on 5201 would leave the old value in place.
    QTest::newRow("one over is over and full") << 5201 << resourceBarStyleOver << 5200;
    QTest::newRow("far over is over and full") << 9000 << resourceBarStyleOver << 5200;
}

void TestResourceOverviewWidget::barStyles()
{
    QFETCH(int, tapCount);
    QFETCH(QString, style);
    QFETCH(int, value);

    const auto preset = makePreset(m_vt3.get(), vt3Type, {QStringLiteral("fir=%1").arg(tapCount)},
                                   {}, {0, -1, -1, -1});
    m_widget->setPreset(preset.get());
    QProgressBar *firTaps = bar("firTapsBar");
    QCOMPARE(firTaps->minimum(), 0);
    QCOMPARE(firTaps->maximum(), 5200);
    QCOMPARE(firTaps->value(), value);
    QCOMPARE(firTaps->styleSheet(), style);
    // The text carries the real count even where the bar's value stops at the maximum: 9000 taps
    // read "9000 / 5200" on a full bar.
    QCOMPARE(firTaps->format(), QStringLiteral("%1 / 5200").arg(tapCount));
    QCOMPARE(firTaps->text(), QStringLiteral("%1 / 5200").arg(tapCount));
}

// From 90 % on the fill lies under the whole centred text, so the text has
// to read on the yellow fill, as drawn under the program's style sheet.
void TestResourceOverviewWidget::fullBarTextReads_data()
{
    QTest::addColumn<int>("tapCount");
    QTest::newRow("90 %") << 4680;
    QTest::newRow("100 %") << 5200;
}

void TestResourceOverviewWidget::fullBarTextReads()
{
    QFETCH(int, tapCount);
    const auto preset = makePreset(m_vt3.get(), vt3Type, {QStringLiteral("fir=%1").arg(tapCount)}, {}, {0, -1, -1, -1});
    // A sheet set on the panel also applies to its children, so the bar is drawn with the
    // program's rules and its own sheet combined, and the text colour can come from either.
    m_widget->setStyleSheet(loadStyleSheet());
    m_widget->setPreset(preset.get());
    m_widget->resize(260, 200);
    m_widget->show();
    // The picture is taken only once the window is up, when the layout has given the bar its final
    // size.
    QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
    QProgressBar *firTaps = bar("firTapsBar");
    const QImage picture = firTaps->grab().toImage();
    // The fill left of the text; the text in the middle third.
    const QColor fill = picture.pixelColor(6, picture.height() / 2);
    // Three pixel rows are left out at the top and at the bottom, so that the bar's edge cannot
    // supply the contrast that the text should have.
    const double contrast = GuiTest::strongestContrast(
        picture, QRect(picture.width() / 3, 3, picture.width() / 3, picture.height() - 6), fill);
    // Makes sure the sampled pixel is the yellow fill. Had it hit the frame or the empty part, the
    // contrast below would be measured against the wrong colour.
    QVERIFY2(fill.red() > 150 && fill.green() > 150 && fill.blue() < 100, qPrintable(fill.name()));
    QVERIFY2(contrast >= 4.5,
             qPrintable(QStringLiteral("text contrast %1:1 on %2").arg(contrast, 0, 'f', 2).arg(fill.name())));
}

void TestResourceOverviewWidget::barsShowTheirCounters()
{
    // One preset that drives all four bars: taps, inputs and delay memory go over their limits,
    // while the biquads stay in the yellow range.
    const auto preset = makePreset(m_orv.get(), amplifierType,
                                   {"in=5 fir=1900 delay=4000 eq=20 filt=16 filt=3",
                                    "in=3 fir=300 eq=4"},
                                   {0, 0, 0, 0, 0});
    m_widget->setPreset(preset.get());

    // The taps of both outputs are added up: 1900 + 300 = 2200.
    QCOMPARE(bar("firTapsBar")->text(), QStringLiteral("2200 / 2048"));
    QCOMPARE(bar("firTapsBar")->styleSheet(), resourceBarStyleOver);
    // Biquads count per output and the largest output wins, so the 4 of the second output are not
    // added to the 30 of the first. 30 / 32 is 93.75 %, which is above the 90 % mark.
    QCOMPARE(bar("biquadsBar")->text(), QStringLiteral("30 / 32"));
    QCOMPARE(bar("biquadsBar")->styleSheet(), ResourceOverviewWidget::highBarStyleSheet());
    QCOMPARE(bar("biquadsBar")->value(), 30);
    QCOMPARE(bar("biquadsBar")->maximum(), 32);
    // The five entries of the last list given to makePreset() are the inputs.
    QCOMPARE(bar("inputsBar")->text(), QStringLiteral("5 / 4"));
    QCOMPARE(bar("inputsBar")->value(), 4);
    QCOMPARE(bar("inputsBar")->styleSheet(), resourceBarStyleOver);
    // Channel 3: 4000 + 1900; channel 4: 4000 + 1900.
    QCOMPARE(bar("delayMemBar")->text(), QStringLiteral("11800 / 9548"));
    // 2 * 5900 = 11800 is over the limit, so the value stops at the maximum here as well.
    QCOMPARE(bar("delayMemBar")->maximum(), 9548);
    QCOMPARE(bar("delayMemBar")->value(), 9548);
}

void TestResourceOverviewWidget::rowsFollowPresetAndDeviceType_data()
{
    QTest::addColumn<int>("presetType");
    QTest::addColumn<int>("deviceTypeId");
    QTest::addColumn<bool>("amplifierRows");
    QTest::addColumn<bool>("inputsRow");

    QTest::newRow("amplifier") << amplifierType << 120 << true << true;
    QTest::newRow("amplifier with fixed inputs 128") << amplifierType << 128 << true << false;
    QTest::newRow("amplifier with fixed inputs 131") << amplifierType << 131 << true << false;
    // 132 lies between ids without an inputs row, so a plain range check from 128 to 134 would
    // fail here.
    QTest::newRow("amplifier type 132 has inputs") << amplifierType << 132 << true << true;
    QTest::newRow("amplifier with fixed inputs 133") << amplifierType << 133 << true << false;
    QTest::newRow("amplifier with fixed inputs 134") << amplifierType << 134 << true << false;
    // The cast makes the stored type match the int column; Qt Test rejects a row whose data has
    // another type.
    QTest::newRow("T-Row") << int(Orv::TRowPresetType) << 120 << false << true;
    QTest::newRow("vt3 on a fixed-input device") << vt3Type << 129 << false << false;
}

void TestResourceOverviewWidget::rowsFollowPresetAndDeviceType()
{
    QFETCH(int, presetType);
    QFETCH(int, deviceTypeId);
    QFETCH(bool, amplifierRows);
    QFETCH(bool, inputsRow);

    // Declared before the preset, which keeps a pointer to it, and so destroyed after it.
    DeviceTypeContext context;
    context.deviceTypeId = deviceTypeId;
    // The ORV description serves all rows of the table, even the VT3 one: only the type id and the
    // device type differ between them.
    const auto preset = makePreset(m_orv.get(), presetType, {""});
    preset->setContext(&context);
    m_widget->setPreset(preset.get());

    // The panel is not shown in this test, so isVisible() would be false throughout. isVisibleTo()
    // tells whether the bar would appear together with the panel.
    QCOMPARE(bar("delayMemBar")->isVisibleTo(m_widget.get()), amplifierRows);
    QCOMPARE(label("delayMemLabel")->isVisibleTo(m_widget.get()), amplifierRows);
    QCOMPARE(bar("biquadsBar")->isVisibleTo(m_widget.get()), amplifierRows);
    QCOMPARE(label("biquadsLabel")->isVisibleTo(m_widget.get()), amplifierRows);
    QCOMPARE(bar("inputsBar")->isVisibleTo(m_widget.get()), inputsRow);
    QCOMPARE(label("inputsLabel")->isVisibleTo(m_widget.get()), inputsRow);
    QVERIFY(bar("firTapsBar")->isVisibleTo(m_widget.get()));
    QVERIFY(label("firTapsLabel")->isVisibleTo(m_widget.get()));
}

void TestResourceOverviewWidget::deviceTypeChangeReevaluatesRows()
{
    DeviceTypeContext context;
    const auto preset = makePreset(m_orv.get(), amplifierType, {""});
    preset->setContext(&context);
    m_widget->setPreset(preset.get());
    // The context still holds its initial id 0 here, which counts as a device with inputs.
    QVERIFY(bar("inputsBar")->isVisibleTo(m_widget.get()));

    // No update is called by hand: the signal of the context alone has to hide the row and, for id
    // 12, bring it back.
    context.setDeviceTypeId(130);
    QVERIFY(!bar("inputsBar")->isVisibleTo(m_widget.get()));
    context.setDeviceTypeId(12);
    QVERIFY(bar("inputsBar")->isVisibleTo(m_widget.get()));

    // Without a context the device type reads as 0, which shows the inputs.
    preset->setContext(nullptr);
    // 128 is an id that hides the inputs, so the row would vanish if the detached context were
    // still listened to or read.
    context.setDeviceTypeId(128);
    m_widget->updateStructure();
    QVERIFY(bar("inputsBar")->isVisibleTo(m_widget.get()));
}

void TestResourceOverviewWidget::otherPresetTypesKeepLastValues()
{
    const auto preset = makePreset(m_orv.get(), amplifierType, {"in=3 fir=100 eq=3"}, {0, 0});
    m_widget->setPreset(preset.get());
    QCOMPARE(bar("inputsBar")->text(), QStringLiteral("2 / 4"));

    // From here on only the tap counter follows the preset. There are now three inputs, yet the
    // inputs bar keeps the "2 / 4" of the amplifier, and the biquads bar keeps its last text too.
    preset->setPresetTypeId(Orv::TRowPresetType);
    preset->deviceItem()->setChildCount(QStringLiteral("input"), 3);
    QVERIFY(preset->setValue(taps(0), 200));
    QCOMPARE(bar("firTapsBar")->text(), QStringLiteral("200 / 2048"));
    QCOMPARE(bar("inputsBar")->text(), QStringLiteral("2 / 4"));
    QCOMPARE(bar("biquadsBar")->text(), QStringLiteral("3 / 32"));
}

void TestResourceOverviewWidget::issueList_data()
{
    QTest::addColumn<QList<PresetIssue>>("issues");
    QTest::addColumn<QString>("text");

    // Index 2 is the third output, which the panel names "Out 3".
    const TreeItemAddress targetDelay{"device", "output", 2, "crossover-fir", "target-delay"};
    const TreeItemAddress xoverType{"device", "xover-type"};
    const TreeItemAddress limiterType{"device", "output", 1, "limiter-type"};
    const TreeItemAddress gain{"device", "output", 0, "gain"};

    QTest::newRow("no issues") << QList<PresetIssue>{}
                               << "<h3 align=center>No range violations</h3>";
    QTest::newRow("target latency out of range")
        << QList<PresetIssue>{{PresetIssue::RecommendedRangeViolation, {targetDelay}}}
        << "<table>" + warningImage + "\"Target Latency\" (Out 3) is out of range.</td></tr></table>";
    // Same kind of issue as the row above, but for a value without a wording of its own, so the
    // raw address is shown.
    QTest::newRow("other value out of recommended range")
        << QList<PresetIssue>{{PresetIssue::RecommendedRangeViolation, {gain}}}
        << "<table>" + warningImage
               + "/device[0]/output[0]/gain[0] out of recommended range.</td></tr></table>";
    QTest::newRow("inconsistency with two addresses")
        << QList<PresetIssue>{{PresetIssue::Inconsistency, {xoverType, limiterType}}}
        << "<table>" + warningImage
               + "Preset Error Code 1: /device[0]/xover-type[0]: /device[0]/output[1]/limiter-type[0]"
                 "</td></tr></table>";
    // The rows keep the order of the list, and an issue without addresses ends after its code,
    // with no colon.
    QTest::newRow("several issues in order")
        << QList<PresetIssue>{{PresetIssue::HardRangeViolation, {gain}},
                              {PresetIssue::UnresolvedRef, {}},
                              {PresetIssue::RecommendedRangeViolation, {targetDelay}}}
        << "<table>" + warningImage + "Preset Error Code 0: /device[0]/output[0]/gain[0]</td></tr>"
               + warningImage + "Preset Error Code 4</td></tr>" + warningImage
               + "\"Target Latency\" (Out 3) is out of range.</td></tr></table>";
    // The label interprets its text as markup, so an unescaped name would turn bold and lose its
    // tags instead of being readable.
    QTest::newRow("markup in an address is escaped")
        << QList<PresetIssue>{{PresetIssue::Inconsistency,
                               {TreeItemAddress{"device", "<b>x&y</b>"}}}}
        << "<table>" + warningImage
               + "Preset Error Code 1: /device[0]/&lt;b&gt;x&amp;y&lt;/b&gt;[0]</td></tr></table>";
}

void TestResourceOverviewWidget::issueList()
{
    QFETCH(QList<PresetIssue>, issues);
    // Set before setPreset(), which already fills the label; changing the list afterwards sends no
    // signal.
    m_orv->issues = issues;
    const auto preset = makePreset(m_orv.get(), amplifierType, {""});
    m_widget->setPreset(preset.get());
    QLabel *issueLabel = label("issueLabel");
    QTEST(issueLabel->text(), "text");
    // With the automatic format Qt would guess from the content whether the text is markup.
    QCOMPARE(issueLabel->textFormat(), Qt::RichText);
}

// The issue texts would be the same if the image path led nowhere, so this test looks at drawn
// pixels instead.
void TestResourceOverviewWidget::warningIconIsDrawn()
{
    const QImage icon(QStringLiteral("://resources/warning_16x14.png"));
    // An image that fails to load is null and has the size 0 x 0, so this also shows that the path
    // resolves.
    QCOMPARE(icon.size(), QSize(16, 14));

    m_orv->issues = {{PresetIssue::Inconsistency, {TreeItemAddress{"device", "xover-type"}}}};
    const auto preset = makePreset(m_orv.get(), amplifierType, {""});
    m_widget->setPreset(preset.get());
    QLabel *issueLabel = label("issueLabel");
    issueLabel->resize(400, 60);
    const QImage shot = issueLabel->grab().toImage();
    // The icon's amber body appears where the label draws the image.
    bool amber = false;
    for (int y = 0; y < shot.height() && !amber; ++y) {
        // Only the leftmost 40 columns are searched, since the icon stands in the first cell; both
        // loops end at the first hit.
        for (int x = 0; x < 40 && x < shot.width() && !amber; ++x) {
            const QColor c = shot.pixelColor(x, y);
            amber = c.red() > 200 && c.green() > 150 && c.green() < 220 && c.blue() < 90;
        }
    }
    QVERIFY2(amber, "the warning icon is not drawn in the issue list");
}

void TestResourceOverviewWidget::refreshesOnPresetSignals()
{
    const auto preset = makePreset(m_orv.get(), amplifierType, {"in=3 fir=100"});
    m_widget->setPreset(preset.get());
    QCOMPARE(bar("firTapsBar")->text(), QStringLiteral("100 / 2048"));

    // A value change.
    QVERIFY(preset->setValue(taps(0), 2000));
    QCOMPARE(bar("firTapsBar")->text(), QStringLiteral("2000 / 2048"));
    // 2000 / 2048 is 97.7 %, so the style has to change along with the text.
    QCOMPARE(bar("firTapsBar")->styleSheet(), ResourceOverviewWidget::highBarStyleSheet());

    // A structure change: a second output on its own channel.
    auto *output = new TreeItem(preset->itemDescription(QStringLiteral("output")), true);
    // Filled in before it is attached, so that appending it brings its taps into the count: 2000 +
    // 300 = 2300.
    applyOutput(output, QStringLiteral("in=4 fir=300"));
    preset->deviceItem()->appendChild(output);
    QCOMPARE(bar("firTapsBar")->text(), QStringLiteral("2300 / 2048"));

    // The issue list follows every refresh.
    m_orv->issues = {{PresetIssue::UnresolvedRef, {}}};
    // The list in the description has no signal, so the slot is called directly. The address has
    // nothing to do with the issues; the label has to be refreshed all the same.
    m_widget->onValueChanged(TreeItemAddress{"device", "name"});
    QCOMPARE(label("issueLabel")->text(),
             "<table>" + warningImage + "Preset Error Code 4</td></tr></table>");

    // A whole replacement, here into a VT3 FIR export, re-evaluates the rows.
    const auto vt3 = makePreset(m_vt3.get(), vt3Type, {"fir=4000"}, {}, {0, -1, -1, -1});
    preset->copyFrom(*vt3);
    QCOMPARE(bar("firTapsBar")->text(), QStringLiteral("4000 / 5200"));
    QVERIFY(!bar("biquadsBar")->isVisibleTo(m_widget.get()));
    // m_orv still holds its unresolved reference, so the empty list shows that the panel now asks
    // the VT3 description.
    QCOMPARE(label("issueLabel")->text(), QStringLiteral("<h3 align=center>No range violations</h3>"));
}

void TestResourceOverviewWidget::secondPresetReplacesFirst()
{
    const auto first = makePreset(m_orv.get(), amplifierType, {"in=3 fir=100"});
    const auto second = makePreset(m_orv.get(), amplifierType, {"in=3 fir=700"});
    m_widget->setPreset(first.get());
    m_widget->setPreset(second.get());
    QCOMPARE(bar("firTapsBar")->text(), QStringLiteral("700 / 2048"));

    // The first preset's edits no longer reach the panel.
    QVERIFY(first->setValue(taps(0), 1500));
    // The 1500 taps just written to the first preset must not appear; a connection left over from
    // it would refresh the panel.
    QCOMPARE(bar("firTapsBar")->text(), QStringLiteral("700 / 2048"));
    QVERIFY(second->setValue(taps(0), 800));
    QCOMPARE(bar("firTapsBar")->text(), QStringLiteral("800 / 2048"));
}

void TestResourceOverviewWidget::deletedPresetIsForgotten()
{
    auto preset = makePreset(m_orv.get(), amplifierType, {"in=3 fir=100"});
    m_widget->setPreset(preset.get());
    // The widget is not told beforehand. Both updates must then leave the destroyed preset alone,
    // and the last texts stay on display.
    preset.reset();
    m_widget->updateStructure();
    m_widget->updateValues();
    QCOMPARE(bar("firTapsBar")->text(), QStringLiteral("100 / 2048"));
}

// Widgets need a QApplication, which this macro creates before the test object.
QTEST_MAIN(TestResourceOverviewWidget)
#include "tst_resourceoverviewwidget.moc"
