#pragma once

// Doubles of the project upload: an asker that records every message and
// answers from a table, a vendor-name lookup, and a simulated device that
// refuses the commands a rule picks.

#include "abstractvendornamelookup.h"
#include "basicheader.h"
#include "devicecommand.h"
#include "devicepreset.h"
#include "orvdeviceconfigrepo.h"
#include "orvmockdevice.h"
#include "uploadasker.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>

class RecordingUploadAsker : public AbstractUploadAsker
{
public:
    struct Shown
    {
        UploadMessage message;
        // Requests the device had been sent when the message came up.
        int requestsSentBefore = 0;
    };

    bool ask(QWidget *, const UploadMessage &message) override
    {
        shown.append({message, requestsSent ? requestsSent() : 0});
        if (whileAsked)
            whileAsked();
        return answers.value(message.title, defaultAnswer);
    }

    QStringList titles() const
    {
        QStringList result;
        for (const Shown &entry : shown)
            result << entry.message.title;
        return result;
    }

    QList<Shown> shown;
    // The answer to a message by its title; defaultAnswer for the others.
    QHash<QString, bool> answers;
    bool defaultAnswer = true;
    std::function<int()> requestsSent;
    // Runs while a message is up, as other events would.
    std::function<void()> whileAsked;
};

class VendorNamesDouble : public AbstractVendorNameLookup
{
public:
    QString vendorDisplayName(quint8 vendorId) const override
    {
        return names.value(vendorId, QStringLiteral("vendor %1").arg(vendorId));
    }

    QHash<int, QString> names;
};

// Answers as the simulated ORV device does, but refuses with the error code
// every command the rule picks, changing nothing.
class RefusingMockDevice : public OrvMockDevice
{
public:
    using Rule = std::function<bool(const BasicHeader &message)>;

    // A device as the factory builds it (its record, the default working
    // preset), answering every millisecond.
    RefusingMockDevice(const ORVDeviceConfigRepo &registry, const DeviceData &data)
        : OrvMockDevice(data, registry.binaryConverter(), registry.presetPreprocessor(data.deviceTypeId()))
    {
        setResponseInterval(1);
        // A type the registry does not describe has no working preset.
        if (!registry.descriptionForDeviceType(data.deviceTypeId()))
            return;
        DevicePreset preset(registry.descriptionForDeviceType(data.deviceTypeId()));
        preset.setPresetTypeId(registry.presetTypeForDeviceType(data.deviceTypeId()));
        setWorkingPreset(&preset);
    }

    Answer executeCmd(const DeviceCommand &command) override
    {
        const QByteArray bytes = command.header() ? command.header()->bytes() : QByteArray();
        const BasicHeader message(bytes);
        if (!refuse || !refuse(message))
            return OrvMockDevice::executeCmd(command);
        auto answer = QSharedPointer<BasicHeader>::create(bytes);
        answer->setFlag(BasicHeader::RES);
        answer->setFlag(BasicHeader::EXP, false);
        answer->setFlag(BasicHeader::ERR);
        answer->setUniqueId(answerUniqueId);
        answer->truncatePayload();
        answer->prependPayloadUint32(errorCode);
        return {answer, QByteArray()};
    }

    Rule refuse;
    quint32 errorCode = 4;
};
