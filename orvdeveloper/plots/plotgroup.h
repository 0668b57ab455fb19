#pragma once

#include "curvecalculator.h"
#include "delaytime.h"
#include "extracurvepicker.h"
#include "fullcurveid.h"
#include "samplingmetadata.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>

class AbstractCurveSimulation;
class AbstractInputSelection;
class AccordeonWidget;
class EqPlot;
class ExtendedBusyAnimation;
class FirCoeffPlot;
class GroupDelayPlot;
class MeasurementListModel;
class PhasePlot;
class PlotGroupControl;
class PlotGroupPlot;
class RoutingSimulation;
class SqlSingeltonTable;

namespace ZevAlgo {
class FirFilter;
}

// The curve panel of the designer window: the simulated responses of the
// working preset for one input at a time. On the left the control "Curves"
// (input and ticked curves) and the extra-curve picker; on the right the
// sections "Amplitude", "Phase", "Group Delay" and "FIR Coeffs".
//
// Only the ticked curves are asked of the simulation: each is drawn as soon
// as it is complete and asked for again when it is invalidated, and a busy
// animation covers the panel while any of them is missing. Meanwhile the
// panel takes no input: the mouse, wheel, key, tablet, touch and context-menu
// events that a disabled widget ignores are dropped on their way to it (see
// isTakingInput). It stays enabled, because disabling and enabling repaints
// every widget of the panel and would cost each edit a full redraw. Keys
// beyond inputs 0 to 7 and outputs 0 to 5 have no curves and are ignored.
//
// GUI thread only.
class PlotGroup : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maxInputs = 8;
    static constexpr int maxOutputs = 6;

    // `simulation` is not owned and must outlive the group. `settings` (the
    // project's settings row, keeping the plots' ranges) and `extraCurves`
    // (the extra-measurement list) are not owned and may be null. `window`
    // is the designer window whose selected input the control follows; not
    // owned, may be null. `import` lets the picker import a measurement file.
    PlotGroup(AbstractCurveSimulation *simulation, SqlSingeltonTable *settings, MeasurementListModel *extraCurves,
              AbstractInputSelection *window, ExtraCurvePicker::ImportFunction import = {},
              QWidget *parent = nullptr);
    // The same over the routing simulation itself, through an adapter that
    // the group owns.
    PlotGroup(RoutingSimulation *simulation, SqlSingeltonTable *settings, MeasurementListModel *extraCurves,
              AbstractInputSelection *window, ExtraCurvePicker::ImportFunction import = {},
              QWidget *parent = nullptr);
    ~PlotGroup() override;

    // Every shown key is the extra curve or has a complete calculator; true
    // when nothing is shown.
    bool allCurvesAvailable() const;
    // Hands the control the names and mute states of the current input's
    // outputs; the designer window calls it when an output's "mute" changes.
    void updateCurveList();

    QSet<FullCurveId> shownCurves() const { return m_shownCurves; }
    bool isBusy() const;
    // False while busy: the panel's widgets get none of the input events a
    // disabled widget ignores, except the release of a mouse button pressed
    // before, so that a press in progress ends.
    bool isTakingInput() const { return !m_inputBlocked; }

    PlotGroupControl *control() const { return m_control; }
    ExtraCurvePicker *extraCurvePicker() const { return m_extraCurvePicker; }
    EqPlot *amplitudePlot() const { return m_amplitudePlot; }
    PhasePlot *phasePlot() const { return m_phasePlot; }
    GroupDelayPlot *groupDelayPlot() const { return m_groupDelayPlot; }
    FirCoeffPlot *firCoeffPlot() const { return m_firCoeffPlot; }
    ExtendedBusyAnimation *busyAnimation() const { return m_busyAnimation; }
    AccordeonWidget *accordion() const { return m_accordion; }
    // The four plots in section order.
    QList<PlotGroupPlot *> plots() const;

    // Whether the group draws the key: the extra curve, an input 0 to 7 or an
    // output 0 to 5.
    static bool isPlottable(const FullCurveId &id);
    // Every key the plots have a curve for, in the order they are made.
    static QList<FullCurveId> allCurveIds();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // Every shown curve is available.
    void curveComputationCompleted();

public slots:
    // The plots' stored ranges again (after a project was loaded), then
    // every shown curve.
    void reloadSettings();
    void onCurveInvalidated(const FullCurveId &crvId);
    void onCurveCompleted(const FullCurveId &crvId);

private:
    void createAllCurves();
    void rebuildCurveList();
    void onRoutingChanged();
    void updateShowState();
    void updateAllCurves();
    void onExtraCurveChanged();
    void updateCurve(const FullCurveId &id, CurveCalculator::ResultFormat format);
    void setCurvesFromSampled(const FullCurveId &id, const SampledResult &result);
    void showFirCoeffs(const FullCurveId &id, const ZevAlgo::FirFilter *filter,
                       const UnitConverters::DelayTime &delay);
    void setBusy();
    // Drops the panel's input while `on` (an event filter on the application).
    void blockInput(bool on);
    // Ends the busy state and announces completion when every shown curve
    // is available.
    void finishIfComplete();

    QSet<FullCurveId> m_shownCurves;
    // The sampled result each shown key's curves were last made from: the
    // same result again (a show-state change, new settings, a repeated
    // announcement) needs no second conversion.
    QHash<FullCurveId, SampledResult> m_drawnSampled;
    PlotGroupControl *m_control;
    ExtraCurvePicker *m_extraCurvePicker;
    EqPlot *m_amplitudePlot;
    PhasePlot *m_phasePlot;
    GroupDelayPlot *m_groupDelayPlot;
    FirCoeffPlot *m_firCoeffPlot;
    ExtendedBusyAnimation *m_busyAnimation;
    AccordeonWidget *m_accordion = nullptr;
    AbstractCurveSimulation *m_simulation;
    bool m_inputBlocked = false;
    // Buttons held when the input was blocked: their releases still pass.
    Qt::MouseButtons m_buttonsHeldAtBlock;
};
