#pragma once

// What a failed pixel-for-pixel comparison of two pictures reports: the
// first pixel that differs, with both colours.

#include <QImage>
#include <QString>

namespace GuiTest {

inline QString firstDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return QStringLiteral("sizes differ");
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("(%1, %2): %3 vs %4").arg(x).arg(y).arg(a.pixel(x, y), 8, 16).arg(b.pixel(x, y), 8, 16);
    return QStringLiteral("same");
}

} // namespace GuiTest
