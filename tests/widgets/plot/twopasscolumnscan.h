/*
 * Thins a polygon to at most four points per run of neighbouring points in the same whole-number x
 * column. keepColumnExtremes() finds each run with floorOf() and hands it to writeRun(), which
 * appends the kept points and returns the new end of the output.
 */
#pragma once

#include <QPolygonF>

#include <algorithm>
#include <cmath>

// CurveDecimation::keepColumnExtremes as first written, the reference its
// faster forms must match point for point: find a run's end, then scan the
// run again for its lowest and highest point (the first of equals).
namespace TwoPassColumnScan {

// Runs of up to four points are copied whole. Longer ones keep first, lowest, highest and last in
// their original order, without repeats: heights 3, 1, 5, 2, 4 become 3, 1, 5, 4.
inline QPointF *writeRun(QPointF *out, const QPointF *points, int first, int last)
{
    if (last - first < 4) {
        for (int i = first; i <= last; ++i)
            *out++ = points[i];
        return out;
    }
    int lowest = first;
    int highest = first;
    for (int i = first + 1; i <= last; ++i) {
        if (points[i].y() < points[lowest].y())
            lowest = i;
        if (points[i].y() > points[highest].y())
            highest = i;
    }
    *out++ = points[first];
    const int earlier = std::min(lowest, highest);
    const int later = std::max(lowest, highest);
    if (earlier != first)
        *out++ = points[earlier];
    if (later != earlier && later != last)
        *out++ = points[later];
    *out++ = points[last];
    return out;
}

inline double floorOf(double v)
{
    // From 2^52 on a double has no fraction. The negated test also returns NaN here, before the
    // integer cast.
    if (!(std::abs(v) < 4503599627370496.0))
        return v;
    const double whole = double(static_cast<long long>(v));
    // The cast cuts towards zero: -1.5 gives -1, which is above it, so -2 is returned.
    return whole > v ? whole - 1.0 : whole;
}

inline QPolygonF keepColumnExtremes(const QPolygonF &points)
{
    const int n = points.size();
    if (n <= 4)
        return points;
    const QPointF *p = points.constData();
    // Never too small, as a run writes no more points than it has.
    QPolygonF out(n);
    QPointF *end = out.data();
    int runStart = 0;
    double column = floorOf(p[0].x());
    for (int i = 1; i < n; ++i) {
        const double c = floorOf(p[i].x());
        if (c != column) {
            end = writeRun(end, p, runStart, i - 1);
            runStart = i;
            column = c;
        }
    }
    end = writeRun(end, p, runStart, n - 1);
    const int kept = int(end - out.constData());
    if (kept == n)
        return points;
    out.resize(kept);
    return out;
}

} // namespace TwoPassColumnScan
