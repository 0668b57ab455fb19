/*
 * Checks how a level meter turns levels into a falling bar, a held peak and painted pixels, and
 * how its scaled wrapper maps a range of values onto that bar. Time is injected: a test sets a
 * clock value, calls the redraw slot by name and compares the result with figures worked out by
 * hand, so no test waits for real seconds. Painting is checked on grabbed images of a 20 by 100
 * pixel meter, and on a shown window where repaints are counted. Tables of rows feed the tests
 * that run in several modes or shapes. The last test lays out one meter per state and saves a
 * picture of them.
 */
#include "guitest.h"
#include "levelmeter.h"
#include "scalelevelmeter.h"
#include "uistyle.h"

#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>

#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <limits>

namespace {

// A meter on a clock the test steps by hand.
struct SteppedMeter
{
    explicit SteppedMeter(LevelMeter::PeakHoldMode mode = LevelMeter::PeakFallsBack)
    {
        // The lambda reads the member through this, so the clock follows every change of now. It
        // is installed before a mode or a level is set, so that times taken later come from the
        // stepped clock and not the real one.
        meter.setClock([this] { return now; });
        meter.setPeakHold(mode);
    }

    // One timer tick at the given time.
    void tickAt(qint64 ms)
    {
        // The time has to move before the slot runs, because the slot works out the fall from the
        // clock.
        now = ms;
        // The slot is looked up by this string at run time, so the string must match the slot's
        // own spelling letter for letter. If no such slot exists, invokeMethod returns false and
        // QVERIFY records a failure.
        QVERIFY(QMetaObject::invokeMethod(&meter, "onRedrawTimout", Qt::DirectConnection));
    }

    // Declared before the meter, so it is initialised first and destroyed last; the clock lambda
    // can read it for the meter's whole life.
    qint64 now = 0;
    LevelMeter meter;
};

// A bare bar of 20 by 100 pixels, every row a hundredth of the scale.
void makeBare(LevelMeter &meter)
{
    // With 100 rows and no margins a level converts directly to rows: 0.25 lights 25 of them.
    meter.setFixedSize(20, 100);
    meter.setContentsMargins(0, 0, 0, 0);
}

// Grabbing renders the widget afresh through its paint code, even if it was never shown. Column 10
// is in the middle of the 20 pixel width, away from the side edges.
QColor pixel(LevelMeter &meter, int y)
{
    return meter.grab().toImage().pixelColor(10, y);
}

// A bare meter on a stepped clock that counts its paints, shown as a
// window of its own; its redraw timer is stopped, the test ticks by hand.
class CountingMeter : public LevelMeter
{
public:
    // The peak mode stays at the default, so levels fall and peaks are released after their hold
    // time.
    CountingMeter()
    {
        setClock([this] { return now; });
        makeBare(*this);
    }
    void tickAt(qint64 ms)
    {
        now = ms;
        QMetaObject::invokeMethod(this, "onRedrawTimout", Qt::DirectConnection);
    }
    qint64 now = 0;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // A grab() also comes through here and raises the count, so a caller must read the count
        // before the step it measures and compare it before grabbing.
        ++paints;
        LevelMeter::paintEvent(event);
    }
};

