/*
 * Plots the summed response of the bands in a table model and lets the user edit them through
 * markers on the canvas. Model signals lead to refreshAll, which places the markers from the cells
 * and then redraws the curves. A drag runs the other way: the pointer moves a marker or feeds a
 * QualityDrag, the band curve follows, and a commit writes the result with m_writeGuard set, then
 * rereads the model. Marker i, band action i and table row i belong together throughout.
 */
#include "eqgui.h"

#include "biquadfilter.h"
#include "bypassfilter.h"
#include "curveplotcurve.h"
#include "eqmarker.h"
#include "filterforeqitem.h"
#include "frequencyscaledraw.h"
#include "plotlayout.h"
#include "qualitydrag.h"
#include "treetableroles.h"
#include "uistyle.h"

#include <qwt_plot_canvas.h>
#include <qwt_scale_div.h>
#include <qwt_scale_engine.h>
#include <qwt_scale_widget.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QGuiApplication>
#include <QMouseEvent>

#include <cmath>

namespace {

// The values are the model's column numbers. filterForEqItem reads the same columns by bare
// number, so the two must change together.
enum Column { ActiveColumn, TypeColumn, FrequencyColumn, GainColumn, QualityColumn };

// Grid points per natural-log unit of frequency: neighbours differ by e^(1/145).
constexpr double pointsPerLogUnit = 145.0;
// The last grid point, i = 999, lies at 20 e^(999 / 145), about 19.6 kHz, just inside the axis's
// upper end.
constexpr double gridStart = 20.0; // Hz

// The first-order types have no quality to drag.
bool isFirstOrder(int type)
{
    return type == 0 || type == 2 || type == 5 || type == 7 || type == 9;
}

} // namespace

EqGui::EqGui(QWidget *parent)
    : CurvePlot(parent, tr("frequency [Hz]"), tr("gain [dB]"))
    , m_markerAxis(yLeft)
{
    const UiStyle &style = UiStyle::instance();
    m_sumCurve = addCurve(style.sumPen, QString());
    m_bandCurve = addCurve(style.bandPen);
    m_bandCurve->setBrush(style.bandBrush);
    m_bandCurve->setItemAttribute(QwtPlotItem::Legend, false);
    m_bandCurve->setVisible(false);

    setCanvasMargin(this, 0);
    canvas()->setCursor(Qt::ArrowCursor);

    const double sampleRate = ZevAlgo::SamplingMetaData::defaultSampleRate;
    m_frequencies.resize(gridPointCount);
    m_z1.resize(gridPointCount);
    m_z2.resize(gridPointCount);
    // The grid is fixed, so the sines and cosines are computed once here; addLevels can then
    // redraw a biquad during a drag without any.
    for (int i = 0; i < gridPointCount; ++i) {
        m_frequencies[i] = gridStart * std::exp(i / pointsPerLogUnit);
        const double theta = 2 * M_PI * m_frequencies[i] / sampleRate;
        m_z1[i] = std::polar(1.0, -theta);
        m_z2[i] = std::polar(1.0, -2.0 * theta);
    }

    // The engine goes first because setting one invalidates the axis's division; the explicit
    // division then takes the place of one computed from the range.
    setAxisScaleEngine(xBottom, new QwtLogScaleEngine(10));
    setAxisScale(xBottom, 20, 20000);
    setAxisScaleDiv(xBottom, frequencyScaleDiv());
    setAxisScaleDraw(xBottom, new FrequencyScaleDraw);

    // Appending in index order makes m_markers.at(i)->index() equal i, which the row lookups rely
    // on. Table rows beyond the icons get no marker but still count in the sum.
    for (int i = 0; i < style.markerIcons.size(); ++i)
        m_markers.append(new EqMarker(i, style, this));
}

EqGui::~EqGui()
{
    // A drag cut short by the plot's end still gives the cursor back.
    endDrags();
}

QAbstractItemModel *EqGui::model() const
{
    return m_model;
}

