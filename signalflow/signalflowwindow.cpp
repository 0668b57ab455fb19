/*
 * Keeps a stack of per-input diagrams in step with two sources: the simulation, which supplies
 * curve results, and the preset, which supplies counts, filters and limiter types. Results take a
 * request-and-return path: a preview whose curve is incomplete triggers a computation and gives
 * up, and the completion signal later runs the same update again, this time drawing the picture.
 * Selection runs both ways between the window and its diagrams, with signals blocked where a
 * report would come back. Diagram i must belong to input i, since EQ pictures are assigned by list
 * position.
 */
#include "signalflowwindow.h"

#include "devicepreset.h"
#include "orvoutputorder.h"
#include "routingsimulation.h"
#include "screenroom.h"
#include "signalflowdiagram1xn.h"
#include "signalflowpictures.h"
#include "treeitem.h"
#include "treeitemaddress.h"
#include "treeitemsearch.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QLayout>
#include <QPicture>
#include <QShowEvent>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

using namespace SignalFlow;

namespace {

// Shared by the change filter in onPresetValueChanged() and the full read in updateAllElements(),
// so both look at the same value.
const QString limiterTypeTag = QStringLiteral("limiter-type");

FullCurveId inputEqCurve(int input)
{
    return FullCurveId(CurveType::Iir, ChannelKind::Input, input);
}

FullCurveId crossoverCurve(int output)
{
    return FullCurveId(CurveType::CrossoverResponse, ChannelKind::Output, output);
}

} // namespace

SignalFlowWindow::SignalFlowWindow(RoutingSimulation *simulation, DevicePreset *preset, QWidget *parent)
    : QMainWindow(parent)
    , m_simulation(simulation)
    , m_preset(preset)
    , m_centralWidget(new QWidget(this))
{
    setCentralWidget(m_centralWidget);
    setWindowTitle(tr("%1 Designer - Signal Flow").arg(QCoreApplication::applicationName()));

    connect(simulation, &RoutingSimulation::routingChanged, this, &SignalFlowWindow::rebuildDiagrams);
    connect(simulation, &RoutingSimulation::resultCompleted, this, &SignalFlowWindow::onResultCompleted);
    connect(simulation, &RoutingSimulation::resultInvalidated, this, &SignalFlowWindow::onResultInvalidated);
    connect(preset, &DevicePreset::valueChanged, this, &SignalFlowWindow::onPresetValueChanged);

    // No routingChanged has been received yet, so the first diagrams are built by hand. The window
    // is still hidden: their previews wait for showEvent().
    rebuildDiagrams();

    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setWindowFlags(Qt::Tool);
}

SignalFlowWindow::~SignalFlowWindow() = default;

void SignalFlowWindow::setActiveComponent(ComponentId componentId)
{
    if (componentId == m_activeComponent)
        return;
    // Stored before the diagrams are told: a listener that answers activeComponentChanged by
    // calling back with the same id then stops at the check above instead of recursing.
    m_activeComponent = componentId;
    // Not blocked: each diagram reports back, and the window passes each
    // report on.
    const QList<AbstractSignalFlowDiagram *> diagrams = m_diagrams;
    for (AbstractSignalFlowDiagram *diagram : diagrams)
        diagram->setActiveComponent(componentId);
}

void SignalFlowWindow::setComponentTypeEnabled(int componentType, bool enabled)
{
    if (enabled)
        m_disabledComponentTypes.remove(componentType);
    else
        m_disabledComponentTypes.insert(componentType);
    for (AbstractSignalFlowDiagram *diagram : qAsConst(m_diagrams))
        diagram->setComponentTypeEnabled(componentType, enabled);
}

void SignalFlowWindow::updateCrossoverElement(int n)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!m_simulation || !m_preset)
        return;
    const FullCurveId id = crossoverCurve(n);
    if (!m_simulation->hasCalculator(id)) {
        qDebug() << "Output" << n << "not found, routing incomplete..."
                 << "expecting further updates.";
        return;
    }
    // The first pass only requests the curve. Its completion leads through onResultCompleted()
    // back here, and the second pass draws.
    if (!m_simulation->isComplete(id)) {
        // The preview follows when resultCompleted arrives.
        if (isVisible())
            m_simulation->triggerComputation(id);
        return;
    }
    const TreeItem *output = n < m_preset->outputCount() ? m_preset->output(n) : nullptr;
    if (!output)
        return;
    const bool iirActive = !noItemActive(output->children(QStringLiteral("filter")));
    const bool firActive = !noItemActive(output->children(QStringLiteral("crossover-fir")));
    // The weights keep the four cases apart: neither gives 0, FIR alone 1, IIR alone 3, both 4.
    const int kind = (firActive ? 1 : 0) + (iirActive ? 3 : 0);
    setPictureInDiagrams({Crossover, n}, crossoverPicture(kind, m_simulation->gridResult(id)));
}

void SignalFlowWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    emit visibilityChanged(false);
}

void SignalFlowWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for instance after minimizing; the
    // window then keeps its place, but the previews are still refreshed.
    if (!event->spontaneous())
        fitIntoScreen();
    updateAllElements();
    emit visibilityChanged(true);
}

void SignalFlowWindow::rebuildDiagrams()
{
    // The new diagrams appear together: shown one by one (the layout shows
    // each with a queued call) the window would grow, reallocate and repaint
    // once per diagram.
    const bool visible = isVisible();
    if (visible)
        m_centralWidget->hide();

    // Deleting a diagram also drops its connection to this window. Taking it off the list first
    // means the list holds no pointer to a deleted diagram.
    while (!m_diagrams.isEmpty())
        delete m_diagrams.takeLast();

    // A widget accepts no second layout while it has one, so the old one must go first. It does
    // not own the diagrams, hence the separate loop above; on the first call this deletes a null
    // pointer, which does nothing.
    delete m_centralWidget->layout();
    auto *layout = new QVBoxLayout(m_centralWidget);
    layout->setContentsMargins(0, 0, 0, 0);

    for (int i = 0; i < inputCount(); ++i) {
        auto *diagram = new SignalFlowDiagram1xn(this);
        diagram->build(i, m_simulation->curvesOfInput(i), Orv::inputName(m_preset, i));
        m_diagrams.append(diagram);
        // Before it is connected: this first selection goes nowhere.
        diagram->setActiveComponent(m_activeComponent);
        layout->addWidget(diagram);
        connect(diagram, &AbstractSignalFlowDiagram::activeComponentChanged, this,
                [this, diagram](ComponentId id) { onDiagramActiveComponentChanged(diagram, id); });
        diagram->show();
    }
    if (visible)
        m_centralWidget->show();

    // Must precede the update below: onResultCompleted() ignores an input EQ curve that is not in
    // this set, so a requested result could go undrawn.
    rebuildWatchedCurves();
    if (isVisible())
        updateAllElements();
    for (AbstractSignalFlowDiagram *diagram : qAsConst(m_diagrams)) {
        for (int type : qAsConst(m_disabledComponentTypes))
            diagram->setComponentTypeEnabled(type, false);
    }
    // Once, after the layout has taken the new diagrams.
    QTimer::singleShot(0, this, [this] {
        adjustSize();
        // A window grown by more outputs stays on the screen.
        if (isVisible())
            moveIntoAvailableArea(this);
    });
}

void SignalFlowWindow::fitIntoScreen()
{
    // The diagrams scroll within what the screen leaves; the window keeps
    // taking its size hint, now bounded by that room.
    const QRect room = availableWindowRoom(this);
    if (!room.isEmpty()) {
        // The limit is set on the central widget because the window itself follows its layout's
        // size hint. An empty room leaves the earlier limit in place.
        m_centralWidget->setMaximumSize(room.size());
        // Applies the new limit at once, so that size() below is already the bounded size when the
        // window is centred.
        layout()->activate();
    }
    // The first time over the middle of the designer window, as a dialog
    // opens over its window; later where the user left it.
    if (!m_placed) {
        m_placed = true;
        const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
        if (owner && owner->isVisible()) {
            // Centres the window including its frame, whose margins are estimated here. With an
            // outer size of 400 x 300 and an owner centred on (960, 540), the window moves to
            // (760, 390).
            const QSize outer = size().grownBy(expectedFrameMargins(this));
            move(owner->frameGeometry().center() - QPoint(outer.width() / 2, outer.height() / 2));
        }
    }
    // Comes last, because centring over an owner near a screen edge can put part of the window
    // outside.
    moveIntoAvailableArea(this);
}

