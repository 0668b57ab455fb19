#pragma once

#include <QPolygonF>

// A polyline in pixel coordinates reduced to what a screen can show of it.
// A curve of thousands of points across a plot a thousand pixels wide puts
// many points into each pixel column; stroking and filling them all costs
// far more than the picture gains. Within a run of consecutive points that
// fall into one column (x rounded down to whole pixels), the first, the
// lowest, the highest and the last point, in their original order, cover
// exactly the pixels the whole run covers: every segment of the run lies in
// the column between its lowest and highest point. Segments between columns
// are kept as they are.
namespace CurveDecimation {

// `points`: a polyline in pixel coordinates, in drawing order; x need not
// rise, since only consecutive points form a run. Runs of up to four points
// are kept whole. Returns `points` itself when nothing could be left out.
QPolygonF keepColumnExtremes(const QPolygonF &points);

// `points` with the inner points of straight stretches left out: each point
// left out lies within `tolerance` (pixels) of the segment that replaces its
// stretch, so the drawn line moves by at most that much. Returns `points`
// itself when nothing could be left out.
QPolygonF joinStraightStretches(const QPolygonF &points, double tolerance);

} // namespace CurveDecimation
