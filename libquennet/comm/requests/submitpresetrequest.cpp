/*
 * Splits the preset in the constructor, then uploads one member at a time. sendMember() converts
 * the current member and sends it through every command factory; processResponse() counts those
 * answers down and moves on to the next member or finishes. m_index is shared by the upload, the
 * component number and the progress.
 */
#include "submitpresetrequest.h"

#include "abstractdevicecommandfactory.h"
#include "abstractpresetpreprocessor.h"
#include "binaryconverter.h"
#include "device.h"
#include "devicepreset.h"
#include "zevexception.h"

#include <QDebug>
#include <QTimer>

SubmitPresetRequest::SubmitPresetRequest(Device *device, const DevicePreset *preset, PresetPosition position)
    : BasicRequest(device->communicator())
    , m_preset(preset)
    , m_device(device)
    , m_position(position)
{
    // Without a preprocessor m_members stays empty, and the preset itself is sent as the only
    // upload.
    const AbstractPresetPreprocessor *preprocessor = device->presetPreprocessor();
    if (!preprocessor || !preset)
        return;
    try {
        m_members = preprocessor->process(*preset, device->deviceData());
        for (DevicePreset *member : qAsConst(m_members))
            member->setParent(this);
    } catch (const PresetIncompatible &failure) {
        qWarning().noquote() << failure.what();
        // A constructor cannot report failure by signal, as nobody is connected yet; the flag
        // makes send() do it.
        m_valid = false;
    }
}

SubmitPresetRequest::~SubmitPresetRequest() = default;

void SubmitPresetRequest::send()
{
    if (!m_valid || !m_preset || !m_device) {
        // After the caller's send() has returned, never from inside it.
        QTimer::singleShot(0, this, &SubmitPresetRequest::fail);
        return;
    }
    m_index = 0;
    sendMember();
}

void SubmitPresetRequest::fail()
{
    emit failed(ProcessingError);
}

void SubmitPresetRequest::sendMember()
{
    // Looked up again for each member, since m_index has moved on since the last one.
    const DevicePreset *preset = m_members.isEmpty() ? m_preset : m_members.at(m_index);
    const BinaryConverter *converter = m_device ? m_device->binaryConverter() : nullptr;
    if (!converter) {
        qWarning() << "Cannot upload the preset: the device has no binary converter.";
        failLater(ProcessingError);
        return;
    }
    QByteArray image;
    try {
        image = converter->toBinary(preset);
    } catch (const std::exception &failure) {
        qWarning().noquote() << "Failed to convert the preset for upload:" << failure.what();
        failLater(ProcessingError);
        return;
    }
    const QList<const AbstractDeviceCommandFactory *> factories = m_device->commandFactories();
    // Set before the first command goes out, because each answer counts it down.
    m_membersLeft = factories.size();
    if (factories.isEmpty()) {
        failLater(ProcessingError);
        return;
    }
    for (const AbstractDeviceCommandFactory *factory : factories) {
        if (!sendCommand(factory->submitPresetCmd(m_position.slot, image, quint8(m_index), m_position.flag)))
            return;
    }
}

double SubmitPresetRequest::scaleProgress(double progress) const
{
    // With 4 members, half-way through the second: (1 + 0.5) / 4 = 0.375. Without members the
    // divisor is 1 and the progress passes unchanged.
    return (m_index + progress) / qMax(1, m_members.size());
}

void SubmitPresetRequest::processResponse(const AbstractHeaderPtr &, const QByteArray &)
{
    if (--m_membersLeft > 0) {
        qDebug() << m_membersLeft << "members left to answer...";
        return;
    }
    ++m_index;
    // Without members m_index is now 1 and the size 0, so the single upload finishes here.
    if (m_index < m_members.size())
        sendMember();
    else
        emit finished();
}
