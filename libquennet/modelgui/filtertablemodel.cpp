/*
 * Presents a preset element's crossover filters as a five-column table and ties a row's order to
 * its characteristic. data() and setData() look up the cell's tree item first and hand cells
 * without one, and the roles they do not treat, to the base class. The tie works at two points:
 * data() narrows the value list given to the order editor, and setData() corrects a stored order
 * before a new characteristic goes in. Both points compare with the same two name constants.
 */
#include "filtertablemodel.h"

#include "treeitem.h"
#include "treeitemdescription.h"
#include "treetableroles.h"

#include <QSize>

#include <algorithm>

namespace {

// Compared exactly, case included, with the characteristic's text; any other spelling puts no
// limit on the order.
const QLatin1String linkwitzRiley("Linkwitz-Riley");
const QLatin1String bessel("Bessel");

// The text a characteristic write stands for: enumerated values travel as
// positions in the value list, but a text is taken as it is.
QString characteristicText(const TreeItem *item, const QVariant &value)
{
    const QStringList &names = item->description()->valueList();
    bool isNumber = false;
    // A name such as "Bessel" does not convert and falls through to the plain text, while a text
    // such as "2" converts and counts as a position in an enumerated item.
    const int position = value.toInt(&isNumber);
    // A position outside the list gives an empty text, which matches neither name, so the order is
    // left alone.
    if (isNumber && item->description()->type() == TreeItemDescription::EnumType)
        return position >= 0 && position < names.size() ? names.at(position) : QString();
    return value.toString();
}

} // namespace

FilterTableModel::FilterTableModel(QObject *parent)
    : AbstractTreeTableModel(QStringLiteral("filter"), parent)
{
}

int FilterTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString FilterTableModel::headerTitle(int column) const
{
    switch (column) {
    case TypeColumn:
        return tr("Filter Type");
    case CharacteristicColumn:
        return tr("Characteristic");
    case FrequencyColumn:
        return tr("Frequency");
    case OrderColumn:
        return tr("Order");
    default:
        return QString();
    }
}

QString FilterTableModel::columnTag(int column) const
{
    // Indexed by column number, so the entries must keep the sequence of the Column enum.
    static const char *const tags[] = {"active", "filtertype", "characteristic", "frequency", "order"};
    return column >= 0 && column < ColumnCount ? QLatin1String(tags[column]) : QString();
}

QPair<int, int> FilterTableModel::columnsOfTag(const QString &tag) const
{
    // The type stands for the whole row, columns 0 to 4; the other known tags stand for their own
    // column alone.
    if (tag == QLatin1String("filtertype"))
        return {0, columnCount() - 1};
    if (tag == QLatin1String("frequency"))
        return {FrequencyColumn, FrequencyColumn};
    if (tag == QLatin1String("characteristic"))
        return {CharacteristicColumn, CharacteristicColumn};
    if (tag == QLatin1String("order"))
        return {OrderColumn, OrderColumn};
    if (tag == QLatin1String("active"))
        return {ActiveColumn, ActiveColumn};
    return {-1, -1};
}

QVariant FilterTableModel::data(const QModelIndex &index, int role) const
{
    const TreeItem *item = itemAt(index);
    if (!item)
        return AbstractTreeTableModel::data(index, role);
    const int type = item->description()->type();
    if (role == Qt::TextAlignmentRole && (type == QMetaType::Int || type == QMetaType::Double))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == TreeTable::ValueListRole && index.column() == OrderColumn) {
        const QString characteristic =
            item->parentItem()->childValue(QStringLiteral("characteristic")).toString();
        // A copy, so narrowing it leaves the description's own list whole. From "1", "2", "3", "4"
        // Linkwitz-Riley keeps "2" and "4".
        QStringList orders = item->description()->valueList();
        if (characteristic == linkwitzRiley)
            orders.erase(std::remove_if(orders.begin(), orders.end(),
                                        [](const QString &order) { return order.toInt() % 2 != 0; }),
                         orders.end());
        else if (characteristic == bessel)
            orders.erase(std::remove_if(orders.begin(), orders.end(),
                                        [](const QString &order) { return order.toInt() > 10; }),
                         orders.end());
        return orders;
    }
    if (role == Qt::SizeHintRole && index.column() < ColumnCount) {
        // One size per column, in enum order; the column check above keeps the index inside the
        // array.
        static const QSize sizes[] = {{30, 20}, {90, 20}, {90, 20}, {80, 20}, {50, 20}};
        return sizes[index.column()];
    }
    return AbstractTreeTableModel::data(index, role);
}

bool FilterTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const TreeItem *item = itemAt(index);
    if (item && role == Qt::EditRole && index.column() == CharacteristicColumn) {
        const QString characteristic = characteristicText(item, value);
        const QModelIndex orderIndex = this->index(index.row(), OrderColumn);
        const TreeItem *orderItem = itemAt(orderIndex);
        const int order = orderItem ? orderItem->value().toInt() : 0;
        // An order of 3 becomes 4 for Linkwitz-Riley, and 12 becomes 10 for Bessel. The result of
        // this write is dropped, so the characteristic is written below even if the order was
        // refused.
        if (orderItem && characteristic == linkwitzRiley && order % 2 != 0)
            AbstractTreeTableModel::setData(orderIndex, order + 1, role);
        else if (orderItem && characteristic == bessel && order > 10)
            AbstractTreeTableModel::setData(orderIndex, 10, role);
    }
    return AbstractTreeTableModel::setData(index, value, role);
}
