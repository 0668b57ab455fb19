/*
 * Turns device operations into numbered commands. Each builder lays out its argument bytes, wraps
 * them with a message type, flags and target component through header(), and passes the result to
 * createCommand(), directly or once per component through createComponentCommands(). Preset images
 * and firmware travel beside the header as block data; only their size enters the payload. The one
 * state that changes is the sequence counter, so commands are numbered in the order they are
 * built.
 */
#include "v2devicecommandfactory.h"

#include "devicedata.h"

#include <QSharedPointer>
#include <QtEndian>

namespace {

// A preset position as the preset messages carry it: flag, 0, slot, 0.
QByteArray positionArguments(quint8 slot, bool flag)
{
    // Bytes 1 and 3 are never written, so the zero fill supplies them. Slot 5 with the flag set
    // gives 1, 0, 5, 0.
    QByteArray arguments(4, '\0');
    arguments[0] = char(flag ? 1 : 0);
    arguments[2] = char(slot);
    return arguments;
}

const QByteArray noArguments(4, '\0');

} // namespace

V2DeviceCommandFactory::V2DeviceCommandFactory(const DeviceAddress &deviceAddress, int componentCount,
                                               quint16 firstSeqNo)
    : AbstractDeviceCommandFactory(deviceAddress, componentCount)
    , m_nextSeqNo(firstSeqNo)
{
}

BasicHeader V2DeviceCommandFactory::header(quint8 msgType, std::initializer_list<int> flags, quint8 component,
                                           const QByteArray &arguments)
{
    BasicHeader header;
    header.setMsgType(msgType);
    for (int flag : flags)
        header.setFlag(flag);
    header.setComponent(component);
    header.appendPayload(arguments);
    return header;
}

DeviceCommand V2DeviceCommandFactory::createCommand(const BasicHeader &header, const QByteArray &blockData) const
{
    // Works on a copy, so one header can serve as the template for several commands without
    // collecting size prefixes.
    auto finished = QSharedPointer<BasicHeader>::create(header);
    // A block start always begins with the size, so that an empty upload
    // announces 0 bytes instead of its arguments.
    if (!blockData.isEmpty() || finished->hasBlockFlag())
        finished->prependPayloadUint32(quint32(blockData.size()));
    // Building uses up a number even if the command is never sent. After 65535 comes 0.
    finished->setSeqNo(m_nextSeqNo++);
    return DeviceCommand(deviceAddress(), finished, blockData);
}

// Each command carries the full block data, not a share of it. With two components and next number
// 7, component 0 gets 7 and component 1 gets 8.
QList<DeviceCommand> V2DeviceCommandFactory::createComponentCommands(const BasicHeader &header,
                                                                     const QByteArray &blockData) const
{
    QList<DeviceCommand> commands;
    for (int component = 0; component < componentCount(); ++component) {
        BasicHeader copy = header;
        copy.setComponent(quint8(component));
        commands << createCommand(copy, blockData);
    }
    return commands;
}

int V2DeviceCommandFactory::protocolVersion() const
{
    return 1;
}

DeviceCommand V2DeviceCommandFactory::retrievePresetCmd(quint8 slot, quint8 component, bool flag) const
{
    return createCommand(header(PresetTransferMsg, {BasicHeader::EXP, BasicHeader::REQ}, component,
                                positionArguments(slot, flag)));
}

DeviceCommand V2DeviceCommandFactory::submitPresetCmd(quint8 slot, const QByteArray &image, quint8 component,
                                                      bool flag) const
{
    // The block start flag makes createCommand() put the size before the four position bytes, even
    // for an empty image.
    return createCommand(header(PresetTransferMsg, {BasicHeader::EXP, BasicHeader::BLS}, component,
                                positionArguments(slot, flag)),
                         image);
}

DeviceCommand V2DeviceCommandFactory::deletePresetCmd(quint8 slot, bool flag) const
{
    return createCommand(header(DeletePresetMsg, {BasicHeader::EXP}, wholeDevice, positionArguments(slot, flag)));
}

