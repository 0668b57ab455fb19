#pragma once

#include "treeitemaddress.h"
#include "uipresetconnector.h"

class CautiousDoubleSpinBox;
class LimiterThresholdComponent;
class QCheckBox;
class QGroupBox;
class QLabel;
class QVariant;
class QWidget;

// The state rules that the peak and RMS limiter editors bind their widgets
// with: which parts of a limiter band show, by the output's limiter type
// (0 "Simple", 1 "2 Band", 2 "Custom", 3 "Off"), the band's index and its
// "active", "eq/active" and "release-rate" values. A missing value reads as
// an invalid QVariant (type 0, false), so the single limiters of descriptions
// without bands show as the first band of a "Simple" output.
//
// Each rule comes twice: as the decision over plain values (the ...State
// functions) and as the state function a widget connector evaluates, which
// reads those values through the connector's proxy and so runs again when
// they change.
namespace LimiterStateRules {

using State = UiPresetConnector::ElementState;
using Rule = UiPresetConnector::StateFunction;

// The index of the limiter address's "output" segment; -1 when it has none.
int outputIndex(const TreeItemAddress &limiterAddress);
// device[0]/output[o]/limiter-type, o being outputIndex().
TreeItemAddress limiterTypeAddress(const TreeItemAddress &limiterAddress);
// The index of the limiter address's last segment: 0 the LF band, 1 the HF band.
int bandIndex(const TreeItemAddress &limiterAddress);

// Band rule, on the group box itself: hidden for "Off" and for every band
// but the first of "Simple"; with the title check box (band active) for
// "Custom"; without it otherwise.
State bandState(const QVariant &limiterType, int band);
// Custom-only rule ("Band Cutoff Active" row): shown only for "Custom".
State customOnlyState(const QVariant &limiterType);
// Active rule (threshold and filter rows): hidden while "active" exists and
// is false.
State activeState(const QVariant &active);
// Inactive rule (the "inactive" label): the opposite of the active rule.
State inactiveState(const QVariant &active);
// Band cutoff rule (frequency and quality rows): shown only while
// "eq/active" is true.
State bandCutoffState(const QVariant &eqActive);
// Release-rate rule (RMS limiters): shown whenever "release-rate" exists.
State releaseRateState(const QVariant &releaseRate);

// The rules as state functions; the addresses are absolute.
Rule bandRule(const TreeItemAddress &limiterType, int band);
Rule customOnlyRule(const TreeItemAddress &limiterType);
Rule activeRule(const TreeItemAddress &limiterAddress);
Rule inactiveRule(const TreeItemAddress &limiterAddress);
Rule bandCutoffRule(const TreeItemAddress &limiterAddress);
Rule releaseRateRule(const TreeItemAddress &limiterAddress);

// The rows the peak and the RMS band editor both have.
struct BandRows {
    QGroupBox *band;
    QLabel *inactiveLabel;
    QWidget *mainEditor;
    QLabel *eqActiveLabel;
    QCheckBox *eqActiveCheckBox;
    QLabel *eqFrequencyLabel;
    CautiousDoubleSpinBox *eqFrequencyBox;
    QLabel *eqQualityLabel;
    CautiousDoubleSpinBox *eqQualityBox;
    LimiterThresholdComponent *thresholdBox;
};

// Binds those rows on a connector whose base address is the band's limiter
// element, with the rules of what shows for the band.
void bindBandRows(UiPresetConnector &connector, const TreeItemAddress &limiterAddress, const BandRows &rows);

} // namespace LimiterStateRules
