#pragma once

#include "projectsettings.h"

#include <qwt_interval.h>

#include <QObject>
#include <QPointer>

class QTimer;
class QwtPlot;
class SqlSingeltonTable;

// The y range of a plot as the project's settings row keeps it: reloaded
// with the project, and saved once, 90 ms after the last of a burst of
// changes, in one statement for both columns.
//
// A stored range that cannot be shown (low not below high, a value that is
// not finite, missing columns that read as 0, or no settings row at all)
// gives the new-project range; nothing is written until the user changes the
// range.
class StoredAxisRange : public QObject
{
    Q_OBJECT

public:
    static constexpr int saveDelayMs = 90;

    // `settings` is not owned and may be null or go away; the plot becomes
    // the parent. `axis` is the QwtPlot axis whose interval is saved.
    StoredAxisRange(SqlSingeltonTable *settings, const StoredAxisRangeColumns &columns, int axis,
                    QwtPlot *plot);
    ~StoredAxisRange() override;

    // Stops a pending save and answers the stored range, or the new-project
    // range where the stored one cannot be shown.
    QwtInterval reload();
    // (Re)starts the save timer.
    void scheduleSave();

    QTimer *saveTimer() const { return m_saveTimer; }

private:
    void save();

    QPointer<SqlSingeltonTable> m_settings;
    StoredAxisRangeColumns m_columns;
    int m_axis;
    QwtPlot *m_plot;
    QTimer *m_saveTimer;
};
