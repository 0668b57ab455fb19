/*
 * Checks the size hints of a lamp widget and the pixels it paints, round or square. The pixel
 * tests set the public fields and the size of a lamp, have render grab it on a white background,
 * and probe single points with isLit against the shared colour. The last test shows a panel of
 * labelled lamps and saves a picture of it.
 */
#include "guitest.h"
#include "ledindicator.h"

#include <QHBoxLayout>
#include <QLabel>

#include <memory>

namespace {

const QColor lit(0, 200, 0);

// True when the pixel is (close to) the lamp colour.
bool isLit(const QImage &image, int x, int y)
{
    // Each channel may differ by up to 7, which leaves room for slight blending: green 193 to 207
    // passes, while white fails on red and blue.
    const QColor c = image.pixelColor(x, y);
    return qAbs(c.red() - lit.red()) < 8 && qAbs(c.green() - lit.green()) < 8
           && qAbs(c.blue() - lit.blue()) < 8;
}

QImage render(LedIndicator &lamp)
{
    // A background the lamp colour is never confused with.
    lamp.setAutoFillBackground(true);
    // palette() gives a copy to edit, so the change takes effect only through setPalette.
    QPalette palette = lamp.palette();
    palette.setColor(QPalette::Window, Qt::white);
    lamp.setPalette(palette);
    // grab paints the widget into a pixmap without a window on the screen, so the lamps need no
    // show().
    return lamp.grab().toImage();
}

} // namespace

class TestLedIndicator : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void emptyBrushPaintsNothing();
    void roundLampIsCentred_data();
    void roundLampIsCentred();
    void squareLampFillsTheWidget();
    void screenshot();
};

void TestLedIndicator::construction()
{
    LedIndicator lamp;
    QCOMPARE(lamp.lampSize, QSize(24, 24));
    QCOMPARE(lamp.brush.style(), Qt::NoBrush);
    QVERIFY(!lamp.square);
    QCOMPARE(lamp.sizeHint(), QSize(24, 24));
    QCOMPARE(lamp.minimumSizeHint(), QSize(24, 24));
    // Assigning the field is enough: both hints must follow lampSize with no further call.
    lamp.lampSize = QSize(26, 26);
    QCOMPARE(lamp.sizeHint(), QSize(26, 26));
    QCOMPARE(lamp.minimumSizeHint(), QSize(26, 26));
}

void TestLedIndicator::emptyBrushPaintsNothing()
{
    LedIndicator lamp;
    lamp.resize(24, 24);
    // The brush is left at its default, Qt::NoBrush, so every pixel must keep the white
    // background.
    const QImage image = render(lamp);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(image.pixelColor(x, y), QColor(Qt::white));
}

void TestLedIndicator::roundLampIsCentred_data()
{
    QTest::addColumn<QSize>("widgetSize");
    QTest::addColumn<QPoint>("topLeft");

    // The lamp keeps its default 24 x 24, so the margins are (40 - 24) / 2 = 8 and (30 - 24) / 2 =
    // 3.
    QTest::newRow("40 x 30") << QSize(40, 30) << QPoint(8, 3);
    // The halves 7 / 2 and 3 / 2 are cut to 3 and 1, so the spare pixel falls to the right and the
    // bottom.
    QTest::newRow("odd remainder rounds down") << QSize(31, 27) << QPoint(3, 1);
    QTest::newRow("exact fit") << QSize(24, 24) << QPoint(0, 0);
}

void TestLedIndicator::roundLampIsCentred()
{
    QFETCH(QSize, widgetSize);
    QFETCH(QPoint, topLeft);

    LedIndicator lamp;
    lamp.brush = QBrush(lit);
    lamp.resize(widgetSize);
    const QImage image = render(lamp);
    // 12 is half of the default lamp size; the offsets 1 and 22 below are one pixel in from its
    // first and last pixels, 0 and 23.
    const int cx = topLeft.x() + 12;
    const int cy = topLeft.y() + 12;

    QVERIFY(isLit(image, cx, cy));
    // Just inside each edge of the circle.
    QVERIFY(isLit(image, cx, topLeft.y() + 1));
    QVERIFY(isLit(image, cx, topLeft.y() + 22));
    QVERIFY(isLit(image, topLeft.x() + 1, cy));
    QVERIFY(isLit(image, topLeft.x() + 22, cy));
    // Round: the corners of its square stay clear.
    QVERIFY(!isLit(image, topLeft.x() + 1, topLeft.y() + 1));
    // The middle of this pixel is 10.5 from the centre both ways, about 14.8 along the diagonal
    // and so outside the radius of 12.
    QVERIFY(!isLit(image, topLeft.x() + 22, topLeft.y() + 22));
    // Nothing outside the circle's square.
    if (topLeft.y() > 0)
        QVERIFY(!isLit(image, cx, topLeft.y() - 1));
    // In the exact fit the lamp starts at 0 and there is no pixel before it to probe.
    if (topLeft.x() > 0)
        QVERIFY(!isLit(image, topLeft.x() - 1, cy));
}

void TestLedIndicator::squareLampFillsTheWidget()
{
    LedIndicator lamp;
    lamp.brush = QBrush(lit);
    lamp.square = true;
    lamp.resize(40, 30);
    const QImage image = render(lamp);
    // The corners would stay white if the lamp were round or kept to its 24 x 24 size, so they
    // show that it covers all of 40 x 30.
    for (const QPoint p : {QPoint(0, 0), QPoint(39, 0), QPoint(0, 29), QPoint(39, 29), QPoint(20, 15)})
        QVERIFY2(isLit(image, p.x(), p.y()), qPrintable(QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y())));
}

void TestLedIndicator::screenshot()
{
    QWidget panel;
    auto *layout = new QHBoxLayout(&panel);
    const auto addLamp = [&](const QString &text, const QColor &colour, bool square) {
        // Adding the lamp and its label to the layout makes them children of the panel, which
        // deletes them at the end of the test.
        auto *lamp = new LedIndicator;
        lamp->brush = QBrush(colour);
        lamp->square = square;
        layout->addWidget(new QLabel(text));
        layout->addWidget(lamp);
    };
    addLamp(QStringLiteral("In sync"), QColor(50, 120, 179), false);
    addLamp(QStringLiteral("Out of sync"), QColor(255, 0, 0), false);
    addLamp(QStringLiteral("Peak"), QColor(255, 172, 58), true);
    addLamp(QStringLiteral("RMS"), QColor(0, 200, 0), true);
    panel.resize(panel.sizeHint());
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(!GuiTest::saveScreenshot(&panel, QStringLiteral("ledindicator-round-and-square")).isEmpty());
}

SORVANE_GUITEST_MAIN(TestLedIndicator)
#include "tst_ledindicator.moc"
