/*
 * Presents a source table with its two axes exchanged and holds no cell data itself. An index is
 * translated by swapping its row and column in mapToSource() and mapFromSource(), and the counts
 * and headers are swapped to match. setSourceModel() ties the proxy to the source's signals and
 * keeps the connections, so that they can be cut when the source is replaced.
 */
#include "transposingproxymodel.h"

TransposingProxyModel::TransposingProxyModel(QObject *parent) : QAbstractProxyModel(parent)
{
}

QModelIndex TransposingProxyModel::index(int row, int column, const QModelIndex &parent) const
{
    // Anything outside the swapped counts gives an invalid index, and so does any valid parent,
    // since the table is flat.
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    // No internal pointer is stored; row and column are all that the mapping needs.
    return createIndex(row, column);
}

QModelIndex TransposingProxyModel::parent(const QModelIndex &) const
{
    return {};
}

int TransposingProxyModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: its cells have no children.
    if (parent.isValid() || !sourceModel())
        return 0;
    return sourceModel()->columnCount();
}

int TransposingProxyModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !sourceModel())
        return 0;
    return sourceModel()->rowCount();
}

QVariant TransposingProxyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!sourceModel())
        return {};
    // The section number stays the same and only the orientation flips: the header over proxy
    // column 3 is the source's header beside row 3.
    return sourceModel()->headerData(section, orientation == Qt::Horizontal ? Qt::Vertical : Qt::Horizontal,
                                     role);
}

void TransposingProxyModel::setSourceModel(QAbstractItemModel *source)
{
    // The reset encloses the whole exchange, so that views drop their indexes into the old source
    // before the counts change.
    beginResetModel();
    // Only the connections made here are cut. Left in place, the old source would go on announcing
    // changes for a table no longer shown.
    for (const QMetaObject::Connection &connection : qAsConst(m_connections))
        disconnect(connection);
    m_connections.clear();
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        // The begin and end calls are paired with the source's own signals, because views must
        // hear of a change before and after the counts differ. Source rows 2 to 4 become proxy
        // columns 2 to 4.
        m_connections << connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                                 [this](const QModelIndex &parent, int first, int last) {
                                     beginInsertColumns(parent, first, last);
                                 })
                      << connect(source, &QAbstractItemModel::rowsInserted, this,
                                 [this] { endInsertColumns(); })
                      << connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                                 [this](const QModelIndex &parent, int first, int last) {
                                     beginRemoveColumns(parent, first, last);
                                 })
                      << connect(source, &QAbstractItemModel::rowsRemoved, this,
                                 [this] { endRemoveColumns(); })
                      << connect(source, &QAbstractItemModel::modelAboutToBeReset, this,
                                 [this] { beginResetModel(); })
                      << connect(source, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); })
                      << connect(
                             source, &QAbstractItemModel::dataChanged, this,
                             [this](const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                    const QVector<int> &roles) {
                                 // Swapping keeps the corners in order: source cells (2,1) to
                                 // (4,3) become proxy cells (1,2) to (3,4).
                                 emit dataChanged(mapFromSource(topLeft), mapFromSource(bottomRight), roles);
                             },
                             Qt::DirectConnection);
    }
    endResetModel();
}

QModelIndex TransposingProxyModel::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel())
        return {};
    // Proxy cell (row 1, column 5) is source cell (row 5, column 1).
    return sourceModel()->index(proxyIndex.column(), proxyIndex.row());
}

QModelIndex TransposingProxyModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid())
        return {};
    // Going through index() applies the range check, so a cell outside the table maps to an
    // invalid index.
    return index(sourceIndex.column(), sourceIndex.row());
}
