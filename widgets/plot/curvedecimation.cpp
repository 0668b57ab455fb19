#include "curvedecimation.h"

#include <qwt_scale_map.h>

#include <algorithm>
#include <cmath>
#include <optional>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace CurveDecimation {

namespace {

// Writes the run [first, last] of points in one column to `out` and returns
// the position after it: all of it when it has at most four points, else its
// first, lowest, highest and last point in their order along the run (the
// first of equal extremes).
inline QPointF *writeRun(QPointF *out, const QPointF *points, int first, int last, int lowest, int highest)
{
    if (last - first < 4) {
        for (int i = first; i <= last; ++i)
            *out++ = points[i];
        return out;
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

// std::floor without the library call (x86-64 has no rounding instruction
// before SSE4.1): it runs once per mapped point. Magnitudes from 2^52 on are
// whole already; NaN passes through.
inline double floorOf(double v)
{
    if (!(std::abs(v) < 4503599627370496.0))
        return v;
    const double whole = double(static_cast<long long>(v));
    return whole > v ? whole - 1.0 : whole;
}

// std::round (halves away from zero) without the library call: pixel
// positions are rounded by the thousand on every paint. Magnitudes from 2^52
// on are whole already; NaN passes through.
inline double roundHalfAway(double v)
{
    if (!(std::abs(v) < 4503599627370496.0))
        return v;
    double whole = double(static_cast<long long>(v));
    const double rest = v - whole;
    if (rest >= 0.5)
        whole += 1.0;
    else if (rest <= -0.5)
        whole -= 1.0;
    return std::copysign(whole, v);
}

// A linear map as QwtScaleMap::transform computes it, p1 + (s - s1) * cnv,
// with the factor it derives from its bounds. Empty for a map with a
// transformation, or where the factor does not give the map's own results
// at the bounds (another Qwt).
struct LinearMap
{
    double p1 = 0;
    double s1 = 0;
    double cnv = 1;
};

std::optional<LinearMap> linearMapOf(const QwtScaleMap &map)
{
    if (map.transformation())
        return std::nullopt;
    LinearMap linear{map.p1(), map.s1(), 1.0};
    if (map.s1() != map.s2())
        linear.cnv = (map.p2() - map.p1()) / (map.s2() - map.s1());
    // A factor a bit off shows at some of these.
    for (int k = -2; k <= 9; ++k) {
        const double s = map.s1() + k * (map.s2() - map.s1()) / 7;
        const double p = linear.p1 + (s - linear.s1) * linear.cnv;
        if (!(p == map.transform(s)))
            return std::nullopt;
    }
    return linear;
}

// The values [0, n) mapped as mapToPixels maps them, four at a time where the
// processor has 256-bit vectors: the same operations in the same order, so
// the same doubles.
#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] void mapLinearWide(const LinearMap &map, const double *in, int n, bool round, double *out)
{
    const __m256d p1 = _mm256_set1_pd(map.p1);
    const __m256d s1 = _mm256_set1_pd(map.s1);
    const __m256d cnv = _mm256_set1_pd(map.cnv);
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d minusHalf = _mm256_set1_pd(-0.5);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d sign = _mm256_set1_pd(-0.0);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m256d p = _mm256_add_pd(p1, _mm256_mul_pd(_mm256_sub_pd(_mm256_loadu_pd(in + i), s1), cnv));
        if (round) {
            // roundHalfAway: truncated, a whole step away from zero for a
            // rest of a half or more, with the value's sign. Beyond 2^52,
            // infinities and NaN come out as they went in.
            __m256d whole = _mm256_round_pd(p, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
            const __m256d rest = _mm256_sub_pd(p, whole);
            whole = _mm256_blendv_pd(whole, _mm256_add_pd(whole, one), _mm256_cmp_pd(rest, half, _CMP_GE_OQ));
            whole = _mm256_blendv_pd(whole, _mm256_sub_pd(whole, one), _mm256_cmp_pd(rest, minusHalf, _CMP_LE_OQ));
            p = _mm256_or_pd(_mm256_andnot_pd(sign, whole), _mm256_and_pd(sign, p));
        }
        _mm256_storeu_pd(out + i, p);
    }
    for (; i < n; ++i) {
        const double p = map.p1 + (in[i] - map.s1) * map.cnv;
        out[i] = round ? roundHalfAway(p) : p;
    }
}

bool hasWideVectors()
{
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}
#endif

} // namespace

void mapToPixels(const QwtScaleMap &map, const double *in, int n, bool round, double *out)
{
    if (const std::optional<LinearMap> linear = linearMapOf(map)) {
#if defined(__x86_64__) && defined(__GNUC__)
        if (hasWideVectors()) {
            mapLinearWide(*linear, in, n, round, out);
            return;
        }
#endif
    }
    for (int i = 0; i < n; ++i) {
        const double p = map.transform(in[i]);
        out[i] = round ? roundHalfAway(p) : p;
    }
}

namespace {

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

// What the points inside a stretch from an anchor allow of its end, kept as
// the stretch grows so that each candidate end is judged at once instead of
// against every inner point again. A point farther than the tolerance r from
// the anchor is within r of the segment from the anchor to the end if the
// end's direction lies between the two tangents from the anchor to the circle
// of radius r around the point, and the end lies at least as far from the
// anchor as the point; with the direction outside those tangents it is not.
// The wedges of all inner points intersect to one; points within r of the
// anchor are within r of any such segment. Where a verdict would hang on
// rounding, or the end lies nearer than an inner point, the point-by-point
// check decides, so that the result is exactly what that check gives alone.
class StretchCone
{
public:
    enum Verdict { Covers, Fails, Unsure };

    explicit StretchCone(double tolerance)
        : m_tolerance(tolerance)
        , m_squaredTolerance(tolerance * tolerance)
    {
    }

    // Starts a stretch from `anchor` without inner points.
    void reset(const QPointF &anchor)
    {
        m_anchor = anchor;
        m_farthest2 = 0.0;
        m_unsure = !isNear(anchor);
        m_bounded = false;
        m_empty = false;
    }

    // `p` is an inner point of the stretch from now on.
    void add(const QPointF &p)
    {
        if (m_unsure || m_empty)
            return;
        if (!isNear(p)) {
            m_unsure = true;
            return;
        }
        const double vx = p.x() - m_anchor.x();
        const double vy = p.y() - m_anchor.y();
        const double r2 = vx * vx + vy * vy;
        m_farthest2 = std::max(m_farthest2, r2);
        if (r2 <= m_squaredTolerance * (1 - radiusMargin))
            return;
        if (r2 <= m_squaredTolerance * (1 + radiusMargin)) {
            m_unsure = true;
            return;
        }
        // The tangents: the point's direction turned either way by the angle
        // whose sine is tolerance / distance (scaled by the distance).
        const double c = std::sqrt(r2 - m_squaredTolerance);
        const double t = m_tolerance;
        const QPointF right(vx * c + vy * t, vy * c - vx * t);
        const QPointF left(vx * c - vy * t, vy * c + vx * t);
        if (!m_bounded) {
            m_right = right;
            m_left = left;
            m_bounded = true;
            return;
        }
        // Every inner point was accepted as an end before, so it lies within
        // the wedge so far (or within the margin of it), and each pair of
        // bounds compared lies within a half turn.
        if (cross(m_right, right) > 0)
            m_right = right;
        if (cross(left, m_left) > 0)
            m_left = left;
        const Side width = side(m_right, m_left);
        if (width == Side::Clockwise)
            m_empty = true;
        else if (width == Side::Unsure)
            m_unsure = true;
    }

    Verdict judge(const QPointF &end) const
    {
        if (m_unsure || !isNear(end))
            return Unsure;
        if (m_empty)
            return Fails;
        const QPointF d(end.x() - m_anchor.x(), end.y() - m_anchor.y());
        if (m_bounded) {
            const Side fromRight = side(m_right, d);
            const Side toLeft = side(d, m_left);
            if (fromRight == Side::Clockwise || toLeft == Side::Clockwise)
                return Fails;
            if (fromRight == Side::Unsure || toLeft == Side::Unsure)
                return Unsure;
        }
        // An end as far as the farthest inner point (a repeated point, say)
        // moves that point's foot past the end by a hair at most.
        return d.x() * d.x() + d.y() * d.y() >= m_farthest2 * (1 - reachMargin) ? Covers : Unsure;
    }

private:
    enum class Side { Counterclockwise, Clockwise, Unsure };

    // The margins keep every verdict far (1e-8 pixels and more) from the
    // tolerance, far above the rounding of either check on pixel
    // coordinates up to farLimit, far below what a pixel shows.
    static constexpr double sineMargin = 1e-6;    // of the angle to a bound
    static constexpr double radiusMargin = 1e-3;  // of the squared tolerance
    static constexpr double reachMargin = 1e-12;  // of the squared reach
    static constexpr double farLimit = 1e6;       // pixels

    static bool isNear(const QPointF &p) { return std::abs(p.x()) < farLimit && std::abs(p.y()) < farLimit; }

    static double cross(const QPointF &a, const QPointF &b) { return a.x() * b.y() - a.y() * b.x(); }

    // On which side of a the direction b lies, unless the sine of the angle
    // between them is within the margin of zero.
    static Side side(const QPointF &a, const QPointF &b)
    {
        const double z = cross(a, b);
        const double scale = (a.x() * a.x() + a.y() * a.y()) * (b.x() * b.x() + b.y() * b.y());
        if (z * z <= sineMargin * sineMargin * scale)
            return Side::Unsure;
        return z > 0 ? Side::Counterclockwise : Side::Clockwise;
    }

    QPointF m_anchor;
    double m_tolerance;
    double m_squaredTolerance;
    double m_farthest2 = 0.0;
    bool m_unsure = false;
    bool m_bounded = false;
    bool m_empty = false;
    QPointF m_right;
    QPointF m_left;
};

} // namespace

QPolygonF keepColumnExtremes(const QPolygonF &points)
{
    const int n = points.size();
    if (n <= 4)
        return points;
    const QPointF *p = points.constData();
    QPolygonF out(n);
    QPointF *end = out.data();
    // One pass: a run's extremes are followed as it grows, so its points
    // are read once.
    int runStart = 0;
    int lowest = 0;
    int highest = 0;
    double column = floorOf(p[0].x());
    double low = p[0].y();
    double high = low;
    for (int i = 1; i < n; ++i) {
        const double c = floorOf(p[i].x());
        const double y = p[i].y();
        if (c != column) {
            end = writeRun(end, p, runStart, i - 1, lowest, highest);
            runStart = lowest = highest = i;
            low = high = y;
            column = c;
            continue;
        }
        if (y < low) {
            low = y;
            lowest = i;
        }
        if (y > high) {
            high = y;
            highest = i;
        }
    }
    end = writeRun(end, p, runStart, n - 1, lowest, highest);
    const int kept = int(end - out.constData());
    if (kept == n)
        return points;
    out.resize(kept);
    return out;
}

QVector<int> columnRunStarts(const double *x, int n)
{
    QVector<int> starts;
    if (n <= 0)
        return starts;
    starts.append(0);
    // A run's column is its first point's; within a run every point has it,
    // so comparing with the point before finds the same ends (NaN, unequal
    // to everything, starts a run of its own as it does there).
    double column = floorOf(x[0]);
    for (int i = 1; i < n; ++i) {
        const double c = floorOf(x[i]);
        if (c != column) {
            starts.append(i);
            column = c;
        }
    }
    return starts;
}

QPolygonF keepColumnExtremes(const double *x, const double *y, int first, int last, const QVector<int> &runStarts)
{
    if (last < first)
        return {};
    // h(i) is point i's height.
    const auto h = [y, first](int i) { return y[i - first]; };
    QPolygonF out(last - first + 1);
    QPointF *end = out.data();
    // A run of the whole vector cut at `first` is a run of the part: its
    // column is that of every point in it.
    const int *next = std::upper_bound(runStarts.cbegin(), runStarts.cend(), first);
    const int *const past = runStarts.cend();
    int start = first;
    while (start <= last) {
        int stop = last;
        if (next != past && *next <= last)
            stop = *next++ - 1;
        if (stop - start < 4) {
            for (int i = start; i <= stop; ++i)
                *end++ = QPointF(x[i], h(i));
        } else {
            int lowest = start;
            int highest = start;
            double low = h(start);
            double high = low;
            for (int i = start + 1; i <= stop; ++i) {
                const double v = h(i);
                if (v < low) {
                    low = v;
                    lowest = i;
                }
                if (v > high) {
                    high = v;
                    highest = i;
                }
            }
            const int earlier = std::min(lowest, highest);
            const int later = std::max(lowest, highest);
            *end++ = QPointF(x[start], h(start));
            if (earlier != start)
                *end++ = QPointF(x[earlier], h(earlier));
            if (later != earlier && later != stop)
                *end++ = QPointF(x[later], h(later));
            *end++ = QPointF(x[stop], h(stop));
        }
        start = stop + 1;
    }
    out.resize(int(end - out.constData()));
    return out;
}

QPolygonF joinStraightStretches(const QPolygonF &points, double tolerance)
{
    const int n = points.size();
    if (n <= 2)
        return points;
    // Where the cone is unsure, a stretch is checked point by point each time
    // it grows; bounding its length bounds that work.
    constexpr int longestStretch = 32;
    // Short stretches (most of a wiggly curve) are cheaper to check point
    // by point than to build a cone for.
    constexpr int coneFrom = 4;
    const double squaredTolerance = tolerance * tolerance;
    const QPointF *p = points.constData();
    QPolygonF out(n);
    QPointF *kept = out.data();
    *kept++ = p[0];
    StretchCone cone(tolerance);
    int anchor = 0;
    while (anchor < n - 1) {
        int end = anchor + 1;
        int unseen = anchor + 1;  // first inner point the cone has not taken
        while (end + 1 < n && end + 1 - anchor <= longestStretch) {
            StretchCone::Verdict verdict = StretchCone::Unsure;
            if (end - anchor >= coneFrom) {
                if (unseen == anchor + 1)
                    cone.reset(p[anchor]);
                for (; unseen <= end; ++unseen)
                    cone.add(p[unseen]);
                verdict = cone.judge(p[end + 1]);
            }
            if (verdict == StretchCone::Fails
                || (verdict == StretchCone::Unsure && !coversBetween(p, anchor, end + 1, squaredTolerance)))
                break;
            ++end;
        }
        *kept++ = p[end];
        anchor = end;
    }
    const int count = int(kept - out.constData());
    if (count == n)
        return points;
    out.resize(count);
    return out;
}

} // namespace CurveDecimation
