#pragma once

#include <memory>

class TreeItem;

namespace ZevAlgo {
class Filter;
class IirFilter;
}

// The filter of an "eq" item (a biquad of its type, frequency, quality and
// gain) or of a crossover "filter" item (its IIR realisation), designed for
// the default sampling (48000 Hz). The item's "active" child is not
// consulted: callers skip inactive items. Throws FilterDesignError for a type
// the filter classes do not know.
std::unique_ptr<ZevAlgo::Filter> filterFromItem(const TreeItem *item);

// The IIR realisation of a crossover "filter" item: frequency (Hz), the
// positions of "filtertype" and "characteristic", and "order". Its ordered
// second-order sections are what devices receive.
std::unique_ptr<ZevAlgo::IirFilter> iirFilterFromItem(const TreeItem *item);
