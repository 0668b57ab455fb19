/*
 * Checks the look that curvePen, thinCurvePen and curveBrush give a curve for its type number,
 * channel kind and index. Each test slot has a partner ending in _data whose rows Qt Test feeds to
 * it one by one, so the column names and types in addColumn and QFETCH must agree. Hues that
 * depend on the output follow one rule, index times 60 plus 37, wrapped at 360; inputs stay at 37.
 * No state passes from one row to the next.
 */
#include "curvepens.h"
#include "fullcurveid.h"

#include <QtTest>

#include <climits>
#include <limits>

// addColumn and QFETCH store and check column types through Qt's meta-type system, so the kind has
// to be known there.
Q_DECLARE_METATYPE(ChannelKind)

namespace {

// The cast accepts numbers that name no curve type, such as 42, which is how the rows reach the
// fallback to the default pen.
FullCurveId key(int type, ChannelKind kind, int index)
{
    return FullCurveId(CurveType(type), kind, index);
}

} // namespace

class TestCurvePens : public QObject
{
    Q_OBJECT

private slots:
    void curvePenOfEachType_data();
    void curvePenOfEachType();
    void hueFollowsTheOutput_data();
    void hueFollowsTheOutput();
    void thinPen_data();
    void thinPen();
    void brush_data();
    void brush();
};

// For outputs the total types 4 and 5 are strongly saturated (245) and types 0, 2, 3 and 9 paler
// (135). Inputs have saturation 5 throughout, so there only the value differs: 250 for types 4 and
// 9, 220 for 0, 6 and 8.
void TestCurvePens::curvePenOfEachType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<ChannelKind>("kind");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("width");
    QTest::addColumn<Qt::PenStyle>("style");

    const auto out = ChannelKind::Output;
    const auto in = ChannelKind::Input;
    // Output index 2 (hue 157); inputs always hue 37.
    QTest::newRow("measurement of output") << 0 << out << QColor::fromHsv(157, 135, 210) << 2 << Qt::DotLine;
    QTest::newRow("measurement of input") << 0 << in << QColor::fromHsv(37, 5, 220) << 2 << Qt::DotLine;
    QTest::newRow("pre-FIR: default pen") << 1 << out << QColor(Qt::black) << 1 << Qt::SolidLine;
    QTest::newRow("IIR") << 2 << out << QColor::fromHsv(157, 135, 210) << 1 << Qt::DashLine;
    QTest::newRow("FIR") << 3 << out << QColor::fromHsv(157, 135, 210) << 1 << Qt::DashDotLine;
    QTest::newRow("total of output") << 4 << out << QColor::fromHsv(157, 245, 210) << 2 << Qt::SolidLine;
    QTest::newRow("total of input") << 4 << in << QColor::fromHsv(37, 5, 250) << 2 << Qt::SolidLine;
    QTest::newRow("total filter") << 5 << out << QColor::fromHsv(157, 245, 210) << 1 << Qt::SolidLine;
    QTest::newRow("sum") << 6 << in << QColor::fromHsv(37, 5, 220) << 1 << Qt::SolidLine;
    // Type 7 ignores kind and index: the test uses index 2, which would give an output hue 157,
    // yet both rows expect 217.
    QTest::newRow("extra curve of output") << 7 << out << QColor::fromHsv(217, 240, 90) << 2 << Qt::SolidLine;
    QTest::newRow("extra curve of input") << 7 << in << QColor::fromHsv(217, 240, 90) << 2 << Qt::SolidLine;
    QTest::newRow("master EQ of input: value 220") << 8 << in << QColor::fromHsv(37, 5, 220) << 1 << Qt::DashLine;
    QTest::newRow("room EQ of input: value 250") << 9 << in << QColor::fromHsv(37, 5, 250) << 1 << Qt::DashLine;
    QTest::newRow("room EQ of output") << 9 << out << QColor::fromHsv(157, 135, 210) << 1 << Qt::DashLine;
    QTest::newRow("crossover response: default pen") << 10 << out << QColor(Qt::black) << 1 << Qt::SolidLine;
    QTest::newRow("type outside 0 to 11: default pen") << 42 << out << QColor(Qt::black) << 1 << Qt::SolidLine;
}

void TestCurvePens::curvePenOfEachType()
{
    QFETCH(int, type);
    QFETCH(ChannelKind, kind);
    QFETCH(QColor, colour);
    QFETCH(int, width);
    QFETCH(Qt::PenStyle, style);

    const QPen pen = curvePen(key(type, kind, 2));
    // QColor's equality also compares the colour model, so an HSV pen has to be matched with
    // fromHsv and the default pen with an RGB black.
    QCOMPARE(pen.color(), colour);
    QCOMPARE(pen.color().alpha(), 255);
    QCOMPARE(pen.width(), width);
    QCOMPARE(pen.style(), style);
    // Square cap and bevel join are also QPen's own defaults, so these checks hold for the
    // default-pen rows too.
    QCOMPARE(pen.capStyle(), Qt::SquareCap);
    QCOMPARE(pen.joinStyle(), Qt::BevelJoin);
    QCOMPARE(pen.brush().style(), Qt::SolidPattern);
}

