// The input tab of a controller window and the tick-only scale draw of its
// meter rows.

#include "guitest.h"
#include "nolabelscaledraw.h"
#include "ochelper.h"

#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>

#include <QImage>
#include <QtTest>

namespace {

// A vertical scale of the meters' range rendered into a transparent image.
QImage renderScale(QwtScaleDraw *draw)
{
    QwtScaleWidget scale(QwtScaleDraw::LeftScale);
    scale.setScaleDraw(draw);
    scale.setBorderDist(10, 10);
    scale.setScaleDiv(OcHelper::scaleDiv(-60, 0, 10, 1, 0));
    scale.resize(60, 300);
    QImage image(scale.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    scale.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// How many columns of the image carry any painted pixel.
int paintedColumns(const QImage &image)
{
    int columns = 0;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                ++columns;
                break;
            }
        }
    }
    return columns;
}

// The longest run of painted pixels down one column.
int longestVerticalRun(const QImage &image)
{
    int longest = 0;
    for (int x = 0; x < image.width(); ++x) {
        int run = 0;
        for (int y = 0; y < image.height(); ++y) {
            run = qAlpha(image.pixel(x, y)) > 0 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

} // namespace

class TestOcTabInput : public QObject
{
    Q_OBJECT

private slots:
    void noLabelScaleDrawLabels_data();
    void noLabelScaleDrawLabels();
    void noLabelScaleDrawPaintsTicksOnly();
};

void TestOcTabInput::noLabelScaleDrawLabels_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("major") << -60.0;
    QTest::newRow("positive") << 10.0;
    QTest::newRow("fraction") << -12.5;
}

void TestOcTabInput::noLabelScaleDrawLabels()
{
    QFETCH(double, value);
    const OcHelper::NoLabelScaleDraw draw;
    QVERIFY(draw.label(value).isEmpty());
}

// A plain scale draw paints labels beside its ticks and a backbone down the
// scale; the tick-only draw keeps to the ticks' few columns.
void TestOcTabInput::noLabelScaleDrawPaintsTicksOnly()
{
    const QImage plain = renderScale(new QwtScaleDraw);
    const QImage ticks = renderScale(new OcHelper::NoLabelScaleDraw);
    QVERIFY2(longestVerticalRun(plain) > 250, qPrintable(QString::number(longestVerticalRun(plain))));
    QVERIFY2(longestVerticalRun(ticks) < 10, qPrintable(QString::number(longestVerticalRun(ticks))));
    const int tickLength = int(QwtScaleDraw().maxTickLength()) + 1;
    QVERIFY2(paintedColumns(plain) > tickLength + 5, qPrintable(QString::number(paintedColumns(plain))));
    QVERIFY2(paintedColumns(ticks) > 0, "no ticks painted");
    QVERIFY2(paintedColumns(ticks) <= tickLength, qPrintable(QString::number(paintedColumns(ticks))));
}

SORVANE_GUITEST_MAIN(TestOcTabInput)

#include "tst_octabinput.moc"