void EqGui::setModel(QAbstractItemModel *model, const QStringList &typeNames)
{
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (model) {
        connect(model, &QAbstractItemModel::dataChanged, this, &EqGui::onModelChanged);
        connect(model, &QAbstractItemModel::modelReset, this, &EqGui::onModelChanged);
        connect(model, &QAbstractItemModel::rowsInserted, this, &EqGui::onModelChanged);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &EqGui::onModelChanged);
        connect(model, &QObject::destroyed, this, &EqGui::onModelDestroyed);
    }
    // The names go in before the refresh, so that updateMarkers finds the actions among which it
    // checks the band's type.
    for (EqMarker *marker : qAsConst(m_markers))
        marker->setTypeNames(typeNames);
    if (!m_writeGuard)
        refreshAll();
    rebuildBandActions();
}

// Without a model the result is an invalid QVariant, which reads as false or 0.
QVariant EqGui::cell(int row, int column) const
{
    if (!m_model)
        return {};
    return m_model->data(m_model->index(row, column), TreeTable::CurrentDataRole);
}

bool EqGui::writeCell(int row, int column, const QVariant &value)
{
    return m_model && m_model->setData(m_model->index(row, column), value, Qt::EditRole);
}

// The markers come first: the active marker is searched among the visible ones, and the band curve
// takes its frequency and gain from the marker's position.
void EqGui::refreshAll()
{
    updateMarkers();
    refreshHover();
    updateBandCurve(activeMarker());
    updateCurves();
}

// Changes made by the plot's own writes are skipped here, because the writing method refreshes
// once itself when it is done.
void EqGui::onModelChanged()
{
    if (!m_writeGuard && !postponedWhileHidden())
        refreshAll();
}

// Asking has an effect: a postponed change leaves m_refreshPending set for showEvent. Visibility
// is tested relative to the window, so a hidden page postpones, while a window that is itself not
// shown does not.
bool EqGui::postponedWhileHidden()
{
    if (!m_deferredWhileHidden || isVisibleTo(window()))
        return false;
    m_refreshPending = true;
    return true;
}

// updateMarkers leaves the markers alone when there is no model, so they are hidden here. The
// hover refresh then finds no active marker and hides the band curve.
void EqGui::onModelDestroyed()
{
    // The guarded pointer is null already: no band is left to show or edit.
    endDrags();
    for (EqMarker *marker : qAsConst(m_markers))
        marker->hide();
    refreshHover();
}

// A row beyond the markers is stored as well: it shows no band curve, but it still keeps
// refreshHover from reporting, since that tests for -1.
void EqGui::setHighlightedMarker(int row)
{
    const int markerCount = m_markers.size();
    if (m_highlightedRow >= 0 && m_highlightedRow < markerCount)
        m_markers.at(m_highlightedRow)->setSelected(false);
    m_highlightedRow = row;
    EqMarker *marker = row >= 0 && row < markerCount ? m_markers.at(row) : nullptr;
    if (marker)
        marker->setSelected(true);
    updateBandCurve(marker);
}

void EqGui::setCurvesShown(bool shown)
{
    if (m_curvesShown == shown)
        return;
    m_curvesShown = shown;
    refreshAll();
}

void EqGui::updateBandActions()
{
    const int rows = m_model ? m_model->rowCount() : 0;
    for (int i = 0; i < m_bandActions.size(); ++i) {
        QAction *action = m_bandActions.at(i);
        const bool visible = i < rows;
        action->setVisible(visible);
        if (visible) {
            // Without the blocker, setChecked would emit toggled, whose handler writes the state
            // back into the model.
            const QSignalBlocker blocker(action);
            action->setChecked(m_model->data(m_model->index(i, ActiveColumn), Qt::DisplayRole).toBool());
        }
    }
}

// New actions start unchecked; updateBandActions brings them in line, and a marker calls it before
// opening its menu. The old ones go through deleteLater, so an action that is still emitting is
// not destroyed under its own signal.
void EqGui::rebuildBandActions()
{
    for (QAction *action : qAsConst(m_bandActions))
        action->deleteLater();
    m_bandActions.clear();
    for (int i = 0; i < m_markers.size(); ++i) {
        auto *action = new QAction(tr("EQ %1").arg(i + 1), this);
        action->setCheckable(true);
        connect(action, &QAction::toggled, this, [this, i](bool on) { writeCell(i, ActiveColumn, on); });
        m_bandActions.append(action);
        m_markers.at(i)->setActiveAction(action);
    }
}

