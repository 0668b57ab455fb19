#pragma once

#include "abstractdevicecommandfactory.h"
#include "basicheader.h"

#include <initializer_list>

// Builds second-generation messages (BasicHeader) for each device operation
// and numbers them with its own sequence counter, which wraps at 65536.
class V2DeviceCommandFactory : public AbstractDeviceCommandFactory
{
public:
    // Message types.
    enum MsgType : quint8 {
        Ping = 0,
        LiveCommand = 1,
        DeviceDataMsg = 2,
        PresetListMsg = 3,
        ActivePresetMsg = 4, // the query, a recall, and the device's recall notice
        DeletePresetMsg = 5,
        PresetTransferMsg = 6,
        EraseFlashMsg = 7,
        ConnectionPulseMsg = 9,
        MonitoringDataMsg = 10,
        FirmwareUploadMsg = 11,
        FirmwareModeMsg = 12,
    };

    V2DeviceCommandFactory(const DeviceAddress &deviceAddress, int componentCount, quint16 firstSeqNo);

    // The number the next command gets.
    quint16 nextSeqNo() const { return m_nextSeqNo; }

    // Finishes a built header (type, flags, component and arguments set):
    // with block data or the block start flag, the data size goes in front of
    // the arguments as a uint32; the next sequence number is stamped; the command carries the
    // block data as its payload.
    DeviceCommand createCommand(const BasicHeader &header, const QByteArray &blockData = QByteArray()) const;
    // One command per component 0 .. n-1, each a copy of the header with its
    // own component and sequence number.
    QList<DeviceCommand> createComponentCommands(const BasicHeader &header,
                                                 const QByteArray &blockData = QByteArray()) const;

    int protocolVersion() const override;
    DeviceCommand retrievePresetCmd(quint8 slot, quint8 component, bool flag) const override;
    DeviceCommand submitPresetCmd(quint8 slot, const QByteArray &image, quint8 component, bool flag) const override;
    DeviceCommand deletePresetCmd(quint8 slot, bool flag) const override;
    DeviceCommand recallPresetCmd(quint8 slot, quint8 option, bool flag) const override;
    QList<DeviceCommand> submitDeviceDataCmds(const tDeviceData &record, const QByteArray &extension,
                                              bool itemsOnly) const override;
    QList<DeviceCommand> retrieveDeviceDataCmds() const override;
    QList<DeviceCommand> reorderPresetsCmds(const QByteArray &order) const override;
    DeviceCommand activePresetIdCmd() const override;
    QList<DeviceCommand> retrievePresetListCmds() const override;
    QList<DeviceCommand> eraseFlashCmds() const override;
    DeviceCommand connectionPulseCmd(int connectionTimeout, int monitoringPeriod) const override;
    QList<DeviceCommand> uploadFirmwareCmds(const QByteArray &image, bool bootloader, quint8 component) const override;
    DeviceCommand switchToFirmwareUploadCmd(bool on) const override;

    // A header of the given type, flags, component and arguments, not yet
    // numbered.
    static BasicHeader header(quint8 msgType, std::initializer_list<int> flags, quint8 component,
                              const QByteArray &arguments);

private:
    mutable quint16 m_nextSeqNo;
};
