/*
 * Connects a curve simulation to four plots: it decides which curves are shown, fetches their
 * results, converts them and hands them on. A change of ticks runs through updateShowState(),
 * which stores the shown set and then goes through its curves; one that is not complete is
 * triggered, and its completion signal draws it later. Routing and input changes rebuild the list
 * of curves first. Both the invalidation and the completion handler ignore keys outside
 * m_shownCurves. The panel's input is blocked from the first missing result until
 * finishIfComplete() finds every shown curve available.
 */
#include "plotgroup.h"

#include "abstractcurvesimulation.h"
#include "accordeonwidget.h"
#include "curvemath.h"
#include "eqplot.h"
#include "extendedbusyanimation.h"
#include "fircoeffplot.h"
#include "firfilter.h"
#include "groupdelayplot.h"
#include "phaseplot.h"
#include "plotgroupcontrol.h"
#include "routingsimulationadapter.h"

#include <qwt_scale_widget.h>

#include <QApplication>
#include <QDebug>
#include <QGridLayout>
#include <QMouseEvent>
#include <QMultiMap>
#include <QVBoxLayout>

namespace {

// The events QWidget::event ignores while a widget is disabled.
bool isInputEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return true;
    default:
        return false;
    }
}

} // namespace

// `simulation` is asked for its preset at once, so it must not be null.
PlotGroup::PlotGroup(AbstractCurveSimulation *simulation, SqlSingeltonTable *settings,
                     MeasurementListModel *extraCurves, AbstractInputSelection *window,
                     ExtraCurvePicker::ImportFunction import, QWidget *parent)
    : QWidget(parent)
    , m_control(new PlotGroupControl(simulation->preset(), window, this))
    , m_extraCurvePicker(new ExtraCurvePicker(extraCurves, std::move(import)))
    , m_amplitudePlot(new EqPlot(settings))
    , m_phasePlot(new PhasePlot)
    , m_groupDelayPlot(new GroupDelayPlot(settings))
    , m_firCoeffPlot(new FirCoeffPlot)
    , m_busyAnimation(new ExtendedBusyAnimation(QStringLiteral("://resources/busy.gif"), this))
    , m_simulation(simulation)
{
    setObjectName(QStringLiteral("PlotGroup"));

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(9, 0, 0, 0);
    grid->addWidget(m_control, 0, 0);
    grid->addWidget(m_extraCurvePicker, 1, 0);
    auto *plotColumn = new QVBoxLayout;
    plotColumn->setContentsMargins(0, 0, 0, 0);
    m_accordion = new AccordeonWidget(this);
    plotColumn->addWidget(m_accordion);
    // The row span of -1 stretches the plot column down to the last row of the grid, beside both
    // the control and the picker.
    grid->addLayout(plotColumn, 0, 1, -1, 1);
    // Width the curve column does not need goes to the plots.
    grid->setColumnStretch(1, 1);

    m_accordion->addItem(m_amplitudePlot, tr("Amplitude"), 1);
    m_accordion->addItem(m_phasePlot, tr("Phase"), 0);
    m_accordion->addItem(m_groupDelayPlot, tr("Group Delay"), 0);
    m_accordion->addItem(m_firCoeffPlot, tr("FIR Coeffs"), 0);
    m_accordion->setExpanded(m_phasePlot, false);
    m_accordion->setExpanded(m_firCoeffPlot, false);

    // Equal border distances line the frequency axes of the three plots up.
    for (QwtPlot *plot : {static_cast<QwtPlot *>(m_amplitudePlot), static_cast<QwtPlot *>(m_phasePlot),
                          static_cast<QwtPlot *>(m_groupDelayPlot)})
        plot->axisWidget(QwtPlot::xBottom)->setMinBorderDist(60, 50);
    for (PlotGroupPlot *plot : plots())
        plot->axisWidget(QwtPlot::yRight)->setMargin(1);

    m_busyAnimation->setExplanation(tr("Recomputing Graphs..."));
    m_busyAnimation->setAutoFillBackground(true);
    m_busyAnimation->setStyleSheet(QStringLiteral("QWidget {background: rgba(51,43,31,180);border-radius: 2;}"
                                                  "QLabel {color: rgb(242, 240, 237);background: transparent;}"));

    // The connections come before the first ticking below, because m_shownCurves is filled only in
    // updateShowState(), which runs on the control's stateChanged.
    connect(m_simulation, &AbstractCurveSimulation::resultInvalidated, this, &PlotGroup::onCurveInvalidated);
    connect(m_simulation, &AbstractCurveSimulation::resultCompleted, this, &PlotGroup::onCurveCompleted);
    connect(m_simulation, &AbstractCurveSimulation::routingChanged, this, &PlotGroup::onRoutingChanged);
    connect(m_simulation, &AbstractCurveSimulation::latencyChanged, m_phasePlot, &PhasePlot::setLatency);
    connect(m_control, &PlotGroupControl::stateChanged, this, &PlotGroup::updateShowState);
    connect(m_control, &PlotGroupControl::currentInputChanged, this, &PlotGroup::onRoutingChanged);
    connect(m_extraCurvePicker, &ExtraCurvePicker::curveChanged, this, &PlotGroup::onExtraCurveChanged);

    // The plots need their curves before any data arrives: PhasePlot, for one, only warns and
    // drops data for a key it has no curve for.
    createAllCurves();
    rebuildCurveList();

    // A negative index means that there is no current input; then nothing is ticked at the start.
    const int input = m_control->currentInput();
    if (input >= 0)
        m_control->setCheckedCurves({FullCurveId(CurveType::Net, ChannelKind::Input, input)});

    m_amplitudePlot->reloadRange();
    m_groupDelayPlot->reloadRange();
    updateAllCurves();
}

