// The scale labels' text engines draw what Qwt's own engines draw: the rich
// "0 dB" heading from a kept layout and the numbers with kept margins and
// kept lines, pixel for pixel, at the screen's resolution (the cached path) and at another
// (Qwt's path); a changed text, font, colour or width after a cached draw
// gives the new picture, not the kept one.

#include "cachedplaintextengine.h"
#include "cachedrichtextengine.h"
#include "nobackbonescaledraw.h"
#include "ochelper.h"
#include "picturediff.h"
#include "scaleimage.h"
#include "sliderscaledraw.h"

#include <qwt_scale_widget.h>
#include <qwt_text_engine.h>

#include <QApplication>
#include <QDesktopWidget>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QtTest>

namespace {

// The rich-text tests share this heading, and layoutsAreBounded draws the same text once more as
// the first of its hundred, where i is 0. A QString can be built at namespace scope before the
// application object exists. A QFont could not, which is why fonts come from a function below.
const QString heading = QStringLiteral("<h3>0 dB</h3>");

// An image at the screen's logical resolution unless another is asked for,
// white, the label drawn into the rectangle at (5, 5).
QImage drawText(const QwtTextEngine &engine, const QString &text, const QFont &font, int flags, const QSize &box,
                QColor pen = Qt::black, int dpi = 0)
{
    // A dpi of 0 stands for the screen's horizontal logical resolution, which is then used for
    // both axes. At that resolution the tests expect a point-sized label to be kept.
    if (dpi == 0)
        dpi = QApplication::desktop()->logicalDpiX();
    // The box starts at (5, 5) and the image is 10 pixels larger each way, so ink that strays up
    // to 5 pixels outside the box still counts in the comparison. A box of 60 x 30 gives an image
    // of 70 x 40.
    QImage image(box + QSize(10, 10), QImage::Format_ARGB32_Premultiplied);
    // The image stores whole dots per metre and rounds again when asked for its dpi: 96 / 0.0254 =
    // 3779.5 is stored as 3780, and 3780 * 0.0254 = 96.01 reads as 96. This must come before the
    // painter gets its font, since point sizes become pixels by the device's resolution.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(pen);
    engine.draw(&painter, QRectF(QPointF(5, 5), QSizeF(box)), flags, text);
    return image;
}

// As drawText, the rectangle at a fractional place under a world transform
// that moves by a fraction of a pixel, as a scale draw places its labels,
// in the given layout direction.
QImage drawPlaced(const QwtTextEngine &engine, const QString &text, const QFont &font, int flags, const QRectF &box,
                  const QPointF &shift, Qt::LayoutDirection direction = Qt::LeftToRight, int dpi = 0)
{
    if (dpi == 0)
        dpi = QApplication::desktop()->logicalDpiX();
    // The size is rounded first: a box of 23.3 x 15.7 gives 23 x 16 and an image of 43 x 36. The
    // 20 spare pixels have to hold both the box's own offset and the shift, for instance 4.25 +
    // 3.37 = 7.62 pixels on the left.
    QImage image(box.size().toSize() + QSize(20, 20), QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    // With a right-to-left painter Qt swaps left and right alignment unless Qt::AlignAbsolute is
    // given, so the direction decides where the label lands even for plain digits.
    painter.setLayoutDirection(direction);
    painter.setFont(font);
    painter.setPen(Qt::darkBlue);
    // The shift goes into the world transform and is not added to the box. The engine gets the
    // rectangle unchanged, so a replayed line comes out right only if it goes through the
    // painter's transform at each draw.
    painter.translate(shift);
    engine.draw(&painter, box, flags, text);
    return image;
}

// Setting a point size makes pixelSize() return -1. richLabelDrawsAsQwt relies on this to tell
// these fonts from those that later get a pixel size.
QFont font(int pointSize, bool bold = false)
{
    QFont f = QApplication::font();
    f.setPointSize(pointSize);
    f.setBold(bold);
    return f;
}

// Where two pictures differ first, for the failure message.
using GuiTest::firstDifference;

// Guards the comparisons against passing on two blank images: any pixel that is not the opaque
// white of the fill counts as ink.
bool hasInk(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return true;
    return false;
}

// A vertical scale 60 x 300 as a widget paints it on the screen.
QImage renderOnScreenResolution(QwtScaleDraw *draw, const QwtScaleDiv &division)
{
    // The widget takes ownership of the draw, so callers pass a new one each time. grab() paints
    // the widget without showing it, and the pixmap has the screen's resolution, which is what the
    // kept layouts need.
    QwtScaleWidget scale(QwtScaleDraw::LeftScale);
    scale.setScaleDraw(draw);
    scale.setBorderDist(10, 10);
    scale.setScaleDiv(division);
    scale.resize(60, 300);
    return scale.grab().toImage();
}

// QwtScaleDraw with the controller's label texts in Qwt's own formats.
class QwtFormatScaleDraw : public QwtScaleDraw
{
public:
    // Only the string is taken over. A QwtText made from a bare string has the automatic format,
    // so Qwt chooses one of its own engines instead of the one the controller's label asks for.
    QwtText label(double value) const override { return QwtText(m_draw.label(value).text()); }

protected:
    // Left empty because scalesDrawAsQwt holds this draw against a SliderScaleDraw pixel by pixel,
    // and one extra line would fail the comparison.
    void drawBackbone(QPainter *) const override {}

private:
    // Asked for its label texts only and never drawn. It is made with true, like the
    // SliderScaleDraw it is compared with, so both scales carry the same texts.
    OcHelper::SliderScaleDraw m_draw{true};
};

} // namespace

// Most tests make an engine of their own, so cachedLayouts() starts from nothing and can be
// compared with an exact number. scalesDrawAsQwt is the exception: it reads the engines registered
// with QwtText, which outlive a single draw, and so it checks lower bounds.
class TestCachedTextEngines : public QObject
{
    Q_OBJECT

private slots:
    void richLabelDrawsAsQwt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QFont>("font");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<int>("dpi");
        const int screen = 0;
        QTest::newRow("heading, centred") << heading << font(9) << int(Qt::AlignCenter) << QSize(60, 30) << screen;
        QTest::newRow("heading, top left") << heading << font(9) << int(Qt::AlignLeft | Qt::AlignTop) << QSize(60, 30)
                                           << screen;
        QTest::newRow("heading, bottom right") << heading << font(11, true) << int(Qt::AlignRight | Qt::AlignBottom)
                                               << QSize(80, 40) << screen;
        // A box 12 pixels wide cannot hold the heading, so this row covers text that runs past its
        // rectangle.
        QTest::newRow("heading, box narrower than the text")
            << heading << font(9) << int(Qt::AlignCenter) << QSize(12, 30) << screen;
        QTest::newRow("words wrapped") << QStringLiteral("<b>bold</b> and <i>italic</i> words")
                                       << font(10) << int(Qt::AlignLeft | Qt::TextWordWrap) << QSize(50, 60) << screen;
        // The lambda is called on the spot, because the pixel size has to be set on a copy before
        // the font goes into the table. A pixel size replaces the point size.
        QTest::newRow("pixel-sized font") << heading << [] { QFont f = font(9); f.setPixelSize(15); return f; }()
                                          << int(Qt::AlignCenter) << QSize(60, 30) << screen;
        // A 9 point font has another pixel size at 72 dpi than at the usual 96: 9 pixels and not
        // 12. A layout made for the screen would therefore be wrong here, and the test expects
        // none to be kept.
        QTest::newRow("image at 72 dpi (Qwt's path)") << heading << font(9) << int(Qt::AlignCenter) << QSize(60, 30) << 72;
        QTest::newRow("image at 200 dpi (Qwt's path)") << heading << font(9) << int(Qt::AlignCenter) << QSize(90, 50)
                                                       << 200;
    }
    void richLabelDrawsAsQwt()
    {
        QFETCH(QString, text);
        QFETCH(QFont, font);
        QFETCH(int, flags);
        QFETCH(QSize, box);
        QFETCH(int, dpi);
        const QwtRichTextEngine qwt;
        const OcHelper::CachedRichTextEngine cached;
        const QImage expected = drawText(qwt, text, font, flags, box, Qt::darkBlue, dpi);
        // Checked on Qwt's picture first, so that a row whose label falls outside the image fails
        // instead of comparing white with white.
        QVERIFY(hasInk(expected));
        const QImage first = drawText(cached, text, font, flags, box, Qt::darkBlue, dpi);
        QVERIFY2(first == expected, qPrintable(firstDifference(first, expected)));
        // The second draw replays the kept layout.
        const QImage second = drawText(cached, text, font, flags, box, Qt::darkBlue, dpi);
        QVERIFY2(second == expected, qPrintable(firstDifference(second, expected)));
        // Repeats the condition for keeping a layout: the screen's resolution, or a font in
        // pixels, whose size does not depend on the resolution. The count must be exactly 1 after
        // two draws, which shows that the second found the first one's layout; the 72 and 200 dpi
        // rows must leave it at 0.
        const bool screenResolution = dpi == 0 || font.pixelSize() > 0;
        QCOMPARE(cached.cachedLayouts(), screenResolution ? 1 : 0);
    }

