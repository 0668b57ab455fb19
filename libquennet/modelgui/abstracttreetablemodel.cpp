/*
 * Shows the children of one preset element as table rows without keeping copies of their values. A
 * read turns the index into an address and looks the item up anew; a write goes to the preset,
 * whose valueChanged report comes back through onValueChanged() as dataChanged. While the preset
 * replaces its tree, one reset stays open from presetAboutToChange to presetChanged, and
 * m_presetChanging makes the lookups return null. m_changingRows mutes the preset's reports while
 * the model inserts or removes a row itself.
 */
#include "abstracttreetablemodel.h"

#include "devicepreset.h"
#include "treeitem.h"
#include "treeitemdescription.h"
#include "treetableroles.h"
#include "zevexception.h"

#include <QDebug>
#include <QLocale>

using namespace TreeTable;

namespace {

const QString activeTag = QStringLiteral("active");

QString cellKind(const TreeItemDescription *description)
{
    // Checked before the type, so a number or string limited to a list is a "valuelist" cell and
    // not a free input.
    if (description->hasValueList())
        return QStringLiteral("valuelist");
    switch (description->type()) {
    case QMetaType::Bool:
        return QStringLiteral("button");
    case QMetaType::Int:
        return QStringLiteral("int");
    case QMetaType::Double:
        return QStringLiteral("scalar");
    case QMetaType::QString:
        return QStringLiteral("string");
    default:
        return QStringLiteral("unknown");
    }
}

// Clears a flag when it goes out of scope, also on an exception.
class FlagScope
{
public:
    explicit FlagScope(bool &flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope &) = delete;
    FlagScope &operator=(const FlagScope &) = delete;

private:
    bool &m_flag;
};

} // namespace

AbstractTreeTableModel::AbstractTreeTableModel(const QString &rowTag, QObject *parent)
    : QAbstractTableModel(parent)
    , m_rowTag(rowTag)
{
}

AbstractTreeTableModel::~AbstractTreeTableModel() = default;

void AbstractTreeTableModel::setParentItem(DevicePreset *preset, const TreeItemAddress &parentAddress)
{
    // A reset the old preset began (presetAboutToChange) ends here instead.
    if (!m_presetChanging)
        beginResetModel();
    m_presetChanging = false;
    // Without this, setting the same preset again would connect each slot twice, and a replaced
    // preset would go on driving this table.
    if (m_preset)
        disconnect(m_preset, nullptr, this, nullptr);
    m_preset = preset;
    m_parentAddress = parentAddress;
    if (preset) {
        connect(preset, &DevicePreset::valueChanged, this, &AbstractTreeTableModel::onValueChanged);
        connect(preset, &DevicePreset::structureChanged, this, &AbstractTreeTableModel::onStructureChanged);
        connect(preset, &DevicePreset::presetAboutToChange, this, &AbstractTreeTableModel::onPresetAboutToChange);
        connect(preset, &DevicePreset::presetChanged, this, &AbstractTreeTableModel::onPresetChanged);
        connect(preset, &QObject::destroyed, this, &AbstractTreeTableModel::onPresetDestroyed);
    }
    endResetModel();
}

DevicePreset *AbstractTreeTableModel::preset() const
{
    return m_preset;
}

void AbstractTreeTableModel::clear()
{
    beginResetModel();
    // With an empty address existingItem() finds nothing, so rowCount() is 0. The preset stays set
    // and connected, but its value and structure reports are ignored.
    m_parentAddress = TreeItemAddress();
    endResetModel();
}

TreeItem *AbstractTreeTableModel::existingItem(const TreeItemAddress &address) const
{
    // Between presetAboutToChange and presetChanged the tree is being
    // replaced; the model reads as empty until the reset ends.
    if (!m_preset || m_presetChanging || m_parentAddress.isEmpty() || !m_preset->hasItem(address))
        return nullptr;
    return m_preset->item(address);
}

TreeItem *AbstractTreeTableModel::parentItem() const
{
    return existingItem(m_parentAddress);
}

TreeItemAddress AbstractTreeTableModel::rowAddress(int row) const
{
    return m_parentAddress + TreeItemAddress{m_rowTag, row};
}

TreeItemAddress AbstractTreeTableModel::cellAddress(int row, int column) const
{
    return rowAddress(row) + TreeItemAddress{columnTag(column)};
}

// The pointer belongs to the preset's tree. Look it up again after a write instead of keeping it,
// as removeRows() does.
TreeItem *AbstractTreeTableModel::rowItem(int row) const
{
    return row < 0 ? nullptr : existingItem(rowAddress(row));
}

