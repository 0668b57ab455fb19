/*
 * Carries out the Device operations for one device behind a communicator and keeps what is known
 * of it: address, device data, extension and preset list. An operation creates a request, connects
 * its handlers and then sends it; the handlers store the answer before they emit a signal.
 * Messages that the device sends unasked come in through onNonResponseReceived(), which filters
 * them by unique id. The command factory depends on protocol version, address and component count,
 * so init() and updateAddress() must keep it in step with these.
 */
#include "directlyconnecteddevice.h"

#include "abstractdevicecommandfactory.h"
#include "activepresetidrequest.h"
#include "devicecommunicator.h"
#include "renamepresetrequest.h"
#include "retrievedevicedatarequest.h"
#include "retrievepresetlistrequest.h"
#include "retrievepresetrequest.h"
#include "simplecommandrequest.h"
#include "submitdevicedatarequest.h"
#include "submitpresetrequest.h"
#include "v2devicecommandfactory.h"
#include "versionnumber.h"

#include <QDebug>

#include <cstring>

// The factory starts out with one component; init() passes on the real count once it is known.
DirectlyConnectedDevice::DirectlyConnectedDevice(QObject *communicator, const DeviceAddress &address,
                                                 quint32 uniqueId, int protocolVersion, QObject *parent)
    : Device(parent)
    , m_communicator(communicator)
    , m_address(address)
    , m_uniqueId(uniqueId)
    , m_commandFactory(AbstractDeviceCommandFactory::create(protocolVersion, address, 1, 0))
{
    connectCommunicator();
}

DirectlyConnectedDevice::~DirectlyConnectedDevice() = default;

void DirectlyConnectedDevice::connectCommunicator()
{
    // The cast gives null for a missing communicator or one of another class, and then no
    // notifications are connected.
    if (auto *communicator = qobject_cast<DeviceCommunicator *>(m_communicator.data()))
        connect(communicator, &DeviceCommunicator::receivedNonResponse, this,
                &DirectlyConnectedDevice::onNonResponseReceived);
}

void DirectlyConnectedDevice::init(const DeviceData &deviceData, BinaryConverter *converter,
                                   const AbstractPresetPreprocessor *preprocessor, int componentCount,
                                   const DeviceDataExtension &extension)
{
    qDebug().noquote() << "Init device: uniqueId" << QStringLiteral("0x%1").arg(m_uniqueId, 0, 16) << ", FW"
                       << deviceData.firmwareVersion().toString();
    // The count is 0 until the first initialisation.
    const bool again = m_componentCount > 0;
    setBinaryConverter(converter);
    setPresetPreprocessor(preprocessor);
    m_deviceData = deviceData;
    m_extension = extension;
    // A count of 0 becomes 1. Besides giving the factory a usable count, this keeps
    // m_componentCount above 0, by which the next call knows that it is not the first.
    if (componentCount < 1) {
        qWarning() << "Device claims to have" << componentCount << "components. Assuming 1.";
        componentCount = 1;
    }
    m_componentCount = componentCount;
    m_commandFactory->setComponentCount(componentCount);
    // Emitted after all members are set, so receivers see the new data. A first initialisation
    // emits nothing here.
    if (again)
        emit deviceDataChanged(this);
    // The data passed in is replaced once more when this request is answered, and
    // deviceDataChanged() is then emitted from onDeviceDataReceived().
    if (componentCount > 1)
        refreshDeviceData();
}

RenamePresetRequest *DirectlyConnectedDevice::renamePreset(int index, const QString &newName)
{
    // The index is resolved to a position at once; a list refreshed in the meantime does not
    // redirect the rename.
    auto *request = new RenamePresetRequest(this, newName, listedPosition(index));
    connect(request, &BasicRequest::finished, this, &Device::refreshPresetList);
    request->send();
    return request;
}

QBitArray DirectlyConnectedDevice::onlineComponents() const
{
    // One bit whatever the component count, as the components share this one connection.
    return QBitArray(1, m_online);
}

QList<const AbstractDeviceCommandFactory *> DirectlyConnectedDevice::commandFactories() const
{
    // The factory stays owned by this object, and updateAddress() can replace it, so callers must
    // not keep the pointer.
    return {m_commandFactory.get()};
}

RetrievePresetListRequest *DirectlyConnectedDevice::retrievePresetList()
{
    auto *request = new RetrievePresetListRequest(this);
    // Connected before the request is returned, so this handler runs ahead of those that callers
    // add. refreshPresetList() builds on that: its follow-up steps find the new list in place.
    connect(request, &BasicRequest::finished, this, &DirectlyConnectedDevice::onPresetListRequestFinished);
    request->send();
    return request;
}

ActivePresetIdRequest *DirectlyConnectedDevice::retrieveActivePresetId()
{
    auto *request = new ActivePresetIdRequest(this);
    request->send();
    return request;
}

SubmitPresetRequest *DirectlyConnectedDevice::doSubmitPreset(const DevicePreset *preset, PresetPosition position)
{
    auto *request = new SubmitPresetRequest(this, preset, position);
    // True for slot 255 with the flag clear; other positions keep the request's own time-out.
    if (position.isWorkingPreset())
        request->setTimeout(2000);
    request->send();
    return request;
}

RetrievePresetRequest *DirectlyConnectedDevice::doRetrievePreset(PresetPosition position, quint8 component)
{
    auto *request = new RetrievePresetRequest(this, position, component);
    request->send();
    return request;
}

