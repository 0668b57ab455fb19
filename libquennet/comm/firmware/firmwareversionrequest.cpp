/*
 * Gathers the bootloader versions of a device's components in one list. The inherited send() calls
 * createCommands() for each factory, and an accepted answer goes through parseVersions() into
 * m_versions. The indexed getters read that list and return a default VersionNumber for an index
 * outside it.
 */
#include "firmwareversionrequest.h"

#include "v2devicecommandfactory.h"

#include <QtDebug>
#include <QtEndian>

FirmwareVersionRequest::FirmwareVersionRequest(Device *device)
    : DeviceRequest(device)
{
}

FirmwareVersionRequest::~FirmwareVersionRequest() = default;

VersionNumber FirmwareVersionRequest::currentBootloaderVersion(int index) const
{
    if (index < 0 || index >= m_versions.size())
        return VersionNumber();
    return VersionNumber(m_versions.at(index).currentBootloader);
}

VersionNumber FirmwareVersionRequest::requiredBootloaderVersion(int index) const
{
    if (index < 0 || index >= m_versions.size())
        return VersionNumber();
    return VersionNumber(m_versions.at(index).requiredBootloader);
}

tComponentVersions FirmwareVersionRequest::parseVersions(const QByteArray &payload)
{
    // The zero padding lets the three reads below do without length checks. A 10-byte payload, for
    // example, still gives currentBootloader from bytes 6 to 9, while requiredBootloader, at bytes
    // 10 to 13, reads as 0.
    QByteArray padded(70, '\0');
    padded.replace(0, qMin(payload.size(), 70), payload.left(70));
    tComponentVersions versions;
    versions.reserved = qFromLittleEndian<quint32>(padded.constData() + 2);
    versions.currentBootloader = qFromLittleEndian<quint32>(padded.constData() + 6);
    versions.requiredBootloader = qFromLittleEndian<quint32>(padded.constData() + 10);
    return versions;
}

QList<DeviceCommand> FirmwareVersionRequest::createCommands(const AbstractDeviceCommandFactory *factory)
{
    // A factory of another kind adds no command; if none adds one, DeviceRequest::send() fails
    // with ProcessingError.
    const auto *v2 = dynamic_cast<const V2DeviceCommandFactory *>(factory);
    if (!v2)
        return {};
    const QByteArray versionQuery = QByteArray::fromHex("01000000");
    return v2->createComponentCommands(V2DeviceCommandFactory::header(
        V2DeviceCommandFactory::DeviceDataMsg, {BasicHeader::EXP, BasicHeader::REQ}, 0, versionQuery));
}

void FirmwareVersionRequest::processResponse(const AbstractHeaderPtr &header, const QByteArray &)
{
    if (header->protocolVersion() != 1) {
        qCritical() << "Received answer in unsupported protocol version" << header->protocolVersion();
        return;
    }
    m_versions << parseVersions(header->payload());
    if (++m_answered >= commandCount())
        emit finished();
}
