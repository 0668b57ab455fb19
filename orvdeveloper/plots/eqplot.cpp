/*
 * Ties the two vertical axes together and connects the left one to its stored range. Every range,
 * whether initial, reloaded or entered by the user, goes through setRange, which derives the right
 * axis from the left; only the user's entry is then scheduled for saving.
 */
#include "eqplot.h"

#include "axisadjuster.h"
#include "curveplotcurve.h"
#include "curveplotpicker.h"
#include "projectsettings.h"
#include "storedaxisrange.h"
#include "stylecolours.h"

#include <qwt_graphic.h>

#include <QPainter>

namespace {

constexpr int iconSize = 16;

} // namespace

EqPlot::EqPlot(SqlSingeltonTable *settings, QWidget *parent)
    : PlotGroupPlot(tr("SPL [dB]"), true, parent)
    , m_rangeAdjuster(new AxisAdjuster(yLeft, 0, 200, 5, this))
    , m_storedRange(new StoredAxisRange(settings, ProjectSettings::SplRange, yLeft, this))
{
    setAxisTitle(yRight, tr("gain [dB]"));
    new CurvePlotPicker(canvas(), QStringLiteral(" Hz"), 0, QStringLiteral(" dB"), 1);
    // Until the plot group reloads the stored range: never Qwt's autoscale.
    setRange(ProjectSettings::SplRange.newProjectLo, ProjectSettings::SplRange.newProjectHi);

    connect(m_rangeAdjuster, &AxisAdjuster::limitsChanged, this, [this](double lo, double hi) {
        setRange(lo, hi);
        m_storedRange->scheduleSave();
    });
}

EqPlot::~EqPlot() = default;

void EqPlot::reloadRange()
{
    const QwtInterval range = m_storedRange->reload();
    setRange(range.minValue(), range.maxValue());
}

void EqPlot::setRange(double lo, double hi)
{
    setAxisScale(yLeft, lo, hi);
    // For 40 to 120 dB on the left the right axis runs from -40 to 40 dB, so a decibel has the
    // same height on both.
    const double halfSpan = (hi - lo) / 2;
    setAxisScale(yRight, -halfSpan, halfSpan);
    replot();
}

QPixmap EqPlot::curveIcon(const FullCurveId &id) const
{
    const CurvePlotCurve *plotCurve = curve(id);
    if (!plotCurve) {
        warnNoCurve("curveIcon", id);
        return {};
    }
    QPixmap pixmap(iconSize, iconSize);
    // A new QPixmap holds undefined pixels, and the corners outside the rounded square are never
    // painted.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(complementBlack);
    painter.drawRoundedRect(QRectF(0, 0, iconSize, iconSize), 2, 2);
    const QwtGraphic legend = plotCurve->legendIcon(0, QSizeF(iconSize, iconSize));
    legend.render(&painter, QRectF(0, 0, iconSize, iconSize));
    return pixmap;
}
