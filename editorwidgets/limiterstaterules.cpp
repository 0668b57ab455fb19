/*
 * Works out which widgets of a limiter band are hidden, shown or shown enabled, and hands those
 * decisions to a connector. Each rule builder fixes an absolute address up front and returns a
 * lambda that reads that address through the proxy and passes the raw QVariant to the matching
 * plain decision. bindBandRows brings the parts together: from one limiter address it derives the
 * limiter type address and the band index, then gives the widgets their value addresses and rules.
 * Nothing here keeps state between calls.
 */
#include "limiterstaterules.h"

#include "cautiousdoublespinbox.h"
#include "limiterthresholdcomponent.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>

#include <QVariant>

namespace LimiterStateRules {

namespace {

// Type 1 needs no name: bandState lets it fall through to the last line, as it does any other
// unlisted number.
enum LimiterType : int {
    Simple = 0,
    Custom = 2,
    Off = 3,
};

} // namespace

int outputIndex(const TreeItemAddress &limiterAddress)
{
    const int position = limiterAddress.indexOfTag(QStringLiteral("output"));
    return position < 0 ? -1 : limiterAddress.indexAt(position);
}

TreeItemAddress limiterTypeAddress(const TreeItemAddress &limiterAddress)
{
    return TreeItemAddress{"device", 0, "output", outputIndex(limiterAddress), "limiter-type", 0};
}

int bandIndex(const TreeItemAddress &limiterAddress)
{
    // An empty address has no last segment to ask, so it counts as the first band.
    return limiterAddress.isEmpty() ? 0 : limiterAddress.lastIndex();
}

State bandState(const QVariant &limiterType, int band)
{
    const int type = limiterType.toInt();
    // Traced for band 1: type 0 and type 3 hide it here, while types 1 and 2 go on to the next
    // decision. Band 0 is hidden by type 3 alone.
    if (type == Off || (type == Simple && band > 0))
        return UiPresetConnector::Hidden;
    return type == Custom ? UiPresetConnector::ShownEnabled : UiPresetConnector::ShownDisabled;
}

State customOnlyState(const QVariant &limiterType)
{
    return limiterType.toInt() == Custom ? UiPresetConnector::ShownEnabled : UiPresetConnector::Hidden;
}

State activeState(const QVariant &active)
{
    // The isValid() test matters because an invalid QVariant also converts to false: without it, a
    // limiter that has no "active" value would lose its whole editor.
    return active.isValid() && !active.toBool() ? UiPresetConnector::Hidden : UiPresetConnector::ShownEnabled;
}

State inactiveState(const QVariant &active)
{
    // Same condition as in activeState with the results swapped, so exactly one of the two is
    // shown. Change both together.
    return active.isValid() && !active.toBool() ? UiPresetConnector::ShownEnabled : UiPresetConnector::Hidden;
}

State bandCutoffState(const QVariant &eqActive)
{
    // No validity test here, unlike activeState: a missing "eq/active" reads as false and hides
    // the rows.
    return eqActive.toBool() ? UiPresetConnector::ShownEnabled : UiPresetConnector::Hidden;
}

State releaseRateState(const QVariant &releaseRate)
{
    // Only existence counts, so a rate of 0 still shows.
    return releaseRate.isValid() ? UiPresetConnector::ShownEnabled : UiPresetConnector::Hidden;
}

Rule bandRule(const TreeItemAddress &limiterType, int band)
{
    // The rule outlives this call, so it captures copies; references to the parameters would
    // dangle.
    return [limiterType, band](const UiPresetConnector::PresetProxy &proxy) {
        return bandState(proxy.value(limiterType), band);
    };
}

Rule customOnlyRule(const TreeItemAddress &limiterType)
{
    return [limiterType](const UiPresetConnector::PresetProxy &proxy) {
        return customOnlyState(proxy.value(limiterType));
    };
}

Rule activeRule(const TreeItemAddress &limiterAddress)
{
    const TreeItemAddress active = limiterAddress.subAddress(QStringLiteral("active"));
    return [active](const UiPresetConnector::PresetProxy &proxy) { return activeState(proxy.value(active)); };
}

Rule inactiveRule(const TreeItemAddress &limiterAddress)
{
    const TreeItemAddress active = limiterAddress.subAddress(QStringLiteral("active"));
    return [active](const UiPresetConnector::PresetProxy &proxy) { return inactiveState(proxy.value(active)); };
}

Rule bandCutoffRule(const TreeItemAddress &limiterAddress)
{
    const TreeItemAddress eqActive = limiterAddress.subAddress(QStringLiteral("eq/active"));
    return [eqActive](const UiPresetConnector::PresetProxy &proxy) {
        return bandCutoffState(proxy.value(eqActive));
    };
}

Rule releaseRateRule(const TreeItemAddress &limiterAddress)
{
    const TreeItemAddress releaseRate = limiterAddress.subAddress(QStringLiteral("release-rate"));
    return [releaseRate](const UiPresetConnector::PresetProxy &proxy) {
        return releaseRateState(proxy.value(releaseRate));
    };
}

void bindBandRows(UiPresetConnector &connector, const TreeItemAddress &limiterAddress, const BandRows &rows)
{
    // For device[0]/output[1]/band-peaklimiter[1] this gives device[0]/output[1]/limiter-type[0],
    // and bandIndex gives 1. Both bands of an output therefore follow the same type value.
    const TreeItemAddress limiterType = limiterTypeAddress(limiterAddress);
    connector.connectBoxWithState(rows.band, TreeItemAddress{"active"}, bandRule(limiterType, bandIndex(limiterAddress)));
    connector.connectBoxWithState(rows.eqActiveCheckBox, TreeItemAddress{"eq", "active"}, customOnlyRule(limiterType));
    // A label has no value to bind, so it gets the state function alone, with the same rule as its
    // box to keep the row together.
    connector.setStateFunction(rows.eqActiveLabel, customOnlyRule(limiterType));
    // In the peak editor the threshold and cutoff rows are children of this widget, so hiding it
    // hides them whatever their own rules say.
    connector.setStateFunction(rows.mainEditor, activeRule(limiterAddress));
    connector.setStateFunction(rows.inactiveLabel, inactiveRule(limiterAddress));
    connector.connectBoxWithState(rows.eqFrequencyBox, TreeItemAddress{"eq", "frequency"},
                                  bandCutoffRule(limiterAddress));
    connector.watchBoxRange(rows.eqFrequencyBox);
    connector.setStateFunction(rows.eqFrequencyLabel, bandCutoffRule(limiterAddress));
    connector.connectBoxWithState(rows.eqQualityBox, TreeItemAddress{"eq", "quality"}, bandCutoffRule(limiterAddress));
    connector.watchBoxRange(rows.eqQualityBox);
    connector.setStateFunction(rows.eqQualityLabel, bandCutoffRule(limiterAddress));
    // No rule of its own: the threshold shows whenever the main editor does.
    connector.connectBox(rows.thresholdBox, TreeItemAddress{"powerthreshold"});
    connector.watchBoxRange(rows.thresholdBox);
}

} // namespace LimiterStateRules
