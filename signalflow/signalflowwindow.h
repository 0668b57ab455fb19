#pragma once

#include "componentid.h"
#include "fullcurveid.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSet>

class AbstractSignalFlowDiagram;
class DevicePreset;
class RoutingSimulation;
class TreeItemAddress;

// The designer's tool window "<application> Designer - Signal Flow": one
// SignalFlowDiagram1xn per input of the working preset, stacked in input
// order, with live previews in the boxes: each input's master and room EQ
// response, each output's crossover response with a FIR / IIR label, each
// output's limiter type.
//
// Use by the designer window (which creates it once, with itself as parent):
// - setActiveComponent() when its page or per-output tab changes, and
//   activeComponentChanged() to show the page of a box the user picked; the
//   selection is the same in every diagram;
// - setComponentTypeEnabled() when the device type or the kind of preset
//   changes (types as SignalFlow::ComponentType); disabled types stay
//   disabled in the diagrams of later rebuilds;
// - visibilityChanged() to keep its menu action checked: true when shown,
//   false when closed (closing only hides the window);
// - updateCrossoverElement() when an output's crossover filters change in a
//   way its curve does not show (which filters are active).
//
// It follows the simulation and the preset by itself: a routing change
// rebuilds the diagrams, a completed EQ or crossover curve redraws its
// boxes (whether shown or not), a changed "limiter-type" redraws that
// output's limiter box. New results are asked for only while the window is
// visible; showing it brings every preview up to date.
//
// The layout has a fixed size: the window always takes its size hint,
// bounded by the available area of the screen (the diagrams scroll within
// it). It opens over the middle of its parent window and stays inside the
// available area, also when more outputs make it grow while shown. GUI
// thread only; the simulation and the preset are not owned and must outlive
// the window.
class SignalFlowWindow : public QMainWindow
{
    Q_OBJECT

public:
    SignalFlowWindow(RoutingSimulation *simulation, DevicePreset *preset, QWidget *parent = nullptr);
    ~SignalFlowWindow() override;

    // Selects the component in every diagram. The active component again
    // does nothing; a new one emits activeComponentChanged once per diagram.
    void setActiveComponent(SignalFlow::ComponentId componentId);
    // {Speaker, 0} until something else is picked.
    SignalFlow::ComponentId activeComponent() const { return m_activeComponent; }

    // Enables or disables every box whose own id has the type, now and
    // after every later rebuild.
    void setComponentTypeEnabled(int componentType, bool enabled);
    QSet<int> disabledComponentTypes() const { return m_disabledComponentTypes; }

    // Redraws the crossover box of output n from its crossover curve and its
    // active filters, or, while the curve is not complete, asks for it (only
    // while the window is visible). Without a curve for the output (the
    // routing is being rebuilt) only a debug line is logged.
    void updateCrossoverElement(int n);

    // The diagrams, diagram i showing input i; replaced on every rebuild.
    const QList<AbstractSignalFlowDiagram *> &diagrams() const { return m_diagrams; }
    // The curves the previews show: the EQ curve {Iir, Input, i} of every
    // input and the crossover curve {CrossoverResponse, Output, n} of every
    // output.
    const QSet<FullCurveId> &watchedCurves() const { return m_watchedCurves; }

signals:
    // The user picked a component in a diagram, or setActiveComponent()
    // changed it (then once per diagram).
    void activeComponentChanged(SignalFlow::ComponentId id);
    // True from showEvent, false from closeEvent.
    void visibilityChanged(bool isVisible);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuildDiagrams();
    // Bounds the window by the room its screen leaves and moves it inside;
    // at the first showing, places it over its parent window first.
    void fitIntoScreen();
    void rebuildWatchedCurves();
    void onResultCompleted(const FullCurveId &id);
    void onResultInvalidated(const FullCurveId &id);
    void onPresetValueChanged(const TreeItemAddress &address);
    void onDiagramActiveComponentChanged(AbstractSignalFlowDiagram *sender, SignalFlow::ComponentId id);
    void updateMasterEqElements();
    void updateAllElements();
    void setPictureInDiagrams(SignalFlow::ComponentId componentId, const QPicture &picture);
    int inputCount() const;
    int outputCount() const;

    QPointer<RoutingSimulation> m_simulation;
    QPointer<DevicePreset> m_preset;
    QWidget *m_centralWidget;
    QList<AbstractSignalFlowDiagram *> m_diagrams;
    SignalFlow::ComponentId m_activeComponent{SignalFlow::Speaker, 0};
    QSet<int> m_disabledComponentTypes;
    QSet<FullCurveId> m_watchedCurves;
    bool m_placed = false;
};
