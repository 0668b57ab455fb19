#include "curvelayer.h"

#include <qwt_scale_map.h>

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <typeinfo>

namespace {

// A map as its parameters, with one position computed afresh: maps of one
// transformation type may differ in what the type does not show.
void describe(const QwtScaleMap &map, double *out, size_t *transformation)
{
    out[0] = map.p1();
    out[1] = map.p2();
    out[2] = map.s1();
    out[3] = map.s2();
    out[4] = map.transform(0.5 * (map.s1() + map.s2()));
    const QwtTransform *t = map.transformation();
    *transformation = t ? typeid(*t).hash_code() : 0;
}

bool sameDoubles(const double *a, const double *b, int n)
{
    // Bitwise, so that NaN equals itself and a changed sign of zero counts.
    return std::memcmp(a, b, sizeof(double) * size_t(n)) == 0;
}

bool isWhole(double v)
{
    return std::isfinite(v) && v == std::floor(v);
}

// The size of the largest device a layer was drawn for so far, in device
// pixels, on any thread.
QSize largestScratch(const QSize &pixels)
{
    static std::mutex mutex;
    static QSize largest(0, 0);
    std::lock_guard<std::mutex> lock(mutex);
    largest = largest.expandedTo(pixels);
    return largest;
}

// The transparent image a thread draws layers on, as large as the largest
// device so far. Every thread's image has that one size, because the raster
// engine reads its device's bounds where it dashes a line (dashes outside
// are dropped), so images of other sizes could dash otherwise. Transparent
// again after every use (only the drawn bounds are cleared).
QImage &scratchImage(const QSize &pixels, int ratio)
{
    thread_local QImage scratch;
    const QSize size = largestScratch(pixels);
    if (scratch.size() != size) {
        scratch = QImage(size, QImage::Format_ARGB32_Premultiplied);
        {
            // An image keeps its raster engine, and the engine's stroker
            // keeps a setting from the last solid polyline it stroked
            // (whether the path is open) that its dashes use too: before
            // the first one, a few dash ends of pens wider than a pixel
            // come out otherwise. One stroke here puts a new image in the
            // state the first layer of a wide solid pen leaves it in, so
            // that no layer depends on what its thread drew before.
            QPainter warm(&scratch);
            warm.setRenderHint(QPainter::Antialiasing);
            warm.setPen(QPen(QBrush(Qt::black), 2));
            const QPointF polyline[] = {QPointF(1, 1), QPointF(5, 3), QPointF(9, 1)};
            warm.drawPolyline(polyline, 3);
        }
        scratch.fill(Qt::transparent);
    }
    scratch.setDevicePixelRatio(ratio);
    return scratch;
}

void clearPixels(QImage &image, const QRect &pixels)
{
    const QRect area = pixels & image.rect();
    for (int row = area.top(); row <= area.bottom(); ++row)
        std::memset(image.scanLine(row) + area.left() * 4, 0, size_t(area.width()) * 4);
}

QRect scaled(const QRect &rect, int ratio)
{
    return QRect(rect.topLeft() * ratio, rect.size() * ratio);
}

} // namespace

bool CurveLayer::Key::operator==(const Key &other) const
{
    return sameDoubles(x, other.x, 5) && sameDoubles(y, other.y, 5) && xTransformation == other.xTransformation
        && yTransformation == other.yTransformation && canvasRect == other.canvasRect
        && deviceSize == other.deviceSize && pixelRatio == other.pixelRatio && deviceType == other.deviceType
        && shift == other.shift && renderHints == other.renderHints && opacity == other.opacity;
}

std::optional<CurveLayer::Key> CurveLayer::keyFor(const QPainter *painter, const QwtScaleMap &xMap,
                                                  const QwtScaleMap &yMap, const QRectF &canvasRect)
{
    QPaintDevice *device = painter ? painter->device() : nullptr;
    if (!device || !painter->paintEngine() || painter->paintEngine()->type() != QPaintEngine::Raster)
        return std::nullopt;
    const int type = device->devType();
    if (type != QInternal::Image && type != QInternal::Pixmap)
        return std::nullopt;
    const double ratio = device->devicePixelRatioF();
    if (!isWhole(ratio) || ratio < 1)
        return std::nullopt;
    const QTransform &transform = painter->worldTransform();
    if (transform.type() > QTransform::TxTranslate || !isWhole(transform.dx()) || !isWhole(transform.dy()))
        return std::nullopt;
    if (painter->compositionMode() != QPainter::CompositionMode_SourceOver)
        return std::nullopt;

    Key key;
    describe(xMap, key.x, &key.xTransformation);
    describe(yMap, key.y, &key.yTransformation);
    key.canvasRect = canvasRect;
    key.pixelRatio = int(ratio);
    key.deviceSize = QSize(device->width(), device->height()) / key.pixelRatio;
    key.deviceType = type;
    key.shift = QPointF(transform.dx(), transform.dy());
    key.renderHints = int(painter->renderHints());
    key.opacity = painter->opacity();
    return key;
}

