#pragma once

#include <QHeaderView>

// A horizontal table header whose sections that size to their contents
// follow the rows: the toolkit's header sizes them anew for new columns and
// new header texts, but not when rows arrive or change, so a device's row
// showed its type cut off until something else made the table lay out.
class FittingHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    explicit FittingHeaderView(QWidget *parent = nullptr);

protected:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QVector<int> &roles = QVector<int>()) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void reset() override;

private:
    // After the model's change has reached the view.
    void fitLater();

    bool m_fitPending = false;
};
