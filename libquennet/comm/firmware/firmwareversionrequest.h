#pragma once

#include "devicerequest.h"
#include "versionnumber.h"

#include <QList>

// The bootloader versions of one component, bytes 2-13 of its answer to the
// version query (little-endian words in the device's version encoding).
struct tComponentVersions
{
    static constexpr int size = 12;

    quint32 reserved = 0;
    quint32 currentBootloader = 0;
    quint32 requiredBootloader = 0;
};

// Reads the current and the required bootloader version of every component
// of a second-generation device: the device data message (type 2) with EXP
// and REQ and the argument 01 00 00 00, one per component. Only the device's
// second-generation factories build it; answers of another generation are
// logged and waited past.
class FirmwareVersionRequest : public DeviceRequest
{
    Q_OBJECT

public:
    explicit FirmwareVersionRequest(Device *device);
    ~FirmwareVersionRequest() override;

    // Entries in the order the answers arrived.
    int count() const { return m_versions.size(); }
    VersionNumber currentBootloaderVersion(int index) const;
    VersionNumber requiredBootloaderVersion(int index) const;

    // One entry from an answer's payload: copied into 70 zero bytes (at most
    // 70 of it), then bytes 2-13; a short payload reads zeros.
    static tComponentVersions parseVersions(const QByteArray &payload);

protected:
    QList<DeviceCommand> createCommands(const AbstractDeviceCommandFactory *factory) override;
    void processResponse(const AbstractHeaderPtr &header, const QByteArray &blockData) override;

private:
    QList<tComponentVersions> m_versions;
    int m_answered = 0;
};
