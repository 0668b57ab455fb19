#pragma once

#include "plotgroupplot.h"

class AxisAdjuster;
class SqlSingeltonTable;
class StoredAxisRange;

// The group-delay section of the curve panel, in ms. The user types the
// range on the axis; the project's settings row keeps it
// ("group_delay_range_lo", "group_delay_range_hi").
class GroupDelayPlot : public PlotGroupPlot
{
    Q_OBJECT

public:
    // `settings`: the project's settings row, not owned; may be null.
    explicit GroupDelayPlot(SqlSingeltonTable *settings, QWidget *parent = nullptr);
    ~GroupDelayPlot() override;

    // The stored range (see StoredAxisRange), dropping a pending save.
    void reloadRange();

    AxisAdjuster *rangeAdjuster() const { return m_rangeAdjuster; }
    StoredAxisRange *storedRange() const { return m_storedRange; }

private:
    void setRange(double lo, double hi);

    AxisAdjuster *m_rangeAdjuster;
    StoredAxisRange *m_storedRange;
};