    // After the heading was drawn and kept, every change is drawn anew.
    void changedLabelDrawsTheNewPicture_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QFont>("font");
        QTest::addColumn<QColor>("pen");
        QTest::addColumn<QSize>("box");
        // Each row changes one thing against the first draw, which is the heading at 9 points,
        // black, in a 60 x 30 box. A failing row thus names the property that the engine's lookup
        // missed.
        QTest::newRow("other text") << QStringLiteral("<h3>-6 dB</h3>") << font(9) << QColor(Qt::black) << QSize(60, 30);
        QTest::newRow("larger font") << heading << font(12) << QColor(Qt::black) << QSize(60, 30);
        QTest::newRow("italic font") << heading << [] { QFont f = font(9); f.setItalic(true); return f; }()
                                     << QColor(Qt::black) << QSize(60, 30);
        QTest::newRow("other colour") << heading << font(9) << QColor(Qt::red) << QSize(60, 30);
        QTest::newRow("wider box") << heading << font(9) << QColor(Qt::black) << QSize(90, 30);
    }
    void changedLabelDrawsTheNewPicture()
    {
        QFETCH(QString, text);
        QFETCH(QFont, font);
        QFETCH(QColor, pen);
        QFETCH(QSize, box);
        const QwtRichTextEngine qwt;
        const OcHelper::CachedRichTextEngine cached;
        // The fetched variable font hides the function of the same name, hence the leading colons.
        const QImage before = drawText(cached, heading, ::font(9), Qt::AlignCenter, QSize(60, 30));
        const QImage after = drawText(cached, text, font, Qt::AlignCenter, box, pen);
        const QImage expected = drawText(qwt, text, font, Qt::AlignCenter, box, pen);
        QVERIFY2(after == expected, qPrintable(firstDifference(after, expected)));
        QVERIFY(after != before);
        // Colour is not part of what a layout is kept under: the red row must replay the first
        // layout with the new pen and leave the count at 1. Every other row needs a second layout.
        // An engine that kept the colour with the layout would pass the picture checks but fail
        // here.
        QCOMPARE(cached.cachedLayouts(), pen == Qt::black ? 2 : 1);
        // And the first is still drawn as it was.
        QCOMPARE(drawText(cached, heading, ::font(9), Qt::AlignCenter, QSize(60, 30)), before);
    }

    void layoutsAreBounded()
    {
        const OcHelper::CachedRichTextEngine cached;
        // A hundred different texts run well past the limit. The expected 32 means the store stays
        // full while entries are replaced; emptying it whenever it was full would leave 100 - 3 *
        // 32 = 4.
        for (int i = 0; i < 100; ++i)
            drawText(cached, QStringLiteral("<h3>%1 dB</h3>").arg(i), font(9), Qt::AlignCenter, QSize(60, 30));
        QCOMPARE(cached.cachedLayouts(), 32);
        // The heading equals the text drawn for i = 0, so it must come out right whether its
        // layout is still there or has to be built again.
        const QImage expected = drawText(QwtRichTextEngine(), heading, font(9), Qt::AlignCenter, QSize(60, 30));
        QCOMPARE(drawText(cached, heading, font(9), Qt::AlignCenter, QSize(60, 30)), expected);
    }

    // The numbers of the scales from kept lines, and what the kept lines
    // leave to Qwt, draw as Qwt draws them: aligned every way, clipped to a
    // box too small, at fractional places, right to left, in other fonts.
    void plainLabelDrawsAsQwt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QFont>("font");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<QPointF>("shift");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("dpi");
        // The last column says whether the engine should keep a line for the row. The picture must
        // match either way; this only pins down which path drew it.
        QTest::addColumn<bool>("kept");
        const QRectF box(5, 5, 40, 20);
        const QPointF none;
        const QPointF fraction(3.37, 7.61);
        const int ltr = Qt::LeftToRight;
        const int rtl = Qt::RightToLeft;
        const int centre = Qt::AlignCenter;
        QTest::newRow("number, centred") << QStringLiteral("-80") << font(9) << centre << box << none << ltr << 0 << true;
        QTest::newRow("number, centred, fractional place")
            << QStringLiteral("+10") << font(9) << centre << QRectF(4.25, 6.5, 23.3, 15.7) << fraction << ltr << 0
            << true;
        QTest::newRow("top left") << QStringLiteral("-60") << font(10) << int(Qt::AlignLeft | Qt::AlignTop) << box
                                  << fraction << ltr << 0 << true;
        QTest::newRow("bottom right") << QStringLiteral("100") << font(11, true)
                                      << int(Qt::AlignRight | Qt::AlignBottom) << box << fraction << ltr << 0 << true;
        QTest::newRow("right, centred vertically") << QStringLiteral("-12") << font(9)
                                                   << int(Qt::AlignRight | Qt::AlignVCenter) << box << none << ltr << 0
                                                   << true;
        // At 96 dpi a 12 point font is 16 pixels high, more than the 8.4 of the box, and three
        // characters do not fit into 9.2 either. Qwt's clipping must be matched at fractional
        // edges.
        QTest::newRow("box narrower than the text (clipped)")
            << QStringLiteral("-80") << font(12) << centre << QRectF(5.5, 5.5, 9.2, 8.4) << fraction << ltr << 0
            << true;
        // The box starts 10 pixels further right than in the row above, so that the part of the
        // centred text hanging out on the left still falls inside the image.
        QTest::newRow("box narrower, not clipped")
            << QStringLiteral("-80") << font(12) << int(Qt::AlignCenter | Qt::TextDontClip)
            << QRectF(15.5, 5.5, 9.2, 8.4) << fraction << ltr << 0 << true;
        // Left is mirrored here, so the number stands at the right edge of the box. The next row
        // adds AlignAbsolute, which keeps it on the left in spite of the direction.
        QTest::newRow("right to left, left aligned")
            << QStringLiteral("-6") << font(9) << int(Qt::AlignLeft | Qt::AlignVCenter) << box << fraction << rtl << 0
            << true;
        QTest::newRow("right to left, absolute left")
            << QStringLiteral("-6") << font(9) << int(Qt::AlignLeft | Qt::AlignAbsolute) << box << none << rtl << 0
            << true;
        // Kept although 72 dpi need not be the screen's resolution, because a size given in pixels
        // is the same at any resolution.
        QTest::newRow("pixel-sized font at 72 dpi")
            << QStringLiteral("+20") << [] { QFont f = font(9); f.setPixelSize(15); return f; }() << centre << box
            << fraction << ltr << 72 << true;
        // A space between words is still kept; the row with the space at the end is the one that
        // goes to Qwt.
        QTest::newRow("words with inner space") << QStringLiteral("0 dB") << font(9) << centre << box << none << ltr
                                                << 0 << true;
        QTest::newRow("point font at 72 dpi (Qwt's path)")
            << QStringLiteral("-80") << font(9) << centre << box << fraction << ltr << 72 << false;
        QTest::newRow("image at 200 dpi (Qwt's path)") << QStringLiteral("-80") << font(9) << centre
                                                       << QRectF(5, 5, 80, 40) << none << ltr << 200 << false;
        QTest::newRow("line break (Qwt's path)") << QStringLiteral("-8\n0") << font(9) << centre
                                                 << QRectF(5, 5, 40, 40) << none << ltr << 0 << false;
        QTest::newRow("mnemonic (Qwt's path)") << QStringLiteral("&80") << font(9)
                                               << int(Qt::AlignCenter | Qt::TextShowMnemonic) << box << none << ltr
                                               << 0 << false;
        QTest::newRow("trailing space (Qwt's path)")
            << QStringLiteral("80 ") << font(9) << int(Qt::AlignRight) << box << none << ltr << 0 << false;
        QTest::newRow("word wrap (Qwt's path)") << QStringLiteral("minus eighty") << font(9)
                                                << int(Qt::AlignLeft | Qt::TextWordWrap) << QRectF(5, 5, 30, 40)
                                                << none << ltr << 0 << false;
        QTest::newRow("underlined font (Qwt's path)")
            << QStringLiteral("-80") << [] { QFont f = font(9); f.setUnderline(true); return f; }() << centre << box
            << none << ltr << 0 << false;
    }
    void plainLabelDrawsAsQwt()
    {
        QFETCH(QString, text);
        QFETCH(QFont, font);
        QFETCH(int, flags);
        QFETCH(QRectF, box);
        QFETCH(QPointF, shift);
        QFETCH(int, direction);
        QFETCH(int, dpi);
        QFETCH(bool, kept);
        const auto dir = Qt::LayoutDirection(direction);
        const QwtPlainTextEngine qwt;
        const OcHelper::CachedPlainTextEngine cached;
        const QImage expected = drawPlaced(qwt, text, font, flags, box, shift, dir, dpi);
        QVERIFY(hasInk(expected));
        // For a kept row the first round builds the line and the second replays it. For the others
        // both rounds go to Qwt. The count after the loop is 1 or 0, so a second entry for the
        // same label would fail as well.
        for (int i = 0; i < 2; ++i) {
            const QImage actual = drawPlaced(cached, text, font, flags, box, shift, dir, dpi);
            QVERIFY2(actual == expected, qPrintable(QStringLiteral("draw %1: %2").arg(i).arg(firstDifference(actual, expected))));
        }
        QCOMPARE(cached.cachedLayouts(), kept ? 1 : 0);
    }

    // A kept line is found again only for its own text, font, resolution
    // and direction; every other draws its own picture.
    void plainLabelChangesDrawTheNewPicture_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QFont>("font");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("dpi");
        const int ltr = Qt::LeftToRight;
        QFont pixel = font(9);
        pixel.setPixelSize(14);
        QTest::newRow("other text") << QStringLiteral("-70") << font(9) << ltr << 0;
        QTest::newRow("larger font") << QStringLiteral("-80") << font(12) << ltr << 0;
        QTest::newRow("bold font") << QStringLiteral("-80") << font(9, true) << ltr << 0;
        QTest::newRow("pixel font, screen") << QStringLiteral("-80") << pixel << ltr << 0;
        // Differs from the kept line in resolution alone, since the test then makes its first draw
        // in the same 14 pixel font.
        QTest::newRow("pixel font, 150 dpi") << QStringLiteral("-80") << pixel << ltr << 150;
        QTest::newRow("right to left") << QStringLiteral("-80") << font(9) << int(Qt::RightToLeft) << 0;
    }
    void plainLabelChangesDrawTheNewPicture()
    {
        QFETCH(QString, text);
        QFETCH(QFont, font);
        QFETCH(int, direction);
        QFETCH(int, dpi);
        const auto dir = Qt::LayoutDirection(direction);
        const QRectF box(5, 5, 40, 20);
        const int flags = Qt::AlignLeft | Qt::AlignVCenter;
        const QwtPlainTextEngine qwt;
        const OcHelper::CachedPlainTextEngine cached;
        QFont pixel = ::font(9);
        pixel.setPixelSize(14);
        // The first draw in the same font at the screen's resolution.
        const QFont first = dpi ? pixel : ::font(9);
        const QImage before = drawPlaced(cached, QStringLiteral("-80"), first, flags, box, QPointF(), Qt::LeftToRight);
        const QImage after = drawPlaced(cached, text, font, flags, box, QPointF(), dir, dpi);
        // Every row must add a second line. The pictures alone would not show a wrong match where
        // two keys happen to give the same pixels.
        QCOMPARE(cached.cachedLayouts(), 2);
        const QImage expected = drawPlaced(qwt, text, font, flags, box, QPointF(), dir, dpi);
        QVERIFY2(after == expected, qPrintable(firstDifference(after, expected)));
        // At 150 dpi a 14 pixel font may give the very same picture as on the screen, so a
        // difference is asked for only in the left-to-right rows at the screen's resolution.
        if (dpi == 0 && dir == Qt::LeftToRight)
            QVERIFY(after != before);
        QCOMPARE(drawPlaced(cached, QStringLiteral("-80"), first, flags, box, QPointF(), Qt::LeftToRight), before);
    }

    void plainLayoutsAreBounded()
    {
        const OcHelper::CachedPlainTextEngine cached;
        const QRectF box(5, 5, 40, 20);
        for (int i = 0; i < OcHelper::CachedPlainTextEngine::maxLayouts + 10; ++i)
            drawPlaced(cached, QString::number(i), font(9), Qt::AlignCenter, box, QPointF());
        // A full store is emptied and filled anew: the text after the first maxLayouts starts
        // again at 1, and the ten extra texts end at 10. This differs from the rich engine, whose
        // count stays at its limit.
        QCOMPARE(cached.cachedLayouts(), 10);
        // "-80" is not among the numbers drawn above, so this line is new to the refilled store.
        // It is drawn at a fractional shift that the loop did not use.
        const QImage expected = drawPlaced(QwtPlainTextEngine(), QStringLiteral("-80"), font(9), Qt::AlignCenter, box,
                                           QPointF(0.5, 0.25));
        QCOMPARE(drawPlaced(cached, QStringLiteral("-80"), font(9), Qt::AlignCenter, box, QPointF(0.5, 0.25)), expected);
    }

    // The margins follow the font asked for, back and forth.
    void plainMarginsFollowTheFont()
    {
        const QwtPlainTextEngine qwt;
        const OcHelper::CachedPlainTextEngine cached;
        QFont pixel = font(9);
        pixel.setPixelSize(30);
        // The repeated 9 point font asks for the same margins twice, and its return at the end
        // comes after four other fonts, so margins left over from the previous font would show.
        for (const QFont &f : {font(9), font(9), font(20), pixel, font(9, true), font(9)}) {
            double expected[4];
            double actual[4];
            // The two engines are given different texts on purpose: the margins must depend on the
            // font alone, or values kept for one number could not serve another.
            qwt.textMargins(f, QStringLiteral("-80"), expected[0], expected[1], expected[2], expected[3]);
            cached.textMargins(f, QStringLiteral("+10"), actual[0], actual[1], actual[2], actual[3]);
            for (int i = 0; i < 4; ++i)
                QCOMPARE(actual[i], expected[i]);
        }
    }

    // Whole scales, as the strips show them: the same pixels as the labels
    // drawn through Qwt's own engines.
    void scalesDrawAsQwt()
    {
        const QwtScaleDiv division = OcHelper::scaleDiv(-80, 20, 10, 1, 3);
        const QImage expected = renderOnScreenResolution(new QwtFormatScaleDraw, division);
        // Each round makes a new scale draw. The layouts belong to the engine registered with
        // QwtText, so the second round can use what the first one left there.
        for (int i = 0; i < 2; ++i) {
            const QImage actual = renderOnScreenResolution(new OcHelper::SliderScaleDraw(true), division);
            QVERIFY2(actual == expected, qPrintable(firstDifference(actual, expected)));
        }
        // Through the kept layouts, not Qwt's fallback.
        const auto *engine = dynamic_cast<const OcHelper::CachedRichTextEngine *>(
            QwtText::textEngine(OcHelper::CachedRichTextEngine::format()));
        // The cast gives null if another engine is registered for the format. QVERIFY leaves the
        // test in that case, before the pointer is used.
        QVERIFY(engine);
        QVERIFY(engine->cachedLayouts() > 0);
        const auto *plainEngine = dynamic_cast<const OcHelper::CachedPlainTextEngine *>(
            QwtText::textEngine(OcHelper::CachedPlainTextEngine::format()));
        QVERIFY(plainEngine);
        // From -80 to 20 in steps of 10 there are 11 labels. The one at 0 is the rich heading,
        // which leaves 10 plain numbers.
        QVERIFY(plainEngine->cachedLayouts() >= 10);
        const QImage plain = ScaleImage::render(new QwtScaleDraw, division);
        QImage noBackbone = ScaleImage::render(new NoBackboneScaleDraw, division);
        // Only the backbone differs, so paint the plain scale's labels over
        // both: the label pixels are compared where the labels are.
        const QRect labels(0, 0, 40, 300);
        // Only the leftmost 40 columns are compared, so the backbone has to lie to the right of
        // them.
        QCOMPARE(noBackbone.copy(labels), plain.copy(labels));
    }
};

// Makes the QApplication that fonts, the desktop's resolution and widgets depend on, then runs the
// slots. The moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestCachedTextEngines)
#include "tst_cachedtextengines.moc"
