/*
 * Fetches device data records and checks them before they are kept. send() queues the factory's
 * commands and notes their number in m_expected; processResponse() checks an answer for its
 * length, its sender and a terminated name, then appends the record. finished() comes with the
 * last expected answer, whereas one bad answer fails the whole request. m_uniqueId ties the
 * answers to one device.
 */
#include "retrievedevicedatarequest.h"

#include "abstractdevicecommandfactory.h"
#include "directlyconnecteddevice.h"

#include <QDebug>

#include <cstring>

namespace {

// A V2 device-data answer starts with two bytes before the record.
constexpr int v2RecordOffset = 2;

} // namespace

// The device must not be null, as it is dereferenced at once. A non-zero unique id makes the
// sender check in processResponse() apply from the first answer.
RetrieveDeviceDataRequest::RetrieveDeviceDataRequest(DirectlyConnectedDevice *device)
    : BasicRequest(device->communicator())
    , m_factory(device->commandFactory())
    , m_uniqueId(device->uniqueId())
{
}

RetrieveDeviceDataRequest::RetrieveDeviceDataRequest(const AbstractDeviceCommandFactory *factory,
                                                     QObject *communicator)
    : BasicRequest(communicator)
    , m_factory(factory)
{
}

RetrieveDeviceDataRequest::~RetrieveDeviceDataRequest() = default;

QByteArray RetrieveDeviceDataRequest::extension(int index) const
{
    // value() gives an empty array for an index out of range. Only V2 answers add entries, so the
    // index counts those alone.
    return m_extensions.value(index);
}

QHostAddress RetrieveDeviceDataRequest::hostAddress() const
{
    return m_factory ? m_factory->deviceAddress().ipAddress() : QHostAddress();
}

void RetrieveDeviceDataRequest::send()
{
    if (!m_factory) {
        failLater(ProcessingError);
        return;
    }
    const QList<DeviceCommand> commands = m_factory->retrieveDeviceDataCmds();
    m_expected = commands.size();
    for (const DeviceCommand &command : commands) {
        if (!sendCommand(command))
            return;
    }
    if (m_expected == 0)
        failLater(ProcessingError);
}

void RetrieveDeviceDataRequest::processResponse(const AbstractHeaderPtr &header, const QByteArray &blockData)
{
    const QByteArray data = blockData.isEmpty() ? header->payload() : blockData;
    const bool v1 = header->protocolVersion() == 0;
    const int needed = v1 ? tDeviceData::size : v2RecordOffset + tDeviceData::size;
    if (data.size() < needed) {
        qWarning() << "Size of received data is too small:" << data.size();
        emit failed(ProcessingError);
        return;
    }
    const int offset = v1 ? 0 : v2RecordOffset;
    // 0 means that the sender is not known yet: the first answer sets the id, and later ones must
    // match it.
    if (m_uniqueId == 0) {
        m_uniqueId = header->uniqueId();
    } else if (header->uniqueId() != m_uniqueId) {
        qWarning().noquote() << "The request sent to" << QStringLiteral("0x%1").arg(m_uniqueId, 0, 16)
                             << "was answered by" << QStringLiteral("0x%1").arg(header->uniqueId(), 0, 16)
                             << ". Is there an IP conflict?";
        emit failed(ProcessingError);
        return;
    }
    tDeviceData record;
    std::memcpy(&record, data.constData() + offset, tDeviceData::size);
    // A name of 32 or more characters leaves no zero byte in its field.
    if (!std::memchr(record.name, 0, tDeviceData::nameSize)) {
        qWarning() << "Received invalid data.";
        emit failed(ProcessingError);
        return;
    }
    // mid() gives an empty array when the answer ends with the record, so each accepted V2 answer
    // still adds one entry.
    if (!v1)
        m_extensions.append(data.mid(needed));
    m_deviceData.append(record);
    if (++m_received == m_expected)
        emit finished();
}
