#pragma once

// A simulated ORV device that records the device-data submissions it takes
// (items and whole records) and the other commands it is sent, and that can
// refuse a command with an error code (RefusingMockDevice), stay silent until
// the request times out (off line), be cancelled, or be unable to take any
// command (setOutcome).

#include "basicheader.h"
#include "basicrequest.h"
#include "devicecommunicator.h"
#include "devicerequest.h"
#include "identityitemsencoder.h"
#include "uploaddoubles.h"
#include "v2devicecommandfactory.h"

#include <QMetaObject>
#include <QStringList>

#include <memory>

class RecordingDevice : public RefusingMockDevice
{
public:
    // How the requests sent from now on end, when not as the device answers.
    // Aborted: the test cancels the next request (those that announce
    // themselves, DeviceRequests); Unprocessable: no command can be built
    // for the device, so every request fails with ProcessingError.
    enum class Outcome { Answered, Rejected, TimedOut, Aborted, Unprocessable };

    // One command as the device got it, or saw it time out.
    struct Seen
    {
        int type = -1;
        bool read = false;
        QByteArray payload;
    };

    // A record of that type, serial, vendor, feature word and firmware word,
    // named `name`, with the simulated device's default extension.
    static DeviceData record(const QString &name, quint16 type = 0x84, quint16 serial = 1234, quint8 vendor = 1,
                             quint32 features = 0, quint32 firmware = 0x0100000A)
    {
        DeviceData data;
        data.append(tDeviceData{});
        data.data().deviceTypeId = type;
        data.data().serial = serial;
        data.data().vendorId = vendor;
        data.data().hwFeatures = features;
        data.data().firmwareVersion = firmware;
        data.data().componentCount = 1;
        data.setName(name);
        return data;
    }

    RecordingDevice(const ORVDeviceConfigRepo &registry, const DeviceData &data)
        : RefusingMockDevice(registry, data)
    {
        connect(this, &Device::requestSent, this, [this](DeviceRequest *request) {
            if (!m_abortNext)
                return;
            m_abortNext = false;
            // Once the request has queued its command.
            QMetaObject::invokeMethod(request, &BasicRequest::abort, Qt::QueuedConnection);
        });
        connect(mockCommunicator(), &DeviceCommunicator::cmdTimedOut, this,
                [this](const DeviceCommand &command) { see(command); });
    }

    void setOutcome(Outcome outcome)
    {
        setOnline(outcome != Outcome::TimedOut);
        // An aborted command must still be queued when the abort comes.
        setResponseInterval(outcome == Outcome::Aborted ? 60000 : 1);
        m_abortNext = outcome == Outcome::Aborted;
        m_unprocessable = outcome == Outcome::Unprocessable;
        refuse = outcome == Outcome::Rejected ? Rule([](const BasicHeader &) { return true; }) : Rule();
    }

    QList<const AbstractDeviceCommandFactory *> commandFactories() const override
    {
        return m_unprocessable ? QList<const AbstractDeviceCommandFactory *>() : RefusingMockDevice::commandFactories();
    }

    Answer executeCmd(const DeviceCommand &command) override
    {
        see(command);
        return RefusingMockDevice::executeCmd(command);
    }

    // Payload of each device-data submission: byte 0 bit 0 set for items,
    // clear for a whole record, then one byte, then the items or the record.
    QList<QByteArray> submissions() const
    {
        QList<QByteArray> result;
        for (const Seen &command : seen) {
            if (!command.read && command.type == V2DeviceCommandFactory::DeviceDataMsg)
                result << command.payload;
        }
        return result;
    }
    // Commands that change something on the device (no reads, no
    // connection pulses), in the order sent.
    QList<int> writes() const
    {
        QList<int> result;
        for (const Seen &command : seen) {
            if (!command.read && command.type != V2DeviceCommandFactory::ConnectionPulseMsg)
                result << command.type;
        }
        return result;
    }

    QList<Seen> seen;

private:
    void see(const DeviceCommand &command)
    {
        const BasicHeader message(command.header() ? command.header()->bytes() : QByteArray());
        seen.append({message.msgType(), message.flag(BasicHeader::REQ), message.payload()});
    }

    bool m_abortNext = false;
    bool m_unprocessable = false;
};

// The submission of the items alone (payload bytes 1 and 0, then the items).
inline QByteArray itemSubmission(const QByteArray &items)
{
    return QByteArray("\x01\x00", 2) + items;
}