void SignalFlowWindow::rebuildWatchedCurves()
{
    m_watchedCurves.clear();
    for (int i = 0; i < m_diagrams.size(); ++i)
        m_watchedCurves.insert(inputEqCurve(i));
    for (int n = 0; n < outputCount(); ++n)
        m_watchedCurves.insert(crossoverCurve(n));
}

void SignalFlowWindow::onResultCompleted(const FullCurveId &id)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // One finished input curve refreshes the EQ boxes of all inputs; those still incomplete are
    // requested again if the window is visible.
    if (id.curveType == CurveType::Iir && id.channelKind == ChannelKind::Input) {
        if (m_watchedCurves.contains(id))
            updateMasterEqElements();
        return;
    }
    // Checked against the current output count, as a result may still arrive for an output that
    // the preset no longer has.
    if (id.curveType == CurveType::CrossoverResponse && id.channelKind == ChannelKind::Output
        && id.channelIndex >= 0 && id.channelIndex < outputCount())
        updateCrossoverElement(id.channelIndex);
}

void SignalFlowWindow::onResultInvalidated(const FullCurveId &id)
{
    // A hidden window lets stale results wait; showing it asks for them.
    if (isVisible() && m_watchedCurves.contains(id) && m_simulation)
        m_simulation->triggerComputation(id);
}

void SignalFlowWindow::onPresetValueChanged(const TreeItemAddress &address)
{
    if (address.isEmpty() || address.lastTag() != limiterTypeTag || !m_preset)
        return;
    // The output's number, not the position of its segment in the address.
    const int outputPosition = address.indexOfTag(QStringLiteral("output"));
    if (outputPosition < 0)
        return;
    const int n = address.indexAt(outputPosition);
    setPictureInDiagrams({Limiter, n}, limiterTypePicture(m_preset->value(address).toInt()));
}

void SignalFlowWindow::onDiagramActiveComponentChanged(AbstractSignalFlowDiagram *sender, ComponentId id)
{
    m_activeComponent = id;
    for (AbstractSignalFlowDiagram *diagram : qAsConst(m_diagrams)) {
        if (diagram == sender)
            continue;
        // Without the blocker each of the other diagrams would report its change to this slot,
        // which would start the round again.
        const QSignalBlocker blocker(diagram);
        diagram->setActiveComponent(id);
    }
    emit activeComponentChanged(id);
}

void SignalFlowWindow::updateMasterEqElements()
{
    if (!m_simulation)
        return;
    for (int i = 0; i < m_diagrams.size(); ++i) {
        const FullCurveId id = inputEqCurve(i);
        if (!m_simulation->isComplete(id)) {
            if (isVisible())
                m_simulation->triggerComputation(id);
            continue;
        }
        m_diagrams.at(i)->setComponentPicture({MasterEq, i}, curvePreviewPicture(m_simulation->gridResult(id)));
    }
}

void SignalFlowWindow::updateAllElements()
{
    if (!m_preset)
        return;
    updateMasterEqElements();
    for (int n = 0; n < outputCount(); ++n) {
        const TreeItem *output = m_preset->output(n);
        // A missing output or a missing limiter child counts as type 0, so the box still gets a
        // picture.
        const int limiterType = output && output->hasChild(limiterTypeTag)
            ? output->child(limiterTypeTag)->binaryValue()
            : 0;
        setPictureInDiagrams({Limiter, n}, limiterTypePicture(limiterType));
        updateCrossoverElement(n);
    }
}

// The same output can appear in the diagrams of several inputs, so its picture goes to each one
// that has the box.
void SignalFlowWindow::setPictureInDiagrams(ComponentId componentId, const QPicture &picture)
{
    for (AbstractSignalFlowDiagram *diagram : qAsConst(m_diagrams)) {
        if (diagram->hasComponent(componentId))
            diagram->setComponentPicture(componentId, picture);
    }
}

// Once the preset is destroyed its QPointer is null and both counts become 0, which makes the
// loops over inputs and outputs run zero times.
int SignalFlowWindow::inputCount() const
{
    return m_preset ? m_preset->childCount(deviceAddress(), QStringLiteral("input")) : 0;
}

int SignalFlowWindow::outputCount() const
{
    return m_preset ? m_preset->outputCount() : 0;
}