// What the window shows now, from the backing store.
QImage shown(QWidget &widget)
{
    // Unlike grab(), this does not ask the widget to paint, so a missed repaint stays visible as
    // old pixels. Both sides of a comparison are converted to RGB32, so that a differing image
    // format alone cannot make them unequal.
    return widget.screen()->grabWindow(widget.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

// Needed for the QMargins column of a data table: QtTest stores the cells by meta type.
Q_DECLARE_METATYPE(QMargins)

class TestLevelMeter : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs these slots as tests; one ending in _data fills the table for the test named
    // before the suffix, which then runs once per row.
    void construction();
    void fallsAtFullScalePerFiveSeconds();
    void peakHoldsForTwoSeconds();
    void clipping_data();
    void clipping();
    void modeZeroShowsTheLastLevel();
    void lowerLevelsWaitForTheFall_data();
    void lowerLevelsWaitForTheFall();
    void resetDarkensAtOnce_data();
    void resetDarkensAtOnce();
    void nonFiniteLevels();
    void barTopAndClipColour_data();
    void barTopAndClipColour();
    void disabledMeterIsPatterned();
    void scaleMapsTheRange();
    void invertedScaleSwapsTheEnds();
    void emptyRangeIsRefused();
    void scaleLinesUpWithTheBar_data();
    void scaleLinesUpWithTheBar();
    void forwardsToTheMeter();
    void clickedOnLeftRelease_data();
    void clickedOnLeftRelease();
    void backgroundIsTheFilledShape_data();
    void backgroundIsTheFilledShape();
    void repaintsOnlyWhenTheBarMoves_data();
    void repaintsOnlyWhenTheBarMoves();
    void screenshot();
};

void TestLevelMeter::construction()
{
    LevelMeter meter;
    QCOMPARE(meter.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(meter.sizePolicy().verticalPolicy(), QSizePolicy::MinimumExpanding);
    QCOMPARE(meter.minimumWidth(), 10);
    QCOMPARE(meter.peakHold(), LevelMeter::PeakFallsBack);
    QVERIFY(meter.isAnimating());
    auto *timer = meter.findChild<QTimer *>();
    QVERIFY(timer);
    // In milliseconds. The interval sets only how smooth the fall looks, since its speed comes
    // from the clock.
    QCOMPARE(timer->interval(), 20);
    QVERIFY(!timer->isSingleShot());
    QCOMPARE(meter.level(), 0.0);
    QCOMPARE(meter.shownLevel(), 0.0);
    QCOMPARE(meter.peak(), 0.0);
}

// The fall is 0.2 per second, counted from the time the level was set: 0.8 becomes 0.6 after 1 s,
// 0.2 after 3 s and 0 after 4 s.
void TestLevelMeter::fallsAtFullScalePerFiveSeconds()
{
    SteppedMeter m;
    m.meter.setLevel(0.8);
    QCOMPARE(m.meter.shownLevel(), 0.8);
    m.tickAt(1000);
    QCOMPARE(m.meter.shownLevel(), 0.6);
    // Ticks that were missed do not slow the fall: it follows the clock.
    m.tickAt(3000);
    QCOMPARE(m.meter.shownLevel(), 0.2);
    m.tickAt(4000);
    // QCOMPARE allows doubles a relative error, which is nothing at zero, so the bar must stop at
    // exactly 0.0. The tick at 6 s shows that it does not go on below.
    QCOMPARE(m.meter.shownLevel(), 0.0);
    m.tickAt(6000);
    QCOMPARE(m.meter.shownLevel(), 0.0);
    // The fall changes the shown level only; level() keeps the value that was set.
    QCOMPARE(m.meter.level(), 0.8);
}

void TestLevelMeter::peakHoldsForTwoSeconds()
{
    SteppedMeter m;
    m.meter.setLevel(0.8);
    QCOMPARE(m.meter.peak(), 0.8);
    // The limit itself still belongs to the hold: at 2000 ms the peak stays, one millisecond later
    // it is released.
    m.tickAt(2000);
    QCOMPARE(m.meter.peak(), 0.8);
    // Then it jumps to the falling bar and follows it, 2 s at a time.
    m.tickAt(2001);
    QCOMPARE(m.meter.peak(), m.meter.shownLevel());
    // After 2.001 s the bar has lost 0.4002, and 0.8 - 0.4002 = 0.3998. The hold time starts again
    // at this release.
    QVERIFY(qAbs(m.meter.peak() - 0.3998) < 1e-9);
    // Only 1999 ms since the release at 2001, so the peak stays although the bar has already
    // reached 0. At 4002 it is 2001 ms and the peak drops to the bar.
    m.tickAt(4000);
    QVERIFY(qAbs(m.meter.peak() - 0.3998) < 1e-9);
    m.tickAt(4002);
    QCOMPARE(m.meter.peak(), 0.0);

    // A new, higher level sets a new peak at once.
    m.meter.setLevel(0.5);
    QCOMPARE(m.meter.peak(), 0.5);
}

void TestLevelMeter::clipping_data()
{
    // The mode is kept as an int in the table and cast back to PeakHoldMode in the test.
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("level");
    QTest::addColumn<bool>("clippedAfterFourSeconds");
    QTest::newRow("mode 1, full scale") << 1 << 1.0 << false;
    QTest::newRow("mode 1, above full scale") << 1 << 1.3 << false;
    QTest::newRow("mode 2, full scale") << 2 << 1.0 << true;
    QTest::newRow("mode 2, above full scale") << 2 << 1.3 << true;
}

void TestLevelMeter::clipping()
{
    QFETCH(int, mode);
    QFETCH(double, level);
    QFETCH(bool, clippedAfterFourSeconds);
    SteppedMeter m{LevelMeter::PeakHoldMode(mode)};
    m.meter.setLevel(level);
    QVERIFY(m.meter.isClipped());
    m.tickAt(1000);
    QVERIFY(m.meter.isClipped());
    // Two ticks, each 2001 ms after the start of a hold, give the peak two chances to be released.
    // Mode 2 must keep the clip through both.
    m.tickAt(2001);
    m.tickAt(4002);
    QCOMPARE(m.meter.isClipped(), clippedAfterFourSeconds);
    // The bar itself has left full scale by now, so a clip that is still reported comes from the
    // held peak.
    QVERIFY(m.meter.shownLevel() < 1.0);
    m.meter.reset();
    QVERIFY(!m.meter.isClipped());
    // A late tick after the reset shows that no remembered peak brings the clip back.
    m.tickAt(9000);
    QVERIFY(!m.meter.isClipped());
}

// Without peak hold there is no fall: each level, lower or higher, is taken at once. Finite values
// outside 0 to 1 are kept as they are, and the peak stays 0.
void TestLevelMeter::modeZeroShowsTheLastLevel()
{
    SteppedMeter m(LevelMeter::NoPeakHold);
    QVERIFY(!m.meter.isAnimating());
    for (double level : {0.7, 0.3, 0.9, -0.5, 1.5, 0.0}) {
        m.meter.setLevel(level);
        QCOMPARE(m.meter.level(), level);
        QCOMPARE(m.meter.shownLevel(), level);
        QCOMPARE(m.meter.peak(), 0.0);
    }
    // Changing the mode starts or stops the animation on a living meter, not just at construction.
    m.meter.setPeakHold(LevelMeter::HoldClipping);
    QVERIFY(m.meter.isAnimating());
    m.meter.setPeakHold(LevelMeter::NoPeakHold);
    QVERIFY(!m.meter.isAnimating());
}

void TestLevelMeter::lowerLevelsWaitForTheFall_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("mode 1") << 1;
    QTest::newRow("mode 2") << 2;
}

void TestLevelMeter::lowerLevelsWaitForTheFall()
{
    QFETCH(int, mode);
    SteppedMeter m{LevelMeter::PeakHoldMode(mode)};
    m.meter.setLevel(0.6);
    // Half a second takes 0.1 off, so the bar stands at 0.5 below a peak of 0.6. The levels that
    // follow are chosen around these two values.
    m.tickAt(500);
    QCOMPARE(m.meter.shownLevel(), 0.5);
    m.meter.setLevel(0.3);
    QCOMPARE(m.meter.shownLevel(), 0.5);
    // A level below the falling bar is dropped entirely, so level() still gives 0.6, the last
    // level that was accepted.
    QCOMPARE(m.meter.level(), 0.6);
    m.meter.setLevel(-0.2);
    QCOMPARE(m.meter.shownLevel(), 0.5);
    QCOMPARE(m.meter.peak(), 0.6);
    // Above the falling bar, though below the peak: shown at once, and the
    // fall starts again from there.
    m.meter.setLevel(0.55);
    QCOMPARE(m.meter.shownLevel(), 0.55);
    QCOMPARE(m.meter.peak(), 0.6);
    // The fall now counts from 0.55 at 500 ms: another 500 ms take off 0.1 and leave 0.45. Counted
    // from the first level it would have been 0.4.
    m.tickAt(1000);
    QCOMPARE(m.meter.shownLevel(), 0.45);
}

void TestLevelMeter::resetDarkensAtOnce_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("mode 0, no timer") << 0;
    QTest::newRow("mode 1") << 1;
    QTest::newRow("mode 2") << 2;
}

