/*
 * Checks the values setUpPlotStyle() puts into the shared UiStyle instance, and the marker icons
 * it loads from the resources. The tests depend on their order: the first one needs an instance
 * that has not been set up, calls setUpPlotStyle() itself, and the later ones read what it left
 * there. Icons are compared pixel by pixel with their source images, both sides brought to one
 * format by asImage() and viaPixmap(). MarkerSheet draws the whole set for the saved pictures.
 */
#include "guitest.h"
#include "plotstyle.h"
#include "stylecolours.h"
#include "uistyle.h"

#include <QPainter>

namespace {

// All marker icons on the plot canvas colour: normal images in the top row,
// hover images below, drawn `zoom` times larger without smoothing.
class MarkerSheet : public QWidget
{
public:
    explicit MarkerSheet(int zoom)
        : m_zoom(zoom)
    {
        // Room for 20 columns of 25 after a margin of 8: 508 by 62 at zoom 1, 2032 by 248 at zoom
        // 4.
        resize(zoom * (8 + 20 * 25), zoom * 62);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const UiStyle &style = UiStyle::instance();
        QPainter painter(this);
        painter.fillRect(rect(), complementBlack);
        // From here on positions are in unzoomed units; the background above was filled in widget
        // units.
        painter.scale(m_zoom, m_zoom);
        for (int i = 0; i < style.markerIcons.size(); ++i) {
            const QIcon &icon = style.markerIcons.at(i);
            const int size = style.markerIconSize();
            // The extra 3 centres a 15 wide icon over the 21 wide hover image below it: (21 - 15)
            // / 2.
            painter.drawPixmap(8 + i * 25 + 3, 8, icon.pixmap(size, QIcon::Normal, QIcon::Off));
            const QSize hover(style.markerSize(), style.markerSize());
            painter.drawPixmap(8 + i * 25, 32, icon.pixmap(hover, QIcon::Active, QIcon::Off));
        }
    }

private:
    int m_zoom;
};

// Both sides through a pixmap, which premultiplies the alpha.
QImage viaPixmap(const QImage &image)
{
    return QPixmap::fromImage(image).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Brings an icon's pixmap to the same format as viaPixmap(), since images of different formats do
// not compare equal.
QImage asImage(const QPixmap &pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

class TestPlotStyle : public QObject
{
    Q_OBJECT

private slots:
    // Has to stay the first slot: Qt Test runs them in the order of declaration, and this one
    // needs the style before setUpPlotStyle().
    void penTakenBeforeStartUpKeepsItsValue();
    void startUpValues();
    void markerIcons_data();
    void markerIcons();
    void runningTwiceChangesNothing();
    void screenshot();
};

// Runs first: until now nobody has set up the style.
void TestPlotStyle::penTakenBeforeStartUpKeepsItsValue()
{
    QVERIFY(UiStyle::instance().markerIcons.isEmpty());
    // A copy, not a reference: a plot that took its pen early keeps the old colour when the shared
    // style changes.
    const QPen gridOfAnEarlyPlot = UiStyle::instance().gridPen;
    setUpPlotStyle();
    QCOMPARE(gridOfAnEarlyPlot.color(), QColor(30, 30, 30));
    QVERIFY(UiStyle::instance().gridPen.color() != QColor(30, 30, 30));
}

void TestPlotStyle::startUpValues()
{
    const UiStyle &style = UiStyle::instance();

    QCOMPARE(style.gridPen.color(), QColor(64, 64, 64, 100));
    QCOMPARE(style.gridPen.width(), 1);
    QCOMPARE(style.gridPen.style(), Qt::SolidLine);

    QCOMPARE(style.sumPen.brush(), QBrush(complementWhite, Qt::SolidPattern));
    QCOMPARE(style.sumPen.width(), 2);
    QCOMPARE(style.sumPen.style(), Qt::SolidLine);
    QCOMPARE(style.sumPen.capStyle(), Qt::SquareCap);
    QCOMPARE(style.sumPen.joinStyle(), Qt::BevelJoin);

    QCOMPARE(style.markerSize(), 21);
    QCOMPARE(style.markerIconSize(), 15);
    QCOMPARE(style.markerIcons.size(), 20);
    QCOMPARE(style.meterBackground(), QBrush(QColor(0, 0, 0), Qt::SolidPattern));

    // What the start-up leaves alone.
    QCOMPARE(style.bandPen.color(), QColor::fromHsv(232, 163, 200));
    QCOMPARE(style.bandBrush.color(), QColor::fromHsv(232, 163, 200, 50));
    QCOMPARE(style.meterLowColour(), QColor(0, 200, 0));
    QCOMPARE(style.meterMidColour(), QColor(255, 255, 0));
    QCOMPARE(style.meterHighColour(), QColor(255, 0, 0));
}

void TestPlotStyle::markerIcons_data()
{
    QTest::addColumn<int>("number");
    // Both ends of the range and the steps between one and two digits, where a wrong file name or
    // index would show.
    for (int n : {1, 2, 9, 10, 11, 19, 20})
        QTest::addRow("marker %d", n) << n;
}

void TestPlotStyle::markerIcons()
{
    QFETCH(int, number);
    const QImage circle(QStringLiteral("://resources/eqmarkers/circle%1.png").arg(number));
    const QImage hover(QStringLiteral("://resources/eqmarkers/hover-%1.png").arg(number));
    QCOMPARE(circle.size(), QSize(15, 15));
    QCOMPARE(hover.size(), QSize(21, 21));

    // Files are numbered from 1 and the list from 0, so marker 10 is at index 9.
    const QIcon &icon = UiStyle::instance().markerIcons.at(number - 1);
    QCOMPARE(asImage(icon.pixmap(15, QIcon::Normal, QIcon::Off)), viaPixmap(circle));
    QCOMPARE(asImage(icon.pixmap(QSize(21, 21), QIcon::Active, QIcon::Off)), viaPixmap(hover));
    // Each number is drawn apart: neighbours differ.
    const QImage next(QStringLiteral("://resources/eqmarkers/circle%1.png").arg(number % 20 + 1));
    // The number wraps at the end: 9 is compared with 10, and 20 with 20 % 20 + 1 = 1.
    QVERIFY(next != circle);
}

void TestPlotStyle::runningTwiceChangesNothing()
{
    // Copied before the second call, so that there is an old value to compare with.
    const QPen grid = UiStyle::instance().gridPen;
    setUpPlotStyle();
    QCOMPARE(UiStyle::instance().gridPen, grid);
    // Icons appended again instead of replaced would make this 40.
    QCOMPARE(UiStyle::instance().markerIcons.size(), 20);
}

void TestPlotStyle::screenshot()
{
    for (int zoom : {1, 4}) {
        MarkerSheet sheet(zoom);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // Each zoom needs a name of its own, or the second picture would be saved under the name
        // of the first.
        const QString name = zoom == 1 ? QStringLiteral("eqmarkers") : QStringLiteral("eqmarkers-zoomed");
        QVERIFY(!GuiTest::saveScreenshot(&sheet, name).isEmpty());
    }
}

SORVANE_GUITEST_MAIN(TestPlotStyle)
#include "tst_plotstyle.moc"
