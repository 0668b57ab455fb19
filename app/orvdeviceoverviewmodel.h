#pragma once

#include "basicrequest.h"
#include "serialportinfo.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QVector>

#include <memory>
#include <vector>

class ConnectionPulser;
class Device;
class DeviceRequest;
class ORVDeviceConfigRepo;
class OrvDeviceManager;
class PresetManager;
class QAction;

// The manager window's table of devices: one row for every USB serial port of
// the family that the device manager reports and one for every device without
// a serial port (demo and mock devices). A row shows name, model, connection,
// current preset and selected input, a controller button and an action menu.
// Every supported device gets a connection pulser; a device of a type the
// registry does not describe is listed only in developer mode, without one.
//
// The menu actions only announce themselves as signals carrying the row they
// occupy when triggered; the window carries them out. The model itself sends
// only the preset recalls and input selections of its two editable columns.
// Everything runs in the GUI thread.
class OrvDeviceOverviewModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        NameColumn = 0,
        TypeColumn = 1,
        ConnectionColumn = 2,
        PresetColumn = 3,
        InputColumn = 4,
        ControllerColumn = 5,
        MenuColumn = 6,
        ColumnCount = 7,
    };

    enum Role {
        // The row's DeviceAddress: the device's when it has one, else its port's.
        ConnectionInfoRole = 256,
        // "", "connection", "valuelist", "button" or "menu".
        CellKindRole = 257,
        // Texts of the choices (QStringList), the controller action (QAction*)
        // or the menu actions (QList<QAction *>).
        ChoicesRole = 258,
        // Values of the choices (QVector<int>).
        ChoiceValuesRole = 259,
        // A command is in flight on the row's address.
        BusyRole = 260,
    };

    // Indexes of a row's actions.
    enum Action {
        FirstSeparator = 0,
        SecondSeparator = 1,
        ShowDeviceInfoAction = 2,
        UpdateFirmwareAction = 3,
        UploadCustomFirmwareAction = 4,
        SwitchToFirmwareUploadAction = 5,
        UploadDddAction = 6,
        UploadDeveloperProjectAction = 7,
        RefreshDeviceAction = 8,
        ChangeVendorIdAction = 9,
        SendVendorDataAction = 10,
        ControllerAction = 11,
        EraseFlashAction = 12,
        ActionCount = 13,
    };

    // Pulse period and connection-mode time-out of the pulsers, in ms.
    static constexpr int pulsePeriod = 3000;
    static constexpr int connectionModeTimeout = 7000;
    // The generic device type: projects of it match every device.
    static constexpr int genericDeviceTypeId = 135;

    // None of the collaborators is owned; all must outlive the model.
    OrvDeviceOverviewModel(OrvDeviceManager *deviceManager, PresetManager *presetManager,
                           const ORVDeviceConfigRepo *registry, bool developerMode, QObject *parent = nullptr);
    ~OrvDeviceOverviewModel() override;

    // The row's device; null for a row without device or a row outside the
    // table.
    Device *deviceAt(int row) const;
    // Action `index` (0 to 12) of the device's row; null when the device has
    // no row.
    QAction *actionAt(Device *device, int index) const;
    // The device's pulser; null for an unsupported device.
    ConnectionPulser *pulserFor(Device *device) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

signals:
    void showDeviceInfoRequested(int row);
    void guidedFirmwareUpdateRequested(int row);
    void guidedFirmwareUploadRequested(int row);
    void switchToFirmwareUploadRequested(int row);
    void uploadDddRequested(int row);
    void uploadDeveloperProjectRequested(int row);
    void eraseFlashRequested(int row);
    void refreshDeviceRequested(int row);
    void openVendorIdDialogRequested(int row);
    void openVendorDataDialogRequested(int row);
    void toggleControllerRequested(int row, bool isToBeShown);
    // The request has ended with this failure; it deletes itself afterwards.
    void presetRecallFailed(DeviceRequest *req, BasicRequest::FailureReason reason);
    // The device-data submission that carried the input selection (a
    // request of the device, though not a DeviceRequest).
    void setInputFailed(BasicRequest *req, BasicRequest::FailureReason reason);

private:
    struct DeviceRow;

    void onActiveSerialPortsChanged();
    void onDeviceFound(Device *device);
    void onDeviceDestroyed(const Device *device);
    void onPortBusyStateChanged(const SerialPortInfo &port);
    void onDeviceDataReceived(Device *device);
    void updatePresetSelector(Device *device);
    void initPulserForDevice(Device *device);
    void updateActions(int row);
    void updateAllActions();
    // Reports the span as changed and takes the whole row's look as reported.
    void reportRowChanged(int row, int firstColumn = NameColumn, int lastColumn = MenuColumn);
    // Reports only the cells of the span whose look changed since the last
    // report (one signal from the first to the last of them), or nothing.
    void reportChangedCells(int row, int firstColumn = NameColumn, int lastColumn = MenuColumn);
    struct CellLook;
    void rememberLook(int row);
    CellLook lookOf(int row, int column) const;
    void appendRow(const SerialPortInfo &port, Device *device);
    void makeActions(DeviceRow &entry);
    int rowOf(const Device *device) const;
    int rowOfPort(const SerialPortInfo &port) const;
    int rowOfEntry(const DeviceRow *entry) const;
    QString activePresetName(const Device *device) const;
    bool isControllerAvailable(const Device *device) const;
    bool isBusy(const DeviceRow &entry) const;

    OrvDeviceManager *m_deviceManager;
    PresetManager *m_presetManager;
    const ORVDeviceConfigRepo *m_registry;
    bool m_developerMode;
    std::vector<std::unique_ptr<DeviceRow>> m_rows;
    QHash<const Device *, QPointer<ConnectionPulser>> m_pulsers;
};