void TestCurvePens::hueFollowsTheOutput_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("hue");
    QTest::newRow("output 0") << 0 << 37;
    QTest::newRow("output 1") << 1 << 97;
    QTest::newRow("output 5") << 5 << 337;
    // Beyond the six outputs the hues come round again instead of leaving
    // the range Qt's HSV colours accept.
    QTest::newRow("output 6 repeats output 0") << 6 << 37;
    QTest::newRow("output 11 repeats output 5") << 11 << 337;
    // -1 * 60 + 37 is -23, which has to wrap upwards to 337, the hue of output 5.
    QTest::newRow("negative index") << -1 << 337;
    // The product needs 64 bits, as INT_MAX * 60 overflows an int. INT_MAX leaves remainder 1 when
    // divided by 6, so the hue is that of output 1, 97.
    QTest::newRow("largest index") << std::numeric_limits<int>::max() << int((qint64(INT_MAX) * 60 + 37) % 360);
}

void TestCurvePens::hueFollowsTheOutput()
{
    QFETCH(int, index);
    QFETCH(int, hue);
    // Types 1 and 10 are left out because they get the black default pen, and type 7 because its
    // hue is fixed.
    for (int type : {0, 2, 3, 4, 5, 6, 8, 9})
        QCOMPARE(curvePen(key(type, ChannelKind::Output, index)).color().hsvHue(), hue);
    QCOMPARE(thinCurvePen(key(3, ChannelKind::Output, index)).color().hsvHue(), hue);
    QCOMPARE(curveBrush(key(3, ChannelKind::Output, index)).color().hsvHue(), hue);
    // Inputs keep their hue whatever their index.
    QCOMPARE(curvePen(key(4, ChannelKind::Input, index)).color().hsvHue(), 37);
}

void TestCurvePens::thinPen_data()
{
    QTest::addColumn<FullCurveId>("id");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("FIR of output 0") << key(3, ChannelKind::Output, 0) << QColor::fromHsv(37, 130, 200);
    QTest::newRow("FIR of output 3") << key(3, ChannelKind::Output, 3) << QColor::fromHsv(217, 130, 200);
    // curvePen tells types 3 and 4 apart by saturation, width and dash; the thin pen of output 3
    // is the same for both.
    QTest::newRow("total of output 3: same for every type") << key(4, ChannelKind::Output, 3)
                                                           << QColor::fromHsv(217, 130, 200);
    QTest::newRow("input") << key(3, ChannelKind::Input, 4) << QColor::fromHsv(37, 5, 90);
}

void TestCurvePens::thinPen()
{
    QFETCH(FullCurveId, id);
    QFETCH(QColor, colour);
    const QPen pen = thinCurvePen(id);
    QCOMPARE(pen.color(), colour);
    QCOMPARE(pen.width(), 1);
    QCOMPARE(pen.style(), Qt::SolidLine);
    QCOMPARE(pen.capStyle(), Qt::SquareCap);
    QCOMPARE(pen.joinStyle(), Qt::BevelJoin);
    QCOMPARE(pen.brush().style(), Qt::SolidPattern);
}

void TestCurvePens::brush_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<ChannelKind>("kind");
    QTest::addColumn<bool>("filled");
    // Read only where filled is true, so the unfilled rows pass an invalid QColor as a filler.
    QTest::addColumn<QColor>("colour");

    const auto out = ChannelKind::Output;
    const auto in = ChannelKind::Input;
    // Output 0 shares hue 37 with the inputs, so only the saturation, 130 against 5, separates
    // these two colours.
    const QColor output0 = QColor::fromHsv(37, 130, 200, 40);
    const QColor input = QColor::fromHsv(37, 5, 200, 40);
    QTest::newRow("measurement") << 0 << out << false << QColor();
    QTest::newRow("pre-FIR") << 1 << out << false << QColor();
    QTest::newRow("IIR") << 2 << out << true << output0;
    QTest::newRow("FIR of output 0") << 3 << out << true << output0;
    QTest::newRow("total") << 4 << out << false << QColor();
    QTest::newRow("total filter") << 5 << out << true << output0;
    QTest::newRow("sum") << 6 << in << false << QColor();
    QTest::newRow("extra curve") << 7 << in << false << QColor();
    QTest::newRow("master EQ of input") << 8 << in << true << input;
    QTest::newRow("room EQ of input") << 9 << in << true << input;
    QTest::newRow("unknown type") << 12 << out << false << QColor();
}

void TestCurvePens::brush()
{
    QFETCH(int, type);
    QFETCH(ChannelKind, kind);
    QFETCH(bool, filled);
    QFETCH(QColor, colour);

    const QBrush brush = curveBrush(key(type, kind, 0));
    QCOMPARE(brush.style(), filled ? Qt::SolidPattern : Qt::NoBrush);
    if (filled) {
        QCOMPARE(brush.color(), colour);
        QCOMPARE(brush.color().alpha(), 40);
    }
}

// Pens, brushes and colours are plain values that need no application object, so none is created.
QTEST_APPLESS_MAIN(TestCurvePens)
#include "tst_curvepens.moc"
