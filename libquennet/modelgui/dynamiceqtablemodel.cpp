/*
 * Adds a remove button column to the EQ table and shortens high frequencies for display. Whatever
 * is not special to these two cases goes on to EqTableModel.
 */
#include "dynamiceqtablemodel.h"

#include "treeitem.h"
#include "treeitemdescription.h"
#include "treetableroles.h"

DynamicEqTableModel::DynamicEqTableModel(QObject *parent)
    : EqTableModel(parent)
{
}

int DynamicEqTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : RemoveColumn + 1;
}

QPair<int, int> DynamicEqTableModel::columnsOfTag(const QString &tag) const
{
    // The remove button follows the row's active state.
    if (tag == QLatin1String("active"))
        return {ActiveColumn, RemoveColumn};
    return EqTableModel::columnsOfTag(tag);
}

QVariant DynamicEqTableModel::data(const QModelIndex &index, int role) const
{
    // Only the two roles that make the cell a remove button are answered here; other roles take
    // the base's path.
    if (index.isValid() && index.column() == RemoveColumn) {
        if (role == TreeTable::CellKindRole)
            return QStringLiteral("button");
        if (role == TreeTable::ButtonKindRole)
            return QStringLiteral("remove");
    }
    if (role == Qt::DisplayRole && index.column() == FrequencyColumn) {
        if (const TreeItem *item = itemAt(index)) {
            const double hertz = item->value().toDouble();
            const QString unit = item->description()->unit();
            // With the unit "Hz", 999 shows as "999 Hz" and 2500 as "2.5 kHz". Qt::EditRole is
            // untouched and keeps the full number in hertz.
            if (hertz < 1000)
                return QString(formatNumber(hertz) + QLatin1Char(' ') + unit);
            return QString(formatNumber(hertz / 1000) + QStringLiteral(" k") + unit);
        }
    }
    return EqTableModel::data(index, role);
}

Qt::ItemFlags DynamicEqTableModel::flags(const QModelIndex &index) const
{
    // Enabled so that it can be clicked, but neither selectable nor editable as a value.
    if (index.isValid() && index.column() == RemoveColumn)
        return Qt::ItemIsEnabled;
    return EqTableModel::flags(index);
}
