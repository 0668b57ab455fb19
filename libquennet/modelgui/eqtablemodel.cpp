/*
 * Presents EQ bands as a flat table whose columns are told apart by position: titles, tags, sizes
 * and alignment all follow the Column enum. Reading and writing a cell is left to
 * AbstractTreeTableModel, which this class supplies with tags and enabled states. setData() wraps
 * the base write to work out whether the audible result may differ, and inserted rows raise the
 * same signal.
 */
#include "eqtablemodel.h"

#include "treeitem.h"

#include <QSize>

EqTableModel::EqTableModel(QObject *parent)
    : AbstractTreeTableModel(QStringLiteral("eq"), parent)
{
    connect(this, &QAbstractItemModel::rowsInserted, this, &EqTableModel::eqEffectivelyChanged);
}

int EqTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString EqTableModel::headerTitle(int column) const
{
    switch (column) {
    case TypeColumn:
        return tr("EQ-Type");
    case FrequencyColumn:
        return tr("Frequency");
    case GainColumn:
        return tr("Gain");
    case QualityColumn:
        return tr("Quality");
    default:
        return QString();
    }
}

QString EqTableModel::columnTag(int column) const
{
    static const char *const tags[] = {"active", "eqtype", "frequency", "gain", "quality"};
    // The tags stand in the order of the Column enum, so both must change together; a column
    // outside it gives an empty string.
    return column >= 0 && column < ColumnCount ? QLatin1String(tags[column]) : QString();
}

QPair<int, int> EqTableModel::columnsOfTag(const QString &tag) const
{
    // A new type changes which cells are enabled: the whole row.
    if (tag == QLatin1String("eqtype"))
        return {0, columnCount() - 1};
    if (tag == QLatin1String("frequency"))
        return {FrequencyColumn, FrequencyColumn};
    if (tag == QLatin1String("gain"))
        return {GainColumn, GainColumn};
    if (tag == QLatin1String("quality"))
        return {QualityColumn, QualityColumn};
    if (tag == QLatin1String("active"))
        return {ActiveColumn, ActiveColumn};
    return {-1, -1};
}

QVariant EqTableModel::data(const QModelIndex &index, int role) const
{
    if (index.isValid()) {
        if (role == Qt::TextAlignmentRole && index.column() != TypeColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role == Qt::SizeHintRole) {
            // Indexed by column: a new column needs its size here too.
            static const QSize sizes[] = {{30, 20}, {110, 20}, {85, 20}, {55, 20}, {60, 20}};
            if (index.column() < ColumnCount)
                return sizes[index.column()];
        }
    }
    return AbstractTreeTableModel::data(index, role);
}

bool EqTableModel::isItemEnabled(const TreeItem *item) const
{
    // Only values directly below an "eq" element depend on the type; other items stay enabled.
    if (!item || !item->parentItem() || item->parentItem()->xmlTag() != QLatin1String("eq"))
        return true;
    const QString tag = item->xmlTag();
    const QString type = item->parentItem()->childValue(QStringLiteral("eqtype")).toString();
    if (tag == QLatin1String("quality"))
        return type.contains(QLatin1String("12")) || type.contains(QLatin1String("Bell"));
    if (tag == QLatin1String("gain"))
        return type.contains(QLatin1String("Shel")) || type.contains(QLatin1String("Bell"));
    return true;
}

bool EqTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return AbstractTreeTableModel::setData(index, value, role);
    // Read before the write, which may change this very cell.
    const bool wasActive = data(this->index(index.row(), ActiveColumn), Qt::DisplayRole).toBool();
    const bool accepted = AbstractTreeTableModel::setData(index, value, role);
    // Switching a band off (true to false) emits, and so does a new gain in an active row; a new
    // gain in an inactive row, or writing true over true in the active column, does not.
    if (index.column() == ActiveColumn ? value.toBool() != wasActive : wasActive)
        emit eqEffectivelyChanged();
    return accepted;
}