void TestLevelMeter::resetDarkensAtOnce()
{
    QFETCH(int, mode);
    SteppedMeter m{LevelMeter::PeakHoldMode(mode)};
    makeBare(m.meter);
    m.meter.setLevel(0.7);
    // A level of 0.7 lights rows 30 to 99, so row 90 lies well inside the bar. This makes sure
    // there was something to darken.
    QVERIFY(pixel(m.meter, 90) != QColor(Qt::black));
    m.meter.reset();
    QCOMPARE(m.meter.level(), 0.0);
    QCOMPARE(m.meter.shownLevel(), 0.0);
    QCOMPARE(m.meter.peak(), 0.0);
    QCOMPARE(pixel(m.meter, 90), QColor(Qt::black));
    // The bar starts in the bottom row, so this is where a remnant of even one row would show.
    QCOMPARE(pixel(m.meter, 99), QColor(Qt::black));
}

void TestLevelMeter::nonFiniteLevels()
{
    SteppedMeter zero(LevelMeter::NoPeakHold);
    makeBare(zero.meter);
    zero.meter.setLevel(0.4);
    // NaN is neither above nor below the bar; it is ignored and the last level stays.
    zero.meter.setLevel(std::nan(""));
    QCOMPARE(zero.meter.shownLevel(), 0.4);
    // 20·log10(0) of a silent channel: an empty bar, as any level below the range.
    zero.meter.setLevel(-infinity);
    QCOMPARE(zero.meter.shownLevel(), 0.0);
    QCOMPARE(pixel(zero.meter, 99), QColor(Qt::black));
    // Infinity is stored as 1.0, so that the fall has a finite value to start from, whereas a
    // finite 1.5 is kept in this mode.
    zero.meter.setLevel(infinity);
    QCOMPARE(zero.meter.shownLevel(), 1.0);

    SteppedMeter falling;
    makeBare(falling.meter);
    falling.meter.setLevel(std::nan(""));
    QCOMPARE(falling.meter.shownLevel(), 0.0);
    QCOMPARE(falling.meter.peak(), 0.0);
    // Above every range (an inverted meter's -inf): full and clipped, and it
    // still falls back.
    falling.meter.setLevel(infinity);
    QCOMPARE(falling.meter.shownLevel(), 1.0);
    QVERIFY(falling.meter.isClipped());
    // 2.5 s take off 0.5, and the 2 s hold is over, so the peak has followed the bar down and the
    // clip is gone.
    falling.tickAt(2500);
    QCOMPARE(falling.meter.shownLevel(), 0.5);
    QVERIFY(!falling.meter.isClipped());
    falling.meter.setLevel(-infinity);
    // Minus infinity counts as a level below the bar, so in this mode it is dropped and does not
    // empty the meter.
    QCOMPARE(falling.meter.shownLevel(), 0.5);
    QVERIFY(!falling.meter.grab().isNull());
}