// Adds decibels, which multiplies the magnitudes, as for filters in series. `levels` must already
// hold gridPointCount values. The prepared z values fit one sample rate, so other filters and
// rates take the general path below.
void EqGui::addLevels(const ZevAlgo::Filter &filter, QVector<double> &levels) const
{
    const auto *biquad = dynamic_cast<const ZevAlgo::BiquadFilter *>(&filter);
    if (biquad && biquad->sampling().sampleRate == ZevAlgo::SamplingMetaData::defaultSampleRate) {
        // std::norm gives |H| squared, so the factor is 10 instead of 20 and no square root is
        // needed: |H| = 2 gives 10 log10(4), about 6.02 dB.
        for (int i = 0; i < gridPointCount; ++i)
            levels[i] += 10 * std::log10(std::norm(biquad->responseAt(m_z1.at(i), m_z2.at(i))));
        return;
    }
    // response takes the angular frequency in radians per second, hence the factor 2 pi.
    for (int i = 0; i < gridPointCount; ++i)
        levels[i] += 20 * std::log10(std::abs(filter.response(2 * M_PI * m_frequencies.at(i))));
}

void EqGui::updateCurves()
{
    m_sumCurve->setVisible(m_curvesShown);
    if (!m_curvesShown || !m_model)
        return;
    QVector<double> sum(gridPointCount, 0.0);
    const int rows = m_model->rowCount();
    for (int row = 0; row < rows; ++row) {
        if (cell(row, ActiveColumn).toBool())
            addLevels(*filterForEqItem(*m_model, row), sum);
    }
    addLevels(*createBaseFilter(), sum);
    m_sumCurve->setSamples(m_frequencies, sum);
    // The hook runs before the replot, so what a subclass changes in it is drawn in the same pass.
    sumCurveUpdated();
    replot();
}

std::unique_ptr<ZevAlgo::Filter> EqGui::createBaseFilter() const
{
    return std::make_unique<ZevAlgo::BypassFilter>();
}

void EqGui::sumCurveUpdated()
{
}

void EqGui::updateMarkers()
{
    if (!m_curvesShown) {
        for (EqMarker *marker : qAsConst(m_markers))
            marker->hide();
        return;
    }
    if (!m_model)
        return;
    // Scales changed since the last replot (a host's new y range) apply now.
    updateAxes();
    const int rows = m_model->rowCount();
    for (int i = 0; i < m_markers.size(); ++i) {
        EqMarker *marker = m_markers.at(i);
        const bool visible = i < rows && cell(i, ActiveColumn).toBool();
        marker->setVisible(visible);
        if (visible) {
            // The type must be set before placing, because placeAt picks the height by type:
            // passes and allpasses do not stand at their gain.
            marker->setType(cell(i, TypeColumn).toInt());
            marker->placeAt(cell(i, FrequencyColumn).toDouble(), cell(i, GainColumn).toDouble());
        }
    }
}

// In index order, so with marker 2 selected and marker 5 hovered the result is marker 2.
// Visibility is tested relative to the canvas, which keeps the answer valid while the plot's page
// is hidden, and a hidden marker with its hover flag still set does not count.
EqMarker *EqGui::activeMarker() const
{
    for (EqMarker *marker : m_markers) {
        if (marker->isVisibleTo(canvas()) && (marker->isHovered() || marker->isSelected()))
            return marker;
    }
    return nullptr;
}

// While a row is highlighted, m_hoveredId keeps its old value. The first refresh after the
// highlight ends therefore reports the band if it differs from the last one reported.
void EqGui::refreshHover()
{
    EqMarker *active = activeMarker();
    const int id = active ? active->index() : -1;
    if (id != m_hoveredId && m_highlightedRow == -1) {
        m_hoveredId = id;
        emit eqHovered(id);
    }
    updateBandCurve(active);
}

