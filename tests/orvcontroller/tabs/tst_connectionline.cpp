// The bracket lines of the stereo-link groups, read from the pixels they
// paint: a straight run along the middle row, a rounded corner and a run up
// the far edge; a left line is the mirror image of a right one. The colour
// is the widget's foreground, which the style sheet sets for ConnectionLine.

#include "connectionline.h"
#include "guitest.h"
#include "stylecolours.h"
#include "stylesheet.h"
#include "widgetresources.h"

#include <QApplication>
#include <QImage>
#include <QtTest>

namespace {

const QColor pen(0, 255, 0);

QImage paint(ConnectionLine &line, const QSize &size)
{
    line.resize(size);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    line.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QImage paintSide(int side, const QSize &size)
{
    ConnectionLine line;
    line.setSide(side);
    QPalette palette = line.palette();
    palette.setColor(line.foregroundRole(), pen);
    line.setPalette(palette);
    return paint(line, size);
}

bool inked(const QImage &image, int x, int y)
{
    return qAlpha(image.pixel(x, y)) > 0;
}

// The inked pixels as text rows, for a failure message.
QString picture(const QImage &image)
{
    QString text;
    for (int y = 0; y < image.height(); ++y) {
        text += QLatin1Char('\n');
        for (int x = 0; x < image.width(); ++x)
            text += inked(image, x, y) ? QLatin1Char('#') : QLatin1Char('.');
    }
    return text;
}

} // namespace

class TestConnectionLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initWidgetResources(); }

    void sidesAndDefault()
    {
        ConnectionLine line;
        QCOMPARE(line.side(), int(ConnectionLine::Left));
        line.setSide(ConnectionLine::Right);
        QCOMPARE(line.side(), int(ConnectionLine::Right));
    }

    // 40 x 30, side 1: line (0, 15)-(34, 15), a quarter arc in
    // (29, 5)-(39, 15), line (39, 10)-(39, 0).
    void rightLineGeometry()
    {
        const QImage image = paintSide(ConnectionLine::Right, QSize(40, 30));
        const QString shown = picture(image);
        for (int x = 0; x <= 34; ++x)
            QVERIFY2(inked(image, x, 15), qPrintable(QStringLiteral("(%1, 15)").arg(x) + shown));
        for (int y = 0; y <= 10; ++y)
            QVERIFY2(inked(image, 39, y), qPrintable(QStringLiteral("(39, %1)").arg(y) + shown));
        // The corner is rounded: its square corner stays empty, the arc
        // passes near the middle of the quarter circle (34 + 3.5, 10 + 3.5).
        QVERIFY2(!inked(image, 39, 15) && !inked(image, 39, 14) && !inked(image, 38, 15), qPrintable(shown));
        bool arc = false;
        for (int x = 36; x <= 38; ++x) {
            for (int y = 12; y <= 14; ++y)
                arc = arc || inked(image, x, y);
        }
        QVERIFY2(arc, qPrintable(shown));
        // Nothing below the middle row, nothing above it left of the arc.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (y > 15 || (y < 15 && x < 33))
                    QVERIFY2(!inked(image, x, y), qPrintable(QStringLiteral("(%1, %2)").arg(x).arg(y) + shown));
            }
        }
        QCOMPARE(image.pixelColor(0, 15), pen);
    }

    // The left line is drawn through the mirror x -> width - x: the right
    // line's column x lands on column 40 - x (its edge column 39 on 1).
    void leftLineIsTheMirrorImage()
    {
        const QImage image = paintSide(ConnectionLine::Left, QSize(40, 30));
        const QString shown = picture(image);
        for (int x = 6; x < 40; ++x)
            QVERIFY2(inked(image, x, 15), qPrintable(QStringLiteral("(%1, 15)").arg(x) + shown));
        for (int y = 0; y <= 10; ++y)
            QVERIFY2(inked(image, 1, y), qPrintable(QStringLiteral("(1, %1)").arg(y) + shown));
        QVERIFY2(!inked(image, 1, 15) && !inked(image, 1, 14) && !inked(image, 2, 15), qPrintable(shown));
        for (int y = 0; y < image.height(); ++y) {
            QVERIFY2(!inked(image, 0, y), qPrintable(shown));
            for (int x = 0; x < image.width(); ++x) {
                if (y > 15 || (y < 15 && x > 7))
                    QVERIFY2(!inked(image, x, y), qPrintable(QStringLiteral("(%1, %2)").arg(x).arg(y) + shown));
            }
        }
    }

    // Odd and even heights: the middle row is (top + bottom) / 2, halves
    // rounded upward.
    void middleRow_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("row");
        QTest::newRow("30 high") << 30 << 15;
        QTest::newRow("31 high") << 31 << 15;
        QTest::newRow("12 high") << 12 << 6;
    }
    void middleRow()
    {
        QFETCH(int, height);
        QFETCH(int, row);
        const QImage image = paintSide(ConnectionLine::Right, QSize(40, height));
        QVERIFY2(inked(image, 0, row), qPrintable(picture(image)));
        QVERIFY2(!inked(image, 0, row - 1) && !inked(image, 0, row + 1), qPrintable(picture(image)));
    }

    void styleSheetColour()
    {
        QWidget parent;
        parent.setStyleSheet(loadStyleSheet());
        auto *line = new ConnectionLine(&parent);
        line->setSide(ConnectionLine::Right);
        parent.resize(40, 30);
        line->ensurePolished();
        const QImage image = paint(*line, QSize(40, 30));
        QCOMPARE(image.pixelColor(0, 15), QColor(baseDark));
    }
};

SORVANE_GUITEST_MAIN(TestConnectionLine)

#include "tst_connectionline.moc"