void TestLevelMeter::barTopAndClipColour_data()
{
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<double>("level");
    // Both rows are inclusive. An upright bar grows up from row 99: 0.25 fills 25 rows, 75 to 99.
    // An inverted one grows down from row 0, so the same level fills rows 0 to 24. A level of 1.7
    // is cut off at the top row.
    QTest::addColumn<int>("firstLitRow");
    QTest::addColumn<int>("lastLitRow");
    QTest::newRow("half") << false << 0.5 << 50 << 99;
    QTest::newRow("quarter") << false << 0.25 << 75 << 99;
    QTest::newRow("above full scale") << false << 1.7 << 0 << 99;
    QTest::newRow("inverted half") << true << 0.5 << 0 << 49;
    QTest::newRow("inverted quarter") << true << 0.25 << 0 << 24;
}

void TestLevelMeter::barTopAndClipColour()
{
    QFETCH(bool, inverted);
    QFETCH(double, level);
    QFETCH(int, firstLitRow);
    QFETCH(int, lastLitRow);
    SteppedMeter m(LevelMeter::NoPeakHold);
    makeBare(m.meter);
    m.meter.setInverted(inverted);
    m.meter.setLevel(level);
    const QImage image = m.meter.grab().toImage();
    for (int y = 0; y < 100; ++y) {
        const bool lit = y >= firstLitRow && y <= lastLitRow;
        // Every row is checked, so a gap inside the bar or a stray lit row outside it fails, and
        // the message names the row.
        QVERIFY2((image.pixelColor(10, y) != QColor(Qt::black)) == lit, qPrintable(QStringLiteral("row %1").arg(y)));
    }
    // Low colour at the bar's start.
    const int startRow = inverted ? 0 : 99;
    const QColor start = image.pixelColor(10, startRow);
    QVERIFY2(start.green() > 150 && start.red() < 40, qPrintable(start.name()));

    // Peak at full scale: the background turns dark red.
    SteppedMeter clipped(LevelMeter::HoldClipping);
    makeBare(clipped.meter);
    clipped.meter.setInverted(inverted);
    clipped.meter.setLevel(1.0);
    // After 4 s the bar is down to 0.2, or 20 rows, which leaves most of the background uncovered
    // while mode 2 still holds the clip.
    clipped.tickAt(4000);
    QCOMPARE(clipped.meter.shownLevel(), 0.2);
    const QRgb clipColour = UiStyle::instance().meterHighColour().darker(200).rgb();
    const int backgroundRow = inverted ? 99 : 0;
    // Row 10, or 89 when inverted, lies between the short bar and the peak marker at the far end,
    // so only background is there.
    QCOMPARE(pixel(clipped.meter, backgroundRow + (inverted ? -10 : 10)).rgb(), clipColour);
    // The held peak marker covers 4 rows at the far end of the bar.
    const QImage held = clipped.meter.grab().toImage();
    for (int k = 0; k < 4; ++k)
        QVERIFY(held.pixel(10, inverted ? 99 - k : k) != clipColour);
    // The fifth row from the far end is background again, which fixes the marker's height at
    // exactly four rows.
    QCOMPARE(held.pixel(10, inverted ? 95 : 4), clipColour);
}

