/*
 * Turns each device operation into a command code, a flag word and six parameter bytes. The
 * operations end in command(), directly or through commandPerComponent(), and there the command
 * gets its sequence number and its component. The number comes from a counter shared by the
 * factories of the program, so building a command changes state even though the methods are const.
 */
#include "v1devicecommandfactory.h"

#include "devicedata.h"
#include "v1commandheader.h"

#include <QDebug>
#include <QSettings>
#include <QSharedPointer>
#include <QtEndian>

#include <atomic>

namespace {

// Atomic, so factories on different threads draw different numbers. After 65535 the counter wraps
// to 0.
std::atomic<quint16> sharedSeqNo{0};

// Four parameter bytes followed by a uint16 (record bytes 8-9).
QByteArray parameters(const QByteArray &head, quint16 tail)
{
    // The head is brought to exactly four bytes so that the tail lands in record bytes 8-9. Head
    // 01 FF with tail 68 becomes 01 FF 00 00 44 00.
    QByteArray bytes = head.left(4);
    bytes.append(QByteArray(4 - bytes.size(), '\0'));
    char word[2];
    qToLittleEndian(tail, word);
    bytes.append(word, 2);
    return bytes;
}

// FF FF FF slot: the position of the preset commands that address the device.
QByteArray slotHead(quint8 slot, char first = char(0xFF))
{
    // Slot 5 gives FF FF FF 05, or 00 FF FF 05 with first set to 0, the form used for moving a
    // preset image.
    QByteArray head(3, char(0xFF));
    head[0] = first;
    head.append(char(slot));
    return head;
}

const QByteArray allOnes(4, char(0xFF));

} // namespace

const char V1DeviceCommandFactory::firmwareUploadGuardSettingsKey[] = "Protocol/v1FirmwareUploadGuard";

quint16 V1DeviceCommandFactory::readFirmwareUploadGuard(const QSettings &settings)
{
    // A missing key yields the default silently, while a value that cannot be used is also logged.
    const QVariant stored = settings.value(QLatin1String(firmwareUploadGuardSettingsKey));
    if (!stored.isValid())
        return defaultFirmwareUploadGuard;
    bool ok = false;
    // Base 0: "0x..." is read as hexadecimal, anything else as decimal.
    const qulonglong guard = stored.toString().trimmed().toULongLong(&ok, 0);
    // A larger number is refused, not cut: 0x15AA5 would otherwise pass as 0x5AA5.
    if (!ok || guard > 0xFFFF) {
        qWarning() << "Ignoring the V1 firmware upload guard of the settings: not a 16-bit number";
        return defaultFirmwareUploadGuard;
    }
    return quint16(guard);
}

quint16 V1DeviceCommandFactory::firmwareUploadGuard()
{
    // The static is initialised once, even with concurrent callers, so a changed setting takes
    // effect after a restart of the program.
    static const quint16 guard = [] {
        const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("TELV"),
                                 QStringLiteral("Sorvane"));
        return readFirmwareUploadGuard(settings);
    }();
    return guard;
}

quint16 V1DeviceCommandFactory::nextSharedSeqNo()
{
    // This only looks at the counter. Another thread may take the number before the caller builds
    // its command.
    return sharedSeqNo.load();
}

V1DeviceCommandFactory::V1DeviceCommandFactory(const DeviceAddress &deviceAddress, int componentCount)
    : AbstractDeviceCommandFactory(deviceAddress, componentCount)
{
}

int V1DeviceCommandFactory::protocolVersion() const
{
    return 0;
}

DeviceCommand V1DeviceCommandFactory::command(quint16 code, quint16 flags, const QByteArray &parameters,
                                              quint8 component, const QByteArray &blockData) const
{
    // With one component even component 0 becomes 254 and the prefix is dropped; with two,
    // component 0 is sent in the prefix.
    const quint8 addressed = componentCount() > 1 ? component : V1CommandHeader::noComponent;
    // The number is drawn on building, not on sending, so a command that is dropped leaves a gap
    // in the sequence.
    const auto header = QSharedPointer<V1CommandHeader>::create(code, flags, parameters, sharedSeqNo++, addressed);
    return DeviceCommand(deviceAddress(), header, blockData);
}

