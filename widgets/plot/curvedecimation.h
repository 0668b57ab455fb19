#pragma once

#include <QPolygonF>
#include <QVector>

// A polyline in pixel coordinates reduced to what a screen can show of it.
// A curve of thousands of points across a plot a thousand pixels wide puts
// many points into each pixel column; stroking and filling them all costs
// far more than the picture gains. Within a run of consecutive points that
// fall into one column (x rounded down to whole pixels), the first, the
// lowest, the highest and the last point, in their original order, cover
// exactly the pixels the whole run covers: every segment of the run lies in
// the column between its lowest and highest point. Segments between columns
// are kept as they are.
class QwtScaleMap;

namespace CurveDecimation {

// The values in[0, n) in pixels on the map, each as map.transform gives it
// and, for `round`, rounded as std::round does, into out[0, n). Spectra of
// thousands of points are mapped on every paint: on a linear map the values
// go four at a time through the same operations, giving the same doubles.
void mapToPixels(const QwtScaleMap &map, const double *in, int n, bool round, double *out);

// `points`: a polyline in pixel coordinates, in drawing order; x need not
// rise, since only consecutive points form a run. Runs of up to four points
// are kept whole. Returns `points` itself when nothing could be left out.
QPolygonF keepColumnExtremes(const QPolygonF &points);

// Where keepColumnExtremes starts its runs on points with these x positions
// (pixels): 0 and every index whose column differs from the one before. The
// curves of a plot share their x positions, so the columns are found once
// for all of them.
QVector<int> columnRunStarts(const double *x, int n);

// keepColumnExtremes of the points (x[i], y[i - first]), i from `first` to
// `last`, with `runStarts` = columnRunStarts(x, n) for some n > last: the
// same points, without looking for the columns again.
QPolygonF keepColumnExtremes(const double *x, const double *y, int first, int last, const QVector<int> &runStarts);

// `points` with the inner points of straight stretches left out: each point
// left out lies within `tolerance` (pixels) of the segment that replaces its
// stretch, so the drawn line moves by at most that much. Returns `points`
// itself when nothing could be left out.
QPolygonF joinStraightStretches(const QPolygonF &points, double tolerance);

} // namespace CurveDecimation