SubmitDeviceDataRequest *DirectlyConnectedDevice::doSubmitDeviceData(const DeviceData &deviceData,
                                                                     const QByteArray &extension, bool itemsOnly)
{
    // With itemsOnly set, deviceData is not used and the request is built from the extension
    // alone.
    auto *request = itemsOnly ? new SubmitDeviceDataRequest(this, extension)
                              : new SubmitDeviceDataRequest(this, deviceData.constData(), extension);
    // The table shows what the device holds, whether the write took or not.
    connect(request, &BasicRequest::finished, this, &DirectlyConnectedDevice::refreshDeviceData);
    // The failure case matters as much: a write that broke off may have changed part of the data,
    // so it is read back too.
    connect(request, &BasicRequest::failed, this, &DirectlyConnectedDevice::refreshDeviceData);
    request->send();
    return request;
}

tDeviceData DirectlyConnectedDevice::deviceDataMessage(const tDeviceData &record, int) const
{
    tDeviceData message = record;
    // The version is taken from the data last received from the device, so a caller's record
    // cannot carry a different one into the message.
    message.firmwareVersion = m_deviceData.constData().firmwareVersion;
    return message;
}

int DirectlyConnectedDevice::protocolVersion() const
{
    return m_commandFactory->protocolVersion();
}

RetrieveDeviceDataRequest *DirectlyConnectedDevice::refreshDeviceData()
{
    auto *request = new RetrieveDeviceDataRequest(this);
    connect(request, &BasicRequest::finished, this, &DirectlyConnectedDevice::onDeviceDataReceived);
    request->send();
    return request;
}

// The request is returned unsent, unlike those of the other operations here: the caller connects
// to it and calls send().
SimpleCommandRequest *DirectlyConnectedDevice::switchToFirmwareUpload(bool flag)
{
    auto *request = new SimpleCommandRequest(this, [flag](const AbstractDeviceCommandFactory *factory) {
        return QList<DeviceCommand>{factory->switchToFirmwareUploadCmd(flag)};
    });
    request->retainLocalIp();
    return request;
}

void DirectlyConnectedDevice::setCommunicator(QObject *communicator)
{
    if (communicator == m_communicator)
        return;
    // Cuts every connection from the old communicator to this object, so that its messages no
    // longer arrive beside those of the new one. The pointer is null if the old communicator has
    // already been destroyed.
    if (m_communicator)
        disconnect(m_communicator, nullptr, this, nullptr);
    m_communicator = communicator;
    connectCommunicator();
}

void DirectlyConnectedDevice::setOnline(bool online)
{
    // The signal marks a change, so repeated reports of the same state stay silent.
    if (online == m_online)
        return;
    m_online = online;
    emit onlineStateChanged(this);
}

void DirectlyConnectedDevice::updateAddress(const DeviceAddress &address, int protocolVersion)
{
    // Done before the address is compared, because a new version at an unchanged address would
    // otherwise be lost. The new factory is given the current component count, which the
    // constructor's value of 1 would not reflect.
    if (protocolVersion != m_commandFactory->protocolVersion())
        m_commandFactory = AbstractDeviceCommandFactory::create(protocolVersion, address, m_componentCount, 0);
    if (address == m_address)
        return;
    m_address = address;
    // Needed when the version stayed the same and the old factory is still in use; a factory just
    // created has this address already.
    m_commandFactory->setDeviceAddress(address);
    emit deviceDataChanged(this);
}

void DirectlyConnectedDevice::onPresetListRequestFinished()
{
    // sender() is set while a signal is calling this slot. On a direct call it is null, and the
    // stored list stays as it is.
    const auto *request = qobject_cast<const RetrievePresetListRequest *>(sender());
    if (!request)
        return;
    m_presetList = request->presetList();
    emit retrievedPresetList(this);
}

void DirectlyConnectedDevice::onDeviceDataReceived()
{
    const auto *request = qobject_cast<const RetrieveDeviceDataRequest *>(sender());
    if (!request)
        return;
    // Record and extension are replaced together before the signal, so receivers do not see a new
    // record beside an old extension.
    m_deviceData = request->deviceData();
    m_extension = request->extension(0);
    emit deviceDataChanged(this);
}

void DirectlyConnectedDevice::onNonResponseReceived(BasicHeader header)
{
    // The communicator's signal is not specific to one device, so the id decides whether a message
    // concerns this one.
    if (header.uniqueId() != m_uniqueId)
        return;
    const QByteArray payload = header.payload();
    switch (header.msgType()) {
    case V2DeviceCommandFactory::ActivePresetMsg: {
        // Checked before decode(), which is handed the raw bytes; a longer payload is accepted.
        if (payload.size() < ActivePresetIdRequest::answerSize) {
            qWarning() << "Received presetRecall notification too small" << payload.size();
            return;
        }
        const ActivePresetIdRequest::Answer answer = ActivePresetIdRequest::decode(payload);
        // Takes the same route as the answer to refreshActivePresetId(), so a preset recalled at
        // the device itself shows up without polling.
        applyActivePreset(answer.active, answer.second, answer.dirty);
        return;
    }
    case V2DeviceCommandFactory::MonitoringDataMsg: {
        // The constructor checks the payload against the counts it announces. A message cut short
        // is logged and dropped, so receivers of the signal get valid data.
        const MonitoringData data(payload);
        if (data.isValid())
            emit receivedMonitoringData(this, data, header.component());
        else
            qWarning().noquote() << "Received invalid MonitoringData from" << name();
        return;
    }
    default:
        qDebug() << "Ignoring unsupported non-response:" << header.msgType();
        return;
    }
}
