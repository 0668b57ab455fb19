#pragma once

// A scale draw seen in pixels: rendered into a transparent image, so that a
// test finds its backbone (a long run down one column) or its ticks alone.

#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>

#include <QImage>
#include <QPoint>
#include <QRegion>

#include <algorithm>

namespace ScaleImage {

// A vertical scale 60 x 300 with the draw (taken over) and the division.
inline QImage render(QwtScaleDraw *draw, const QwtScaleDiv &division)
{
    QwtScaleWidget scale(QwtScaleDraw::LeftScale);
    scale.setScaleDraw(draw);
    scale.setBorderDist(10, 10);
    scale.setScaleDiv(division);
    scale.resize(60, 300);
    QImage image(scale.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    scale.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The longest run of painted pixels down any column.
inline int longestVerticalRun(const QImage &image)
{
    int longest = 0;
    for (int x = 0; x < image.width(); ++x) {
        int run = 0;
        for (int y = 0; y < image.height(); ++y) {
            run = qAlpha(image.pixel(x, y)) > 0 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

} // namespace ScaleImage
