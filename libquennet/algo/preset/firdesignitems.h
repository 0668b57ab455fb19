#ifndef FIRDESIGNITEMS_H
#define FIRDESIGNITEMS_H

#include "firdesign.h"

#include <memory>

class TreeItem;

namespace ZevAlgo {

class FirFilter;
struct SamplingMetaData;

// The design settings of a "crossover-fir" item; a child that the item lacks
// keeps the record's default. "target-delay" is stored in ms.
FirDesignParameters firDesignParametersFromItem(const TreeItem *crossoverFir);

// The FIR filter of the taps stored in an output's "fir" item, which keeps
// them last tap first. No taps (or no item) give the one-tap identity FIR.
std::unique_ptr<FirFilter> firFilterFromStoredTaps(const TreeItem *firItem, const SamplingMetaData &sampling);

// Stores the filter's taps, last tap first, as the value of an output's "fir"
// item; no filter, or one of fewer than two taps (the identity), stores no
// taps.
void firCoefficientsToItem(const FirFilter *filter, TreeItem *firItem);

}

#endif // FIRDESIGNITEMS_H