PlotGroup::PlotGroup(RoutingSimulation *simulation, SqlSingeltonTable *settings, MeasurementListModel *extraCurves,
                     AbstractInputSelection *window, ExtraCurvePicker::ImportFunction import, QWidget *parent)
    : PlotGroup(new RoutingSimulationAdapter(simulation), settings, extraCurves, window, std::move(import), parent)
{
    // The adapter was created before this object existed, so it can get its parent only here. As a
    // child it is deleted with the group.
    m_simulation->setParent(this);
}

PlotGroup::~PlotGroup()
{
    // Takes the filter off the application while the object is still a complete PlotGroup. It does
    // nothing if the input is not blocked.
    blockInput(false);
}

QList<PlotGroupPlot *> PlotGroup::plots() const
{
    return {m_amplitudePlot, m_phasePlot, m_groupDelayPlot, m_firCoeffPlot};
}

// The extra curve passes before the index is looked at, so its index does not matter. For the
// others the upper limit is exclusive: output 5 is plottable, output 6 is not.
bool PlotGroup::isPlottable(const FullCurveId &id)
{
    if (id.curveType == CurveType::ExtraCurve)
        return true;
    if (id.channelIndex < 0)
        return false;
    switch (id.channelKind) {
    case ChannelKind::Input:
        return id.channelIndex < maxInputs;
    case ChannelKind::Output:
        return id.channelIndex < maxOutputs;
    }
    return false;
}

// Gives 8 inputs × 4 types + 6 outputs × 5 types + the extra curve = 63 keys. A type that
// rebuildCurveList() offers must also be made here, or the plots have no curve for it.
QList<FullCurveId> PlotGroup::allCurveIds()
{
    QList<FullCurveId> ids;
    for (int i = 0; i < maxInputs; ++i) {
        for (CurveType type : {CurveType::Sum, CurveType::MasterEq, CurveType::RoomEq, CurveType::Net})
            ids.append(FullCurveId(type, ChannelKind::Input, i));
    }
    for (int j = 0; j < maxOutputs; ++j) {
        for (CurveType type :
             {CurveType::Measurement, CurveType::Iir, CurveType::Fir, CurveType::NetFilter, CurveType::Net})
            ids.append(FullCurveId(type, ChannelKind::Output, j));
    }
    ids.append(FullCurveId(CurveType::ExtraCurve, ChannelKind::Input, 0));
    return ids;
}

void PlotGroup::createAllCurves()
{
    const QList<FullCurveId> ids = allCurveIds();
    for (PlotGroupPlot *plot : plots())
        plot->createCurves(ids);
}

