/*
 * Saves and restores presets through chains of asynchronous requests. The download runs one
 * request at a time, each finished one starting the next, while a restore starts all its uploads
 * together and counts them off as they finish. Both share m_tasksLeft, where -1 marks a restore
 * that has failed. A restore takes its count from m_total, which download sets, so the download
 * has to come first.
 */
#include "presetbackup.h"

#include "abstractdevicecommandfactory.h"
#include "device.h"
#include "devicepreset.h"
#include "retrievepresetrequest.h"
#include "submitpresetrequest.h"

#include <QTimer>
#include <QtDebug>

PresetBackup::PresetBackup(QObject *parent)
    : QObject(parent)
{
}

PresetBackup::~PresetBackup() = default;

bool PresetBackup::isEmpty() const
{
    // While the working preset is still on its way the tasks left keep this false.
    return !m_workingPreset && m_tasksLeft == 0;
}

void PresetBackup::download(Device *device, unsigned char component)
{
    m_device = device;
    m_component = component;
    const DevicePresetList list = device->presetList();
    const int listComponent = component == AbstractDeviceCommandFactory::allComponents ? 0 : component;
    // A list that was read but has no entries gives 0, and the working preset alone is saved; -1
    // stands for an unread list.
    const int presets = list.isFilled() ? list.count(listComponent) : -1;
    if (presets < 0) {
        // Index 0 of an unread list is no position at all.
        qWarning() << "Cannot back up the presets of" << device->name() << "before its preset list has been read";
        // Deferred, so that the caller has returned from download before the signal arrives.
        QTimer::singleShot(0, this, &PresetBackup::downloadFailed);
        return;
    }
    // One task more than the directory has entries, for the working preset: 12 entries make 13
    // tasks.
    m_total = presets + 1;
    m_tasksLeft = m_total;
    RetrievePresetRequest *request = device->retrieveWorkingPreset(component);
    m_downloadConnections << connect(request, &BasicRequest::finished, this, [this, request] {
        m_workingPreset = request->preset();
        if (m_workingPreset)
            m_workingPreset->setParent(this);
        --m_tasksLeft;
        downloadNext();
    });
    watch(request);
}

void PresetBackup::downloadNext()
{
    // Checked before the device pointer, so a device that goes away after its last preset does not
    // spoil a complete backup.
    if (m_tasksLeft == 0) {
        emit downloadFinished();
        return;
    }
    if (!m_device) {
        qWarning() << "The device went away during the preset backup";
        emit downloadFailed();
        return;
    }
    // The number of presets stored so far serves as the next index: with entries 0 to 2 stored,
    // entry 3 is read.
    RetrievePresetRequest *request = m_device->retrievePresetAt(m_presets.size(), m_component);
    m_downloadConnections << connect(request, &BasicRequest::finished, this, [this, request] {
        if (DevicePreset *preset = request->preset()) {
            preset->setParent(this);
            m_presets << preset;
        }
        --m_tasksLeft;
        downloadNext();
    });
    watch(request);
}

// A failed request is passed on as downloadFailed and does not reach downloadNext, so the chain
// ends there.
void PresetBackup::watch(BasicRequest *request)
{
    m_downloadConnections << connect(request, &BasicRequest::failed, this, &PresetBackup::downloadFailed);
    m_downloadConnections << connect(request, &BasicRequest::progressed, this, &PresetBackup::onRequestProgressed);
}

void PresetBackup::onRequestProgressed(double progress)
{
    // Finished tasks plus the running one's fraction: with 4 tasks, 3 of them left and progress
    // 0.5, this gives 1.5 / 4 = 0.375. The check keeps a zero total out of the division.
    if (m_total > 0)
        emit operationProgressed((m_total - m_tasksLeft + progress) / m_total);
}

void PresetBackup::restore(Device *device)
{
    restoreInternal(device, true);
}

void PresetBackup::restoreInternal(Device *device, bool overwrite)
{
    m_tasksLeft = m_total;
    if (!m_workingPreset) {
        qWarning() << "Nothing to restore: no preset has been downloaded";
        m_tasksLeft = -1;
        QTimer::singleShot(0, this, &PresetBackup::restoreFailed);
        return;
    }
    const auto start = [this](SubmitPresetRequest *request) {
        m_runningUploads << request;
        connect(request, &BasicRequest::finished, this, [this, request] { onUpload(request); });
        connect(request, &BasicRequest::failed, this, &PresetBackup::onUploadFailed);
        connect(request, &BasicRequest::progressed, this, &PresetBackup::onRequestProgressed);
    };
    start(device->submitWorkingPreset(m_workingPreset, false));
    const DevicePresetList list = device->presetList();
    const int listed = list.isFilled() ? list.count(0) : -1;
    qDebug() << "Before restore:" << listed << "Presets in device library.";
    // With 5 stored presets and 3 listed, presets 0 to 2 overwrite and 3 and 4 are added. An
    // unread list counts as -1, so all are added.
    for (int i = 0; i < m_presets.size(); ++i) {
        if (overwrite && i < listed)
            start(device->overwritePresetAt(i, m_presets.at(i)));
        else
            start(device->submitNewPreset(m_presets.at(i), false));
    }
}

void PresetBackup::onUpload(BasicRequest *request)
{
    m_runningUploads.removeAll(request);
    // An upload that finishes after another has failed must not count down from -1 or report
    // success.
    if (m_tasksLeft < 0) {
        qDebug() << "One preset has been restored, but another operation had already failed.";
        return;
    }
    if (--m_tasksLeft == 0)
        emit restoreFinished();
}

void PresetBackup::onUploadFailed(BasicRequest::FailureReason reason)
{
    qDebug() << "Preset upload failed. Reason" << reason << ", tasks left" << m_tasksLeft;
    if (m_tasksLeft < 0)
        return;
    // Set before the aborts below: if an abort makes its request report a failure, the check above
    // returns and restoreFailed is emitted just once.
    m_tasksLeft = -1;
    // The loop runs over a copy, because handlers called during an abort may change the member
    // list.
    const QList<QPointer<BasicRequest>> running = m_runningUploads;
    m_runningUploads.clear();
    for (const QPointer<BasicRequest> &upload : running) {
        if (upload)
            upload->abort();
    }
    emit restoreFailed();
}
