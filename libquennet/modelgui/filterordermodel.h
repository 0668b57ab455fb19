#pragma once

#include "treeitemaddress.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QStringList>

class DevicePreset;

// The filter slopes 6 to 96 dB/Oct (orders 1 to 16), one per row, for the
// filters whose "characteristic" items lie at the given addresses. A slope
// that a selected characteristic does not allow is not enabled: odd orders
// for Linkwitz-Riley, orders above 10 for Bessel. Without a preset (or after
// it is deleted) every row is enabled.
class FilterOrderModel : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int OrderCount = 16;

    FilterOrderModel(DevicePreset *preset, const QList<TreeItemAddress> &characteristicAddresses,
                     QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    bool anyCharacteristicIs(int characteristic) const;

    QPointer<DevicePreset> m_preset;
    QList<TreeItemAddress> m_characteristicAddresses;
    QStringList m_labels;
};
