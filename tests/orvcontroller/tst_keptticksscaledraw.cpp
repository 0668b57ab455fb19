// The controller's scale draws lay down a kept picture of their ticks: the
// same pixels as Qwt's own drawing of the same draw, on every alignment and
// division, after every change of geometry, division or colour, on partial
// repaints, and on painters the picture cannot serve (which draw as Qwt).

#include "nobackbonescaledraw.h"
#include "nolabelscaledraw.h"
#include "ochelper.h"
#include "picturediff.h"
#include "sliderscaledraw.h"

#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The draw as Qwt draws it: QwtAbstractScaleDraw::draw, line by line.
template <class Draw>
class QwtPath : public Draw
{
public:
    using Draw::Draw;
    // The qualified call skips the override in Draw, but the virtual calls made inside
    // QwtScaleDraw::draw still reach Draw's own labels and backbone. The two paths therefore
    // differ only in how the picture is put together.
    void draw(QPainter *painter, const QPalette &palette) const override { QwtScaleDraw::draw(painter, palette); }
};

using MakeDraw = std::function<OcHelper::KeptTicksScaleDraw *(bool qwtPath)>;

// The arguments are captured by value, so the maker can sit in a test table and be called later,
// as often as needed. Each call returns a new draw that the caller must hand to an owner.
template <class Draw, class... Args>
MakeDraw maker(Args... args)
{
    // The return type is spelled out because the two branches return pointers to different
    // classes.
    return [=](bool qwtPath) -> OcHelper::KeptTicksScaleDraw * {
        if (qwtPath)
            return new QwtPath<Draw>(args...);
        return new Draw(args...);
    };
}

// Holds a widget together with the draw it shows. The widget owns the draw; the raw pointer is
// there for tickPictures() and the setters, and is valid only while the widget lives and keeps
// this draw.
struct Scale
{
    Scale(const MakeDraw &make, bool qwtPath, QwtScaleDraw::Alignment alignment, const QwtScaleDiv &division,
          const QSize &size)
        : widget(alignment)
    {
        draw = make(qwtPath);
        widget.setScaleDraw(draw);
        widget.setBorderDist(10, 7);
        widget.setScaleDiv(division);
        widget.resize(size);
    }

    // The size of (-1, -1) is QWidget::grab's own way of asking for the whole widget.
    QImage grab(const QRect &area = QRect(QPoint(0, 0), QSize(-1, -1))) { return widget.grab(area).toImage(); }

    QwtScaleWidget widget;
    OcHelper::KeptTicksScaleDraw *draw;
};

using GuiTest::firstDifference;

// Callers pass the corner pixel as background, since a widget's background depends on the palette
// in use.
int inkedPixels(const QImage &image, QRgb background)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) != background;
    return count;
}

// A macro, because QVERIFY2 has to return from the test function itself. Each argument appears
// twice, so kept.grab() may paint more than once per comparison; pass only expressions that can be
// repeated without changing the result.
#define COMPARE_PICTURES(actual, expected)                                                                     \
    QVERIFY2((actual) == (expected), qPrintable(firstDifference((actual), (expected))))

} // namespace

using ChangeScale = std::function<void(Scale &)>;
using SetUpPainter = std::function<void(QPainter &)>;

// QtTest stores table cells as QVariant, which needs these types declared. The macro works only at
// global scope, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(MakeDraw)
Q_DECLARE_METATYPE(QwtScaleDiv)
Q_DECLARE_METATYPE(ChangeScale)
Q_DECLARE_METATYPE(SetUpPainter)

