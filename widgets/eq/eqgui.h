#pragma once

#include "curveplot.h"

#include <QPointer>
#include <QVector>

#include <complex>
#include <memory>

class CurvePlotCurve;
class EqMarker;
class QAbstractItemModel;
class QAction;
class QualityDrag;

namespace ZevAlgo {
class Filter;
}

// The summed magnitude response of a table of EQ bands over 20 Hz to 20 kHz,
// with one draggable marker per active band. The user edits a band on the
// plot: dragging its marker changes frequency and gain, dragging with Ctrl
// held its quality, and its context menu switches it and changes its type.
// The bands live in a table model with the columns of EqTableModel (0 active,
// 1 type position, 2 frequency in Hz, 3 gain in dB, 4 quality), read through
// TreeTable::CurrentDataRole and written with setData; the plot keeps no band
// values of its own, so a refused value moves the marker back. The gain axis
// keeps its automatic step, but a small plot asks for fewer steps, so that
// its labels stay apart.
class EqGui : public CurvePlot
{
    Q_OBJECT

public:
    // Points of the fixed frequency grid: f(i) = 20 e^(i / 145) Hz.
    static constexpr int gridPointCount = 1000;

    explicit EqGui(QWidget *parent = nullptr);
    ~EqGui() override;

    // As tall as with every gain step labelled, however many it shows.
    QSize sizeHint() const override;

    // Binds the band table (not owned; held by a guarded pointer) and gives
    // every marker the EQ type names for its menu, then redraws.
    void setModel(QAbstractItemModel *model, const QStringList &typeNames);
    QAbstractItemModel *model() const;

    // Marks the band `row` as highlighted from outside (-1: none): its band
    // curve shows, and hovering other markers reports nothing meanwhile.
    void setHighlightedMarker(int row);
    int highlightedMarker() const { return m_highlightedRow; }

    // Shows the band actions of the rows the table has, checked when active.
    void updateBandActions();
    // Recomputes the sum of every active band and the base filter.
    void updateCurves();

    // Whether a drag writes frequency, gain or quality into the model on
    // every move (true) or only at the release (false, the default).
    bool writeWhileDragging() const { return m_writeWhileDragging; }
    void setWriteWhileDragging(bool on) { m_writeWhileDragging = on; }

    // Whether model changes wait while the plot sits on a hidden page (a
    // tab that is not shown) and are drawn once, when it shows (default
    // false: every change redraws at once).
    bool deferredWhileHidden() const { return m_deferredWhileHidden; }
    void setDeferredWhileHidden(bool on) { m_deferredWhileHidden = on; }

    // Whether the curves and markers show at all (default true).
    bool curvesShown() const { return m_curvesShown; }
    void setCurvesShown(bool shown);

    // The y axis on which markers are placed and read (default yLeft).
    int markerAxis() const { return m_markerAxis; }
    void setMarkerAxis(int axis) { m_markerAxis = axis; }

    // The "EQ %1" actions, one per marker, for a subclass's own menu.
    const QList<QAction *> &bandActions() const { return m_bandActions; }
    const QVector<EqMarker *> &markers() const { return m_markers; }
    const QVector<double> &frequencyGrid() const { return m_frequencies; }
    CurvePlotCurve *sumCurve() const { return m_sumCurve; }
    CurvePlotCurve *bandCurve() const { return m_bandCurve; }
    EqMarker *draggedMarker() const { return m_draggedMarker; }
    const QualityDrag *qualityDrag() const { return m_qualityDrag.get(); }

    // The first visible marker that is hovered or selected, or null.
    EqMarker *activeMarker() const;
    // Reports the active marker's band through eqHovered when it changed (and
    // no row is highlighted from outside), then redraws its band curve.
    void refreshHover();
    // Writes the type position of band `row` into the model.
    void setBandType(int row, int typeId);

signals:
    // The band under the pointer changed: its row, or -1 for none.
    void eqHovered(int eqId);

protected:
    // The filter added to every sum: the unity bypass on the default sampling.
    virtual std::unique_ptr<ZevAlgo::Filter> createBaseFilter() const;
    // Called after every update of the sum curve.
    virtual void sumCurveUpdated();

    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // True while changes wait (setDeferredWhileHidden) because the plot sits
    // on a hidden page; the plot then redraws everything when it shows.
    bool postponedWhileHidden();

private:
    // The most gain steps the y axis is divided into (Qwt's default).
    static constexpr int maxGainSteps = 8;

    // Divides the y axis into as many steps as its labels have room for.
    void fitGainLabels();
    void onModelChanged();
    void onModelDestroyed();
    void updateMarkers();
    void updateBandCurve(EqMarker *marker);
    void refreshAll();
    void rebuildBandActions();
    void commitMarkerPosition(int row);
    void commitQuality();
    void endDrags();
    QVariant cell(int row, int column) const;
    bool writeCell(int row, int column, const QVariant &value);
    // Adds 20 log10 |H| of the filter at every grid point to `levels`.
    void addLevels(const ZevAlgo::Filter &filter, QVector<double> &levels) const;

    QPointer<QAbstractItemModel> m_model;
    CurvePlotCurve *m_sumCurve;
    CurvePlotCurve *m_bandCurve;
    QVector<EqMarker *> m_markers;
    QList<QAction *> m_bandActions;
    EqMarker *m_draggedMarker = nullptr;
    std::unique_ptr<QualityDrag> m_qualityDrag;
    QVector<double> m_frequencies;
    // e^(-j theta) and e^(-2j theta) of every grid point at 48000 Hz: a
    // biquad's response there costs one complex division.
    QVector<std::complex<double>> m_z1;
    QVector<std::complex<double>> m_z2;
    int m_markerAxis;
    int m_hoveredId = -1;
    int m_highlightedRow = -1;
    bool m_writeWhileDragging = false;
    bool m_curvesShown = true;
    bool m_deferredWhileHidden = false;
    bool m_refreshPending = false;
    // Set while the plot itself writes into the model.
    bool m_writeGuard = false;
};
