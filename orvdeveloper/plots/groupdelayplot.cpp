/*
 * Draws group delay on a left axis whose limits reach the plot through setRange(), both when the
 * range adjuster reports new ones and when the stored range is read back.
 */
#include "groupdelayplot.h"

#include "axisadjuster.h"
#include "curveplotpicker.h"
#include "projectsettings.h"
#include "storedaxisrange.h"

GroupDelayPlot::GroupDelayPlot(SqlSingeltonTable *settings, QWidget *parent)
    : PlotGroupPlot(tr("group delay [ms]"), false, parent)
    , m_rangeAdjuster(new AxisAdjuster(yLeft, -1, 50, 0.1, this))
    , m_storedRange(new StoredAxisRange(settings, ProjectSettings::GroupDelayRange, yLeft, this))
{
    setAxisScale(yLeft, 0, 14);
    new CurvePlotPicker(canvas(), QStringLiteral(" Hz"), 0, QStringLiteral(" ms"), 1);

    // Only this path schedules a save; reloadRange() calls setRange() directly, which applies
    // limits without saving.
    connect(m_rangeAdjuster, &AxisAdjuster::limitsChanged, this, [this](double lo, double hi) {
        setRange(lo, hi);
        m_storedRange->scheduleSave();
    });
}

GroupDelayPlot::~GroupDelayPlot() = default;

void GroupDelayPlot::reloadRange()
{
    const QwtInterval range = m_storedRange->reload();
    setRange(range.minValue(), range.maxValue());
}

void GroupDelayPlot::setRange(double lo, double hi)
{
    setAxisScale(yLeft, lo, hi);
    replot();
}