void TestLevelMeter::disabledMeterIsPatterned()
{
    QWidget parent;
    parent.setStyleSheet(QStringLiteral("background: white;"));
    auto *meter = new LevelMeter(&parent);
    makeBare(*meter);
    meter->setLevel(0.8);
    meter->setEnabled(false);
    const QImage image = meter->grab().toImage();
    // Dense4: every other pixel; no bar.
    QSet<QRgb> colours;
    // At level 0.8 a bar would cover rows 20 to 99 and so this whole block; its colour would add
    // to the two of the pattern.
    for (int y = 40; y < 60; ++y)
        for (int x = 5; x < 15; ++x)
            colours.insert(image.pixel(x, y));
    QCOMPARE(colours.size(), 2);
    QVERIFY(colours.contains(qRgb(0, 0, 0)));
}

void TestLevelMeter::scaleMapsTheRange()
{
    ScaleLevelMeter meter;
    // Without this the meter would drop levels lower than its bar, and the step from 0 down to -60
    // below would have no effect.
    meter.setPeakHold(LevelMeter::NoPeakHold);
    meter.setRange(-60, 0, 7);
    QCOMPARE(meter.rangeLow(), -60.0);
    QCOMPARE(meter.rangeHigh(), 0.0);
    // The place in the range is (level - low) / (high - low): (-30 + 60) / 60 = 0.5.
    meter.setLevel(-30);
    QCOMPARE(meter.meter()->level(), 0.5);
    meter.setLevel(0);
    QCOMPARE(meter.meter()->level(), 1.0);
    meter.setLevel(-60);
    QCOMPARE(meter.meter()->level(), 0.0);
    // The controller's silent channel.
    meter.setLevel(-infinity);
    QCOMPARE(meter.meter()->level(), 0.0);

    const QwtScaleDiv &div = meter.scale()->scaleDraw()->scaleDiv();
    QCOMPARE(div.lowerBound(), -60.0);
    QCOMPARE(div.upperBound(), 0.0);
    // Seven major steps have at most eight ends.
    QVERIFY(div.ticks(QwtScaleDiv::MajorTick).size() <= 8);
    QVERIFY(div.ticks(QwtScaleDiv::MajorTick).contains(-30.0));
}

void TestLevelMeter::invertedScaleSwapsTheEnds()
{
    ScaleLevelMeter meter;
    meter.setPeakHold(LevelMeter::NoPeakHold);
    meter.setRange(-60, 0, 7);
    meter.setInverted(true);
    QVERIFY(meter.meter()->isInverted());
    QCOMPARE(meter.rangeLow(), 0.0);
    QCOMPARE(meter.rangeHigh(), -60.0);
    meter.setLevel(0);
    QCOMPARE(meter.meter()->level(), 0.0);
    meter.setLevel(-60);
    QCOMPARE(meter.meter()->level(), 1.0);
    // With the ends swapped the span is negative: (-15 - 0) / (-60 - 0) = 0.25. A deeper value
    // therefore gives a longer bar.
    meter.setLevel(-15);
    QCOMPARE(meter.meter()->level(), 0.25);
    // A second call changes nothing.
    meter.setInverted(true);
    // The ends are swapped when the direction changes, not on each call; otherwise this second
    // call would have put -60 back at the low end.
    QCOMPARE(meter.rangeLow(), 0.0);
    // A new range while inverted is swapped too.
    meter.setRange(-12, 0, 8);
    QCOMPARE(meter.rangeLow(), 0.0);
    QCOMPARE(meter.rangeHigh(), -12.0);
    meter.setLevel(-6);
    QCOMPARE(meter.meter()->level(), 0.5);
    // The gain-reduction meter's -inf is below its range: a full bar.
    meter.setLevel(-infinity);
    QCOMPARE(meter.meter()->level(), 1.0);
    meter.setInverted(false);
    QCOMPARE(meter.rangeLow(), -12.0);
    QVERIFY(!meter.meter()->isInverted());
}

void TestLevelMeter::emptyRangeIsRefused()
{
    ScaleLevelMeter meter;
    meter.setPeakHold(LevelMeter::NoPeakHold);
    meter.setRange(-60, 0, 7);
    // The expected warning has to be announced before the call that prints it, and the test fails
    // if it never comes. A range without width gives no way to place a level, so the old one must
    // stay in force for meter and scale alike.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("range -20 to -20 is empty")));
    meter.setRange(-20, -20, 5);
    QCOMPARE(meter.rangeLow(), -60.0);
    QCOMPARE(meter.rangeHigh(), 0.0);
    QCOMPARE(meter.scale()->scaleDraw()->scaleDiv().lowerBound(), -60.0);
    meter.setLevel(-30);
    QCOMPARE(meter.meter()->level(), 0.5);
}

