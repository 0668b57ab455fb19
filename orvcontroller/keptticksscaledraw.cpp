#include "keptticksscaledraw.h"

#include <qwt_scale_map.h>

#include <QPaintEngine>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace OcHelper {

namespace {

bool isWhole(double value)
{
    return value == std::floor(value);
}

// Whether a picture of aliased lines laid down on this painter gives the
// pixels the lines give: the raster engine at a pixel ratio of 1, moved by
// whole pixels only, no antialiasing, plain source-over at full opacity.
bool laysDownExactly(QPainter *painter, const QColor &colour)
{
    const QPaintEngine *engine = painter->paintEngine();
    const QPaintDevice *device = painter->device();
    const QTransform transform = painter->transform();
    return engine && engine->type() == QPaintEngine::Raster && device && device->devicePixelRatioF() == 1.0
        && transform.type() <= QTransform::TxTranslate && isWhole(transform.dx()) && isWhole(transform.dy())
        && !painter->testRenderHint(QPainter::Antialiasing)
        && painter->compositionMode() == QPainter::CompositionMode_SourceOver && painter->opacity() == 1.0
        && colour.alpha() == 255;
}

} // namespace

bool KeptTicksScaleDraw::TickKey::operator==(const TickKey &other) const
{
    return p1 == other.p1 && p2 == other.p2 && s1 == other.s1 && s2 == other.s2
        && transformation == other.transformation && pos == other.pos && length == other.length
        && alignment == other.alignment && std::equal(std::begin(tickLengths), std::end(tickLengths),
                                                      std::begin(other.tickLengths))
        && division == other.division && pen == other.pen;
}

KeptTicksScaleDraw::TickKey KeptTicksScaleDraw::tickKey(const QPen &pen) const
{
    TickKey key;
    const QwtScaleMap &map = scaleMap();
    key.p1 = map.p1();
    key.p2 = map.p2();
    key.s1 = map.s1();
    key.s2 = map.s2();
    key.transformation = map.transformation();
    key.pos = pos();
    key.length = length();
    key.alignment = alignment();
    for (int type = 0; type < QwtScaleDiv::NTickTypes; ++type)
        key.tickLengths[type] = tickLength(QwtScaleDiv::TickType(type));
    key.division = scaleDiv();
    key.pen = pen;
    return key;
}

void KeptTicksScaleDraw::drawTicks(QPainter *painter) const
{
    for (int type = QwtScaleDiv::MinorTick; type < QwtScaleDiv::NTickTypes; ++type) {
        const double tickLength = this->tickLength(QwtScaleDiv::TickType(type));
        if (tickLength <= 0.0)
            continue;
        const QList<double> ticks = scaleDiv().ticks(type);
        for (const double value : ticks) {
            if (scaleDiv().contains(value))
                drawTick(painter, value, tickLength);
        }
    }
}

void KeptTicksScaleDraw::makeTickPicture(const TickKey &key) const
{
    // Every tick lies across the scale within the longest tick (and the pen)
    // from the backbone's position, and along it between the map's ends.
    const double reach = *std::max_element(std::begin(key.tickLengths), std::end(key.tickLengths))
        + key.pen.widthF() + 4;
    const double low = std::min(key.p1, key.p2) - key.pen.widthF() - 4;
    const double high = std::max(key.p1, key.p2) + key.pen.widthF() + 4;
    QRectF area;
    if (key.alignment == LeftScale || key.alignment == RightScale)
        area = QRectF(QPointF(key.pos.x() - reach, low), QPointF(key.pos.x() + reach, high));
    else
        area = QRectF(QPointF(low, key.pos.y() - reach), QPointF(high, key.pos.y() + reach));
    const QRect pixels = area.toAlignedRect();

    m_origin = pixels.topLeft();
    m_ticks = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    m_ticks.fill(Qt::transparent);
    QPainter painter(&m_ticks);
    painter.translate(-m_origin);
    painter.setPen(key.pen);
    drawTicks(&painter);
    painter.end();

    // Laid down on every paint, the picture is cut to its painted pixels:
    // the ticks fill a narrow band of the room left for them.
    QRect painted;
    for (int y = 0; y < m_ticks.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(m_ticks.constScanLine(y));
        for (int x = 0; x < m_ticks.width(); ++x) {
            if (qAlpha(line[x]) != 0)
                painted |= QRect(x, y, 1, 1);
        }
    }
    // (QImage::copy of an empty rectangle would copy the whole.)
    m_ticks = painted.isEmpty() ? QImage() : m_ticks.copy(painted);
    m_origin += painted.topLeft();
    m_key = key;
    ++m_pictures;
}

void KeptTicksScaleDraw::draw(QPainter *painter, const QPalette &palette) const
{
    const QColor tickColour = palette.color(QPalette::WindowText);
    if (!hasComponent(Ticks) || !laysDownExactly(painter, tickColour)) {
        QwtScaleDraw::draw(painter, palette);
        return;
    }

    // The pens of QwtAbstractScaleDraw::draw: the scale's pen width on the
    // painter's pen, labels in the text colour, ticks and backbone in the
    // window text colour with flat caps.
    painter->save();
    QPen pen = painter->pen();
    pen.setWidth(penWidth());
    pen.setCosmetic(false);
    painter->setPen(pen);

    if (hasComponent(Labels)) {
        painter->save();
        painter->setPen(palette.color(QPalette::Text));
        const QList<double> majorTicks = scaleDiv().ticks(QwtScaleDiv::MajorTick);
        for (const double value : majorTicks) {
            if (scaleDiv().contains(value))
                drawLabel(painter, value);
        }
        painter->restore();
    }

    QPen tickPen = pen;
    tickPen.setColor(tickColour);
    tickPen.setCapStyle(Qt::FlatCap);
    const TickKey key = tickKey(tickPen);
    if (m_pictures == 0 || !(key == m_key))
        makeTickPicture(key);
    if (!m_ticks.isNull())
        painter->drawImage(m_origin, m_ticks);

    if (hasComponent(Backbone)) {
        painter->save();
        painter->setPen(tickPen);
        drawBackbone(painter);
        painter->restore();
    }
    painter->restore();
}

} // namespace OcHelper
