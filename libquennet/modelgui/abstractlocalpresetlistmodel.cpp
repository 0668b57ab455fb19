/*
 * Mirrors a preset library as a two-column table and keeps a set of actions for each preset.
 * Names, type names and actions are cached in parallel lists indexed by library row, because the
 * library has already changed when its signals arrive while views must still see the old rows
 * until the matching begin call. Each change handler first removes the insertion row, so that
 * model rows equal library rows, then checks the reported change against the cached count and
 * falls back to reload() if they disagree. A triggered action leads back through
 * onActionTriggered() to the subclass.
 */
#include "abstractlocalpresetlistmodel.h"

#include "abstractpresetlibrary.h"
#include "devicepreset.h"
#include "presetdescription.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDebug>

// Only connects and leaves the table empty: filling it calls createActions(), which is pure
// virtual and cannot be reached while the base class is being constructed.
AbstractLocalPresetListModel::AbstractLocalPresetListModel(AbstractPresetLibrary *library, QObject *parent)
    : QAbstractTableModel(parent)
    , m_library(library)
{
    Q_ASSERT(library);
    connect(library, &AbstractPresetLibrary::presetAdded, this, &AbstractLocalPresetListModel::onPresetAdded);
    connect(library, &AbstractPresetLibrary::presetChanged, this,
            &AbstractLocalPresetListModel::onPresetChanged);
    connect(library, &AbstractPresetLibrary::presetDeleted, this,
            &AbstractLocalPresetListModel::onPresetDeleted);
    connect(library, &AbstractPresetLibrary::presetsMoved, this,
            &AbstractLocalPresetListModel::onPresetsMoved);
    connect(library, &AbstractPresetLibrary::libraryResetted, this, &AbstractLocalPresetListModel::reload);
}

AbstractLocalPresetListModel::~AbstractLocalPresetListModel() = default;

QList<QAction *> AbstractLocalPresetListModel::actions(int presetRow) const
{
    return m_actions.value(presetRow);
}

int AbstractLocalPresetListModel::presetRow(int modelRow) const
{
    // Rows below the insertion row are shifted by one. With the insertion row at 2 and three
    // presets, model rows 0, 1, 2, 3 give 0, 1, -1, 2.
    if (!m_insertionShown || modelRow < m_insertionAt)
        return modelRow;
    return modelRow == m_insertionAt ? -1 : modelRow - 1;
}

int AbstractLocalPresetListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_names.size() + (m_insertionShown ? 1 : 0);
}

int AbstractLocalPresetListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AbstractLocalPresetListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const int row = presetRow(index.row());
    // The insertion row has no cached entry; it offers only an empty edit text, so that its editor
    // starts out blank.
    if (row < 0)
        return (role == Qt::EditRole && index.column() == NameColumn) ? QVariant(QString()) : QVariant();
    if (role == ActionsRole)
        return QVariant::fromValue(m_actions.value(row));
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    return index.column() == NameColumn ? m_names.value(row) : m_typeNames.value(row);
}

Qt::ItemFlags AbstractLocalPresetListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == NameColumn && presetRow(index.row()) < 0)
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant AbstractLocalPresetListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case NameColumn:
        return tr("Name");
    case TypeColumn:
        return tr("Type");
    default:
        return QVariant();
    }
}

bool AbstractLocalPresetListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid)
        || index.column() != NameColumn || presetRow(index.row()) >= 0)
        return false;
    // The name is taken before the row goes, since the index is stale afterwards. The row goes
    // before the signal, so a slot that adds the preset meets a table of library rows only. A
    // blank name just closes the row and still counts as handled.
    const QString name = value.toString().trimmed();
    removeInsertionRow();
    if (!name.isEmpty())
        emit presetNameEntered(name);
    return true;
}

QModelIndex AbstractLocalPresetListModel::showInsertionRow()
{
    if (!m_insertionShown) {
        // The subclass's position is clamped to the current rows, so with three presets a wish for
        // 9 becomes 3, after the last one.
        const int at = qBound(0, insertionRow(), m_names.size());
        beginInsertRows(QModelIndex(), at, at);
        m_insertionAt = at;
        m_insertionShown = true;
        endInsertRows();
    }
    return index(m_insertionAt, NameColumn);
}

void AbstractLocalPresetListModel::removeInsertionRow()
{
    if (!m_insertionShown)
        return;
    beginRemoveRows(QModelIndex(), m_insertionAt, m_insertionAt);
    m_insertionShown = false;
    endRemoveRows();
}

void AbstractLocalPresetListModel::refreshNames()
{
    m_names.clear();
    m_typeNames.clear();
    if (!m_library)
        return;
    m_names = m_library->presetNames();
    m_typeNames.reserve(m_names.size());
    for (int row = 0; row < m_names.size(); ++row) {
        const DevicePreset *preset = m_library->preset(row);
        // A missing preset still gets an empty entry, so that both lists keep the same length and
        // row numbers.
        m_typeNames.append(preset ? preset->description()->name() : QString());
    }
}

void AbstractLocalPresetListModel::reload()
{
    beginResetModel();
    // No row removal is announced here, because the surrounding reset already tells views to drop
    // everything they know.
    m_insertionShown = false;
    refreshNames();
    rebuildActions();
    endResetModel();
}

