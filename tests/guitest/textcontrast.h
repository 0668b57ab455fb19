#pragma once

// WCAG 2.x relative luminance and contrast ratio, for tests that check that
// a text stands out from what it is drawn on (4.5:1 is the usual minimum
// for body text).

#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace GuiTest {

inline double relativeLuminance(const QColor &colour)
{
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

// (L1 + 0.05) / (L2 + 0.05) with L1 the lighter colour: 1 for equal colours,
// 21 for black on white.
inline double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the most distinct pixel of `area` against `fill`: for a
// text drawn in the area, how well its glyphs stand out.
inline double strongestContrast(const QImage &picture, const QRect &area, const QColor &fill)
{
    double contrast = 1.0;
    const QRect inside = area & picture.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            contrast = std::max(contrast, contrastRatio(picture.pixelColor(x, y), fill));
    }
    return contrast;
}

} // namespace GuiTest