DeviceCommand V2DeviceCommandFactory::recallPresetCmd(quint8 slot, quint8 option, bool flag) const
{
    // The layout differs from positionArguments(): the slot stays in byte 2, but the option takes
    // byte 0 and the flag becomes the value 2 in byte 1.
    QByteArray arguments(4, '\0');
    arguments[0] = char(option);
    arguments[1] = char(flag ? 2 : 0);
    arguments[2] = char(slot);
    return createCommand(header(ActivePresetMsg, {BasicHeader::EXP}, wholeDevice, arguments));
}

QList<DeviceCommand> V2DeviceCommandFactory::submitDeviceDataCmds(const tDeviceData &record,
                                                                  const QByteArray &extension, bool itemsOnly) const
{
    QByteArray arguments(2, '\0');
    // With itemsOnly the record is ignored and the extension follows the two leading bytes
    // directly. Otherwise the record's raw memory is copied, so changing the layout of tDeviceData
    // changes the message.
    if (itemsOnly)
        arguments[0] = 1;
    else
        arguments.append(reinterpret_cast<const char *>(&record), tDeviceData::size);
    arguments.append(extension);
    return {createCommand(header(DeviceDataMsg, {BasicHeader::EXP}, wholeDevice, arguments))};
}

QList<DeviceCommand> V2DeviceCommandFactory::retrieveDeviceDataCmds() const
{
    // Component 0 is only a placeholder here; createComponentCommands() overwrites it in each
    // copy.
    return createComponentCommands(header(DeviceDataMsg, {BasicHeader::EXP, BasicHeader::REQ}, 0, noArguments));
}

QList<DeviceCommand> V2DeviceCommandFactory::reorderPresetsCmds(const QByteArray &order) const
{
    QByteArray arguments(4, '\0');
    qToLittleEndian<quint32>(1, arguments.data());
    arguments.append(order);
    return {createCommand(header(PresetListMsg, {BasicHeader::EXP}, wholeDevice, arguments))};
}

DeviceCommand V2DeviceCommandFactory::activePresetIdCmd() const
{
    return createCommand(header(ActivePresetMsg, {BasicHeader::EXP, BasicHeader::REQ}, 0, noArguments));
}

QList<DeviceCommand> V2DeviceCommandFactory::retrievePresetListCmds() const
{
    return createComponentCommands(header(PresetListMsg, {BasicHeader::EXP, BasicHeader::REQ}, 0, noArguments));
}

QList<DeviceCommand> V2DeviceCommandFactory::eraseFlashCmds() const
{
    return {createCommand(header(EraseFlashMsg, {BasicHeader::EXP}, wholeDevice, noArguments))};
}

DeviceCommand V2DeviceCommandFactory::connectionPulseCmd(int connectionTimeout, int monitoringPeriod) const
{
    QByteArray arguments(8, '\0');
    // Clamped before narrowing, since a plain cast would turn 65536 into 0. A timeout of 3000
    // (0x0BB8) is stored as B8 0B in bytes 2 and 3.
    qToLittleEndian(quint16(qBound(0, connectionTimeout, 0xFFFF)), arguments.data() + 2);
    arguments[4] = char(quint8(qBound(0, monitoringPeriod, 0xFF)));
    return createCommand(header(ConnectionPulseMsg, {BasicHeader::EXP}, wholeDevice, arguments));
}

QList<DeviceCommand> V2DeviceCommandFactory::uploadFirmwareCmds(const QByteArray &image, bool bootloader,
                                                                quint8 component) const
{
    QByteArray arguments(4, '\0');
    arguments[0] = char(bootloader ? 1 : 0);
    const BasicHeader built = header(FirmwareUploadMsg, {BasicHeader::EXP, BasicHeader::BLS}, component, arguments);
    // A whole-device upload is split into one complete transfer per component, each with its own
    // number.
    if (component == wholeDevice)
        return createComponentCommands(built, image);
    return {createCommand(built, image)};
}

DeviceCommand V2DeviceCommandFactory::switchToFirmwareUploadCmd(bool on) const
{
    QByteArray arguments(4, '\0');
    arguments[0] = char(on ? 1 : 0);
    return createCommand(header(FirmwareModeMsg, {BasicHeader::EXP}, on ? allComponents : wholeDevice, arguments));
}
