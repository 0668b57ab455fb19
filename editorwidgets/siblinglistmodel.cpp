/*
 * Lists the siblings of a source channel and disables those that cannot take its EQ bands. The
 * sibling addresses and the number of bands to copy are fixed at construction, while
 * hasEnoughFreeEqs() reads the target's bands afresh on each call. Both data() and flags() ask it,
 * so tooltip, colour and enabled state agree.
 */
#include "siblinglistmodel.h"

#include "devicepreset.h"
#include "orvoutputorder.h"
#include "stylecolours.h"
#include "treeitem.h"
#include "treeitemdescription.h"

#include <algorithm>

namespace {

const QString eqTag = QStringLiteral("eq");

} // namespace

SiblingListModel::SiblingListModel(DevicePreset *preset, const TreeItemAddress &source, int filter,
                                   QObject *parent)
    : QAbstractListModel(parent)
    , m_preset(preset)
    , m_filter(filter)
{
    if (!preset || source.isEmpty())
        return;
    // The QPointer clears itself, but views learn of the loss only through the reset made in this
    // slot.
    connect(preset, &QObject::destroyed, this, &SiblingListModel::onPresetDestroyed);
    const int count = preset->childCount(source.parentAddress(), source.lastTag());
    for (int i = 0; i < count; ++i) {
        if (i != source.lastIndex())
            m_siblings.append(source.withLastIndex(i));
    }
    // With flags true, false, true, filter 1 needs 2 bands, filter 2 needs 1 and filter 0 all 3.
    const QList<bool> flags = specialFlags(preset, source);
    if (filter == 1 || filter == 2)
        m_needed = int(std::count(flags.cbegin(), flags.cend(), filter == 1));
    else
        m_needed = flags.size();
}

QList<bool> SiblingListModel::specialFlags(const DevicePreset *preset, const TreeItemAddress &channel)
{
    QList<bool> flags;
    if (!preset || channel.isEmpty() || !preset->hasItem(channel))
        return flags;
    const QList<TreeItem *> bands = preset->item(channel)->children(eqTag);
    for (const TreeItem *band : bands)
        flags.append(band->childValue(QStringLiteral("is-special")).toBool());
    return flags;
}

int SiblingListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_siblings.size();
}

bool SiblingListModel::hasEnoughFreeEqs(int row) const
{
    // The row may come from any caller, and a sibling may have left the preset since construction;
    // both cases count as no room.
    if (!m_preset || row < 0 || row >= m_siblings.size() || !m_preset->hasItem(m_siblings.at(row)))
        return false;
    // Filter 0 replaces the target's whole list, so any target can take it.
    if (m_filter != 1 && m_filter != 2)
        return true;
    const TreeItem *target = m_preset->item(m_siblings.at(row));
    const int maximum = target->description()->childRule(eqTag).maxElements;
    // The bands of the other kind stay beside the copied ones.
    const QList<bool> flags = specialFlags(m_preset, m_siblings.at(row));
    // Counts the kind that is not copied: false flags for filter 1, true flags for filter 2. With
    // a maximum of 10, 4 kept and 6 needed, the target just fits; a fifth kept band would disable
    // it.
    const int kept = int(std::count(flags.cbegin(), flags.cend(), m_filter == 2));
    return maximum >= kept + m_needed;
}

QVariant SiblingListModel::data(const QModelIndex &index, int role) const
{
    // Also rejects rows out of range, so the at() below needs no check of its own.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || !m_preset)
        return QVariant();
    const TreeItemAddress &sibling = m_siblings.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return Orv::channelName(m_preset, sibling);
    case Qt::ToolTipRole:
        return hasEnoughFreeEqs(index.row()) ? QString() : tr("Channel doesn't have enough free EQs");
    case Qt::ForegroundRole:
        // The style sheet paints every item's text alike: grey marks the
        // rows that cannot be chosen.
        return hasEnoughFreeEqs(index.row()) ? QVariant() : QVariant(QColor(complementColour));
    case SiblingIndexRole:
        return sibling.lastIndex();
    default:
        return QVariant();
    }
}

Qt::ItemFlags SiblingListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = QAbstractListModel::flags(index);
    if (index.isValid() && !hasEnoughFreeEqs(index.row()))
        result &= ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return result;
}

void SiblingListModel::onPresetDestroyed()
{
    beginResetModel();
    m_siblings.clear();
    m_needed = 0;
    endResetModel();
}