void AbstractLocalPresetListModel::onPresetAdded(int row)
{
    removeInsertionRow();
    // A library that reports something else than one new row gets a reset.
    if (!m_library || row < 0 || row > m_names.size() || m_library->presetCount() != m_names.size() + 1) {
        reload();
        return;
    }
    beginInsertRows(QModelIndex(), row, row);
    refreshNames();
    // Names and actions must both grow between the begin and end calls, as views may query the new
    // row as soon as the insertion ends.
    m_actions.insert(row, buildActions(row));
    endInsertRows();
    // All rows are checked again, since the new row shifts those below it and isActionEnabled()
    // may depend on the row.
    updateActionsState();
}

void AbstractLocalPresetListModel::onPresetChanged(int row)
{
    removeInsertionRow();
    if (!m_library || row < 0 || row >= m_names.size() || m_library->presetCount() != m_names.size()) {
        reload();
        return;
    }
    refreshNames();
    // The actions carry the preset's pointer, so they are built anew in case the change put
    // another object in this row.
    discard(m_actions.at(row));
    m_actions[row] = buildActions(row);
    enableActions(row);
    emit dataChanged(index(row, NameColumn), index(row, TypeColumn));
}

void AbstractLocalPresetListModel::onPresetDeleted(int row)
{
    removeInsertionRow();
    // The library must already be one preset shorter than the cache; the row still counts in the
    // old numbering.
    if (!m_library || row < 0 || row >= m_names.size() || m_library->presetCount() != m_names.size() - 1) {
        reload();
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    refreshNames();
    discard(m_actions.takeAt(row));
    endRemoveRows();
    updateActionsState();
}

void AbstractLocalPresetListModel::onPresetsMoved(int first, int last, int destination)
{
    removeInsertionRow();
    const bool valid = m_library && first >= 0 && first <= last && last < m_names.size()
                       && destination >= 0 && destination <= m_names.size()
                       && m_library->presetCount() == m_names.size();
    // The destination is the row, numbered before the move, in front of which the block lands:
    // moving row 0 to 2 makes it row 1. Qt refuses a destination from first to last + 1, and the
    // model then resets.
    if (!valid || !beginMoveRows(QModelIndex(), first, last, QModelIndex(), destination)) {
        reload();
        return;
    }
    refreshNames();
    rebuildActions();
    endMoveRows();
}

void AbstractLocalPresetListModel::rebuildActions()
{
    // A destroyed library counts as zero rows, so the old actions are still discarded and
    // buildActions() never runs without a library.
    const int rows = m_library ? m_library->presetCount() : 0;
    qDebug().nospace() << "Rebuilding actions (" << m_actions.size() << "->" << rows << ")";
    for (const QList<QAction *> &old : qAsConst(m_actions))
        discard(old);
    m_actions.clear();
    m_actions.reserve(rows);
    for (int row = 0; row < rows; ++row)
        m_actions.append(buildActions(row));
    updateActionsState();
}

QList<QAction *> AbstractLocalPresetListModel::buildActions(int row)
{
    DevicePreset *preset = m_library->preset(row);
    const QList<QAction *> actions = createActions(row);
    for (QAction *action : actions) {
        // The model becomes the owner, whatever parent the subclass gave the action.
        action->setParent(this);
        if (action->isSeparator())
            continue;
        // The preset is stored rather than its row, because rows shift when others are added,
        // deleted or moved.
        action->setData(QVariant::fromValue(preset));
        connect(action, &QAction::triggered, this, &AbstractLocalPresetListModel::onActionTriggered);
    }
    return actions;
}

void AbstractLocalPresetListModel::enableActions(int row)
{
    for (QAction *action : qAsConst(m_actions[row])) {
        if (!action->isSeparator())
            action->setEnabled(isActionEnabled(action, row));
    }
}

void AbstractLocalPresetListModel::updateActionsState()
{
    for (int row = 0; row < m_actions.size(); ++row)
        enableActions(row);
}

void AbstractLocalPresetListModel::discard(const QList<QAction *> &actions)
{
    // A menu may still be showing them.
    for (QAction *action : actions)
        action->deleteLater();
}

void AbstractLocalPresetListModel::onActionTriggered()
{
    // sender() is null when the slot is called directly rather than through a signal.
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    const QVariant type = action->property("type");
    if (!type.isValid()) {
        qWarning("Action has no type property, ignoring.");
        return;
    }
    // The pointer is taken without touching the preset (QVariant's own
    // conversion would cast it), and looked up before it is used: the preset
    // may have left the library, and memory, meanwhile.
    const QVariant data = action->data();
    DevicePreset *preset = data.userType() == qMetaTypeId<DevicePreset *>()
                               ? *static_cast<DevicePreset *const *>(data.constData())
                               : nullptr;
    // This gives the preset's row at the time of the click, which may differ from the one the
    // action was built for.
    const int row = m_library ? m_library->rowOf(preset) : -1;
    if (!preset || row < 0) {
        qWarning() << "Action" << action->text() << "names a preset the library no longer holds, ignoring.";
        return;
    }
    qDebug() << "Carrying out" << type.toInt() << "on" << preset->name() << "...";
    carryOutAction(type.toInt(), preset, row);
}

// The view must show this model directly, not through a proxy, because the index passed to it
// belongs to the model itself.
void startInsertion(QAbstractItemView *view, AbstractLocalPresetListModel *model)
{
    const QModelIndex index = model->showInsertionRow();
    view->setCurrentIndex(index);
    view->edit(index);
}