void PlotGroup::rebuildCurveList()
{
    const int input = m_control->currentInput();
    if (input < 0)
        return;
    const QList<int> outputs = m_simulation->curvesOfInput(input);
    const bool eq = m_simulation->inputsHaveEq();
    const bool sum = m_simulation->isSumEnabled();

    // The map sorts by group, so -1 puts the input's own curves before those of output 0. Within
    // one group QMultiMap iterates the latest insertion first, which makes the order of the add()
    // calls below matter.
    QMultiMap<int, FullCurveId> curves;
    auto add = [&curves](int group, CurveType type, ChannelKind kind, int index) {
        const FullCurveId id(type, kind, index);
        if (isPlottable(id))
            curves.insert(group, id);
    };
    if (eq && sum)
        add(-1, CurveType::Sum, ChannelKind::Input, input);
    if (eq) {
        add(-1, CurveType::MasterEq, ChannelKind::Input, input);
        add(-1, CurveType::RoomEq, ChannelKind::Input, input);
    }
    if (sum)
        add(-1, CurveType::Net, ChannelKind::Input, input);
    // Example: with both `eq` and `sum` off an output lists only its Fir curve; with both on it
    // lists all five types.
    for (int output : outputs) {
        if (sum)
            add(output, CurveType::Measurement, ChannelKind::Output, output);
        if (eq)
            add(output, CurveType::Iir, ChannelKind::Output, output);
        add(output, CurveType::Fir, ChannelKind::Output, output);
        if (eq)
            add(output, CurveType::NetFilter, ChannelKind::Output, output);
        if (sum)
            add(output, CurveType::Net, ChannelKind::Output, output);
    }

    // The ticks are read before and after setCurves(): the first set supplies the input curves to
    // carry over, the second holds what is still ticked in the new list.
    const QSet<FullCurveId> previous = m_control->checkedCurves();
    m_control->setCurves(curves, m_amplitudePlot);
    QSet<FullCurveId> kept = m_control->checkedCurves();

    m_phasePlot->setOutputCount(outputs.size());
    for (int output : outputs)
        m_phasePlot->setLatency(output, m_simulation->targetDelay(output));

    updateCurveList();

    // A ticked input curve stays ticked on the next input; output curves
    // only while the same output is listed.
    for (const FullCurveId &id : previous) {
        // Example: Net of input 0 was ticked and input 2 is now current, so Net of input 2 gets
        // ticked. For an output key the changed index has no effect, as the test below admits
        // inputs only.
        const FullCurveId moved(id.curveType, id.channelKind, input);
        if (id.channelKind == ChannelKind::Input && isPlottable(moved))
            kept.insert(moved);
    }
    m_control->setCheckedCurves(kept);
}

void PlotGroup::updateCurveList()
{
    const int input = m_control->currentInput();
    QList<QPair<QString, bool>> headers;
    // Without a current input the list is empty, and the control is handed no headers.
    const QList<int> outputs = input >= 0 ? m_simulation->curvesOfInput(input) : QList<int>();
    for (int output : outputs) {
        // The same bounds as in isPlottable(), so an output that gets no curves in
        // rebuildCurveList() gets no header either.
        if (output >= 0 && output < maxOutputs)
            headers.append({m_simulation->outputName(output), m_simulation->isOutputMuted(output)});
    }
    m_control->setHeaders(headers);
}

void PlotGroup::onRoutingChanged()
{
    rebuildCurveList();
    updateShowState();
    // Needed when updateShowState() reaches no updateCurve() call, as when nothing or only the
    // extra curve is shown: a busy state left from the previous input would otherwise stay.
    finishIfComplete();
}

void PlotGroup::updateShowState()
{
    qDebug() << "Updating show state...";
    QSet<FullCurveId> shown;
    const QSet<FullCurveId> checked = m_control->checkedCurves();
    for (const FullCurveId &id : checked) {
        if (isPlottable(id))
            shown.insert(id);
    }
    if (m_extraCurvePicker->isCurveShown())
        shown.insert(m_extraCurvePicker->curveId());
    // The plots learn the new set before updateAllCurves() delivers data. The phase plot drops the
    // data of a key that becomes hidden, so the samples have to follow the visibility change.
    for (PlotGroupPlot *plot : plots())
        plot->setShownCurves(shown);
    m_shownCurves = shown;
    // A hidden key's curves may lose their data (the phase plot drops it);
    // shown again, they are made afresh.
    for (auto it = m_drawnSampled.begin(); it != m_drawnSampled.end();) {
        if (shown.contains(it.key()))
            ++it;
        else
            it = m_drawnSampled.erase(it);
    }
    updateAllCurves();
}