void TestLevelMeter::scaleLinesUpWithTheBar_data()
{
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    // Both distances grow by one pixel when inverted, so they have to be set again when the
    // direction changes.
    QTest::newRow("upright") << false << 8 << 7;
    QTest::newRow("inverted") << true << 9 << 8;
}

void TestLevelMeter::scaleLinesUpWithTheBar()
{
    QFETCH(bool, inverted);
    QFETCH(int, start);
    QFETCH(int, end);
    ScaleLevelMeter meter;
    QCOMPARE(meter.layout()->itemAt(0)->widget(), meter.scale());
    QCOMPARE(meter.layout()->itemAt(1)->widget(), meter.meter());
    QCOMPARE(meter.meter()->contentsMargins(), QMargins(0, 8, 0, 6));
    meter.setRange(-60, 0, 7);
    meter.setInverted(inverted);
    meter.resize(60, 200);
    meter.show();
    // Layout happens on showing, so the distances are read only once the window is up.
    QVERIFY(QTest::qWaitForWindowExposed(&meter));
    QCOMPARE(meter.scale()->startBorderDist(), start);
    QCOMPARE(meter.scale()->endBorderDist(), end);
}

void TestLevelMeter::forwardsToTheMeter()
{
    ScaleLevelMeter meter;
    meter.setWidth(22);
    QCOMPARE(meter.meter()->minimumWidth(), 22);
    meter.setPeakHold(LevelMeter::NoPeakHold);
    QVERIFY(!meter.meter()->isAnimating());
    QCOMPARE(meter.meter()->peakHold(), LevelMeter::NoPeakHold);
}

void TestLevelMeter::clickedOnLeftRelease_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("clicks");
    QTest::newRow("left") << int(Qt::LeftButton) << 1;
    QTest::newRow("right") << int(Qt::RightButton) << 0;
    QTest::newRow("middle") << int(Qt::MiddleButton) << 0;
}

void TestLevelMeter::clickedOnLeftRelease()
{
    QFETCH(int, button);
    QFETCH(int, clicks);
    ScaleLevelMeter meter;
    meter.resize(60, 200);
    QSignalSpy clicked(&meter, &ScaleLevelMeter::clicked);
    // The point is the middle of the 60 by 200 widget, so press and release both happen inside it.
    // The press alone must not signal.
    QTest::mousePress(&meter, Qt::MouseButton(button), Qt::NoModifier, QPoint(30, 100));
    QCOMPARE(clicked.count(), 0);
    QTest::mouseRelease(&meter, Qt::MouseButton(button), Qt::NoModifier, QPoint(30, 100));
    QCOMPARE(clicked.count(), clicks);
}

// A level, a fall or a reset that moves bar and peak within a pixel row
// repaints nothing; one that moves either by a row, or clips, repaints; and
// what the window shows is always what a fresh paint gives.
// An empty meter shows its background alone, laid down from a kept picture:
// the very pixels of the shape filled straight onto what lies below (a
// gradient, so that every edge pixel blends), in every colour and shape,
// again after the corners changed.
void TestLevelMeter::backgroundIsTheFilledShape_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<double>("radius");
    QTest::addColumn<bool>("unrounded");
    // The meter below is 13 pixels wide, so the side margins leave a bar of 13, 12 or 11 pixels.
    QTest::addColumn<QMargins>("margins");
    QTest::newRow("square corners") << QColor(Qt::black) << 0.0 << false << QMargins();
    QTest::newRow("rounded 5") << QColor(20, 20, 24) << 5.0 << false << QMargins(0, 8, 0, 6);
    QTest::newRow("rounded 5, left side square") << QColor(200, 180, 30) << 5.0 << true << QMargins(1, 8, 0, 6);
    QTest::newRow("rounded 3.5, odd width") << QColor(90, 10, 160) << 3.5 << false << QMargins(2, 3, 0, 1);
}

