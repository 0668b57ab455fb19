/*
 * Checks the points first and builds new vectors only when a value is not finite or the lengths
 * differ.
 */
#include "finiteplotsamples.h"

#include <algorithm>
#include <cmath>

namespace FinitePlotSamples {

namespace {

bool allFinite(const QVector<double> &values, int count)
{
    const double *data = values.constData();
    return std::all_of(data, data + count, [](double v) { return std::isfinite(v); });
}

} // namespace

void makeFinite(QVector<double> &x, QVector<double> &y)
{
    const int count = std::min(x.size(), y.size());
    // The size tests also make sure that only equally long vectors are left untouched.
    if (x.size() == count && y.size() == count && allFinite(x, count) && allFinite(y, count))
        return;

    QVector<double> keptX;
    QVector<double> keptY;
    keptX.reserve(count);
    keptY.reserve(count);
    for (int i = 0; i < count; ++i) {
        const double xi = x.at(i);
        double yi = y.at(i);
        // x and y are skipped together to keep the pairs aligned: y values -inf, 3, NaN become
        // -10000, 3.
        if (!std::isfinite(xi) || std::isnan(yi))
            continue;
        if (std::isinf(yi))
            yi = yi < 0 ? plotFloor : plotCeiling;
        keptX.append(xi);
        keptY.append(yi);
    }
    x = keptX;
    y = keptY;
}

} // namespace FinitePlotSamples
