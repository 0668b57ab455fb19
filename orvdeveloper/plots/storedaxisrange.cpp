/*
 * Loads a plot axis range from two settings columns and writes it back after a delay.
 * scheduleSave() only starts a timer, and save() reads the axis when the timer fires, so the last
 * range of a burst is the one stored.
 */
#include "storedaxisrange.h"

#include "sqlsingeltontable.h"

#include <qwt_plot.h>

#include <QTimer>

#include <cmath>

StoredAxisRange::StoredAxisRange(SqlSingeltonTable *settings, const StoredAxisRangeColumns &columns,
                                 int axis, QwtPlot *plot)
    : QObject(plot)
    , m_settings(settings)
    , m_columns(columns)
    , m_axis(axis)
    , m_plot(plot)
    , m_saveTimer(new QTimer(this))
{
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(saveDelayMs);
    connect(m_saveTimer, &QTimer::timeout, this, &StoredAxisRange::save);
}

StoredAxisRange::~StoredAxisRange() = default;

QwtInterval StoredAxisRange::reload()
{
    // Otherwise a save still pending from before the reload could overwrite the stored range.
    m_saveTimer->stop();
    const QwtInterval newProject(m_columns.newProjectLo, m_columns.newProjectHi);
    if (!m_settings)
        return newProject;
    const double lo = m_settings->get(m_columns.loColumn).toDouble();
    const double hi = m_settings->get(m_columns.hiColumn).toDouble();
    // A device-definition export stores zeros here, and files without the
    // columns read as zeros too.
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo < hi))
        return newProject;
    return QwtInterval(lo, hi);
}

void StoredAxisRange::scheduleSave()
{
    // start() restarts a running timer: changes at 0, 50 and 100 ms lead to a single save at about
    // 190 ms.
    m_saveTimer->start();
}

void StoredAxisRange::save()
{
    if (!m_settings)
        return;
    const QwtInterval interval = m_plot->axisInterval(m_axis);
    m_settings->setValues({{m_columns.loColumn, interval.minValue()},
                           {m_columns.hiColumn, interval.maxValue()}});
}
