// The scale utilities every controller tab shares: tick lists of the scale
// divisions, the labels of the slider scale draw (C locale), the gain
// slider converters, the dB of a device level, and scale draws without a
// backbone line (seen in the pixels of a rendered scale), and a gain box
// that keeps its value texts whole when squeezed under the style sheet.

#include "cachedrichtextengine.h"
#include "guitest.h"
#include "nobackbonescaledraw.h"
#include "ochelper.h"
#include "scaleimage.h"
#include "sliderscaledraw.h"
#include "spinboxtext.h"
#include "stylesheet.h"
#include "textfit.h"

#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>
#include <qwt_text_engine.h>

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QSpinBox>
#include <QHBoxLayout>
#include <QImage>
#include <QSlider>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Counts values, not steps: range(-80, 10, 11) covers ten steps and ends at 20. Each value is
// computed from its index instead of by repeated addition, so rounding errors do not build up
// along the list.
QList<double> range(double first, double step, int count)
{
    QList<double> values;
    for (int i = 0; i < count; ++i)
        values << first + i * step;
    return values;
}

// Every 1.25 dB from -80 to 20 that is not a multiple of 5.
QList<double> sliderMinors()
{
    QList<double> values;
    // The span of 100 dB holds 80 steps of 1.25 dB, so b runs to 80 inclusive. Every fourth step
    // lands on a multiple of 5, where a major or medium tick already sits: b = 1 gives -78.75 and
    // is kept, b = 4 gives -75 and is skipped.
    for (int b = 0; b <= 80; ++b) {
        if (b % 4 != 0)
            values << -80 + 1.25 * b;
    }
    return values;
}

// Renders with the division of the "gain sliders" row, so the run lengths of different scale draws
// are compared on the same ticks.
QImage renderScale(QwtScaleDraw *draw)
{
    return ScaleImage::render(draw, OcHelper::scaleDiv(-80, 20, 10, 1, 3));
}

} // namespace

using TickList = QList<double>;

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the slot of the same name without the ending, which then runs once per row.
class TestOcHelper : public QObject
{
    Q_OBJECT

private slots:
    void scaleDivTicks_data()
    {
        // All five arguments travel as doubles in one list to keep the rows short; the test
        // converts the two counts back to int.
        QTest::addColumn<QList<double>>("arguments"); // lower, upper, majorStep, mediumCount, minorCount
        QTest::addColumn<TickList>("majors");
        QTest::addColumn<TickList>("mediums");
        QTest::addColumn<TickList>("minors");

        // The medium tick halves each major step of 10 into parts of 5, and three minors split
        // each part into four, hence the spacing of 1.25.
        QTest::newRow("gain sliders") << QList<double>{-80, 20, 10, 1, 3} << range(-80, 10, 11) << range(-75, 10, 10)
                                      << sliderMinors();
        QTest::newRow("input tab gain scale, no minors") << QList<double>{-80, 20, 10, 1, 0} << range(-80, 10, 11)
                                                         << range(-75, 10, 10) << TickList();
        // Here the half step is 3 and two minors split it into three, so the minors are 1 apart:
        // -11 and -10 lie between the major at -12 and the medium at -9.
        QTest::newRow("gain reduction") << QList<double>{-12, 0, 6, 1, 2} << TickList{-12, -6, 0} << TickList{-9, -3}
                                        << TickList{-11, -10, -8, -7, -5, -4, -2, -1};
        QTest::newRow("third output meter") << QList<double>{0, 100, 100, 1, 1} << TickList{0, 100} << TickList{50}
                                            << TickList{25, 75};
        // The majors stop at 20, the last multiple of 10 within the bound, yet the started step up
        // to 25 still gets its subdivisions. The medium at 25 lies exactly on the bound and
        // belongs to the list.
        QTest::newRow("upper bound off the step") << QList<double>{0, 25, 10, 1, 1} << TickList{0, 10, 20}
                                                  << TickList{5, 15, 25} << TickList{2.5, 7.5, 12.5, 17.5, 22.5};
        // In doubles 3 * 0.1 is 0.30000000000000004, a little above the bound 0.3. The last major
        // tick must survive this rounding error, so the expected value is spelled out in full.
        QTest::newRow("steps of a tenth reach the bound") << QList<double>{0, 0.3, 0.1, 0, 0}
                                                          << TickList{0, 0.1, 0.2, 0.30000000000000004}
                                                          << TickList() << TickList();
        // A step of zero can never reach the upper bound, so the list has to end after the lower
        // tick, and without a usable step there is nothing to subdivide.
        QTest::newRow("no step: only the lower tick") << QList<double>{-12, 0, 0, 1, 2} << TickList{-12} << TickList()
                                                      << TickList();
        QTest::newRow("negative step") << QList<double>{0, 10, -5, 1, 1} << TickList{0} << TickList() << TickList();
    }
    void scaleDivTicks()
    {
        QFETCH(QList<double>, arguments);
        QFETCH(TickList, majors);
        QFETCH(TickList, mediums);
        QFETCH(TickList, minors);
        const QwtScaleDiv div = OcHelper::scaleDiv(arguments[0], arguments[1], arguments[2], int(arguments[3]),
                                                   int(arguments[4]));
        // The bounds are kept as given even if the last major tick falls short of them, as with 25
        // and a last major of 20.
        QCOMPARE(div.lowerBound(), arguments[0]);
        QCOMPARE(div.upperBound(), arguments[1]);
        QCOMPARE(div.ticks(QwtScaleDiv::MajorTick), majors);
        QCOMPARE(div.ticks(QwtScaleDiv::MediumTick), mediums);
        QCOMPARE(div.ticks(QwtScaleDiv::MinorTick), minors);
    }

