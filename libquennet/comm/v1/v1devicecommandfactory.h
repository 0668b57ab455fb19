#pragma once

#include "abstractdevicecommandfactory.h"

class QSettings;

// Builds first-generation command records (V1CommandHeader) for each device
// operation. All first-generation commands of the program share one sequence
// counter. The component reaches the wire only for a device of more than one
// component; otherwise every command goes to 254, without prefix.
class V1DeviceCommandFactory : public AbstractDeviceCommandFactory
{
public:
    // Command codes.
    enum Code : quint16 {
        FirmwareModeCode = 0,
        PresetTransferCode = 1,
        DeviceDataCode = 45,
        PresetListCode = 46,
        RecallPresetCode = 47, // also the active-preset query
        EraseFlashCode = 49,
        DeletePresetCode = 50,
        ConnectionPulseCode = 52,
    };

    // Flag words of the record.
    static constexpr quint16 requestFlags = 0x0005;  // request with block transfer
    static constexpr quint16 blockFlags = 0x0004;    // block transfer follows
    static constexpr quint16 queryFlags = 0x0001;    // request, answer in the response

    // The 16-bit guard that a device requires in bytes 8-9 of the switch into
    // firmware upload. The real devices' value is not known here: this is our
    // own default, which the setting firmwareUploadGuardSettingsKey (INI
    // settings of "TELV"/"Sorvane", decimal or 0x...) overrides.
    static constexpr quint16 defaultFirmwareUploadGuard = 0x5AA5;
    static const char firmwareUploadGuardSettingsKey[];
    // The guard the settings hold; the default when they hold none or a value
    // that is not a 16-bit number.
    static quint16 readFirmwareUploadGuard(const QSettings &settings);
    // The guard of the user's settings, read once on first use.
    static quint16 firmwareUploadGuard();

    // The number the next first-generation command of the program gets.
    static quint16 nextSharedSeqNo();

    V1DeviceCommandFactory(const DeviceAddress &deviceAddress, int componentCount);

    int protocolVersion() const override;
    DeviceCommand retrievePresetCmd(quint8 slot, quint8 component, bool flag) const override;
    DeviceCommand submitPresetCmd(quint8 slot, const QByteArray &image, quint8 component, bool flag) const override;
    DeviceCommand deletePresetCmd(quint8 slot, bool flag) const override;
    DeviceCommand recallPresetCmd(quint8 slot, quint8 option, bool flag) const override;
    // One command per component with the 68-byte record; the extension and
    // the items-only choice have no place in the first generation.
    QList<DeviceCommand> submitDeviceDataCmds(const tDeviceData &record, const QByteArray &extension,
                                              bool itemsOnly) const override;
    QList<DeviceCommand> retrieveDeviceDataCmds() const override;
    QList<DeviceCommand> reorderPresetsCmds(const QByteArray &order) const override;
    DeviceCommand activePresetIdCmd() const override;
    QList<DeviceCommand> retrievePresetListCmds() const override;
    QList<DeviceCommand> eraseFlashCmds() const override;
    DeviceCommand connectionPulseCmd(int connectionTimeout, int monitoringPeriod) const override;
    // First-generation devices take firmware by TFTP: logs a critical line
    // and throws UnsupportedCommand.
    QList<DeviceCommand> uploadFirmwareCmds(const QByteArray &image, bool bootloader, quint8 component) const override;
    DeviceCommand switchToFirmwareUploadCmd(bool on) const override;

private:
    // parameters: record bytes 4-9.
    DeviceCommand command(quint16 code, quint16 flags, const QByteArray &parameters, quint8 component,
                          const QByteArray &blockData = QByteArray()) const;
    QList<DeviceCommand> commandPerComponent(quint16 code, quint16 flags, const QByteArray &parameters,
                                             const QByteArray &blockData, bool descending) const;
};