class TestKeptTicksScaleDraw : public QObject
{
    Q_OBJECT

private slots:
    void drawsAsQwt_data()
    {
        QTest::addColumn<MakeDraw>("make");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QwtScaleDiv>("division");
        QTest::addColumn<QSize>("size");
        const QwtScaleDiv slider = OcHelper::scaleDiv(-80, 20, 10, 1, 3);
        const QwtScaleDiv meter = OcHelper::scaleDiv(-60, 0, 10, 1, 1);
        QwtScaleDiv inverted = OcHelper::scaleDiv(-12, 0, 6, 1, 2);
        // Swaps the bounds, so that the scale runs the other way and the ticks are laid out from
        // the opposite end.
        inverted.invert();
        const QSize tall(60, 300);
        const QSize wide(300, 50);
        QTest::newRow("slider scale, left") << maker<OcHelper::SliderScaleDraw>(true) << int(QwtScaleDraw::LeftScale)
                                            << slider << tall;
        QTest::newRow("slider scale, right") << maker<OcHelper::SliderScaleDraw>(false)
                                             << int(QwtScaleDraw::RightScale) << slider << tall;
        QTest::newRow("output gain scale, top") << maker<OcHelper::SliderScaleDraw>(true)
                                                << int(QwtScaleDraw::TopScale) << slider << wide;
        QTest::newRow("bottom") << maker<OcHelper::SliderScaleDraw>(true) << int(QwtScaleDraw::BottomScale) << meter
                                << wide;
        QTest::newRow("ticks alone") << maker<OcHelper::NoLabelScaleDraw>() << int(QwtScaleDraw::LeftScale) << meter
                                     << QSize(23, 150);
        QTest::newRow("no backbone, inverted division") << maker<NoBackboneScaleDraw>()
                                                        << int(QwtScaleDraw::LeftScale) << inverted << QSize(40, 100);
        // Of the 24 pixels in height the borders take 10 + 7, which leaves at most 7 for the whole
        // division. Many ticks then share a pixel row, and the rounding must match Qwt's.
        QTest::newRow("squeezed to a few pixels") << maker<OcHelper::NoLabelScaleDraw>()
                                                  << int(QwtScaleDraw::LeftScale) << slider << QSize(23, 24);
    }
    void drawsAsQwt()
    {
        QFETCH(MakeDraw, make);
        QFETCH(int, alignment);
        QFETCH(QwtScaleDiv, division);
        QFETCH(QSize, size);
        const auto align = QwtScaleDraw::Alignment(alignment);
        Scale qwt(make, true, align, division, size);
        Scale kept(make, false, align, division, size);
        const QImage expected = qwt.grab();
        // Without enough ink two empty widgets would compare equal and prove nothing.
        QVERIFY(inkedPixels(expected, expected.pixel(0, 0)) > 20);
        for (int i = 0; i < 2; ++i)
            COMPARE_PICTURES(kept.grab(), expected);
        // Still 1 after repeated grabs, so the later ones laid down the picture that the first one
        // made.
        QCOMPARE(kept.draw->tickPictures(), 1);
        // A repaint of a part, clipped as the widget's paint event clips.
        const QRect part(QPoint(2, 3), size / 2);
        COMPARE_PICTURES(kept.grab(part), qwt.grab(part));
        QCOMPARE(kept.draw->tickPictures(), 1);
    }

    // A change after the picture was kept gives a new picture, the one Qwt
    // draws after the same change.
    void changesDrawAsQwt_data()
    {
        QTest::addColumn<ChangeScale>("change");
        QTest::newRow("taller") << ChangeScale([](Scale &s) { s.widget.resize(60, 340); });
        QTest::newRow("borders") << ChangeScale([](Scale &s) { s.widget.setBorderDist(3, 20); });
        QTest::newRow("division") << ChangeScale(
            [](Scale &s) { s.widget.setScaleDiv(OcHelper::scaleDiv(-60, 0, 10, 1, 1)); });
        QTest::newRow("tick colour") << ChangeScale([](Scale &s) {
            QPalette palette = s.widget.palette();
            palette.setColor(QPalette::WindowText, QColor(200, 30, 40));
            s.widget.setPalette(palette);
        });
        QTest::newRow("tick length") << ChangeScale(
            [](Scale &s) { s.draw->setTickLength(QwtScaleDiv::MinorTick, 7); });
        QTest::newRow("pen width") << ChangeScale([](Scale &s) { s.widget.scaleDraw()->setPenWidth(3); });
        // A scale without ticks still has to count as changed: were the old picture laid down, the
        // former ticks would show.
        QTest::newRow("no ticks") << ChangeScale([](Scale &s) {
            for (int type = 0; type < QwtScaleDiv::NTickTypes; ++type)
                s.draw->setTickLength(QwtScaleDiv::TickType(type), 0);
        });
        QTest::newRow("alignment") << ChangeScale(
            [](Scale &s) { s.widget.setAlignment(QwtScaleDraw::RightScale); });
    }
    void changesDrawAsQwt()
    {
        QFETCH(ChangeScale, change);
        const MakeDraw make = maker<OcHelper::SliderScaleDraw>(true);
        const QwtScaleDiv division = OcHelper::scaleDiv(-80, 20, 10, 1, 3);
        Scale qwt(make, true, QwtScaleDraw::LeftScale, division, QSize(60, 300));
        Scale kept(make, false, QwtScaleDraw::LeftScale, division, QSize(60, 300));
        const QImage before = kept.grab();
        COMPARE_PICTURES(before, qwt.grab());
        // The same change goes to both scales, each of which has been painted once, so the kept
        // picture is already there when the change arrives.
        change(qwt);
        change(kept);
        const QImage expected = qwt.grab();
        // Makes sure that the change can be seen at all; otherwise a stale picture would pass the
        // comparison.
        QVERIFY(expected != before);
        COMPARE_PICTURES(kept.grab(), expected);
        // One picture from before the change and one after it. More would mean that an unchanged
        // scale was drawn again.
        QCOMPARE(kept.draw->tickPictures(), 2);
    }