TreeItem *AbstractTreeTableModel::itemAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() < 0 || index.column() < 0)
        return nullptr;
    // A column without a tag has no item behind it, so the lookup ends before an address with an
    // empty tag is built.
    const QString tag = columnTag(index.column());
    if (tag.isEmpty())
        return nullptr;
    return existingItem(cellAddress(index.row(), index.column()));
}

int AbstractTreeTableModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: only the invisible root has rows, a cell has none.
    if (parent.isValid())
        return 0;
    const TreeItem *item = parentItem();
    return item ? item->childCount(m_rowTag) : 0;
}

bool AbstractTreeTableModel::isRowActive(int row) const
{
    const TreeItem *item = rowItem(row);
    return item && item->childValue(activeTag).toBool();
}

bool AbstractTreeTableModel::canAddElement() const
{
    const TreeItem *item = parentItem();
    return item && item->canAddChild(m_rowTag);
}

int AbstractTreeTableModel::addElement()
{
    if (!canAddElement())
        return -1;
    TreeItem *parent = parentItem();
    // The count before the insertion is also the new row's number: with rows 0 to 2 present, n is
    // 3.
    const int n = parent->childCount(m_rowTag);
    {
        // Set before the preset is touched: its report of the new child would otherwise start a
        // reset in the middle of the row insertion.
        FlagScope changing(m_changingRows);
        beginInsertRows(QModelIndex(), n, n);
        parent->createChildWithTag(m_rowTag);
        const TreeItemAddress active = rowAddress(n) + TreeItemAddress{activeTag};
        // The active child is optional; a row without one is added as it is. Being written before
        // endInsertRows(), the value is in place when views first read the row.
        if (m_preset->hasItem(active))
            m_preset->setValue(active, true);
        endInsertRows();
    }
    if (n == 0)
        emit dataChanged(index(0, 0), index(0, 0));
    return n;
}

void AbstractTreeTableModel::setElementValue(int row, const QString &tag, const QVariant &value)
{
    if (!rowItem(row))
        return;
    const TreeItemAddress address = rowAddress(row) + TreeItemAddress{tag};
    if (!m_preset->hasItem(address))
        return;
    m_preset->setValue(address, value);
    // Signals all columns, since the written tag need not be shown in a column of its own and may
    // affect how others look.
    emitRowChanged(row, 0, columnCount() - 1);
}

void AbstractTreeTableModel::setHighlightedRow(int row)
{
    const int rows = rowCount();
    const int last = columnCount() - 1;
    const int previous = m_highlightedRow;
    // Stored before the signals, so that a view repainting in response already reads the new
    // highlight. Both rows are range-checked, because the table may have shrunk since the old one
    // was set and -1 stands for none.
    m_highlightedRow = row;
    if (previous >= 0 && previous < rows)
        emitRowChanged(previous, 0, last);
    if (row >= 0 && row < rows)
        emitRowChanged(row, 0, last);
}

void AbstractTreeTableModel::emitRowChanged(int row, int firstColumn, int lastColumn)
{
    emit dataChanged(index(row, firstColumn), index(row, lastColumn));
}

QVariant AbstractTreeTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // These roles need no item, so they are answered for button columns and while the preset is
    // being replaced too.
    switch (role) {
    case ButtonKindRole:
        return QStringLiteral("checkbox");
    case RowRole:
        return index.row();
    case HighlightedRole:
        return index.row() == m_highlightedRow;
    default:
        break;
    }

    const TreeItem *item = itemAt(index);
    if (!item)
        return {};
    const TreeItemDescription *description = item->description();
    const bool enumerated = description->type() == TreeItemDescription::EnumType;
    switch (role) {
    case Qt::DisplayRole:
        if (description->type() == QMetaType::Bool)
            return item->value().toBool();
        if (description->hasValueList() || description->type() == QMetaType::QString)
            return item->value().toString();
        // Numbers without a value list: 2.5 with the unit "dB" shows as "2.5 dB".
        return QString(formatNumber(item->value().toDouble()) + QLatin1Char(' ') + description->unit());
    case Qt::EditRole:
        return item->value();
    case ValueIndexRole:
        return description->hasValueList() ? QVariant(int(item->binaryValue())) : QVariant();
    case CellKindRole:
        return cellKind(description);
    case MinimumRole:
        return description->min();
    case MaximumRole:
        return description->max();
    case ResolutionRole:
        // The smallest step of the value: a transform factor of 10 gives 0.1.
        return 1.0 / description->transformFactor();
    case UnitSuffixRole:
        return QString(QLatin1Char(' ') + description->unit());
    case ValueListRole:
        return description->valueList();
    case ValueListDataRole:
        // An enumerated cell is matched by position: three list entries give 0, 1, 2, and
        // CurrentDataRole answers the binary value to find among them. Other lists are matched by
        // the values themselves, so both roles must keep to the same form.
        if (enumerated) {
            QVariantList positions;
            for (int i = 0; i < description->valueList().size(); ++i)
                positions.append(i);
            return positions;
        }
        // Through the virtual data, so that a subclass's filtered list applies.
        return description->hasValueList() ? data(index, ValueListRole) : QVariant();
    case CurrentDataRole:
        return enumerated ? QVariant(int(item->binaryValue())) : item->value();
    default:
        return {};
    }
}

