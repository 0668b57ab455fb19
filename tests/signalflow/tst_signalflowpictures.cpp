// The preview pictures of the signal-flow boxes rendered into images: their
// bounding rectangles, the fields' brushes read beside the labels, the label
// font and pen, and where the response curve lies on the logarithmic axis
// and the +-20 dB range.
#include "guitest.h"
#include "routingsimulation.h"
#include "scenesupport.h"
#include "signalflowpictures.h"
#include "stylecolours.h"
#include "textcontrast.h"

#include <QPixmap>

#include <cmath>
#include <functional>

namespace {

const QRect previewBounds(0, 0, 65, 30);

// A response on the simulation's grid, `db(f)` dB at f Hz.
GridResult gridResponse(const std::function<double(double)> &db)
{
    GridResult result;
    result.second = RoutingSimulation::gridFrequencies();
    for (double f : qAsConst(result.second))
        result.first.append(std::pow(10.0, db(f) / 20.0) * std::complex<double>(0.6, 0.8));
    return result;
}

// On a white background: the light fields stay above, the curves and
// outlines (antialiased or translucent) fall below.
bool isDark(const QColor &colour)
{
    return colour.value() < 200;
}

// The picture on white.
QImage onWhite(const QPicture &picture)
{
    return SceneSupport::renderPicture(picture, Qt::white);
}

// The rows of column x inside the field's outline that hold curve pixels:
// clearly darker than the field at the top of the column.
QList<int> darkRows(const QImage &image, int x)
{
    const int field = image.pixelColor(x, 4).value();
    QList<int> rows;
    for (int y = 3; y <= 27; ++y) {
        if (image.pixelColor(x, y).value() < field - 40)
            rows.append(y);
    }
    return rows;
}

// The x pixel of frequency f on the preview's axis (20 Hz at x = 1, 20 kHz
// at x = 64).
double axisX(double f)
{
    return 1 + 63 * std::log10(f / 20) / 3;
}

QColor opaque(const QBrush &brush)
{
    return brush.color();
}

} // namespace

class TestSignalFlowPictures : public QObject
{
    Q_OBJECT

private slots:
    void boundingRectangles();
    void limiterLabels_data();
    void limiterLabels();
    void limiterLabelsRead_data();
    void limiterLabelsRead();
    void crossoverFields_data();
    void crossoverFields();
    void crossoverLabelsRead_data();
    void crossoverLabelsRead();
    void labelFontAndPen();
    void flatResponseIsTheMiddleLine();
    void responseBeyondTheRangeIsCut();
    void iconPicture();
};

void TestSignalFlowPictures::boundingRectangles()
{
    const GridResult flat = gridResponse([](double) { return 0.0; });
    QCOMPARE(curvePreviewPicture(flat).boundingRect(), previewBounds);
    for (int type = 0; type <= 4; ++type)
        QCOMPARE(limiterTypePicture(type).boundingRect(), previewBounds);
    QCOMPARE(limiterTypePicture(7).boundingRect(), previewBounds);
    for (int kind = 0; kind <= 5; ++kind)
        QCOMPARE(crossoverPicture(kind, flat).boundingRect(), previewBounds);
    // An empty result still gives the field.
    QCOMPARE(curvePreviewPicture(GridResult()).boundingRect(), previewBounds);
}

void TestSignalFlowPictures::limiterLabels_data()
{
    QTest::addColumn<int>("limiterType");
    QTest::addColumn<QColor>("field"); // invalid: nothing drawn at all

    QTest::newRow("0 Simple") << 0 << opaque(previewOnBrush);
    QTest::newRow("1 2 Band") << 1 << opaque(previewOnBrush);
    QTest::newRow("2 Custom") << 2 << opaque(previewCustomBrush);
    QTest::newRow("3 Off") << 3 << opaque(previewOffBrush);
    QTest::newRow("7 nothing") << 7 << QColor();
    QTest::newRow("-1 nothing") << -1 << QColor();
}

void TestSignalFlowPictures::limiterLabels()
{
    QFETCH(int, limiterType);
    QFETCH(QColor, field);

    const QImage image = SceneSupport::renderPicture(limiterTypePicture(limiterType));
    if (!field.isValid()) {
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(image.pixelColor(x, y).alpha(), 0);
        }
        return;
    }
    QCOMPARE(field.alpha(), 200);
    // Corners inside the rounding and the first and last row above and below
    // the label: the brush, and no outline.
    for (const QPoint &probe : {QPoint(2, 2), QPoint(62, 2), QPoint(2, 27), QPoint(62, 27), QPoint(32, 0), QPoint(32, 29)})
        SIGNALFLOW_COMPARE_COLOUR(image.pixelColor(probe), field);
    // The rounded corner leaves the very corner pixel out.
    QVERIFY(image.pixelColor(0, 0).alpha() < field.alpha());
}

