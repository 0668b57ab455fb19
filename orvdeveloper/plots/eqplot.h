#pragma once

#include "plotgroupplot.h"

#include <QPixmap>

class AxisAdjuster;
class SqlSingeltonTable;
class StoredAxisRange;

// The amplitude section of the curve panel: sound pressure level in dB on
// the left axis; filter curves as gain in dB, filled, on the right axis,
// whose span always equals the left one's and is centred on 0 dB. The user
// types the left range on the axis; the project's settings row keeps it
// ("spl_range_lo", "spl_range_hi").
class EqPlot : public PlotGroupPlot
{
    Q_OBJECT

public:
    // `settings`: the project's settings row, not owned; null when the
    // project has none (the plot then shows the new-project range).
    explicit EqPlot(SqlSingeltonTable *settings, QWidget *parent = nullptr);
    ~EqPlot() override;

    // The stored range (see StoredAxisRange), dropping a pending save; the
    // plot group calls it at construction and after a project is loaded.
    void reloadRange();

    // 16 x 16: the key's legend icon on a black rounded square, for the
    // curve check boxes of the plot-group control. Null (with a warning) for
    // a key without a curve.
    QPixmap curveIcon(const FullCurveId &id) const;

    AxisAdjuster *rangeAdjuster() const { return m_rangeAdjuster; }
    StoredAxisRange *storedRange() const { return m_storedRange; }

private:
    // Left axis lo to hi dB SPL, right axis the same span around 0 dB.
    void setRange(double lo, double hi);

    AxisAdjuster *m_rangeAdjuster;
    StoredAxisRange *m_storedRange;
};