void TestLevelMeter::backgroundIsTheFilledShape()
{
    QFETCH(QColor, colour);
    QFETCH(double, radius);
    QFETCH(bool, unrounded);
    QFETCH(QMargins, margins);
    UiStyle &style = const_cast<UiStyle &>(UiStyle::instance());
    // The style is one object shared by every meter in the process, so its brush is kept here and
    // put back at the end.
    const QBrush saved = style.meterBackground();
    style.setMeterBackground(QBrush(colour));

    QWidget panel;
    panel.resize(60, 140);
    QLinearGradient gradient(0, 0, 60, 140);
    gradient.setColorAt(0, QColor(250, 240, 10));
    gradient.setColorAt(1, QColor(10, 90, 250));
    QPalette palette = panel.palette();
    palette.setBrush(QPalette::Window, gradient);
    panel.setPalette(palette);
    panel.setAutoFillBackground(true);
    auto *meter = new LevelMeter(&panel);
    meter->setGeometry(17, 9, 13, 120);
    meter->setContentsMargins(margins);
    meter->setCornerRadius(radius);
    meter->setLeftSideUnrounded(unrounded);

    // Captured by reference below, so that expected() draws with the new radius after it is
    // changed.
    double meterRadius = radius;
    // The shape filled straight onto the panel without the meter.
    const auto expected = [&] {
        // The meter must be hidden for this grab, or its own background would already be in the
        // reference. It is shown again at once for the grabs that follow.
        meter->hide();
        QImage image = panel.grab().toImage();
        meter->show();
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        // The contents rectangle is in the meter's coordinates; the image is the panel's, so it is
        // moved by the meter's position.
        const QRect bar = meter->contentsRect().translated(meter->pos());
        painter.drawRoundedRect(bar, meterRadius, meterRadius, Qt::AbsoluteSize);
        // Filling the left half once more as a plain rectangle squares off its two corners. At 12
        // pixels wide that is the left 6.
        if (unrounded)
            painter.drawRect(QRect(bar.left(), bar.top(), bar.width() / 2, bar.height()));
        return image;
    };
    const QImage first = expected();
    QCOMPARE(panel.grab().toImage(), first);
    // The second grab must give the same pixels when the background comes from the kept picture.
    QCOMPARE(panel.grab().toImage(), first);
    meterRadius = radius + 2;
    meter->setCornerRadius(meterRadius);
    const QImage second = expected();
    // If both radii looked alike, the comparison after this could not tell a renewed picture from
    // an old one.
    QVERIFY(second != first);
    QCOMPARE(panel.grab().toImage(), second);
    style.setMeterBackground(saved);
}

void TestLevelMeter::repaintsOnlyWhenTheBarMoves_data()
{
    // Steps: a level set (>= 0) or a tick at -t ms; whether it repaints.
    QTest::addColumn<QVector<double>>("steps");
    // One flag per step, so both lists need the same length. A step of -100 means a reset, not a
    // tick at 100 ms.
    QTest::addColumn<QVector<bool>>("repaints");
    // On 100 rows, levels from 0.001 to 0.00999 end the bar in row 99.
    QTest::newRow("rising within a row") << QVector<double>{0.004, 0.005, 0.009} << QVector<bool>{true, false, false};
    QTest::newRow("rising by rows") << QVector<double>{0.004, 0.02, 0.5} << QVector<bool>{true, true, true};
    // At 1 ms the bar is at 0.0088 and at 10 ms at 0.007, both still in row 99. At 45 ms it has
    // lost all of its 0.009 and the row goes dark.
    QTest::newRow("falling within a row, then out of it")
        << QVector<double>{0.009, -1, -10, -45, -50} << QVector<bool>{true, false, false, true, false};
    QTest::newRow("resting meter ticks") << QVector<double>{-20, -40, -2100, -4000}
                                         << QVector<bool>{false, false, false, false};
    // By 2600 ms the bar would have lost 0.52 and so rests at 0, and the peak drops to it; nothing
    // is left to move at 2700 ms.
    QTest::newRow("peak released, bar at rest")
        << QVector<double>{0.5, -2600, -2700} << QVector<bool>{true, true, false};
    // At 0.995 the bar already ends in the top row, so the second repaint is due to the clip and
    // its background colour alone.
    QTest::newRow("clipping") << QVector<double>{0.995, 1.0} << QVector<bool>{true, true};
    // The 0.3 is dropped, and 20 ms later the bar stands at 0.596, which still ends in the same
    // row as 0.6.
    QTest::newRow("lower level ignored while falling") << QVector<double>{0.6, 0.3, -20}
                                                       << QVector<bool>{true, false, false};
    QTest::newRow("reset at rest") << QVector<double>{0.0, -100} << QVector<bool>{false, false};
}

