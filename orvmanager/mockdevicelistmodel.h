#pragma once

#include <QAbstractListModel>

#include <memory>
#include <vector>

class OrvMockDevice;

// The devices that the mock device dialog has built, one row each in the
// order built, shown by name. The list owns them; none is ever removed while
// the program runs.
class MockDeviceListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit MockDeviceListModel(QObject *parent = nullptr);
    ~MockDeviceListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // The device's name for the display role; nothing for other roles.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Takes ownership and appends a row.
    void append(std::unique_ptr<OrvMockDevice> device);
    // Null for a row outside the list.
    OrvMockDevice *deviceAt(int row) const;

private:
    std::vector<std::unique_ptr<OrvMockDevice>> m_devices;
};