// Frequency and gain come from the marker's position and the quality from a running drag, so the
// curve follows the pointer before anything is written. Only the type, and the quality when no
// quality drag runs, are read from the model.
void EqGui::updateBandCurve(EqMarker *marker)
{
    const bool shown = m_curvesShown && marker && m_model && marker->isVisibleTo(canvas());
    m_bandCurve->setVisible(shown);
    if (!shown) {
        replot();
        return;
    }
    const int row = marker->index();
    const double quality = m_qualityDrag ? m_qualityDrag->roundedQuality() : cell(row, QualityColumn).toDouble();
    const ZevAlgo::BiquadFilter band(marker->frequencyFromPosition(), cell(row, TypeColumn).toInt(), quality,
                                     marker->gainFromPosition());
    QVector<double> levels(gridPointCount, 0.0);
    addLevels(band, levels);
    m_bandCurve->setSamples(m_frequencies, levels);
    replot();
}

// The guard leaves one refresh, after the write. It runs whether or not the model took the type,
// so the plot shows what the model holds.
void EqGui::setBandType(int row, int typeId)
{
    m_writeGuard = true;
    writeCell(row, TypeColumn, typeId);
    m_writeGuard = false;
    refreshAll();
}

void EqGui::commitMarkerPosition(int row)
{
    if (row < 0 || row >= m_markers.size())
        return;
    const EqMarker *marker = m_markers.at(row);
    // The guard protects the second write. For a marker dragged from 100 Hz, 0 dB to 200 Hz, 6 dB,
    // a refresh after the frequency write would put it back at 0 dB, and 0 dB would then be read
    // and written as the gain.
    m_writeGuard = true;
    writeCell(row, FrequencyColumn, marker->frequencyFromPosition());
    // Passes and allpasses write the fixed gain of their type here, whatever height the marker was
    // dragged to.
    writeCell(row, GainColumn, marker->gainFromPosition());
    m_writeGuard = false;
    // Every marker snaps to what the model accepted.
    refreshAll();
}

void EqGui::commitQuality()
{
    if (!m_qualityDrag)
        return;
    m_writeGuard = true;
    writeCell(m_qualityDrag->marker()->index(), QualityColumn, m_qualityDrag->roundedQuality());
    m_writeGuard = false;
    refreshAll();
}

// The marker comes from activeMarker, not from the press position, so a selected marker can be
// dragged without being hovered.
void EqGui::mousePressEvent(QMouseEvent *event)
{
    EqMarker *active = activeMarker();
    // One drag at a time; a second press while one runs starts nothing.
    if (event->button() != Qt::LeftButton || !active || m_draggedMarker || m_qualityDrag) {
        CurvePlot::mousePressEvent(event);
        return;
    }
    // The comparison asks for Ctrl alone; Ctrl with Shift moves the marker. On a first-order type
    // Ctrl starts no drag, but the press is still accepted.
    if (QGuiApplication::keyboardModifiers() == Qt::ControlModifier) {
        if (!isFirstOrder(cell(active->index(), TypeColumn).toInt()))
            m_qualityDrag = std::make_unique<QualityDrag>(active, cell(active->index(), QualityColumn).toDouble());
    } else {
        m_draggedMarker = active;
        // Override cursors form a stack, so this one needs exactly one restore: in
        // mouseReleaseEvent or in endDrags.
        QGuiApplication::setOverrideCursor(Qt::ClosedHandCursor);
    }
    event->accept();
}

void EqGui::mouseMoveEvent(QMouseEvent *event)
{
    // The event counts from the plot's corner, the markers from the canvas's, as they are its
    // children.
    const QPoint onCanvas = event->pos() - canvas()->pos();
    if (m_qualityDrag) {
        // Window y grows downwards, so the difference is positive above the marker: top edge at
        // 100 and pointer at 50 give 50 pixels, which raises ln Q by 1.
        m_qualityDrag->followPointer(m_qualityDrag->marker()->y() - onCanvas.y());
        // Redraws the band curve with the dragged quality.
        refreshHover();
        if (m_writeWhileDragging)
            commitQuality();
        event->accept();
        return;
    }
    if (m_draggedMarker) {
        // Outside the canvas the marker waits at its last place and the drag goes on.
        if (canvas()->geometry().contains(event->pos())) {
            m_draggedMarker->move(onCanvas - m_draggedMarker->centreOffset());
            refreshHover();
            if (m_writeWhileDragging)
                commitMarkerPosition(m_draggedMarker->index());
        }
        event->accept();
        return;
    }
    CurvePlot::mouseMoveEvent(event);
}