// The limiter labels sit on the translucent coloured fields over the
// element's light shade: each must read as text there (4.5:1 against the
// field beside it).
void TestSignalFlowPictures::limiterLabelsRead_data()
{
    QTest::addColumn<int>("limiterType");
    QTest::newRow("0 Simple on green") << 0;
    QTest::newRow("1 2 Band on green") << 1;
    QTest::newRow("2 Custom on blue") << 2;
    QTest::newRow("3 Off on red") << 3;
}

void TestSignalFlowPictures::limiterLabelsRead()
{
    QFETCH(int, limiterType);
    const QColor element = elementBrush.gradient()->stops().first().second;
    const QImage image = SceneSupport::renderPicture(limiterTypePicture(limiterType), element);
    const QColor field = image.pixelColor(2, 2);
    int letterPixels = 0;
    double contrast = 1.0;
    for (int y = 3; y <= 26; ++y) {
        for (int x = 4; x <= 60; ++x) {
            const double here = GuiTest::contrastRatio(image.pixelColor(x, y), field);
            contrast = std::max(contrast, here);
            if (here >= 4.5)
                ++letterPixels;
        }
    }
    QVERIFY2(contrast >= 4.5,
             qPrintable(QStringLiteral("label contrast %1:1 on %2").arg(contrast, 0, 'f', 2).arg(field.name())));
    // Whole strokes, not a few antialiased specks.
    QVERIFY2(letterPixels > 30, qPrintable(QString::number(letterPixels)));
}

void TestSignalFlowPictures::crossoverFields_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QColor>("field"); // invalid: the picture stays empty
    QTest::addColumn<bool>("outlined");
    QTest::addColumn<bool>("curve");

    QTest::newRow("0 no filter: Off") << 0 << opaque(previewOffBrush) << false << false;
    QTest::newRow("1 FIR") << 1 << opaque(previewOnLightBrush) << true << true;
    QTest::newRow("2 FIR as well") << 2 << opaque(previewOnLightBrush) << true << true;
    QTest::newRow("3 IIR") << 3 << opaque(previewOnLightBrush) << true << true;
    QTest::newRow("4 FIR and IIR") << 4 << opaque(previewCustomLightBrush) << true << true;
    QTest::newRow("5 nothing") << 5 << QColor() << false << false;
}

void TestSignalFlowPictures::crossoverFields()
{
    QFETCH(int, kind);
    QFETCH(QColor, field);
    QFETCH(bool, outlined);
    QFETCH(bool, curve);

    const QPicture picture = crossoverPicture(kind, gridResponse([](double) { return 0.0; }));
    const QImage image = SceneSupport::renderPicture(picture);
    if (!field.isValid()) {
        QVERIFY(picture.isNull());
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(image.pixelColor(x, y).alpha(), 0);
        }
        return;
    }
    SIGNALFLOW_COMPARE_COLOUR(image.pixelColor(4, 4), field);
    SIGNALFLOW_COMPARE_COLOUR(image.pixelColor(60, 25), field);
    // Off fills the whole picture; the others sit inside a one-pixel margin
    // with a dark outline.
    const QImage white = onWhite(picture);
    if (outlined) {
        QCOMPARE(image.pixelColor(32, 0).alpha(), 0);
        QVERIFY(isDark(white.pixelColor(32, 1)));
    } else {
        SIGNALFLOW_COMPARE_COLOUR(image.pixelColor(32, 0), field);
    }
    // The 0 dB curve across the middle, left of the label.
    const QList<int> rows = darkRows(white, 6);
    QCOMPARE(!rows.isEmpty(), curve);
    if (curve) {
        for (int row : rows)
            QVERIFY2(row >= 13 && row <= 16, qPrintable(QString::number(row)));
    }
}

// The crossover labels sit on a light translucent field over the element's
// light shade, with the response drawn across them: they must read as text
// (4.5:1 against the field) and stay whole where the curve crosses them.
void TestSignalFlowPictures::crossoverLabelsRead_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("FIR") << 1;
    QTest::newRow("IIR") << 3;
}

void TestSignalFlowPictures::crossoverLabelsRead()
{
    QFETCH(int, kind);
    const QColor element = elementBrush.gradient()->stops().first().second;
    // Far below the preview's range the curve is cut away: only the label.
    const QImage label = SceneSupport::renderPicture(crossoverPicture(kind, gridResponse([](double) { return -60.0; })), element);
    const QImage crossed = SceneSupport::renderPicture(crossoverPicture(kind, gridResponse([](double) { return 0.0; })), element);
    const QColor field = label.pixelColor(6, 15);
    double contrast = 1.0;
    int letterPixels = 0;
    QStringList crossedLetters;
    for (int y = 3; y <= 26; ++y) {
        for (int x = 10; x <= 54; ++x) {
            const double here = GuiTest::contrastRatio(label.pixelColor(x, y), field);
            contrast = std::max(contrast, here);
            // A letter's core pixel looks the same with the curve under it.
            if (here >= 4.5) {
                ++letterPixels;
                if (!SceneSupport::near(crossed.pixelColor(x, y), label.pixelColor(x, y)))
                    crossedLetters << QStringLiteral("(%1, %2)").arg(x).arg(y);
            }
        }
    }
    QVERIFY2(contrast >= 4.5,
             qPrintable(QStringLiteral("label contrast %1:1 on %2").arg(contrast, 0, 'f', 2).arg(field.name())));
    QVERIFY2(letterPixels > 20, qPrintable(QString::number(letterPixels)));
    QVERIFY2(crossedLetters.isEmpty(), qPrintable(QStringLiteral("the curve covers ") + crossedLetters.join(QLatin1Char(' '))));
}

