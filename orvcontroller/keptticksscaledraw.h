#pragma once

#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>

#include <QImage>
#include <QPen>
#include <QPoint>
#include <QPointF>

namespace OcHelper {

// A QwtScaleDraw that draws its ticks once and lays the picture down again.
// A controller tab repaints some twenty scales of about eighty ticks each
// for every monitoring message, and the ticks change only with the scale's
// geometry, division, pen and colour. The ticks are one-pixel aliased lines
// in an opaque colour, so a transparent picture of them laid down by
// source-over gives the very pixels the lines give; labels and backbone are
// drawn as QwtAbstractScaleDraw::draw draws them, in its order (labels,
// ticks, backbone). Painters that scale, rotate, move by a fraction of a
// pixel, antialias, blend otherwise, paint on another engine than the raster
// engine or at another pixel ratio, and ticks in a translucent colour, are
// drawn as Qwt draws them. GUI thread only.
class KeptTicksScaleDraw : public QwtScaleDraw
{
public:
    void draw(QPainter *painter, const QPalette &palette) const override;

    // How often the tick picture was drawn anew; for tests.
    int tickPictures() const { return m_pictures; }

private:
    // What the ticks' pixels depend on.
    struct TickKey
    {
        double p1 = 0;
        double p2 = 0;
        double s1 = 0;
        double s2 = 0;
        const void *transformation = nullptr;
        QPointF pos;
        double length = 0;
        int alignment = 0;
        double tickLengths[QwtScaleDiv::NTickTypes] = {};
        QwtScaleDiv division;
        QPen pen;

        bool operator==(const TickKey &other) const;
    };

    TickKey tickKey(const QPen &pen) const;
    void drawTicks(QPainter *painter) const;
    void makeTickPicture(const TickKey &key) const;

    mutable TickKey m_key;
    mutable QImage m_ticks;
    mutable QPoint m_origin;
    mutable int m_pictures = 0;
};

} // namespace OcHelper
