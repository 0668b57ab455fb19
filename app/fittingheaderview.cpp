/*
 * Keeps content-sized header sections fitted to the table's rows. Each override first lets
 * QHeaderView do its own work, then asks for a resize that runs from the event loop.
 */
#include "fittingheaderview.h"

#include <QTimer>

FittingHeaderView::FittingHeaderView(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
}

void FittingHeaderView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                    const QVector<int> &roles)
{
    QHeaderView::dataChanged(topLeft, bottomRight, roles);
    fitLater();
}

void FittingHeaderView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QHeaderView::rowsInserted(parent, start, end);
    fitLater();
}

void FittingHeaderView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    // The rows are still in the model here; only the queued fit measures without them.
    QHeaderView::rowsAboutToBeRemoved(parent, start, end);
    fitLater();
}

void FittingHeaderView::reset()
{
    QHeaderView::reset();
    fitLater();
}

void FittingHeaderView::fitLater()
{
    // One fit for a burst of changes; the rows are in the model by then.
    if (m_fitPending)
        return;
    m_fitPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before resizing, so that a change arriving during the fit queues another.
        m_fitPending = false;
        resizeSections();
    });
}