CurveLayer::Footprint::Footprint(const Key &key)
    : m_size(key.deviceSize)
    , m_shift(key.shift)
    , m_strips(size_t(std::max(0, (key.deviceSize.width() + stripWidth - 1) / stripWidth)),
               Extent{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
{
}

void CurveLayer::Footprint::addPolyline(const QPolygonF &points, double margin)
{
    for (int i = 1; i < points.size(); ++i)
        addSegment(points.at(i - 1), points.at(i), margin);
    if (points.size() == 1)
        addSegment(points.first(), points.first(), margin);
}

void CurveLayer::Footprint::addSegment(const QPointF &from, const QPointF &to, double margin)
{
    const QPointF a = from + m_shift;
    const QPointF b = to + m_shift;
    if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y())
        || m_strips.empty())
        return;
    const double left = std::min(a.x(), b.x());
    const double right = std::max(a.x(), b.x());
    if (right + margin < 0 || left - margin > m_size.width())
        return;
    const int last = int(m_strips.size()) - 1;
    const int first = std::clamp(int(std::floor((left - margin) / stripWidth)), 0, last);
    const int end = std::clamp(int(std::floor((right + margin) / stripWidth)), 0, last);
    const double slope = right > left ? (b.y() - a.y()) / (b.x() - a.x()) : 0.0;
    for (int s = first; s <= end; ++s) {
        double top = std::min(a.y(), b.y());
        double bottom = std::max(a.y(), b.y());
        if (right > left) {
            // The part of the segment over the strip and the margins beside it.
            const double x0 = std::max(left, double(s * stripWidth) - margin);
            const double x1 = std::min(right, double((s + 1) * stripWidth) + margin);
            if (x0 <= x1) {
                const double y0 = a.y() + (x0 - a.x()) * slope;
                const double y1 = a.y() + (x1 - a.x()) * slope;
                top = std::min(y0, y1);
                bottom = std::max(y0, y1);
            }
        }
        Extent &extent = m_strips[size_t(s)];
        extent.top = std::min(extent.top, top - margin);
        extent.bottom = std::max(extent.bottom, bottom + margin);
    }
}

QVector<QRect> CurveLayer::Footprint::tiles() const
{
    QVector<QRect> tiles;
    QRect current;
    for (size_t s = 0; s < m_strips.size(); ++s) {
        const Extent &extent = m_strips[s];
        if (!(extent.top <= extent.bottom))
            continue;
        const int x = int(s) * stripWidth;
        const int top = int(std::clamp(std::floor(extent.top), 0.0, double(m_size.height())));
        const int bottom = int(std::clamp(std::ceil(extent.bottom) + 1.0, 0.0, double(m_size.height())));
        const QRect strip(x, top, std::min(stripWidth, m_size.width() - x), bottom - top);
        if (strip.isEmpty())
            continue;
        if (current.isValid() && current.right() + 1 == strip.left()) {
            // Joined where the joint tile is hardly larger than the two: a
            // tile costs a call and a little bookkeeping.
            const QRect joint = current.united(strip);
            const qint64 apart = qint64(current.width()) * current.height() + qint64(strip.width()) * strip.height();
            if (qint64(joint.width()) * joint.height() <= apart * 5 / 4 + 1024) {
                current = joint;
                continue;
            }
        }
        if (current.isValid())
            tiles.append(current);
        current = strip;
    }
    if (current.isValid())
        tiles.append(current);
    return tiles;
}

CurveLayer::CurveLayer(const Key &key)
    : m_key(key)
{
    // Layers of one replot are made on several threads.
    static std::atomic<quint64> made{0};
    m_serial = ++made;
}

void CurveLayer::draw(const QPen &pen, const Footprint &footprint, const std::function<void(QPainter *)> &paint)
{
    const QVector<QRect> tiles = footprint.tiles();
    if (tiles.isEmpty())
        return;
    QRegion area;
    for (const QRect &tile : tiles)
        area += tile;

    const int ratio = m_key.pixelRatio;
    QImage &scratch = scratchImage(m_key.deviceSize * ratio, ratio);
    {
        QPainter layer(&scratch);
        // In device pixels: set before the painter's own shift. Nothing
        // outside the tiles is drawn, so clearing them clears the image.
        if (tiles.size() == 1)
            layer.setClipRect(tiles.first());
        else
            layer.setClipRegion(area);
        layer.setWorldTransform(QTransform::fromTranslate(m_key.shift.x(), m_key.shift.y()));
        layer.setRenderHints(QPainter::RenderHints(m_key.renderHints));
        layer.setOpacity(m_key.opacity);
        layer.setPen(pen);
        paint(&layer);
    }
    m_tiles.reserve(m_tiles.size() + size_t(tiles.size()));
    for (const QRect &tile : tiles) {
        QImage image = scratch.copy(scaled(tile, ratio));
        image.setDevicePixelRatio(ratio);
        m_tiles.push_back({tile.topLeft(), std::move(image)});
        clearPixels(scratch, scaled(tile, ratio));
    }
}

void CurveLayer::paint(QPainter *painter) const
{
    if (m_tiles.empty())
        return;
    painter->save();
    // The tiles hold the curve as drawn: shifted, with its opacity.
    painter->setWorldTransform(QTransform());
    painter->setOpacity(1.0);
    for (const Tile &tile : m_tiles)
        painter->drawImage(tile.position, tile.image);
    painter->restore();
}

qint64 CurveLayer::keptPixels() const
{
    qint64 pixels = 0;
    for (const Tile &tile : m_tiles)
        pixels += qint64(tile.image.width()) * tile.image.height();
    return pixels;
}
