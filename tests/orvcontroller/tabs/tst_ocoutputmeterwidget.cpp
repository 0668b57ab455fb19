// The meter column of one output: its three meters and their scales, and
// what one monitoring value does to meters and lamps, with the widget
// enabled and disabled; pictures under the application style sheet.

#include "guitest.h"
#include "ledindicator.h"
#include "levelmeter.h"
#include "monitoringdata.h"
#include "ocoutputmeterwidget.h"
#include "scalelevelmeter.h"
#include "stylecolours.h"
#include "stylesheet.h"
#include "tabfixture.h"
#include "widgetresources.h"

#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_map.h>
#include <qwt_scale_widget.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace TabFixture;

namespace {

// Looks up the widget's children by object name, so the tests can read meters and lamps that have
// no accessor here. The pointers are borrowed: the widget owns the children and must outlive this
// struct.
struct Parts
{
    explicit Parts(OcOutputMeterWidget &widget)
        : level(widget.findChild<ScaleLevelMeter *>(QStringLiteral("outLevelMeter")))
        , limiter(widget.findChild<ScaleLevelMeter *>(QStringLiteral("limiterMeter")))
        , temp(widget.findChild<ScaleLevelMeter *>(QStringLiteral("tempMeter")))
        , peakLamp(widget.findChild<LedIndicator *>(QStringLiteral("peakLimLed")))
        , rmsLamp(widget.findChild<LedIndicator *>(QStringLiteral("rmsLimLed")))
    {
    }
    // findChild gives null for a name or type that does not match, so this has to hold before a
    // pointer is followed; form() checks it.
    bool complete() const { return level && limiter && temp && peakLamp && rmsLamp; }

    ScaleLevelMeter *level;
    ScaleLevelMeter *limiter;
    ScaleLevelMeter *temp;
    LedIndicator *peakLamp;
    LedIndicator *rmsLamp;
};

// Asks the scale's own draw object for the text of each major tick, so a custom label such as the
// rich-text 0 dB is seen as the scale would show it, markup included.
QStringList labels(const ScaleLevelMeter *meter)
{
    QStringList texts;
    const QwtScaleDraw *draw = meter->scale()->scaleDraw();
    for (double value : draw->scaleDiv().ticks(QwtScaleDiv::MajorTick))
        texts << draw->label(value).text();
    return texts;
}

// Colour of a lit lamp; a dark one is painted in complementBlack.
const QColor red(255, 0, 0);

} // namespace

class TestOcOutputMeterWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initWidgetResources(); }
    // Qt Test calls this after each test function and each data row. It takes off the
    // application-wide style sheet that screenshots() sets, which would otherwise carry over into
    // later tests.
    void cleanup() { qApp->setStyleSheet(QString()); }

    void form()
    {
        OcOutputMeterWidget widget;
        const Parts parts(widget);
        QVERIFY(parts.complete());
        QCOMPARE(widget.objectName(), QStringLiteral("OcOutputMeterWidget"));
        QCOMPARE(widget.windowTitle(), QStringLiteral("Form"));
        QCOMPARE(widget.size(), QSize(210, 262));

        QCOMPARE(parts.level->rangeLow(), -60.0);
        QCOMPARE(parts.level->rangeHigh(), 0.0);
        QCOMPARE(labels(parts.level), (QStringList{"-60", "-50", "-40", "-30", "-20", "-10", "<h3>0 dB</h3>"}));
        QCOMPARE(parts.level->toolTip(), QStringLiteral("Output Level"));

        // Inverted: the empty bar is 0 dB, the full one -12 dB.
        QVERIFY(parts.limiter->isInverted());
        // The low end is the larger number here. shown() still works with such a range: a
        // half-full bar gives 0 + 0.5 * (-12 - 0) = -6 dB.
        QCOMPARE(parts.limiter->rangeLow(), 0.0);
        QCOMPARE(parts.limiter->rangeHigh(), -12.0);
        const QwtScaleDiv reduction = parts.limiter->scale()->scaleDraw()->scaleDiv();
        // The ticks come in ascending order although the meter is inverted, and labels() follows
        // the same order.
        QCOMPARE(reduction.ticks(QwtScaleDiv::MajorTick), (QList<double>{-12, -6, 0}));
        QCOMPARE(reduction.ticks(QwtScaleDiv::MediumTick), (QList<double>{-9, -3}));
        QCOMPARE(labels(parts.limiter), (QStringList{"-12", "-6", "0"}));
        QCOMPARE(parts.limiter->toolTip(), QStringLiteral("Gain Reduction"));
        QCOMPARE(parts.limiter->contentsMargins(), QMargins(1, 0, 0, 0));

        // 0 to 255 on the bar, 0 to 100 on the scale.
        QCOMPARE(parts.temp->rangeLow(), 0.0);
        QCOMPARE(parts.temp->rangeHigh(), 255.0);
        const QwtScaleDiv temp = parts.temp->scale()->scaleDraw()->scaleDiv();
        QCOMPARE(temp.ticks(QwtScaleDiv::MajorTick), (QList<double>{0, 100}));
        QCOMPARE(temp.ticks(QwtScaleDiv::MediumTick), (QList<double>{50}));
        QCOMPARE(temp.ticks(QwtScaleDiv::MinorTick), (QList<double>{25, 75}));
        // With no peak hold and no animation the bar takes a new value at once, which the later
        // tests rely on when they read level() straight after setting it.
        QCOMPARE(parts.temp->meter()->peakHold(), LevelMeter::NoPeakHold);
        QVERIFY(!parts.temp->meter()->isAnimating());
        QCOMPARE(parts.temp->height(), 60);
        QCOMPARE(parts.temp->toolTip(), QStringLiteral("RMS"));

        QVERIFY(parts.peakLamp->square);
        QVERIFY(parts.rmsLamp->square);
        QCOMPARE(parts.peakLamp->contentsMargins(), QMargins(40, 6, 0, 0));
        QCOMPARE(parts.rmsLamp->contentsMargins(), QMargins(26, 0, 0, 0));
        QCOMPARE(parts.peakLamp->minimumHeight(), 16);
        QCOMPARE(parts.peakLamp->maximumHeight(), 16);
        QCOMPARE(parts.rmsLamp->maximumHeight(), 10);
        QCOMPARE(parts.peakLamp->toolTip(), QStringLiteral("Peak Limiter"));
        QCOMPARE(parts.rmsLamp->toolTip(), QStringLiteral("RMS Limiter"));
        // Unpainted until the first value.
        QCOMPARE(parts.peakLamp->brush.style(), Qt::NoBrush);
        QCOMPARE(parts.rmsLamp->brush.style(), Qt::NoBrush);
    }

    void monitoringValues_data()
    {
        // The first five columns are the input, the other four the expected result. Level and the
        // two factors are linear amplitudes, the results are in dB: 20 * log10(0.5) is about
        // -6.02.
        QTest::addColumn<double>("level");
        QTest::addColumn<float>("peak");
        QTest::addColumn<float>("rms");
        QTest::addColumn<int>("temp");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<double>("levelDb");     // what the level meter shows
        QTest::addColumn<double>("reductionDb"); // what the limiter meter shows
        QTest::addColumn<bool>("peakLit");
        QTest::addColumn<bool>("rmsLit");

        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("full scale, no limiting") << 1.0 << 1.0f << 1.0f << 0 << true << 0.0 << 0.0 << false << false;
        // 20 * log10(0.001) is -60, exactly the low end of the level meter.
        QTest::newRow("level 0.001 at the bottom") << 0.001 << 1.0f << 1.0f << 0 << true << -60.0 << 0.0 << false
                                                   << false;
        // The limiter meter shows the product of both factors, here 1.0 * 0.5. The expected
        // reduction is computed in float like the factors: near -40 dB neighbouring floats lie
        // about 4e-6 apart, more than the 1e-6 tolerance in monitoringValues().
        QTest::newRow("RMS limiter halves the amplitude")
            << 0.5 << 1.0f << 0.5f << 128 << true << 20 * std::log10(0.5) << double(20.0f * std::log10(0.5f))
            << false << true;
        // The meter already shows about -0.04 dB while the lamp is dark, so lamp and meter do not
        // start at the same point. With the next row this places the lamp's threshold between
        // 0.989 and 0.995.
        QTest::newRow("peak limiter at 0.995 stays dark")
            << 0.5 << 0.995f << 1.0f << 0 << true << 20 * std::log10(0.5) << double(20.0f * std::log10(0.995f))
            << false << false;
        QTest::newRow("both limiters just below 0.99")
            << 0.5 << 0.989f << 0.989f << 255 << true << 20 * std::log10(0.5)
            << double(20.0f * std::log10(0.989f * 0.989f)) << true << true;
        // 0.5 * 0.5 = 0.25 is about -12.04 dB, slightly past the end of the scale, and is expected
        // unclamped.
        QTest::newRow("disabled: meters move, lamps stay dark")
            << 0.5 << 0.5f << 0.5f << 128 << false << 20 * std::log10(0.5) << double(20.0f * std::log10(0.25f))
            << false << false;
        // More than 12 dB of reduction overfills the inverted bar.
        QTest::newRow("reduction beyond the scale")
            << 0.1 << 0.1f << 0.1f << 0 << true << -20.0 << double(20.0f * std::log10(0.1f * 0.1f)) << true << true;
        // The logarithm of zero is minus infinity; the meter is expected to stop at its full bar,
        // -12 dB, unlike the finite -40 dB of the row above, which overfills it.
        QTest::newRow("a factor of zero") << 0.1 << 0.0f << 1.0f << 0 << true << -20.0 << -12.0 << true << false;
        // A level of zero has no finite dB value either and rests at the low end, -60 dB.
        QTest::newRow("silence") << 0.0 << 1.0f << 1.0f << 0 << true << -60.0 << 0.0 << false << false;
        // The meters ignore a level that is not a number (they keep the
        // empty bar of a fresh widget); no lamp lights on one.
        QTest::newRow("not a number") << nan << float(nan) << float(nan) << 0 << true << -60.0 << 0.0 << false
                                      << false;
        // The product of the factors is not a number, so the limiter meter stays at 0 dB, yet each
        // lamp is judged by its own factor and the RMS lamp lights.
        QTest::newRow("peak factor not a number, RMS limiting")
            << 1.0 << float(nan) << 0.5f << 0 << true << 0.0 << 0.0 << false << true;
    }
    void monitoringValues()
    {
        QFETCH(double, level);
        QFETCH(float, peak);
        QFETCH(float, rms);
        QFETCH(int, temp);
        QFETCH(bool, enabled);
        QFETCH(double, levelDb);
        QFETCH(double, reductionDb);
        QFETCH(bool, peakLit);
        QFETCH(bool, rmsLit);

        // A fresh widget for each row: the rows that are not a number expect the empty bars of a
        // meter that has had no value.
        OcOutputMeterWidget widget;
        // Set before the value arrives, so the row tests what a message does to a widget that is
        // already disabled.
        widget.setEnabled(enabled);
        const Parts parts(widget);
        widget.setMonitoringValues(level, status(peak, rms, quint8(temp)));

        QVERIFY2(std::abs(shown(parts.level) - levelDb) < 1e-9,
                 qPrintable(QStringLiteral("%1 dB").arg(shown(parts.level))));
        QVERIFY2(std::abs(shown(parts.limiter) - reductionDb) < 1e-6,
                 qPrintable(QStringLiteral("%1 dB").arg(shown(parts.limiter))));
        // The raw byte over 255, not the 0 to 100 of the scale: 128 gives about 0.502.
        QCOMPARE(parts.temp->meter()->level(), temp / 255.0);
        QCOMPARE(parts.peakLamp->brush.color(), peakLit ? red : QColor(complementBlack));
        QCOMPARE(parts.rmsLamp->brush.color(), rmsLit ? red : QColor(complementBlack));
        QCOMPARE(parts.peakLamp->brush.style(), Qt::SolidPattern);
        QCOMPARE(parts.rmsLamp->brush.style(), Qt::SolidPattern);
    }

    // A lamp follows each message; the third meter shows every value as it
    // comes (no fall).
    void lampsAndThirdMeterFollowEachMessage()
    {
        OcOutputMeterWidget widget;
        const Parts parts(widget);
        widget.setMonitoringValues(1.0, status(0.5f, 0.5f, 200));
        QCOMPARE(parts.peakLamp->brush.color(), red);
        // The same widget gets a record without limiting, so both lamps must go dark again and the
        // third meter must drop from 200 / 255 to 0 at once.
        widget.setMonitoringValues(1.0, tOutputStatus::neutral());
        QCOMPARE(parts.peakLamp->brush.color(), QColor(complementBlack));
        QCOMPARE(parts.rmsLamp->brush.color(), QColor(complementBlack));
        QCOMPARE(parts.temp->meter()->level(), 0.0);
        widget.setEnabled(false);
        widget.setMonitoringValues(1.0, status(0.5f, 0.5f, 200));
        QCOMPARE(parts.peakLamp->brush.color(), QColor(complementBlack));
        QCOMPARE(parts.temp->meter()->level(), 200 / 255.0);
    }

    // 255 fills the third meter up to the 100 of its scale, 128 about half.
    void thirdMeterAlignsWithItsScale()
    {
        OcOutputMeterWidget widget;
        widget.setStyleSheet(loadStyleSheet());
        // The widget has to be shown first, since the positions read below depend on a finished
        // layout.
        QVERIFY(GuiTest::showActive(&widget));
        const Parts parts(widget);
        const QwtScaleMap map = parts.temp->scale()->scaleDraw()->scaleMap();
        const LevelMeter *bar = parts.temp->meter();
        // Bar and scale are different child widgets, so both are mapped into the coordinates of
        // the ScaleLevelMeter before they are compared.
        const QRect barRect = bar->contentsRect().translated(bar->mapTo(parts.temp, QPoint()));
        // The scale map turns a scale value into a position within the scale widget. It is rounded
        // to a whole pixel, hence the tolerance of one pixel below.
        const int top = parts.temp->scale()->mapTo(parts.temp, QPoint(0, int(std::lround(map.transform(100))))).y();
        const int bottom = parts.temp->scale()->mapTo(parts.temp, QPoint(0, int(std::lround(map.transform(0))))).y();
        QVERIFY2(std::abs(top - barRect.top()) <= 1, qPrintable(QStringLiteral("%1 %2").arg(top).arg(barRect.top())));
        // Compared with top + height, the edge just below the bar, because QRect::bottom() is one
        // less: top 10 and height 50 give an edge at 60 but a bottom() of 59.
        QVERIFY2(std::abs(bottom - (barRect.top() + barRect.height())) <= 1,
                 qPrintable(QStringLiteral("%1 %2").arg(bottom).arg(barRect.bottom())));
    }

    void screenshots()
    {
        qApp->setStyleSheet(loadStyleSheet());
        QWidget frame;
        frame.setObjectName(QStringLiteral("frame"));
        auto *layout = new QHBoxLayout(&frame);
        // The last two records and levels are equal; those two columns differ just in being
        // enabled or not. 0.6 * 0.4 = 0.24 is about -12.4 dB, a little more than the limiter scale
        // holds.
        const tOutputStatus records[] = {status(1.0f, 1.0f, 100), status(0.6f, 1.0f, 180), status(0.6f, 0.4f, 255),
                                         status(0.6f, 0.4f, 255)};
        // 1.4 is about +2.9 dB, above the 0 dB end of the level meter.
        const double levels[] = {0.05, 0.8, 1.4, 1.4};
        for (int i = 0; i < 4; ++i) {
            auto *widget = new OcOutputMeterWidget(&frame);
            widget->setEnabled(i < 3);
            layout->addWidget(widget);
            widget->setMonitoringValues(levels[i], records[i]);
        }
        frame.resize(frame.sizeHint().width(), 300);
        QVERIFY(GuiTest::showActive(&frame));
        // Checks that saving gave a non-empty result; the picture itself is not compared with
        // anything here.
        QVERIFY(!GuiTest::saveScreenshot(&frame, QStringLiteral("ocoutputmeterwidget_lamps")).isEmpty());
    }
};

SORVANE_GUITEST_MAIN(TestOcOutputMeterWidget)

#include "tst_ocoutputmeterwidget.moc"
