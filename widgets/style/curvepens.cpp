/*
 * Turns a curve's key into the pen or fill it is drawn with. The channel kind and index give the
 * hue; the curve type gives the width, the line style and one of three sets of saturation and
 * value; shadedPen joins the two. Nothing is stored between calls, so equal keys give equal pens.
 */
#include "curvepens.h"

#include "fullcurveid.h"

#include <QColor>

namespace {

bool isOutput(const FullCurveId &id)
{
    return id.channelKind == ChannelKind::Output;
}

int hueOf(const FullCurveId &id)
{
    if (!isOutput(id))
        return 37;
    // In 64 bits: an index near the int limits must not overflow.
    const qint64 hue = (qint64(id.channelIndex) * 60 + 37) % 360;
    // The remainder keeps the sign of its left side, while QColor::fromHsv wants 0 to 359. Index 7
    // gives 457 % 360 = 97; index -1 gives -23, which becomes 337.
    return int(hue < 0 ? hue + 360 : hue);
}

QPen pen(const QColor &colour, int width, Qt::PenStyle style)
{
    return QPen(QBrush(colour, Qt::SolidPattern), width, style, Qt::SquareCap, Qt::BevelJoin);
}

// Saturation and value of an output's and of an input's curve.
struct Shade
{
    // On Qt's 0 to 255 scale. The input saturation of 5 in the sets below leaves input curves
    // almost grey in spite of their hue.
    int outputSaturation;
    int outputValue;
    int inputSaturation;
    int inputValue;
};

constexpr Shade plainShade{135, 210, 5, 220};
constexpr Shade totalShade{245, 210, 5, 250};
constexpr Shade roomEqShade{135, 210, 5, 250};

QPen shadedPen(const FullCurveId &id, const Shade &shade, int width, Qt::PenStyle style)
{
    const QColor colour = isOutput(id)
        ? QColor::fromHsv(hueOf(id), shade.outputSaturation, shade.outputValue)
        : QColor::fromHsv(hueOf(id), shade.inputSaturation, shade.inputValue);
    return pen(colour, width, style);
}

} // namespace

QPen curvePen(const FullCurveId &id)
{
    switch (id.curveType) {
    case CurveType::Measurement:
        return shadedPen(id, plainShade, 2, Qt::DotLine);
    case CurveType::Iir:
    case CurveType::MasterEq:
        return shadedPen(id, plainShade, 1, Qt::DashLine);
    case CurveType::Fir:
        return shadedPen(id, plainShade, 1, Qt::DashDotLine);
    case CurveType::Net:
        return shadedPen(id, totalShade, 2, Qt::SolidLine);
    case CurveType::NetFilter:
        return shadedPen(id, totalShade, 1, Qt::SolidLine);
    case CurveType::Sum:
        return shadedPen(id, plainShade, 1, Qt::SolidLine);
    case CurveType::ExtraCurve:
        // Takes nothing from the channel, so extra curves of different channels look alike.
        return pen(QColor::fromHsv(217, 240, 90), 2, Qt::SolidLine);
    case CurveType::RoomEq:
        return shadedPen(id, roomEqShade, 1, Qt::DashLine);
    default:
        return QPen();
    }
}

QPen outputCurvePen(int n)
{
    return curvePen(FullCurveId(CurveType::Net, ChannelKind::Output, n));
}

QPen thinCurvePen(const FullCurveId &id)
{
    const QColor colour = isOutput(id) ? QColor::fromHsv(hueOf(id), 130, 200)
                                       : QColor::fromHsv(hueOf(id), 5, 90);
    return pen(colour, 1, Qt::SolidLine);
}

QBrush curveBrush(const FullCurveId &id)
{
    // A default QBrush has the style Qt::NoBrush, so painting with it fills nothing.
    if (!isFilterCurve(id))
        return QBrush();
    return QBrush(QColor::fromHsv(hueOf(id), isOutput(id) ? 130 : 5, 200, 40), Qt::SolidPattern);
}
