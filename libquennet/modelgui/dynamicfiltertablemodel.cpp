/*
 * Extends the filter table with a maximum order and a remove button, and marks rows that repeat a
 * special filter type. The marking is worked out from the preset on each query, so nothing has to
 * be updated when rows come or go. data() settles row-wide roles first, then the button column,
 * and leaves the rest to FilterTableModel.
 */
#include "dynamicfiltertablemodel.h"

#include "stylecolours.h"
#include "treeitem.h"
#include "treetableroles.h"

#include <QColor>
#include <QCoreApplication>

namespace {

const QString specialTag = QStringLiteral("is-special");
const QString filterTypeTag = QStringLiteral("filtertype");
// Yellow, a little translucent over the table's background.
constexpr QColor surplusRowBackground{243, 243, 35, 217};

} // namespace

DynamicFilterTableModel::DynamicFilterTableModel(QObject *parent)
    : FilterTableModel(parent)
{
}

int DynamicFilterTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : RemoveColumn + 1;
}

QString DynamicFilterTableModel::headerTitle(int column) const
{
    switch (column) {
    case TypeColumn:
        return tr("Type");
    case FrequencyColumn:
        return tr("Freq.");
    case MaxOrderColumn:
        return tr("Max.");
    case RemoveColumn:
        return QString();
    default:
        return FilterTableModel::headerTitle(column);
    }
}

QString DynamicFilterTableModel::columnTag(int column) const
{
    if (column == MaxOrderColumn)
        return QStringLiteral("max-order");
    // Without a tag itemAt() returns null, so the button cell never reads a preset value.
    if (column == RemoveColumn)
        return QString();
    return FilterTableModel::columnTag(column);
}

QPair<int, int> DynamicFilterTableModel::columnsOfTag(const QString &tag) const
{
    // Active decides the colours of the whole row, so the range is redrawn from the active cell to
    // the button.
    if (tag == QLatin1String("active"))
        return {ActiveColumn, RemoveColumn};
    // The maximum order limits the orders on offer.
    if (tag == QLatin1String("max-order"))
        return {OrderColumn, MaxOrderColumn};
    return FilterTableModel::columnsOfTag(tag);
}

// The first special row of a type is the usable one and later ones are surplus: with the same type
// in rows 0 and 2, only row 2 is. Once row 0 is removed, the other becomes row 1 and is no longer
// surplus. Rows that are not special never count.
bool DynamicFilterTableModel::isSurplus(int row) const
{
    const TreeItem *item = rowItem(row);
    if (!item || !item->childValue(specialTag).toBool() || !item->hasChild(filterTypeTag))
        return false;
    const int type = item->child(filterTypeTag)->binaryValue();
    for (int earlier = 0; earlier < row; ++earlier) {
        const TreeItem *other = rowItem(earlier);
        if (other && other->childValue(specialTag).toBool() && other->hasChild(filterTypeTag)
            && other->child(filterTypeTag)->binaryValue() == type)
            return true;
    }
    return false;
}

QVariant DynamicFilterTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // Handled before the button column, so that the tint covers the full row. Surplus is tested
    // first and wins over inactive.
    if (role == Qt::BackgroundRole) {
        if (isSurplus(index.row()))
            return surplusRowBackground;
        if (!isRowActive(index.row()))
            return lightRowBackground;
        return {};
    }
    // The table's text is light on the dark style; on the marked rows it
    // would all but vanish, so they are written dark.
    if (role == Qt::ForegroundRole) {
        if (isSurplus(index.row()) || !isRowActive(index.row()))
            return QColor(complementBlack);
        return {};
    }
    if (role == Qt::ToolTipRole && isSurplus(index.row())) {
        // The nested call asks for another role and so cannot come back here. Both texts are
        // filled in by one arg() call, so a percent sign in the type name is not taken for a
        // placeholder.
        return tr("surplus %1 filter unusable in %2 Controller")
            .arg(data(this->index(index.row(), TypeColumn), Qt::DisplayRole).toString(),
                 QCoreApplication::applicationName());
    }
    if (index.column() == RemoveColumn) {
        if (role == TreeTable::CellKindRole)
            return QStringLiteral("button");
        if (role == TreeTable::ButtonKindRole)
            return QStringLiteral("remove");
        // The column has no item, so there is nothing to ask the base for.
        return {};
    }
    return FilterTableModel::data(index, role);
}

Qt::ItemFlags DynamicFilterTableModel::flags(const QModelIndex &index) const
{
    // Clickable, but never opened as an editable value.
    if (index.isValid() && index.column() == RemoveColumn)
        return Qt::ItemIsEnabled;
    return FilterTableModel::flags(index);
}
