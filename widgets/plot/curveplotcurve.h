#pragma once

#include "curvelayer.h"

#include <qwt_plot_curve.h>

#include <memory>

// A plot curve that leaves the legend while it is hidden and comes back when
// shown, at once rather than at the next legend update.
//
// Lines are drawn through CurveDecimation: of the points that fall into one
// pixel column only those that shape the picture are stroked and filled.
// The samples themselves (what pickers and readers see) stay whole.
//
// On a plot that keeps curve layers (CurvePlot::setCurveLayersKept) the
// curve keeps what it drew on the canvas (CurveLayer) and lays it down again
// on replots until its data, pen, brush, style or visibility, the maps or
// the canvas change. Elsewhere, and for styles other than plain lines, it
// draws as Qwt does.
class CurvePlotCurve : public QwtPlotCurve
{
public:
    CurvePlotCurve();
    ~CurvePlotCurve() override;

    void setVisible(bool on) override;
    // Empty while the curve is hidden: a hidden curve has no legend entry.
    QList<QwtLegendData> legendData() const override;

    // Every change of the curve (data, pen, brush, style, visibility) drops
    // its kept layer.
    void itemChanged() override;
    void draw(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
              const QRectF &canvasRect) const override;
    // The layer the last replot kept; null when none is kept.
    const CurveLayer *keptLayer() const { return m_layer.get(); }
    void dropKeptLayer() { m_layer.reset(); }
    // Whether the curve draws through a layer on a plot that keeps them:
    // plain lines, neither fitted nor with symbols.
    bool drawsThroughLayer() const;
    // Whether drawing for `key` needs a new layer.
    bool needsLayer(const CurveLayer::Key &key) const;
    // Draws the curve into a new layer for `key`. Any thread (see
    // CurveLayer::draw), while nothing else touches the curve.
    void makeLayer(const CurveLayer::Key &key, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                   const QRectF &canvasRect) const;

protected:
    void drawLines(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap, const QRectF &canvasRect,
                   int from, int to) const override;

private:
    mutable std::unique_ptr<CurveLayer> m_layer;
    // Set while draw() makes the layer: drawLines() draws into it.
    mutable CurveLayer *m_drawingLayer = nullptr;
};