QList<DeviceCommand> V1DeviceCommandFactory::commandPerComponent(quint16 code, quint16 flags,
                                                                 const QByteArray &parameters,
                                                                 const QByteArray &blockData, bool descending) const
{
    QList<DeviceCommand> commands;
    const int count = componentCount();
    for (int i = 0; i < count; ++i) {
        // Three components are addressed as 0, 1, 2, or as 2, 1, 0 when descending. Each command
        // draws its own sequence number.
        const int component = descending ? count - 1 - i : i;
        commands << command(code, flags, parameters, quint8(component), blockData);
    }
    return commands;
}

DeviceCommand V1DeviceCommandFactory::retrievePresetCmd(quint8 slot, quint8 component, bool) const
{
    return command(PresetTransferCode, requestFlags, parameters(slotHead(slot, 0), 0), component);
}

DeviceCommand V1DeviceCommandFactory::submitPresetCmd(quint8 slot, const QByteArray &image, quint8 component,
                                                      bool) const
{
    // Same code and head as retrieving; the flags without the request bit and the image size in
    // bytes 8-9 turn it into an upload.
    return command(PresetTransferCode, blockFlags, parameters(slotHead(slot, 0), quint16(image.size())), component,
                   image);
}

DeviceCommand V1DeviceCommandFactory::deletePresetCmd(quint8 slot, bool) const
{
    return command(DeletePresetCode, 0, parameters(slotHead(slot), 0), wholeDevice);
}

DeviceCommand V1DeviceCommandFactory::recallPresetCmd(quint8 slot, quint8 option, bool) const
{
    // The option is widened to 16 bits, so it sits in record byte 8 and byte 9 is zero.
    return command(RecallPresetCode, 0, parameters(slotHead(slot), option), wholeDevice);
}

QList<DeviceCommand> V1DeviceCommandFactory::submitDeviceDataCmds(const tDeviceData &record, const QByteArray &,
                                                                  bool) const
{
    // Copies the record's memory as it stands, so the layout of tDeviceData is the wire format;
    // reordering its fields would change what the device receives.
    const QByteArray bytes(reinterpret_cast<const char *>(&record), tDeviceData::size);
    return commandPerComponent(DeviceDataCode, blockFlags, parameters(allOnes, tDeviceData::size), bytes, false);
}

QList<DeviceCommand> V1DeviceCommandFactory::retrieveDeviceDataCmds() const
{
    return {command(DeviceDataCode, requestFlags, parameters(allOnes, 0), allComponents)};
}

QList<DeviceCommand> V1DeviceCommandFactory::reorderPresetsCmds(const QByteArray &order) const
{
    return commandPerComponent(PresetListCode, blockFlags, parameters(QByteArray::fromHex("01FFFFFF"), quint16(order.size())),
                               order, false);
}

DeviceCommand V1DeviceCommandFactory::activePresetIdCmd() const
{
    // Shares its code with recalling a preset; the request bit makes it a query. The block bit is
    // clear because the answer fits in the response.
    return command(RecallPresetCode, queryFlags, parameters(allOnes, 0), 0);
}

QList<DeviceCommand> V1DeviceCommandFactory::retrievePresetListCmds() const
{
    return {command(PresetListCode, requestFlags, parameters(allOnes, 0), 0)};
}

QList<DeviceCommand> V1DeviceCommandFactory::eraseFlashCmds() const
{
    // Descending order, so component 0 is erased last.
    return commandPerComponent(EraseFlashCode, 0, parameters(allOnes, 0), QByteArray(), true);
}

DeviceCommand V1DeviceCommandFactory::connectionPulseCmd(int connectionTimeout, int monitoringPeriod) const
{
    QByteArray head(4, '\0');
    // Both values are clamped before narrowing: a period of 300 is sent as 255, where a plain cast
    // would send 44, and negative values become 0.
    head[0] = char(quint8(qBound(0, monitoringPeriod, 0xFF)));
    return command(ConnectionPulseCode, 0, parameters(head, quint16(qBound(0, connectionTimeout, 0xFFFF))),
                   wholeDevice);
}

QList<DeviceCommand> V1DeviceCommandFactory::uploadFirmwareCmds(const QByteArray &, bool, quint8) const
{
    const QString message = QStringLiteral("Firmware upload not implemented in v1 protocol. Use TFTP instead.");
    qCritical().noquote() << message;
    throw UnsupportedCommand(message);
}

DeviceCommand V1DeviceCommandFactory::switchToFirmwareUploadCmd(bool) const
{
    // The guard follows four FF bytes in little-endian order, so the default goes out as A5 5A.
    return command(FirmwareModeCode, 0, parameters(allOnes, firmwareUploadGuard()), allComponents);
}
