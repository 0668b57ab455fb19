// The operations of Device that start requests. They live with the requests,
// a layer above Device itself, so that only code linking the requests calls
// them (see device.h).

#include "device.h"

#include "abstractdevicecommandfactory.h"
#include "activepresetidrequest.h"
#include "retrievepresetlistrequest.h"
#include "retrievepresetrequest.h"
#include "simplecommandrequest.h"
#include "submitdevicedatarequest.h"
#include "submitpresetrequest.h"

#include <QDebug>

namespace {

// Request time-outs (only first-generation engines wait by them).
constexpr int eraseTimeout = 20000;
constexpr int recallTimeout = 2000;

} // namespace

// Once the erase has succeeded, the preset list is fetched again, and the active preset after it;
// a failure starts no refresh.
SimpleCommandRequest *Device::eraseFlash()
{
    auto *request = new SimpleCommandRequest(
        this, [](const AbstractDeviceCommandFactory *factory) { return factory->eraseFlashCmds(); });
    request->setTimeout(eraseTimeout);
    connect(request, &BasicRequest::finished, this, &Device::refreshPresetList);
    request->send();
    return request;
}

SimpleCommandRequest *Device::deletePreset(PresetPosition position)
{
    auto *request = new SimpleCommandRequest(this, [position](const AbstractDeviceCommandFactory *factory) {
        return QList<DeviceCommand>{factory->deletePresetCmd(position.slot, position.flag)};
    });
    // The stored list still holds the deleted entry until this refresh has been answered.
    connect(request, &BasicRequest::finished, this, &Device::refreshPresetList);
    request->send();
    return request;
}

SimpleCommandRequest *Device::recallPresetAt(int index, quint8 option)
{
    // The index is turned into a position now, so a list that is refreshed while the request runs
    // does not change which preset is recalled.
    return recallPreset(listedPosition(index), option);
}

SimpleCommandRequest *Device::recallPreset(PresetPosition position, quint8 option)
{
    auto *request = new SimpleCommandRequest(this, [position, option](const AbstractDeviceCommandFactory *factory) {
        return QList<DeviceCommand>{factory->recallPresetCmd(position.slot, option, position.flag)};
    });
    request->setTimeout(recallTimeout);
    // A recall changes which preset is active but not the directory, so the list is not fetched
    // again.
    connect(request, &BasicRequest::finished, this, &Device::refreshActivePresetId);
    request->send();
    return request;
}

RetrievePresetRequest *Device::retrievePreset(PresetPosition position, quint8 component)
{
    return doRetrievePreset(position, component);
}

RetrievePresetRequest *Device::retrieveWorkingPreset(quint8 component)
{
    return doRetrievePreset(PresetPosition::workingPreset(), component);
}

RetrievePresetRequest *Device::retrievePresetAt(int index, quint8 component)
{
    // All components at once take the index in component 0.
    const int listComponent = component == AbstractDeviceCommandFactory::allComponents ? 0 : component;
    // For all components, the position comes from list 0 while the request still carries the
    // all-components value. For component 2, both the lookup and the request use 2.
    return doRetrievePreset(listedPosition(index, listComponent), component);
}

SubmitPresetRequest *Device::submitWorkingPreset(const DevicePreset *preset, bool flag)
{
    SubmitPresetRequest *request = doSubmitPreset(preset, PresetPosition(PresetPosition::workingSlot, flag));
    // After the upload, what the device runs may no longer match the stored preset it was recalled
    // from.
    connect(request, &BasicRequest::finished, this, &Device::markActivePresetDirty);
    return request;
}

SubmitPresetRequest *Device::overwritePreset(const DevicePreset *preset, PresetPosition position)
{
    SubmitPresetRequest *request = doSubmitPreset(preset, position);
    // Overwriting the stored copy of the active preset leaves the running one as it was, so the
    // two may now differ. The test is made when the upload starts, not when it ends, and an
    // already dirty preset needs no second mark.
    if (!m_dirty && m_activePosition && *m_activePosition == position)
        connect(request, &BasicRequest::finished, this, &Device::markActivePresetDirty);
    return request;
}

SubmitPresetRequest *Device::overwritePresetAt(int index, const DevicePreset *preset)
{
    return overwritePreset(preset, listedPosition(index));
}

SubmitPresetRequest *Device::submitNewPreset(const DevicePreset *preset, bool flag)
{
    const std::optional<quint8> slot = freeSlot(flag);
    if (!slot) {
        qWarning() << "No free preset slot left for flag" << flag << "on" << name();
        // The caller gets a request object here too, rather than null, and can handle it as on the
        // normal path. It is invalidated before send(), and no position is scheduled for it.
        auto *request = new SubmitPresetRequest(this, preset, PresetPosition::workingPreset());
        request->invalidate();
        request->send();
        return request;
    }
    const PresetPosition position(*slot, flag);
    // Recorded before the upload starts and kept until the cleanup that follows a refreshed list,
    // as the directory does not show the new preset before then.
    m_scheduledPositions.insert(position);
    SubmitPresetRequest *request = doSubmitPreset(preset, position);
    connect(request, &BasicRequest::finished, this, [this, position] { onNewPresetUploaded(position); });
    // A failed upload takes the same path as a finished one, so its position does not stay
    // scheduled without an end; the refreshed list tells what the device really holds.
    connect(request, &BasicRequest::failed, this, [this, position] { onNewPresetUploaded(position); });
    return request;
}

void Device::onNewPresetUploaded(PresetPosition position)
{
    // Inserted before the refresh is started, so the cleanup at its end already finds this
    // position.
    m_uploadedPositions.insert(position);
    RetrievePresetListRequest *request = refreshPresetList();
    // Qt calls slots in the order they were connected. The handler that stores the new list is
    // connected when the request is made, so the cleanup runs after it.
    if (request)
        connect(request, &BasicRequest::finished, this, &Device::cleanUpScheduledPosOnDevices);
}

SubmitDeviceDataRequest *Device::submitDeviceData(const DeviceData &deviceData)
{
    // An empty extension and false for itemsOnly: the whole record is written.
    return doSubmitDeviceData(deviceData, QByteArray(), false);
}

SubmitDeviceDataRequest *Device::submitDeviceDataExtension(const QByteArray &extension)
{
    // With itemsOnly set, DirectlyConnectedDevice sends the extension alone; the current record is
    // passed just to fill the parameter.
    return doSubmitDeviceData(deviceData(), extension, true);
}

RetrievePresetListRequest *Device::refreshPresetList()
{
    RetrievePresetListRequest *request = retrievePresetList();
    // The result can be null, in which case nothing was sent and the active preset is not asked
    // for. Otherwise the active preset is fetched after the list has arrived, not alongside it.
    if (request)
        connect(request, &BasicRequest::finished, this, &Device::refreshActivePresetId);
    return request;
}

void Device::refreshActivePresetId()
{
    ActivePresetIdRequest *request = retrieveActivePresetId();
    if (!request)
        return;
    // The request is the sender of this signal, so it still exists when the lambda reads the
    // answer from it. The answer ends in applyActivePreset(), as does a notification that the
    // device sends unasked.
    connect(request, &BasicRequest::finished, this, [this, request] {
        applyActivePreset(request->activePosition(), request->secondPosition(), request->isDirty());
    });
}
