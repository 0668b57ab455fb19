#pragma once

#include "curveplot.h"
#include "fullcurveid.h"

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QSet>
#include <QVector>

class CurvePlotCurve;
class QwtPlotCurve;
class QwtPlotItem;

// Base of the four plots of the designer's curve panel: a curve plot over the
// audio frequency axis with one curve per curve key, made up front by
// createCurves() and afterwards only given data, shown and hidden. It
// computes nothing; the plot group hands it the data. It keeps curve layers
// (CurvePlot::setCurveLayersKept): a replot redraws only changed curves.
//
// Keys without a curve are ignored with a warning. No value that is not
// finite reaches Qwt (see FinitePlotSamples).
class PlotGroupPlot : public CurvePlot
{
    Q_OBJECT

public:
    // With `rightAxis`, filter curves (isFilterCurve) are filled with
    // curveBrush and drawn against the right y axis, which is enabled.
    PlotGroupPlot(const QString &yTitle, bool rightAxis, QWidget *parent = nullptr);
    ~PlotGroupPlot() override;

    bool hasRightAxis() const { return m_rightAxis; }

    // Makes one curve per key, in list order, titled curveDisplayName and
    // drawn with curvePen, together with the key's extraItems(). A key given
    // twice gets a second curve, which replaces the first as the key's curve;
    // both stay among the key's items.
    void createCurves(const QList<FullCurveId> &ids);

    // x in the plot's x unit (Hz; ms in the FIR plot), y in its y unit. Empty
    // x hides the key's curve; other data is set on it and shows it. Replots.
    virtual void setCurveData(const FullCurveId &id, const QVector<double> &x, const QVector<double> &y);

    // Shows every item of the keys in `ids` and hides the items of all other
    // keys; curveVisibilityChanged() for each key whose items changed. One
    // replot. Keys in `ids` without items are ignored.
    void setShownCurves(const QSet<FullCurveId> &ids);

    // The key's curve; null when it has none.
    CurvePlotCurve *curve(const FullCurveId &id) const { return m_curves.value(id); }
    // Every item that belongs to the key: its curves and extra items.
    QList<QwtPlotItem *> items(const FullCurveId &id) const { return m_items.values(id); }

protected:
    // After the key's items were shown or hidden by setShownCurves().
    virtual void curveVisibilityChanged(const FullCurveId &id, bool visible);
    // Further items of a key, made with its curve and shown and hidden with
    // it. None here.
    virtual QList<QwtPlotItem *> extraItems(const FullCurveId &id);

    // Hides the curve when `hide`; otherwise gives it the samples, with
    // non-finite values dropped or moved to the floor, and shows it.
    static void setSamplesOrHide(QwtPlotCurve *curve, const QVector<double> &x, const QVector<double> &y,
                                 bool hide);
    // Logs that the key has no curve of the plot; `operation` names the caller.
    void warnNoCurve(const char *operation, const FullCurveId &id) const;

private:
    bool m_rightAxis;
    QHash<FullCurveId, CurvePlotCurve *> m_curves;
    QMultiHash<FullCurveId, QwtPlotItem *> m_items;
};