// Rounds to significant digits, not decimals: 12345.678 gives 12345.7 with the locale's decimal
// sign, and 1234567 changes to exponent form.
QString AbstractTreeTableModel::formatNumber(double value)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', 6);
}

bool AbstractTreeTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !itemAt(index))
        return false;
    // No dataChanged is emitted here; it follows from the preset's report, so a refused or
    // unchanged value causes no redraw by this call.
    try {
        return m_preset->setValue(cellAddress(index.row(), index.column()), value);
    } catch (const ZevException &error) {
        // A value the preset cannot take (outside its value list) is refused
        // like any other; it must not leave the editor's slot as an exception.
        qWarning() << "Refused value" << value << "at" << cellAddress(index.row(), index.column())
                   << ":" << error.what();
        return false;
    }
}

QVariant AbstractTreeTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return headerTitle(section);
    // Rows are numbered from 1 for the user: section 0 shows 1.
    return section + 1;
}

Qt::ItemFlags AbstractTreeTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    if (index.isValid()) {
        result |= Qt::ItemIsEditable;
        // itemAt() is null for cells without an item, so an override of isItemEnabled() must
        // accept null.
        if (!isItemEnabled(itemAt(index)))
            result &= ~Qt::ItemIsEnabled;
    }
    return result;
}

bool AbstractTreeTableModel::isItemEnabled(const TreeItem *) const
{
    return true;
}

bool AbstractTreeTableModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (count != 1 || parent.isValid())
        return false;
    TreeItem *parentElement = parentItem();
    TreeItem *child = rowItem(row);
    if (!parentElement || !child)
        return false;
    // Column 0 has to be the active cell for this to switch the row off. The result is ignored: a
    // row that is already inactive is removed all the same. It runs before m_changingRows is set,
    // so the change is still signalled to the views.
    setData(index(row, 0), false);
    // The write may run rules; the row is looked up again before it goes.
    child = rowItem(row);
    if (!child)
        return false;
    FlagScope changing(m_changingRows);
    // Has to come before removeChild(), while the row still exists for views that adjust their
    // indexes. The flag above keeps the preset's report from resetting the model in between.
    beginRemoveRows(QModelIndex(), row, row);
    parentElement->removeChild(child);
    endRemoveRows();
    return true;
}

void AbstractTreeTableModel::onValueChanged(const TreeItemAddress &address)
{
    if (m_changingRows || m_presetChanging || m_parentAddress.isEmpty())
        return;
    // The row's part follows the parent's parts: with a parent of 2 parts, part 2 carries the row
    // tag and row number, and a cell's address has at least 4 parts. Shorter addresses, such as
    // the row itself, are ignored.
    const int rowPart = m_parentAddress.size();
    if (address.size() <= rowPart + 1 || !address.startsWith(m_parentAddress)
        || address.tagAt(rowPart) != m_rowTag)
        return;
    const QPair<int, int> columns = columnsOfTag(address.lastTag());
    const int row = address.indexAt(rowPart);
    // Drops tags shown in no column and rows that the table does not have, for which no valid
    // index could be signalled.
    if (columns.first < 0 || row < 0 || row >= rowCount())
        return;
    emitRowChanged(row, columns.first, columns.second);
}

// Resets only when the change is at the parent element or above it. A change deeper inside a row,
// or in another branch, leaves the rows and the views' selection alone.
void AbstractTreeTableModel::onStructureChanged(const TreeItemAddress &address)
{
    if (m_changingRows || m_presetChanging || m_parentAddress.isEmpty()
        || !m_parentAddress.startsWith(address))
        return;
    beginResetModel();
    endResetModel();
}

void AbstractTreeTableModel::onPresetAboutToChange()
{
    if (m_presetChanging)
        return;
    // The flag is set after this call, so that slots run by it can still read the old rows.
    // onPresetChanged() clears the flag before ending the reset, so that views then read the new
    // ones.
    beginResetModel();
    m_presetChanging = true;
}

void AbstractTreeTableModel::onPresetChanged()
{
    if (!m_presetChanging)
        return;
    m_presetChanging = false;
    endResetModel();
}

void AbstractTreeTableModel::onPresetDestroyed()
{
    // The guarded pointer is already null: the table reads as empty.
    beginResetModel();
    m_presetChanging = false;
    endResetModel();
}
