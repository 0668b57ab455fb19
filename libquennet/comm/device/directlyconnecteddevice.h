#pragma once

#include "basicheader.h"
#include "device.h"

#include <QPointer>

#include <memory>

class RetrieveDeviceDataRequest;

// A device reached through a DeviceCommunicator (a serial line or UDP) with
// one command factory. The device manager makes it on first contact, calls
// init, and keeps it while the program runs, also while it is off line, so
// that a device that comes back keeps its object.
//
// Of the messages its communicator reports unasked, it takes only those that
// carry its own unique id: recall notices (type 4) and monitoring data
// (type 10).
class DirectlyConnectedDevice : public Device
{
    Q_OBJECT

public:
    // protocolVersion: 0 first generation, 1 second. The communicator is not
    // owned.
    DirectlyConnectedDevice(QObject *communicator, const DeviceAddress &address, quint32 uniqueId,
                            int protocolVersion, QObject *parent = nullptr);
    ~DirectlyConnectedDevice() override;

    // Takes the identity, the converter and the preprocessor (neither
    // owned) and the component count (a count below 1 is taken as 1); a
    // device of several components reads the records of all of them at once.
    // Initialising a device again (one that came back) emits
    // deviceDataChanged; the first initialisation does not.
    void init(const DeviceData &deviceData, BinaryConverter *converter, const AbstractPresetPreprocessor *preprocessor,
              int componentCount, const DeviceDataExtension &extension);

    DeviceAddress address() const override { return m_address; }
    DevicePresetList presetList() const override { return m_presetList; }
    DeviceData deviceData() const override { return m_deviceData; }
    DeviceDataExtension deviceDataExtension() const override { return m_extension; }
    RenamePresetRequest *renamePreset(int index, const QString &newName) override;
    QBitArray onlineComponents() const override;
    int componentCount() const override { return m_componentCount; }
    QList<const AbstractDeviceCommandFactory *> commandFactories() const override;
    RetrievePresetListRequest *retrievePresetList() override;
    ActivePresetIdRequest *retrieveActivePresetId() override;
    SubmitPresetRequest *doSubmitPreset(const DevicePreset *preset, PresetPosition position) override;
    RetrievePresetRequest *doRetrievePreset(PresetPosition position, quint8 component) override;
    SubmitDeviceDataRequest *doSubmitDeviceData(const DeviceData &deviceData, const QByteArray &extension,
                                                bool itemsOnly) override;
    QObject *communicator() const override { return m_communicator; }
    tDeviceData deviceDataMessage(const tDeviceData &record, int factoryIndex) const override;

    quint32 uniqueId() const { return m_uniqueId; }
    const AbstractDeviceCommandFactory *commandFactory() const { return m_commandFactory.get(); }
    // 0 first generation, 1 second.
    int protocolVersion() const;

    // Reads the identity records of every component again.
    RetrieveDeviceDataRequest *refreshDeviceData();
    // Not sent: the firmware upload sends it.
    SimpleCommandRequest *switchToFirmwareUpload(bool flag);

    void setCommunicator(QObject *communicator);
    void setOnline(bool online);
    // A known device seen again: a new protocol generation gets a new command
    // factory; a new address is taken and announced.
    void updateAddress(const DeviceAddress &address, int protocolVersion);

private slots:
    void onPresetListRequestFinished();
    void onDeviceDataReceived();
    void onNonResponseReceived(BasicHeader header);

private:
    void connectCommunicator();

    QPointer<QObject> m_communicator;
    DeviceAddress m_address;
    quint32 m_uniqueId;
    DevicePresetList m_presetList;
    DeviceData m_deviceData;
    DeviceDataExtension m_extension;
    std::unique_ptr<AbstractDeviceCommandFactory> m_commandFactory;
    int m_componentCount = 0;
    bool m_online = true;
};