    void subTicks_data()
    {
        // n ticks split a step into n + 1 equal parts: a step of 10 with n = 3 gives a spacing of
        // 2.5. The ticks at the step's own ends, such as 0 and 10, are not part of the result.
        QTest::addColumn<QList<double>>("arguments"); // lower, upper, step, n
        QTest::addColumn<TickList>("ticks");
        QTest::newRow("one between") << QList<double>{0, 20, 10, 1} << TickList{5, 15};
        QTest::newRow("three between") << QList<double>{0, 10, 10, 3} << TickList{2.5, 5, 7.5};
        QTest::newRow("none asked") << QList<double>{0, 10, 10, 0} << TickList();
        QTest::newRow("negative count") << QList<double>{0, 10, 10, -1} << TickList();
        QTest::newRow("upper below lower") << QList<double>{10, 0, 5, 1} << TickList();
        QTest::newRow("no step") << QList<double>{0, 10, 0, 1} << TickList();
        // Must return an empty list instead of ticks at infinity.
        QTest::newRow("infinite step") << QList<double>{0, 10, std::numeric_limits<double>::infinity(), 1}
                                       << TickList();
    }
    void subTicks()
    {
        QFETCH(QList<double>, arguments);
        QFETCH(TickList, ticks);
        QCOMPARE(OcHelper::subTicks(arguments[0], arguments[1], arguments[2], int(arguments[3])), ticks);
    }

