/*
 * Moves FIR design settings and taps between preset tree items and the structures the design code
 * uses. Reading and writing taps mirror each other: both reverse the order, and an empty stored
 * vector stands for the identity filter in both directions.
 */
#include "firdesignitems.h"

#include "firfilter.h"
#include "floatvector.h"
#include "treeitem.h"

#include <algorithm>

namespace ZevAlgo {

FirDesignParameters firDesignParametersFromItem(const TreeItem *crossoverFir)
{
    FirDesignParameters p;
    const QString smoothing = QStringLiteral("smoothing-oct-fraction");
    if (crossoverFir->hasChild(smoothing))
        p.smoothingOctFraction = crossoverFir->child(smoothing)->value().toDouble();
    const QString targetDelay = QStringLiteral("target-delay");
    // A stored 5 ms becomes 0.005 s.
    if (crossoverFir->hasChild(targetDelay))
        p.targetDelay = crossoverFir->child(targetDelay)->value().toDouble() / 1000;

    // The type of the field selects the QVariant conversion, so changing a member's type in the
    // record also changes how its child is read.
    auto read = [crossoverFir](const char *tag, auto &field) {
        const QString childTag = QLatin1String(tag);
        if (crossoverFir->hasChild(childTag))
            field = crossoverFir->childValue(childTag).value<std::decay_t<decltype(field)>>();
    };
    read("taps", p.taps);
    read("equalize-measurement", p.equalizeMeasurement);
    read("target-spl", p.targetSpl);
    read("low-pass-only", p.lowPassOnly);
    read("ir-windowing", p.irWindowing);
    read("use-optimizer", p.useOptimizer);
    return p;
}

std::unique_ptr<FirFilter> firFilterFromStoredTaps(const TreeItem *firItem, const SamplingMetaData &sampling)
{
    const FloatVector stored = firItem ? variantToFloatVector(firItem->value()) : FloatVector();
    if (stored.isEmpty())
        return identityFir(1, sampling);
    // Reverse iterators restore first-tap-first order: stored {c, b, a} becomes {a, b, c}.
    return firFromTaps(std::vector<float>(stored.crbegin(), stored.crend()), sampling);
}

void firCoefficientsToItem(const FirFilter *filter, TreeItem *firItem)
{
    FloatVector stored;
    if (filter && filter->coefficients().size() >= 2) {
        const std::vector<float> &taps = filter->coefficients();
        stored = FloatVector(taps.crbegin(), taps.crend());
    }
    // Written even when empty, so that taps from an earlier design do not remain in the item.
    firItem->setValue(floatVectorToVariant(stored));
}

}