void TestLevelMeter::repaintsOnlyWhenTheBarMoves()
{
    QFETCH(QVector<double>, steps);
    QFETCH(QVector<bool>, repaints);
    CountingMeter meter;
    meter.show();
    QVERIFY(QTest::qWaitForWindowExposed(&meter));
    // The event loop runs during the steps, and real timer ticks would mix with those listed in
    // the table.
    meter.findChild<QTimer *>()->stop();
    QTRY_VERIFY(meter.paints > 0);
    // Paints left over from showing the window are used up here, so they are not counted for the
    // first step.
    QCoreApplication::processEvents();
    for (int i = 0; i < steps.size(); ++i) {
        const int before = meter.paints;
        const double step = steps.at(i);
        if (step >= 0)
            meter.setLevel(step);
        else if (step == -100)
            meter.reset();
        else
            meter.tickAt(qint64(-step));
        // A requested repaint is carried out only when events are processed; the second pass picks
        // up what the first one posted.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY2((meter.paints > before) == repaints.at(i), qPrintable(QStringLiteral("step %1").arg(i)));
        // The grab paints the current state in full, so any pixel that a skipped repaint left out
        // of date shows up as a difference.
        QCOMPARE(shown(meter), meter.grab().toImage().convertToFormat(QImage::Format_RGB32));
    }
}

void TestLevelMeter::screenshot()
{
    // Meters as the controller sets them up, one per state, on a fixed clock.
    QWidget panel;
    panel.setStyleSheet(QStringLiteral("QWidget { background: rgb(38, 38, 38); color: rgb(232, 232, 232); }"));
    auto *grid = new QGridLayout(&panel);
    grid->setHorizontalSpacing(18);
    const QColor alt2Dark(17, 75, 123);
    const QColor alt2Colour(50, 120, 179);
    qint64 now = 0;
    // Clock, range, direction and mode are set before the level, because the level is mapped and
    // timed at the moment it arrives. All meters share one clock that starts at 0.
    const auto add = [&](const QString &caption, int mode, double db, bool inverted, bool enabled) {
        auto *meter = new ScaleLevelMeter(&panel);
        meter->meter()->setClock([&now] { return now; });
        meter->setRange(-60, 0, 7);
        meter->setInverted(inverted);
        meter->setPeakHold(LevelMeter::PeakHoldMode(mode));
        meter->setWidth(16);
        meter->setCornerRadius(5);
        meter->setMinimumHeight(220);
        if (inverted)
            meter->setColorScheme(QColor(190, 116, 14), QColor(255, 172, 58), Qt::red, 0.5);
        else if (mode != 2)
            meter->setColorScheme(alt2Dark, alt2Colour, Qt::red, 0.67);
        meter->setLevel(db);
        meter->setEnabled(enabled);
        auto *label = new QLabel(caption, &panel);
        label->setAlignment(Qt::AlignHCenter);
        // Read once for both widgets: adding the meter widens the grid, and a second call would
        // put the label one column further on.
        const int column = grid->columnCount();
        grid->addWidget(meter, 0, column, Qt::AlignHCenter);
        grid->addWidget(label, 1, column);
        return meter;
    };
    add(QStringLiteral("mode 0\n-18 dB"), 0, -18, false, true);
    ScaleLevelMeter *falling = add(QStringLiteral("mode 1\nfalling"), 1, -6, false, true);
    // 3 dB lies above the range and maps to 63 / 60 = 1.05, so this meter and the next both start
    // clipped.
    ScaleLevelMeter *clipped = add(QStringLiteral("mode 2\nclipped"), 2, 3, false, true);
    ScaleLevelMeter *released = add(QStringLiteral("mode 1\nclip released"), 1, 3, false, true);
    add(QStringLiteral("disabled"), 1, -20, false, false);
    add(QStringLiteral("inverted\n-15 dB"), 0, -15, true, true);

    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // The test moves the bars, not the real timers.
    for (auto *meter : panel.findChildren<LevelMeter *>())
        meter->findChild<QTimer *>()->stop();
    // 1.2 s later: mode 1 has fallen 14.4 dB below its held peak; 2.4 s: the
    // clip of mode 1 has been released, mode 2 holds it.
    now = 1200;
    // Only this meter is ticked at 1.2 s. Its bar drops from 0.9 to 0.66 while the peak is still
    // held, so the gap between them shows in the picture.
    QMetaObject::invokeMethod(falling->meter(), "onRedrawTimout", Qt::DirectConnection);
    now = 2400;
    QMetaObject::invokeMethod(clipped->meter(), "onRedrawTimout", Qt::DirectConnection);
    QMetaObject::invokeMethod(released->meter(), "onRedrawTimout", Qt::DirectConnection);
    QVERIFY(clipped->meter()->isClipped());
    QVERIFY(!released->meter()->isClipped());
    // An empty result counts as a picture that was not saved.
    QVERIFY(!GuiTest::saveScreenshot(&panel, QStringLiteral("levelmeters-modes")).isEmpty());
}

SORVANE_GUITEST_MAIN(TestLevelMeter)
#include "tst_levelmeter.moc"