    void sliderScaleLabels_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("zeroLabel");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero with the flag") << 0.0 << true << "<h3>0 dB</h3>";
        // Negative zero compares equal to zero but can be printed with a sign, so it needs a row
        // of its own.
        QTest::newRow("minus zero with the flag") << -0.0 << true << "<h3>0 dB</h3>";
        // Computed tick positions can miss zero by a rounding error. Such values must get the zero
        // heading too, not a signed "+0" or "-0"; the next row checks the same on the negative
        // side.
        QTest::newRow("1e-13 with the flag") << 1e-13 << true << "<h3>0 dB</h3>";
        QTest::newRow("-1e-12 with the flag") << -1e-12 << true << "<h3>0 dB</h3>";
        QTest::newRow("zero without the flag") << 0.0 << false << "0";
        QTest::newRow("plus ten") << 10.0 << true << "+10";
        QTest::newRow("plus twenty") << 20.0 << false << "+20";
        QTest::newRow("minus ten") << -10.0 << true << "-10";
        QTest::newRow("bottom of the sliders") << -80.0 << true << "-80";
        QTest::newRow("bottom of the meters") << -60.0 << true << "-60";
        QTest::newRow("no decimals") << -12.4 << true << "-12";
        // A half goes away from zero. Cutting the decimals, or rounding halves to the even number,
        // would give -12.
        QTest::newRow("rounded, not cut") << -12.5 << true << "-13";
    }
    void sliderScaleLabels()
    {
        QFETCH(double, value);
        QFETCH(bool, zeroLabel);
        QFETCH(QString, text);
        const OcHelper::SliderScaleDraw draw(zeroLabel);
        // text() returns the label's source, tags included; how it is drawn is checked in
        // sliderScaleReadsAsTheSliders.
        QCOMPARE(draw.label(value).text(), text);
    }

    void sliderScaleReadsAsTheSliders()
    {
        const OcHelper::SliderScaleDraw draw(true);
        QStringList texts;
        for (double value : OcHelper::scaleDiv(-80, 20, 10, 1, 3).ticks(QwtScaleDiv::MajorTick))
            texts << draw.label(value).text();
        QCOMPARE(texts, (QStringList{"-80", "-70", "-60", "-50", "-40", "-30", "-20", "-10", "<h3>0 dB</h3>", "+10",
                                     "+20"}));
        // Drawn as rich text: a heading, not the tags (the pixels are
        // compared with Qwt's rich text in tst_cachedtextengines).
        const QwtText zero = draw.label(0);
        // Qwt returns null for a format without a registered engine, so the cast checks both that
        // an engine is registered and that it is a rich text engine.
        QVERIFY(dynamic_cast<const QwtRichTextEngine *>(QwtText::textEngine(OcHelper::CachedRichTextEngine::format())));
        // A heading is set larger than body text, so its height exceeds one line of the plain
        // font; tags drawn literally would fit in one line.
        QVERIFY(zero.textSize(QFont()).height() > QFontMetrics(QFont()).height());
    }

    void gainToSlider_data()
    {
        QTest::addColumn<double>("gain");
        QTest::addColumn<int>("position");
        // The slider counts tenths of a dB: -7.35 becomes -73.5 and loses its fraction, giving
        // -73. Rounding down would give -74.
        QTest::newRow("-7.35 truncates toward zero") << -7.35 << -73;
        QTest::newRow("7.35 truncates toward zero") << 7.35 << 73;
        QTest::newRow("-0.05 is zero, not -1") << -0.05 << 0;
        QTest::newRow("0.09") << 0.09 << 0;
        // The double nearest to 2.3 is slightly smaller than 2.3, so its exact product with 10
        // lies just under 23. The position must still be 23, not 22.
        QTest::newRow("2.3 whose product falls short") << 2.3 << 23;
        QTest::newRow("-2.3") << -2.3 << -23;
        QTest::newRow("4.35") << 4.35 << 43;
        QTest::newRow("slider bottom") << -80.0 << -800;
        QTest::newRow("slider top") << 20.0 << 200;
        // The converter does not clamp to the slider's range of -800 to 200.
        QTest::newRow("beyond the slider") << 50.0 << 500;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 0;
        // Converting a double outside int's range is undefined in C++, so a finite value that is
        // too large has to be limited first. NaN and infinity give 0 instead, as the two rows
        // above expect.
        QTest::newRow("beyond int") << 1e300 << std::numeric_limits<int>::max();
    }
    void gainToSlider()
    {
        QFETCH(double, gain);
        QFETCH(int, position);
        const QVariant converted = OcHelper::gainToSlider(gain);
        // The stored type is checked separately because toInt() would also convert a variant
        // holding a double and hide the difference.
        QCOMPARE(converted.userType(), int(QMetaType::Int));
        QCOMPARE(converted.toInt(), position);
    }

    void sliderToGain_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<double>("gain");
        QTest::newRow("-73") << -73 << -7.3;
        QTest::newRow("bottom") << -800 << -80.0;
        QTest::newRow("top") << 200 << 20.0;
        QTest::newRow("zero") << 0 << 0.0;
    }
    void sliderToGain()
    {
        QFETCH(int, position);
        QFETCH(double, gain);
        // The way back to the position goes through a truncating conversion: for -73 the gain is
        // -7.3, and a product even slightly short of -73 would come back as -72.
        const QVariant converted = OcHelper::sliderToGain(position);
        QCOMPARE(converted.userType(), int(QMetaType::Double));
        QCOMPARE(converted.toDouble(), gain);
        // And back to the same position.
        QCOMPARE(OcHelper::gainToSlider(converted).toInt(), position);
    }

    void levelToDb_data()
    {
        QTest::addColumn<float>("linear");
        QTest::addColumn<float>("dB");
        QTest::newRow("full scale") << 1.0f << 0.0f;
        QTest::newRow("a tenth") << 0.1f << -20.0f;
        QTest::newRow("a thousandth") << 0.001f << -60.0f;
        QTest::newRow("half") << 0.5f << 20.0f * std::log10(0.5f);
        QTest::newRow("above full scale") << 1.5f << 20.0f * std::log10(1.5f);
        // Silence gives minus infinity, not a floor such as -60, so a caller that needs a finite
        // value has to limit it itself.
        QTest::newRow("silence") << 0.0f << -std::numeric_limits<float>::infinity();
    }
    void levelToDb()
    {
        QFETCH(float, linear);
        QFETCH(float, dB);
        QCOMPARE(OcHelper::levelToDb(linear), dB);
    }

    void levelToDbKeepsNotANumber()
    {
        QVERIFY(std::isnan(OcHelper::levelToDb(std::numeric_limits<float>::quiet_NaN())));
        // The logarithm of a negative number is NaN. It must stay visible as NaN and not turn into
        // a level that looks like silence.
        QVERIFY(std::isnan(OcHelper::levelToDb(-1.0f)));
    }

    // A plain scale draw has a backbone as long as the scale; the two
    // controller draws leave it out, so no column is coloured much beyond a
    // tick's length.
    void scaleDrawsHaveNoBackbone()
    {
        const int plain = ScaleImage::longestVerticalRun(renderScale(new QwtScaleDraw));
        // Shows that the measurement does find a backbone. Without this check, the limits of 30
        // below would also hold for an empty image.
        QVERIFY2(plain > 250, qPrintable(QString::number(plain)));
        const int slider = ScaleImage::longestVerticalRun(renderScale(new OcHelper::SliderScaleDraw(true)));
        QVERIFY2(slider < 30, qPrintable(QString::number(slider)));
        const int noBackbone = ScaleImage::longestVerticalRun(renderScale(new NoBackboneScaleDraw));
        QVERIFY2(noBackbone < 30, qPrintable(QString::number(noBackbone)));
    }

    // As the delay boxes sit in a box of a fixed width: spin buttons that
    // the style sheet lays over the edit field's right end, the sheet given
    // to the shown window, the longest value of each box shown.
    void textsClearTheSpinButtons_data()
    {
        QTest::addColumn<bool>("fixed");
        QTest::newRow("fixed width") << true;
        QTest::newRow("minimum width") << false;
    }

    void textsClearTheSpinButtons()
    {
        QFETCH(bool, fixed);
        QWidget window;
        auto *outer = new QHBoxLayout(&window);
        auto *group = new QGroupBox(QStringLiteral("Delay"));
        auto *layout = new QHBoxLayout(group);
        auto *samples = new QSpinBox;
        samples->setObjectName(QStringLiteral("samples"));
        samples->setSuffix(QStringLiteral(" smp"));
        samples->setRange(0, 65535);
        samples->setValue(65535);
        auto *millimetres = new QDoubleSpinBox;
        millimetres->setObjectName(QStringLiteral("millimetres"));
        millimetres->setSuffix(QStringLiteral(" mm"));
        millimetres->setDecimals(0);
        millimetres->setRange(0, 469073);
        millimetres->setValue(469073);
        millimetres->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        layout->addWidget(samples);
        layout->addWidget(millimetres);
        outer->addWidget(group);
        // The slider's stretch factor lets it take the spare width, so the group is pushed down to
        // its minimum when the window shrinks.
        outer->addWidget(new QSlider(Qt::Horizontal), 1);
        // Both helpers run before the style sheet is set, so the widths they ensure have to follow
        // the later change of style.
        OcHelper::keepValueTextsWholeIn(group);
        OcHelper::keepWideEnoughForContents(group, 100, fixed);
        QCOMPARE(group->minimumWidth(), std::max(100, group->sizeHint().width()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setStyleSheet(loadStyleSheet());
        // Squeezed: the group gets no more than its minimum.
        window.resize(window.minimumSizeHint().width(), window.sizeHint().height());
        // Retries while events are processed, because the new minimum and the layout may settle
        // only after the resize call returns.
        QTRY_COMPARE(group->width(), group->minimumWidth());
        // With a width above the floor of 100 passed in, it is the contents that decide the
        // minimum; otherwise the check on the texts would say little.
        QVERIFY(group->width() > 100);
        // A fixed group may not grow either, while the other variant only has a lower limit and
        // keeps Qt's default maximum.
        QCOMPARE(group->maximumWidth(), fixed ? group->width() : QWIDGETSIZE_MAX);
        window.setFocus();
        QStringList cut;
        // The two boxes have different types, so the casts give the initializer list one common
        // element type.
        for (QAbstractSpinBox *box : {static_cast<QAbstractSpinBox *>(samples), static_cast<QAbstractSpinBox *>(millimetres)})
            cut << GuiTest::spinBoxTextCut(box);
        // An empty string stands for a text that fits; only the reports of cut texts remain for
        // the failure message.
        cut.removeAll(QString());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    // As the output tab holds it: no buttons beside a slider that takes
    // every pixel it gets; the style sheet arrives after the set-up.
    void gainBoxKeepsItsTextsWhole_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("-12.0 dB") << -12.0;
        QTest::newRow("-80.0 dB") << -80.0;
        QTest::newRow("20.0 dB") << 20.0;
    }

    void gainBoxKeepsItsTextsWhole()
    {
        QFETCH(double, value);
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        auto *box = new QDoubleSpinBox(&window);
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
        box->setDecimals(1);
        box->setSuffix(QStringLiteral(" dB"));
        box->setRange(-80, 20);
        layout->addWidget(box);
        layout->addWidget(new QSlider(Qt::Horizontal, &window), 1);
        // Called before the value, the style sheet and the first show, so the minimum width must
        // hold for what is set afterwards.
        OcHelper::keepValueTextsWhole(box);
        box->setValue(value);
        window.setStyleSheet(loadStyleSheet());
        window.show();
        // Squeezed: the box gets no more than its minimum.
        window.resize(window.minimumSizeHint().width(), window.sizeHint().height());
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Confirms that the box really is squeezed to its minimum; with width to spare, the
        // clipping check below could pass for the wrong reason.
        QCOMPARE(box->width(), box->minimumWidth());
        QStringList clipped;
        for (const GuiTest::ClippedText &text : GuiTest::TextFitCheck().clippedTexts(&window))
            clipped << text.toString();
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
    }
};

SORVANE_GUITEST_MAIN(TestOcHelper)

#include "tst_ochelper.moc"
