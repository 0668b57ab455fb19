/*
 * Filters an EQ table by a flag of the band behind each row, read from the band's tree item and
 * not from a cell.
 */
#include "roomeqfiltermodel.h"

#include "abstracttreetablemodel.h"
#include "treeitem.h"

RoomEqFilterModel::RoomEqFilterModel(AbstractTreeTableModel *source, bool acceptSpecial, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_source(source)
    , m_acceptSpecial(acceptSpecial)
{
    setSourceModel(source);
}

bool RoomEqFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    // A row without an item is dropped for either kind.
    const TreeItem *band = m_source ? m_source->rowItem(sourceRow) : nullptr;
    if (!band)
        return false;
    // A band without the flag counts as a master band.
    return band->childValue(QStringLiteral("is-special")).toBool() == m_acceptSpecial;
}