void PlotGroup::updateAllCurves()
{
    // Iterates over a copy, because updateCurve() can emit curveComputationCompleted and start
    // computations; a handler that changes the ticks would replace m_shownCurves in the middle of
    // the loop.
    const QSet<FullCurveId> shown = m_shownCurves;
    for (const FullCurveId &id : shown) {
        if (id.curveType == CurveType::ExtraCurve) {
            setCurvesFromSampled(m_extraCurvePicker->curveId(), m_extraCurvePicker->curve());
            continue;
        }
        const QList<CurveCalculator::ResultFormat> formats = m_simulation->resultFormats(id);
        for (CurveCalculator::ResultFormat format : formats)
            updateCurve(id, format);
    }
}

void PlotGroup::onExtraCurveChanged()
{
    setCurvesFromSampled(m_extraCurvePicker->curveId(), m_extraCurvePicker->curve());
}

void PlotGroup::reloadSettings()
{
    m_amplitudePlot->reloadRange();
    m_groupDelayPlot->reloadRange();
    updateAllCurves();
}

// A hidden curve is not recomputed here. If it is still incomplete when it is shown again,
// updateCurve() triggers it then.
void PlotGroup::onCurveInvalidated(const FullCurveId &crvId)
{
    if (!m_shownCurves.contains(crvId))
        return;
    qDebug().noquote() << "Triggering recomputation of" << crvId.toString();
    m_simulation->triggerComputation(crvId);
    setBusy();
}

void PlotGroup::onCurveCompleted(const FullCurveId &crvId)
{
    if (!m_shownCurves.contains(crvId))
        return;
    const QList<CurveCalculator::ResultFormat> formats = m_simulation->resultFormats(crvId);
    for (CurveCalculator::ResultFormat format : formats)
        updateCurve(crvId, format);
}

bool PlotGroup::allCurvesAvailable() const
{
    for (const FullCurveId &id : m_shownCurves) {
        if (id.curveType == CurveType::ExtraCurve)
            continue;
        if (!m_simulation->hasCalculator(id) || !m_simulation->isComplete(id))
            return false;
    }
    return true;
}

bool PlotGroup::isBusy() const
{
    // isHidden() tells whether the animation itself is hidden; isVisible() would also be false
    // while the panel's window is not shown.
    return !m_busyAnimation->isHidden();
}

void PlotGroup::setBusy()
{
    m_busyAnimation->setBusy(true);
    blockInput(true);
}

void PlotGroup::blockInput(bool on)
{
    // A repeated setBusy() must not record the held buttons again: a button whose press was
    // dropped during the block would count as held before it, and its release would get through.
    if (on == m_inputBlocked)
        return;
    m_inputBlocked = on;
    if (on) {
        m_buttonsHeldAtBlock = QGuiApplication::mouseButtons();
        // A filter on the application sees the events of its widgets before they do, so one filter
        // covers the whole panel without one on each child.
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
    }
}

bool PlotGroup::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_inputBlocked || !isInputEvent(event->type()))
        return QWidget::eventFilter(watched, event);
    // The window's own copy of an event comes first; only the widgets of the
    // panel count.
    auto *widget = qobject_cast<QWidget *>(watched);
    // isAncestorOf() holds only within one window, so a popup or dialog opened from the panel
    // still gets its events.
    if (!widget || (widget != this && !isAncestorOf(widget)))
        return QWidget::eventFilter(watched, event);
    // Example: the left button is down when the block starts. Its release passes and clears its
    // bit; a second left press is dropped, and so is the release that follows it.
    if (event->type() == QEvent::MouseButtonRelease) {
        const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
        if (m_buttonsHeldAtBlock & button) {
            // A press from before the block ends as it began.
            m_buttonsHeldAtBlock &= ~button;
            return QWidget::eventFilter(watched, event);
        }
    }
    return true;
}

// Input is released before the signal, so receivers find the panel usable. updateCurve() calls
// this for each format it draws, so the signal can come several times for one curve.
void PlotGroup::finishIfComplete()
{
    if (!allCurvesAvailable())
        return;
    m_busyAnimation->setBusy(false);
    blockInput(false);
    emit curveComputationCompleted();
}

