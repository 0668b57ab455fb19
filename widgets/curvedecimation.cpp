#include "curvedecimation.h"

#include <algorithm>
#include <cmath>

namespace CurveDecimation {

namespace {

// Appends the run [first, last] of points in one column: all of it when it
// has at most four points, else its first, lowest, highest and last point in
// their order along the run.
void appendRun(QPolygonF &out, const QPointF *points, int first, int last)
{
    if (last - first < 4) {
        for (int i = first; i <= last; ++i)
            out.append(points[i]);
        return;
    }
    int lowest = first;
    int highest = first;
    for (int i = first + 1; i <= last; ++i) {
        if (points[i].y() < points[lowest].y())
            lowest = i;
        if (points[i].y() > points[highest].y())
            highest = i;
    }
    out.append(points[first]);
    const int earlier = std::min(lowest, highest);
    const int later = std::max(lowest, highest);
    if (earlier != first)
        out.append(points[earlier]);
    if (later != earlier && later != last)
        out.append(points[later]);
    out.append(points[last]);
}

// Squared distance of p from the segment a-b.
double squaredDistanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double length2 = dx * dx + dy * dy;
    double t = 0.0;
    if (length2 > 0.0)
        t = std::clamp(((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / length2, 0.0, 1.0);
    const double ex = a.x() + t * dx - p.x();
    const double ey = a.y() + t * dy - p.y();
    return ex * ex + ey * ey;
}

// Whether every point strictly between a and b lies within the tolerance of
// the segment from a to b.
bool coversBetween(const QPointF *points, int a, int b, double squaredTolerance)
{
    for (int i = a + 1; i < b; ++i) {
        if (squaredDistanceToSegment(points[i], points[a], points[b]) > squaredTolerance)
            return false;
    }
    return true;
}

} // namespace

QPolygonF keepColumnExtremes(const QPolygonF &points)
{
    const int n = points.size();
    if (n <= 4)
        return points;
    const QPointF *p = points.constData();
    QPolygonF out;
    out.reserve(n);
    int runStart = 0;
    double column = std::floor(p[0].x());
    for (int i = 1; i < n; ++i) {
        const double c = std::floor(p[i].x());
        if (c != column) {
            appendRun(out, p, runStart, i - 1);
            runStart = i;
            column = c;
        }
    }
    appendRun(out, p, runStart, n - 1);
    return out.size() == n ? points : out;
}

QPolygonF joinStraightStretches(const QPolygonF &points, double tolerance)
{
    const int n = points.size();
    if (n <= 2)
        return points;
    // A stretch is checked point by point each time it grows; bounding its
    // length bounds that work.
    constexpr int longestStretch = 32;
    const double squaredTolerance = tolerance * tolerance;
    const QPointF *p = points.constData();
    QPolygonF out;
    out.reserve(n);
    out.append(p[0]);
    int anchor = 0;
    while (anchor < n - 1) {
        int end = anchor + 1;
        while (end + 1 < n && end + 1 - anchor <= longestStretch && coversBetween(p, anchor, end + 1, squaredTolerance))
            ++end;
        out.append(p[end]);
        anchor = end;
    }
    return out.size() == n ? points : out;
}

} // namespace CurveDecimation
