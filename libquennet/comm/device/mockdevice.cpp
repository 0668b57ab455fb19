/*
 * Runs the simulated device's side of the request traffic in memory. Each request method of the
 * device builds a request and sends it at once; the request's command lands in the communicator's
 * queue. A single-shot timer then takes one command per interval, has the device execute it and
 * emits the result, and starts itself again while commands wait.
 */
#include "mockdevice.h"

#include "activepresetidrequest.h"
#include "renamepresetrequest.h"
#include "retrievepresetlistrequest.h"
#include "retrievepresetrequest.h"
#include "submitdevicedatarequest.h"
#include "submitpresetrequest.h"
#include "v2devicecommandfactory.h"

#include <QTimer>

MockCommunicator::MockCommunicator(MockDevice *device)
    : DeviceCommunicator(device)
    , m_device(device)
    , m_answerTimer(new QTimer(this))
{
    // Single-shot, so the timer rests while the queue is empty; queueCmd and answerNext start it
    // again when there is work.
    m_answerTimer->setSingleShot(true);
    m_answerTimer->setInterval(0);
    connect(m_answerTimer, &QTimer::timeout, this, &MockCommunicator::answerNext);
}

MockCommunicator::~MockCommunicator() = default;

void MockCommunicator::setResponseInterval(int ms)
{
    // If an answer is already due, its wait starts over with the new interval.
    m_answerTimer->setInterval(ms);
}

int MockCommunicator::responseInterval() const
{
    return m_answerTimer->interval();
}

void MockCommunicator::queueCmd(DeviceCommand command)
{
    m_queue.append(command);
    // A running timer is left alone, since a restart would put off the answer already due. At 100
    // ms, commands queued at 0 and 60 are answered at about 100 and 200.
    if (!m_answerTimer->isActive())
        m_answerTimer->start();
}

void MockCommunicator::cancelCmd(DeviceCommand)
{
}

void MockCommunicator::answerNext()
{
    if (m_queue.isEmpty())
        return;
    // The command leaves the queue before it is executed, so anything queued from executeCmd or
    // from a slot of the signals below goes behind those still waiting.
    const DeviceCommand command = m_queue.takeFirst();
    // The state counts at the command's turn, not when it was queued: a command queued on line
    // still times out if the device has gone off line since.
    if (m_device->isOnline()) {
        const MockDevice::Answer answer = m_device->executeCmd(command);
        emit receivedResponse(command, answer.first, answer.second);
    } else {
        emit cmdTimedOut(command);
    }
    if (!m_queue.isEmpty())
        m_answerTimer->start();
}

MockDevice::MockDevice(BinaryConverter *converter, const AbstractPresetPreprocessor *preprocessor, QObject *parent)
    : Device(parent)
    , m_communicator(new MockCommunicator(this))
    , m_commandFactory(std::make_unique<V2DeviceCommandFactory>(DeviceAddress(), 1, 1))
{
    setBinaryConverter(converter);
    setPresetPreprocessor(preprocessor);
}

// Defined here because the unique_ptr needs the complete V2DeviceCommandFactory to delete it, and
// the header only declares that class.
MockDevice::~MockDevice() = default;

DeviceAddress MockDevice::address() const
{
    return DeviceAddress();
}

RenamePresetRequest *MockDevice::renamePreset(int index, const QString &newName)
{
    auto *request = new RenamePresetRequest(this, newName, listedPosition(index));
    request->send();
    return request;
}

QBitArray MockDevice::onlineComponents() const
{
    return QBitArray(1, m_online);
}

int MockDevice::componentCount() const
{
    return 1;
}

QList<const AbstractDeviceCommandFactory *> MockDevice::commandFactories() const
{
    return {m_commandFactory.get()};
}

RetrievePresetListRequest *MockDevice::retrievePresetList()
{
    auto *request = new RetrievePresetListRequest(this);
    request->send();
    return request;
}

ActivePresetIdRequest *MockDevice::retrieveActivePresetId()
{
    auto *request = new ActivePresetIdRequest(this);
    request->send();
    return request;
}

SubmitPresetRequest *MockDevice::doSubmitPreset(const DevicePreset *preset, PresetPosition position)
{
    auto *request = new SubmitPresetRequest(this, preset, position);
    request->send();
    return request;
}

RetrievePresetRequest *MockDevice::doRetrievePreset(PresetPosition position, quint8 component)
{
    auto *request = new RetrievePresetRequest(this, position, component);
    request->send();
    return request;
}

SubmitDeviceDataRequest *MockDevice::doSubmitDeviceData(const DeviceData &deviceData, const QByteArray &extension,
                                                        bool itemsOnly)
{
    // With itemsOnly the request is built from the extension alone, and deviceData is not used.
    auto *request = itemsOnly ? new SubmitDeviceDataRequest(this, extension)
                              : new SubmitDeviceDataRequest(this, deviceData.constData(), extension);
    request->send();
    return request;
}

QObject *MockDevice::communicator() const
{
    return m_communicator;
}

tDeviceData MockDevice::deviceDataMessage(const tDeviceData &record, int) const
{
    return record;
}

void MockDevice::setResponseInterval(int ms)
{
    m_communicator->setResponseInterval(ms);
}

void MockDevice::setOnline(bool online)
{
    if (online == m_online)
        return;
    // Stored before the signal, so that a slot asking for the state sees the new one.
    m_online = online;
    emit onlineStateChanged(this);
}