void PlotGroup::updateCurve(const FullCurveId &id, CurveCalculator::ResultFormat format)
{
    // Nothing is drawn for an incomplete curve, and the old samples stay on the plots. The
    // completion signal leads back here through onCurveCompleted().
    if (format == CurveCalculator::NoResultFormat || !m_simulation->isComplete(id)) {
        qDebug().noquote() << id.toString() << "is not complete. Trigger recomputation.";
        m_simulation->triggerComputation(id);
        setBusy();
        return;
    }
    switch (format) {
    case CurveCalculator::SampledSpectrum:
        setCurvesFromSampled(id, m_simulation->sampledResult(id));
        break;
    case CurveCalculator::GridResponse: {
        // The plots are about to hold grid samples. With the old entry left in place,
        // setCurvesFromSampled() could take a later equal result for already drawn and skip it.
        m_drawnSampled.remove(id);
        const GridResult result = m_simulation->gridResult(id);
        const MagnitudePhaseCurves curves = isFilterCurve(id) ? responseToGainPhase(result)
                                                              : responseToSplPhase(result);
        m_amplitudePlot->setCurveData(id, curves.frequencies, curves.levels);
        m_phasePlot->setCurveData(id, curves.frequencies, curves.phases);
        // The pair holds the delays first and the frequencies second, so the two are swapped for
        // setCurveData(), which takes the frequencies first.
        const QPair<QVector<double>, QVector<double>> delays = groupDelayFromPhase(curves);
        m_groupDelayPlot->setCurveData(id, delays.second, delays.first);
        break;
    }
    case CurveCalculator::FirFilterResult:
        showFirCoeffs(id, m_simulation->firFilter(id), m_simulation->firDelay(id.channelIndex));
        break;
    default:
        break;
    }
    finishIfComplete();
}

void PlotGroup::setCurvesFromSampled(const FullCurveId &id, const SampledResult &result)
{
    // Skipping is right only while the plots still hold the samples made from this result.
    // Whatever drops or replaces them must therefore erase the entry too, as updateShowState()
    // does for hidden keys.
    const auto drawn = m_drawnSampled.constFind(id);
    if (drawn != m_drawnSampled.cend() && *drawn == result)
        return;
    m_drawnSampled.insert(id, result);
    const MagnitudePhaseCurves curves = sampledToMagnitudePhase(result);
    m_amplitudePlot->setCurveData(id, curves.frequencies, curves.levels);
    m_phasePlot->setCurveData(id, curves.frequencies, curves.phases);
    const QPair<QVector<double>, QVector<double>> delays = groupDelayFromPhase(curves);
    m_groupDelayPlot->setCurveData(id, delays.second, delays.first);
}

void PlotGroup::showFirCoeffs(const FullCurveId &id, const ZevAlgo::FirFilter *filter,
                              const UnitConverters::DelayTime &delay)
{
    if (!filter) {
        // A FIR key whose design is not installed yet has nothing to show.
        m_firCoeffPlot->setCurveData(id, {}, {});
        m_firCoeffPlot->setWindowCurve(id, {}, {});
        return;
    }
    const std::vector<float> &coefficients = filter->coefficients();
    const std::vector<float> &window = filter->window();
    qDebug().noquote() << "Show FIR coeffs" << id.toString() << ", coeffs:" << coefficients.size()
                       << ", window:" << window.size() << ", delay:" << delay.time * delay.sampleRate << "samples";
    const double sampleRate = filter->sampling().sampleRate;
    const int n = int(coefficients.size());
    QVector<double> x(n);
    QVector<double> y(n);
    for (int k = 0; k < n; ++k) {
        // Time in ms, shifted by the delay, which is in seconds. Example: at 48000 Hz with a delay
        // of 0.005 s, coefficient 48 lies at 1 + 5 = 6 ms.
        x[k] = k * (1.0 / sampleRate) * 1000.0 + delay.time * 1000.0;
        y[k] = double(coefficients[size_t(k)]);
    }
    QVector<double> windowValues(int(window.size()));
    for (int k = 0; k < windowValues.size(); ++k)
        windowValues[k] = double(window[size_t(k)]);
    m_firCoeffPlot->setCurveData(id, x, y);
    // The window shares the coefficients' time axis, so its value k lies at the same time as
    // coefficient k.
    m_firCoeffPlot->setWindowCurve(id, x, windowValues);
}
