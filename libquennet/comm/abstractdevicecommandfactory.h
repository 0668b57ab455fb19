#pragma once

#include "deviceaddress.h"
#include "devicecommand.h"
#include "zevexception.h"

#include <QByteArray>
#include <QList>

#include <memory>

struct tDeviceData;

// A device operation that the protocol generation cannot carry; building its
// commands is a programming error, reported by this exception so that the
// request that asked fails instead of the program.
class UnsupportedCommand : public ZevException
{
public:
    explicit UnsupportedCommand(const QString &message);
};

// Turns each device operation into the commands that carry it in one
// protocol generation. A factory knows the device's address (copied into
// every command) and its number of components; building a command advances
// a sequence counter, so the operations are const on everything else.
//
// Component bytes: 0 .. n-1 one component, 254 all components at once, 255
// the device as a whole. Preset positions are a slot and a flag.
class AbstractDeviceCommandFactory
{
public:
    static constexpr quint8 allComponents = 254;
    static constexpr quint8 wholeDevice = 255;

    AbstractDeviceCommandFactory(const DeviceAddress &deviceAddress, int componentCount);
    virtual ~AbstractDeviceCommandFactory();

    // Protocol version 1 gives a V2DeviceCommandFactory numbering from
    // firstSeqNo; any other a V1DeviceCommandFactory (which numbers from the
    // counter all first-generation commands share).
    static std::unique_ptr<AbstractDeviceCommandFactory> create(int protocolVersion, const DeviceAddress &deviceAddress,
                                                                int componentCount, quint16 firstSeqNo);

    virtual void setDeviceAddress(const DeviceAddress &address);
    virtual void setComponentCount(int count);
    virtual DeviceAddress deviceAddress() const;
    int componentCount() const { return m_componentCount; }
    // 0 for the first generation, 1 for the second.
    virtual int protocolVersion() const = 0;

    // The answer brings the binary preset image by block transfer.
    virtual DeviceCommand retrievePresetCmd(quint8 slot, quint8 component, bool flag) const = 0;
    // The image goes by block transfer.
    virtual DeviceCommand submitPresetCmd(quint8 slot, const QByteArray &image, quint8 component, bool flag) const = 0;
    virtual DeviceCommand deletePresetCmd(quint8 slot, bool flag) const = 0;
    // option: a byte sent unchanged with the recall (0 or 1 in this program).
    virtual DeviceCommand recallPresetCmd(quint8 slot, quint8 option, bool flag) const = 0;
    // The whole record and the extension bytes, or, with itemsOnly, only the
    // extension items.
    virtual QList<DeviceCommand> submitDeviceDataCmds(const tDeviceData &record, const QByteArray &extension,
                                                      bool itemsOnly) const = 0;
    virtual QList<DeviceCommand> retrieveDeviceDataCmds() const = 0;
    virtual QList<DeviceCommand> reorderPresetsCmds(const QByteArray &order) const = 0;
    virtual DeviceCommand activePresetIdCmd() const = 0;
    virtual QList<DeviceCommand> retrievePresetListCmds() const = 0;
    virtual QList<DeviceCommand> eraseFlashCmds() const = 0;
    // connectionTimeout in ms (at most 65535), monitoringPeriod in units of
    // 10 ms (at most 255); larger values are sent as the largest.
    virtual DeviceCommand connectionPulseCmd(int connectionTimeout, int monitoringPeriod) const = 0;
    // The image goes by block transfer; component 255 stands for every
    // component. Throws UnsupportedCommand where the generation has no such
    // command.
    virtual QList<DeviceCommand> uploadFirmwareCmds(const QByteArray &image, bool bootloader, quint8 component) const = 0;
    virtual DeviceCommand switchToFirmwareUploadCmd(bool on) const = 0;

private:
    int m_componentCount;
    DeviceAddress m_deviceAddress;
};
