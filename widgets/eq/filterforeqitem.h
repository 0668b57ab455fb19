#pragma once

#include <memory>

class QAbstractItemModel;

namespace ZevAlgo {
class Filter;
}

// The filter of one row of an EQ table (columns 0 active, 1 EQ type, 2
// frequency in Hz, 3 gain in dB, 4 quality, read through
// TreeTable::CurrentDataRole), designed for the default sampling (48000 Hz,
// 8193 points): the biquad of the row's type, frequency, quality and gain, or
// the unity bypass for an inactive row. Throws FilterDesignError for a type
// outside 0 to 10.
std::unique_ptr<ZevAlgo::Filter> filterForEqItem(const QAbstractItemModel &eqTableModel, int row);
