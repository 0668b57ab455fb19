#pragma once

#include "treeitemaddress.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>

class DevicePreset;

// The other channels of the same kind as a source channel (the other inputs
// of an input, the other outputs of an output), in index order, for copying
// the source's EQ bands to them. The EQ filter (0 all bands, 1 room bands
// with "is-special" true, 2 master bands with it false) decides how many
// bands a target receives; a target whose list could not hold them beside
// the bands it keeps is listed disabled, unselectable and grey. The display role
// gives the channel's name, the user role the index of its last segment.
// A destroyed preset empties the list.
class SiblingListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int SiblingIndexRole = Qt::UserRole;

    SiblingListModel(DevicePreset *preset, const TreeItemAddress &source, int filter, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const QList<TreeItemAddress> &siblings() const { return m_siblings; }
    // The number of bands a target receives.
    int needed() const { return m_needed; }
    // Whether sibling `row` can take the bands.
    bool hasEnoughFreeEqs(int row) const;

    // The "is-special" flag of each "eq" child of the channel, in order;
    // empty without the preset or the channel.
    static QList<bool> specialFlags(const DevicePreset *preset, const TreeItemAddress &channel);

private:
    void onPresetDestroyed();

    QPointer<DevicePreset> m_preset;
    int m_filter;
    QList<TreeItemAddress> m_siblings;
    int m_needed = 0;
};
