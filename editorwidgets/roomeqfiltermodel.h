#pragma once

#include <QPointer>
#include <QSortFilterProxyModel>

class AbstractTreeTableModel;

// The rows of an EQ table whose band has the given "is-special" flag: room
// bands (true) or master bands (false), so that two editors over one model
// list every band of a channel once. "is-special" is no column of the table,
// so a change of it reaches the proxy as no dataChanged: whoever changes it
// behind the model's back calls refilter().
class RoomEqFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    RoomEqFilterModel(AbstractTreeTableModel *source, bool acceptSpecial, QObject *parent = nullptr);

    bool acceptSpecial() const { return m_acceptSpecial; }
    // Runs the row filter again over every source row.
    void refilter() { invalidateFilter(); }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QPointer<AbstractTreeTableModel> m_source;
    bool m_acceptSpecial;
};