    // Painters on which a laid-down picture would not give the lines'
    // pixels draw the lines themselves.
    void otherPaintersDrawAsQwt_data()
    {
        QTest::addColumn<SetUpPainter>("setUp");
        // The ticks take their colour from the palette and not from the painter, so translucency
        // needs its own column and cannot be set up by the function.
        QTest::addColumn<bool>("translucentTicks");
        QTest::newRow("scaled") << SetUpPainter([](QPainter &p) { p.scale(1.5, 1.5); }) << false;
        // The shift keeps the turned scale inside the image. Its lower end (50, 290) turned by 10
        // degrees would lie at x = 49.2 - 50.4 = -1.2, and 60 pixels further right it is well
        // within the 120.
        QTest::newRow("rotated") << SetUpPainter([](QPainter &p) { p.translate(60, 0); p.rotate(10); }) << false;
        QTest::newRow("moved by a fraction") << SetUpPainter([](QPainter &p) { p.translate(0.5, 0.25); }) << false;
        QTest::newRow("antialiased") << SetUpPainter([](QPainter &p) { p.setRenderHint(QPainter::Antialiasing); }) << false;
        QTest::newRow("half opaque") << SetUpPainter([](QPainter &p) { p.setOpacity(0.5); }) << false;
        QTest::newRow("other blending") << SetUpPainter([](QPainter &p) { p.setCompositionMode(QPainter::CompositionMode_Xor); })
                                        << false;
        QTest::newRow("translucent ticks") << SetUpPainter([](QPainter &) {}) << true;
    }
    void otherPaintersDrawAsQwt()
    {
        QFETCH(SetUpPainter, setUp);
        QFETCH(bool, translucentTicks);
        const MakeDraw make = maker<OcHelper::SliderScaleDraw>(true);
        const QwtScaleDiv division = OcHelper::scaleDiv(-80, 20, 10, 1, 3);
        QPalette palette;
        palette.setColor(QPalette::WindowText, QColor(10, 20, 200, translucentTicks ? 128 : 255));
        // Works without a widget, so that the painter can be set up freely. The scale then has to
        // be placed by hand: its line is at x = 50 and runs from y = 10 to 290 in an image 320
        // high.
        const auto render = [&](bool qwtPath, int *pictures) {
            std::unique_ptr<OcHelper::KeptTicksScaleDraw> draw(make(qwtPath));
            draw->setAlignment(QwtScaleDraw::LeftScale);
            draw->setScaleDiv(division);
            draw->move(50, 10);
            draw->setLength(280);
            QImage image(120, 320, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            setUp(painter);
            // Drawn twice so that a picture wrongly kept by the first call would be used by the
            // second. Both paths paint twice, so blending adds up alike.
            draw->draw(&painter, palette);
            draw->draw(&painter, palette);
            painter.end();
            if (pictures)
                *pictures = draw->tickPictures();
            return image;
        };
        // Starts at -1, so that the 0 expected below can only come from a draw that was really
        // asked.
        int pictures = -1;
        const QImage expected = render(true, nullptr);
        COMPARE_PICTURES(render(false, &pictures), expected);
        QCOMPARE(pictures, 0);
    }

    // On a plain image, too, the picture serves: drawn once for two paints.
    void plainImageUsesThePicture()
    {
        const QwtScaleDiv division = OcHelper::scaleDiv(-60, 0, 10, 1, 1);
        QPalette palette;
        const auto render = [&](OcHelper::KeptTicksScaleDraw *draw) {
            draw->setAlignment(QwtScaleDraw::RightScale);
            draw->setScaleDiv(division);
            draw->move(10, 10);
            draw->setLength(200);
            QImage image(80, 230, QImage::Format_RGB32);
            image.fill(Qt::lightGray);
            QPainter painter(&image);
            // A move by whole pixels, unlike the fractional one above, keeps the ticks on the
            // pixel grid, so the picture must still be used.
            painter.translate(3, -2);
            draw->draw(&painter, palette);
            draw->draw(&painter, palette);
            return image;
        };
        QwtPath<OcHelper::NoLabelScaleDraw> qwt;
        OcHelper::NoLabelScaleDraw kept;
        const QImage expected = render(&qwt);
        QVERIFY(inkedPixels(expected, expected.pixel(0, 0)) > 20);
        // The same draw is set up again with equal values if the macro renders twice. That must
        // not make a new picture, or the count below would exceed 1.
        COMPARE_PICTURES(render(&kept), expected);
        QCOMPARE(kept.tickPictures(), 1);
    }
};

// Provides the QApplication without which the widgets could not be made.
QTEST_MAIN(TestKeptTicksScaleDraw)
#include "tst_keptticksscaledraw.moc"