void TestSignalFlowPictures::labelFontAndPen()
{
    QImage image(65, 30, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::blue);
    drawPreviewLabel(&painter, QStringLiteral("Custom"), QRectF(0, 0, 65, 30));
    QCOMPARE(painter.font().family(), QStringLiteral("Helvetica"));
    QCOMPARE(painter.font().pointSize(), 11);
    QCOMPARE(painter.font().weight(), int(QFont::Bold));
    QVERIFY(!painter.font().italic());
    // White letters on a dark field, dark ones on a light field.
    QCOMPARE(painter.pen().color(), QColor(Qt::white));
    QCOMPARE(painter.brush().color(), QColor(Qt::blue));
    painter.end();
    SIGNALFLOW_COMPARE_COLOUR(image.pixelColor(2, 2), QColor(Qt::blue));

    image.fill(Qt::transparent);
    painter.begin(&image);
    painter.setBrush(previewOnBrush);
    drawPreviewLabel(&painter, QStringLiteral("Simple"), QRectF(0, 0, 65, 30));
    QCOMPARE(painter.pen().color(), elementTextColour);
}

void TestSignalFlowPictures::flatResponseIsTheMiddleLine()
{
    const QPicture picture = curvePreviewPicture(gridResponse([](double) { return 0.0; }));
    // The field: near white inside a dark outline on the rectangle one
    // pixel in (antialiased: it shades the rows on either side of y = 1).
    const QImage transparent = SceneSupport::renderPicture(picture);
    QVERIFY(transparent.pixelColor(32, 6).value() > 240);
    QCOMPARE(transparent.pixelColor(32, 6).alpha(), 255);
    QVERIFY(transparent.pixelColor(32, 0).alpha() < 255);
    const QImage image = onWhite(picture);
    QVERIFY(isDark(image.pixelColor(32, 0)) || isDark(image.pixelColor(32, 1)));
    // The line runs at the middle (y = 15) across the clip rectangle
    // (x = 4 to 61 and its pen's pixel of slack); the grid ends at 19.6 kHz.
    for (int x = 5; x <= 60; ++x) {
        const QList<int> rows = darkRows(image, x);
        QVERIFY2(!rows.isEmpty(), qPrintable(QStringLiteral("column %1").arg(x)));
        for (int row : rows)
            QVERIFY2(row >= 14 && row <= 15, qPrintable(QStringLiteral("column %1 row %2").arg(x).arg(row)));
    }
}

void TestSignalFlowPictures::responseBeyondTheRangeIsCut()
{
    // +30 dB up to 1 kHz, -10 dB above: the first part lies above the
    // clip rectangle, the second a quarter of the height below the middle.
    const QImage image = onWhite(curvePreviewPicture(gridResponse([](double f) { return f < 1000 ? 30.0 : -10.0; })));
    const int step = int(std::ceil(axisX(1000)));
    for (int x = 5; x < step - 1; ++x)
        QVERIFY2(darkRows(image, x).isEmpty(), qPrintable(QStringLiteral("column %1").arg(x)));
    for (int x = step + 2; x <= 60; ++x) {
        const QList<int> rows = darkRows(image, x);
        QVERIFY2(!rows.isEmpty(), qPrintable(QStringLiteral("column %1").arg(x)));
        // -10 dB: a quarter of the 28-pixel field below the middle.
        for (int row : rows)
            QVERIFY2(row >= 21 && row <= 22, qPrintable(QStringLiteral("column %1 row %2").arg(x).arg(row)));
    }
}

void TestSignalFlowPictures::iconPicture()
{
    QPixmap pixmap(32, 24);
    pixmap.fill(Qt::green);
    const QPicture picture = pixmapPicture(pixmap);
    QCOMPARE(picture.boundingRect(), QRect(0, 0, 32, 24));
    const QImage image = SceneSupport::renderPicture(picture);
    SIGNALFLOW_COMPARE_COLOUR(image.pixelColor(0, 0), QColor(Qt::green));
    SIGNALFLOW_COMPARE_COLOUR(image.pixelColor(31, 23), QColor(Qt::green));
}

SORVANE_GUITEST_MAIN(TestSignalFlowPictures)
#include "tst_signalflowpictures.moc"
