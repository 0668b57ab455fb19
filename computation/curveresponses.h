#ifndef CURVERESPONSES_H
#define CURVERESPONSES_H

#include <QList>
#include <QVector>

#include <complex>

class TreeItem;

// Responses of preset items that several curve calculators multiply into
// their curves. frequencies: Hz, one per value from the front; values
// beyond the last frequency stay as they are.

// Multiplies the values by the response of every item (an "eq" or a
// crossover "filter") whose child "active" is true, in list order; an item
// without "active" counts as inactive. Throws FilterDesignError for an item
// whose type the filter classes do not know.
void applyFilterItems(QVector<std::complex<float>> &values, const QVector<double> &frequencies,
                      const QList<TreeItem *> &items);
void applyFilterItems(QVector<std::complex<double>> &values, const QVector<double> &frequencies,
                      const QList<TreeItem *> &items);

// Multiplies the values by the channel's polarity, gain and delay:
// s g e^(-j 2 pi f d), s = -1 when "phase-inversion" is true, g from "gain"
// (dB), d from "delay" (samples at 48000 Hz); a missing child changes nothing.
void applyGainDelayPolarity(QVector<std::complex<float>> &values, const QVector<double> &frequencies,
                            const TreeItem *channel);

#endif // CURVERESPONSES_H
