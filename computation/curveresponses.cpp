/*
 * Multiplies preset-driven responses into complex curves, in place. One path evaluates each active
 * filter item at the given frequencies, with one template serving float and double values; the
 * other merges a channel's polarity, gain and delay into a single factor per frequency. Both work
 * out their factors in double precision and stop at the shorter of the two vectors.
 */
#include "curveresponses.h"

#include "filter.h"
#include "filterfromitem.h"
#include "orvderivedvalues.h"
#include "treeitem.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

bool isActive(const TreeItem *item)
{
    return item->hasChild(QStringLiteral("active")) && item->childValue(QStringLiteral("active")).toBool();
}

template<typename T>
void multiplyByFilterItems(QVector<std::complex<T>> &values, const QVector<double> &frequencies,
                           const QList<TreeItem *> &items)
{
    const int n = std::min(values.size(), frequencies.size());
    for (const TreeItem *item : items) {
        if (!isActive(item))
            continue;
        // Built once per item, outside the frequency loop; its response is taken at the angular
        // frequency 2 pi f and narrowed to T before the product.
        const std::unique_ptr<ZevAlgo::Filter> filter = filterFromItem(item);
        std::complex<T> *data = values.data();
        for (int i = 0; i < n; ++i) {
            const std::complex<double> h = filter->response(2.0 * M_PI * frequencies.at(i));
            data[i] *= std::complex<T>(T(h.real()), T(h.imag()));
        }
    }
}

}

void applyFilterItems(QVector<std::complex<float>> &values, const QVector<double> &frequencies,
                      const QList<TreeItem *> &items)
{
    multiplyByFilterItems(values, frequencies, items);
}

void applyFilterItems(QVector<std::complex<double>> &values, const QVector<double> &frequencies,
                      const QList<TreeItem *> &items)
{
    multiplyByFilterItems(values, frequencies, items);
}

void applyGainDelayPolarity(QVector<std::complex<float>> &values, const QVector<double> &frequencies,
                            const TreeItem *channel)
{
    const QString delayTag = QStringLiteral("delay");
    const QString gainTag = QStringLiteral("gain");
    const QString inversionTag = QStringLiteral("phase-inversion");
    const double delay = channel->hasChild(delayTag) ? channel->childValue(delayTag).toDouble() / Orv::presetDelaySampleRate : 0.0;
    const double gain = channel->hasChild(gainTag) ? std::pow(10.0, channel->childValue(gainTag).toDouble() / 20.0) : 1.0;
    const double sign = channel->hasChild(inversionTag) && channel->childValue(inversionTag).toBool() ? -1.0 : 1.0;
    // A factor of exactly 1 returns before data() is called, which would detach a shared vector
    // for nothing.
    if (delay == 0.0 && gain * sign == 1.0)
        return;

    const int n = std::min(values.size(), frequencies.size());
    std::complex<float> *data = values.data();
    for (int i = 0; i < n; ++i) {
        // A delay of 48 samples is 1 ms; at 250 Hz the angle is -pi / 2, so the phase falls by 90
        // degrees.
        const std::complex<double> factor = sign * gain * std::polar(1.0, -2.0 * M_PI * frequencies.at(i) * delay);
        data[i] = std::complex<float>(std::complex<double>(data[i]) * factor);
    }
}
