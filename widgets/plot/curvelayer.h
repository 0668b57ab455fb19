#pragma once

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QVector>

#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QPen;
class QPolygonF;
class QwtScaleMap;

// The pixels one curve drew on a plot canvas, kept in tiles, so that a
// replot in which the curve did not change lays the tiles down again instead
// of mapping, reducing, filling and stroking its samples anew.
//
// A layer is drawn by itself onto a transparent image and laid onto the
// canvas by the source-over rule, whether it was kept or just drawn. A
// canvas made of layers therefore depends only on what each curve drew, not
// on which layers were kept: after any sequence of changes it equals the
// picture of the same curves drawn afresh, pixel for pixel. (Against drawing
// straight onto the canvas it differs by a step of rounding where a curve
// covers a pixel twice: where its filling and its line overlap, or two
// pieces of its line.)
//
// The tiles cover the curve's footprint: per strip of the canvas, 32 pixels
// wide, the rows its segments reach, widened by the pen; neighbouring strips
// are joined where that adds little area. A layer is made on one thread at a
// time; keys, tiles and painting onto the canvas belong to the GUI thread.
class CurveLayer
{
public:
    // What a layer's pixels depend on besides the curve's own data, pen,
    // brush and style: the maps, the canvas rectangle and the painter's
    // device, shift and hints.
    struct Key
    {
        double x[5] = {};
        double y[5] = {};
        size_t xTransformation = 0;
        size_t yTransformation = 0;
        QRectF canvasRect;
        QSize deviceSize;  // logical pixels
        int pixelRatio = 1;
        int deviceType = 0;
        QPointF shift;
        int renderHints = 0;
        double opacity = 1.0;

        bool operator==(const Key &other) const;
        bool operator!=(const Key &other) const { return !(*this == other); }
    };

    // The rows that the segments of a drawing reach, per strip of the
    // device, in logical device pixels.
    class Footprint
    {
    public:
        static constexpr int stripWidth = 32;

        explicit Footprint(const Key &key);

        // Every segment of the polyline (in the painter's coordinates) with
        // `margin` pixels around it: the pen's reach and the antialiased
        // edge. Points that are not finite break the line.
        void addPolyline(const QPolygonF &points, double margin);
        void addSegment(const QPointF &a, const QPointF &b, double margin);
        // Disjoint rectangles covering every reached row of every strip,
        // left to right, inside the device.
        QVector<QRect> tiles() const;

    private:
        struct Extent
        {
            double top;
            double bottom;
        };

        QSize m_size;
        QPointF m_shift;
        std::vector<Extent> m_strips;
    };

    // The key of drawing with this painter and these maps; none when the
    // painter takes no layer: its device is no raster image or pixmap, its
    // transformation more than a shift by whole pixels, its pixel ratio not
    // whole, its composition other than source-over.
    static std::optional<Key> keyFor(const QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                                     const QRectF &canvasRect);

    explicit CurveLayer(const Key &key);

    const Key &key() const { return m_key; }
    // Unique among the layers of a program run: tells a kept layer from one
    // made anew (which may take the memory of the old one).
    quint64 serial() const { return m_serial; }
    // Draws `paint` onto a transparent image of the key's device, with a
    // painter set up by the key (shift, hints, opacity) holding `pen` and
    // clipped to the footprint's tiles, and keeps the tiles. Any thread: the
    // image is the thread's own, of one size on every thread and set up
    // alike (see scratchImage in curvelayer.cpp), so that every thread
    // draws the same pixels, dashed pens included.
    void draw(const QPen &pen, const Footprint &footprint, const std::function<void(QPainter *)> &paint);
    // Lays the kept tiles onto the painter's device.
    void paint(QPainter *painter) const;
    int tileCount() const { return int(m_tiles.size()); }
    // Pixels kept, in device pixels.
    qint64 keptPixels() const;

private:
    struct Tile
    {
        QPoint position;
        QImage image;
    };

    Key m_key;
    quint64 m_serial;
    std::vector<Tile> m_tiles;
};