void EqGui::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_draggedMarker) {
        // The drag ends before the write, so code called by the write or its refresh finds
        // draggedMarker() null.
        const int row = m_draggedMarker->index();
        m_draggedMarker = nullptr;
        QGuiApplication::restoreOverrideCursor();
        commitMarkerPosition(row);
    } else if (m_qualityDrag) {
        // Here the write comes first, since the value lives in the drag object. Its destructor
        // deselects the marker, and the refresh after it takes that into account.
        commitQuality();
        m_qualityDrag.reset();
        refreshHover();
    } else {
        CurvePlot::mouseReleaseEvent(event);
        return;
    }
    event->accept();
}

// Writes nothing and may be called with no drag running. The quality drag restores its own cursor
// in its destructor.
void EqGui::endDrags()
{
    if (m_draggedMarker) {
        m_draggedMarker = nullptr;
        QGuiApplication::restoreOverrideCursor();
    }
    m_qualityDrag.reset();
}

void EqGui::showEvent(QShowEvent *event)
{
    CurvePlot::showEvent(event);
    if (!m_refreshPending)
        return;
    // However many changes were postponed, one refresh covers them, as it reads the whole table
    // anew.
    m_refreshPending = false;
    refreshAll();
}

void EqGui::hideEvent(QHideEvent *event)
{
    CurvePlot::hideEvent(event);
    if (!m_draggedMarker && !m_qualityDrag)
        return;
    // The release will not come: the drag ends unwritten, and the markers
    // return to what the model holds.
    endDrags();
    refreshAll();
}

// Markers stand at pixel positions and must be placed again once the base class has laid out the
// canvas, and after the step count is settled. The sum curve holds hertz and decibels and needs no
// recomputing.
void EqGui::resizeEvent(QResizeEvent *event)
{
    CurvePlot::resizeEvent(event);
    fitGainLabels();
    updateMarkers();
    updateBandCurve(activeMarker());
}

void EqGui::fitGainLabels()
{
    // A step of at least a line of the scale's font, which keeps its digits
    // a quarter line clear of the next label's; at most Qwt's eight. A
    // small plot so labels every 10 dB instead of every 5.
    const int lineHeight = QFontMetrics(axisWidget(yLeft)->font()).height();
    // With a line height of 16, a canvas 80 pixels high gets 5 steps, one of 200 pixels gets 8
    // instead of 12, and one of 20 gets the minimum of 2.
    const int steps = qBound(2, canvas()->height() / qMax(1, lineHeight), maxGainSteps);
    if (axisMaxMajor(yLeft) == steps)
        return;
    setAxisMaxMajor(yLeft, steps);
    replot();
}

QSize EqGui::sizeHint() const
{
    // Qwt asks for 40 pixels per step of each vertical axis. The fewer
    // steps of a small plot must not make it ask for less, or a layout that
    // follows the hint would shrink it to fewer steps still.
    QSize hint = CurvePlot::sizeHint();
    const QwtScaleDiv &shown = axisScaleDiv(yLeft);
    const QwtScaleDiv full = axisScaleEngine(yLeft)->divideScale(shown.lowerBound(), shown.upperBound(), maxGainSteps,
                                                                 axisMaxMinor(yLeft));
    const int minimumLength = axisWidget(yLeft)->minimumSizeHint().height();
    // Repeats Qwt's sum for one axis: with a minimum length of 100, a full division of 6 steps
    // asks for 240 - 100 = 140 extra pixels and a shown one of 3 steps for 20, so the hint grows
    // by 120.
    const auto extra = [minimumLength](const QwtScaleDiv &division) {
        return qMax(0, (int(division.ticks(QwtScaleDiv::MajorTick).count()) - 1) * 40 - minimumLength);
    };
    hint.rheight() += qMax(0, extra(full) - extra(shown));
    return hint;
}
