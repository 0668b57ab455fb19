/*
 * Keeps the built mock devices and presents them as a flat list of names.
 */
#include "mockdevicelistmodel.h"

#include "orvmockdevice.h"

MockDeviceListModel::MockDeviceListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

MockDeviceListModel::~MockDeviceListModel() = default;

int MockDeviceListModel::rowCount(const QModelIndex &parent) const
{
    // A list has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_devices.size());
}

QVariant MockDeviceListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    const OrvMockDevice *device = deviceAt(index.row());
    return device ? QVariant(device->name()) : QVariant();
}

void MockDeviceListModel::append(std::unique_ptr<OrvMockDevice> device)
{
    const int row = int(m_devices.size());
    // The new row's index is the size before the insertion. Views learn of the row only through
    // this begin/end pair.
    beginInsertRows(QModelIndex(), row, row);
    m_devices.push_back(std::move(device));
    endInsertRows();
}

// The pointer stays valid when the vector grows, as only the unique_ptrs move.
OrvMockDevice *MockDeviceListModel::deviceAt(int row) const
{
    if (row < 0 || row >= int(m_devices.size()))
        return nullptr;
    return m_devices[size_t(row)].get();
}
