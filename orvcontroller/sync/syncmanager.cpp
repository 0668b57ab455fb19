/*
 * Turns requests from the controller window into device requests and folds their outcomes,
 * together with the live synchroniser's and the pulser's states, into four sub-states that
 * linkState() merges. An operation typically marks its sub-state LinkSynchronizing, and handlers
 * on the request's finished and failed signals settle it later, so the methods return before the
 * device has answered. Preset recalls are the exception: their success has no handler here, and
 * the preset link settles when the device's report leads to resyncPreset(). The silent recall
 * timer links the two sides: uploads of the window's own preset start it, and resyncPreset()
 * consults it to skip a needless read.
 */
#include "syncmanager.h"

#include "device.h"
#include "devicedataextension.h"
#include "devicepreset.h"
#include "directlyconnecteddevice.h"
#include "plaintextprompt.h"
#include "retrievepresetrequest.h"
#include "simplecommandrequest.h"
#include "submitdevicedatarequest.h"
#include "submitpresetrequest.h"
#include "treeitemdescription.h"
#include "userpresetcontext.h"
#include "userpresetsync.h"

#include <QDebug>
#include <QTimer>
#include <QtEndian>

namespace {

// Every preset operation reads the base preset of all components at once.
constexpr quint8 allComponents = 254;
// Second argument of a recall. The plain value is used where the window must afterwards read the
// preset back, the silent one where the device recalls what the window has just uploaded.
constexpr quint8 plainRecall = 0;
constexpr quint8 silentRecall = 1;
// The input selection item's last byte has no meaning; devices expect 4.
constexpr char inputItemReserved = 4;
// Mute is the lowest bit of the second 16-bit field in the master gain item.
constexpr quint16 muteBit = 0x0001;

} // namespace

SyncManager::SyncManager(DevicePreset *preset, Device *device, ConnectionPulser *pulser, QObject *parent)
    : QObject(parent)
    , m_device(device)
    , m_preset(preset)
    , m_pulser(pulser)
    , m_liveSyncer(new LiveSyncer(preset, device, this))
    , m_masterGainTimer(new QTimer(this))
    , m_silentRecallPendingTimer(new QTimer(this))
{
    m_masterGainTimer->setSingleShot(true);
    m_masterGainTimer->setInterval(masterGainDebounce);
    // Needs the gain timer to exist, since it asks whether a change is waiting. Signals emitted
    // from here reach nobody yet; the creator reads the initial values through the getters.
    onDeviceDataChanged();
    connect(m_masterGainTimer, &QTimer::timeout, this, &SyncManager::sendMasterGain);

    connect(m_liveSyncer, &LiveSyncer::syncStateChanged, this, &SyncManager::onSyncStateChanged);
    connect(m_liveSyncer, &LiveSyncer::syncProgressed, this, &SyncManager::syncProgressed);
    if (device)
        connect(device, &Device::deviceDataChanged, this, &SyncManager::onDeviceDataChanged);
    // The signal tells only of later changes, so the pulser's present state is taken over by hand.
    if (pulser) {
        connect(pulser, &ConnectionPulser::connectionStateChanged, this, &SyncManager::onConnectionStateChanged);
        onConnectionStateChanged(pulser->connectionState());
    } else {
        // m_connectionLink starts as LinkInSync; with no pulser to vouch for the connection, that
        // must not stand.
        setConnectionLink(LinkOutOfSync);
    }

    m_silentRecallPendingTimer->setSingleShot(true);
    m_silentRecallPendingTimer->setInterval(silentRecallWindow);
    // The timeout only logs. What ends the window is that isActive() turns false, which
    // resyncPreset() checks.
    connect(m_silentRecallPendingTimer, &QTimer::timeout, this,
            [] { qDebug() << "SilentRecallPendingTimer went into timeout..."; });
}

SyncManager::~SyncManager() = default;

// One LinkOutOfSync decides at once, while LinkSynchronizing is only remembered because a later
// entry may still be worse. For example, in sync, synchronizing, in sync, out of sync gives
// LinkOutOfSync; with the last one in sync it gives LinkSynchronizing.
int SyncManager::linkState() const
{
    const int links[] = {m_inputLink, m_masterGainLink, m_presetLink, m_connectionLink};
    int state = LinkInSync;
    for (int link : links) {
        if (link == LinkOutOfSync)
            return LinkOutOfSync;
        if (link != LinkInSync)
            state = LinkSynchronizing;
    }
    return state;
}

// Null once the device has been destroyed, as the QPointer clears itself.
Device *SyncManager::device() const
{
    return m_device;
}

bool SyncManager::isSilentRecallPending() const
{
    return m_silentRecallPendingTimer->isActive();
}

bool SyncManager::isMasterGainPending() const
{
    return m_masterGainTimer->isActive();
}

// The value is stored before the signal, so a receiver that calls linkState() sees the new state.
// The signal compares sub-states, not the merged state: an input going from synchronizing to in
// sync is announced even while the connection keeps the result at LinkOutOfSync.
void SyncManager::setLink(int &link, int state)
{
    if (link == state)
        return;
    link = state;
    emit linkStateChanged();
}

void SyncManager::setInputLink(int state)
{
    setLink(m_inputLink, state);
}

void SyncManager::setMasterGainLink(int state)
{
    setLink(m_masterGainLink, state);
}

void SyncManager::setPresetLink(int state)
{
    setLink(m_presetLink, state);
}

void SyncManager::setConnectionLink(int state)
{
    setLink(m_connectionLink, state);
}

// Failure handlers may run after the device has gone; they then get an empty name instead of a
// null access.
QString SyncManager::deviceName() const
{
    return m_device ? m_device->name() : QString();
}

void SyncManager::reportFailure(const QString &title, const QString &text) const
{
    // The texts name the device, whose name may hold anything, markup included.
    askPlainText(nullptr, QMessageBox::Critical, title, text);
}

void SyncManager::resync()
{
    resyncDeviceData();
    resyncPreset();
}

// A null device also ends in the warning branch, because qobject_cast returns null for it.
void SyncManager::resyncDeviceData()
{
    emit syncProgressed(0);
    if (auto *direct = qobject_cast<DirectlyConnectedDevice *>(m_device.data()))
        direct->refreshDeviceData();
    else
        qWarning().noquote() << "Cannot force device data reload for" << deviceName();
    if (m_pulser && !m_pulser->isConnected())
        m_pulser->startPulsing(pulsePeriod, connectionTimeout);
}

// One silent recall excuses one report. If the window opens at 0 ms and a report comes at 200 ms,
// the read is skipped and the window closed; a second report at 300 ms, or a first one at 600 ms,
// starts a full resync.
void SyncManager::resyncPreset()
{
    if (!m_silentRecallPendingTimer->isActive()) {
        m_liveSyncer->resync();
        return;
    }
    qDebug() << "Silent recall was pending - omitting resync!";
    m_silentRecallPendingTimer->stop();
    setPresetLink(LinkInSync);
}

// Success is not handled here: the link stays LinkSynchronizing until the device's report of its
// new active preset brings a resync.
void SyncManager::recallPreset(int index)
{
    if (!m_device)
        return;
    setPresetLink(LinkSynchronizing);
    SimpleCommandRequest *request = m_device->recallPresetAt(index, plainRecall);
    connect(request, &BasicRequest::failed, this, [this](BasicRequest::FailureReason reason) {
        setPresetLink(LinkOutOfSync);
        reportFailure(tr("Failed Recalling Preset"),
                      tr("An error occurred when trying to recall preset: %1")
                          .arg(BasicRequest::failureReasonText(reason)));
    });
}

// The caller must have started the window already. Stopping it on failure matters because a report
// arriving shortly afterwards, from another cause, would otherwise be taken for this recall and
// mark the preset in sync.
void SyncManager::recallSilently(SimpleCommandRequest *request)
{
    connect(request, &BasicRequest::failed, this, [this](BasicRequest::FailureReason reason) {
        // No report of a new active preset will come: the window closes, and
        // what the device runs is not known for certain.
        m_silentRecallPendingTimer->stop();
        setPresetLink(LinkOutOfSync);
        reportFailure(tr("Failed Recalling Preset"),
                      tr("An error occurred when trying to recall preset: %1")
                          .arg(BasicRequest::failureReasonText(reason)));
    });
}

void SyncManager::overwriteCurrentPreset()
{
    if (!m_device)
        return;
    setPresetLink(LinkSynchronizing);
    const std::optional<PresetPosition> position = m_device->activePosition();
    // Only a user preset may be overwritten by the user preset: a factory
    // preset or the working position would lose what the designer stored.
    if (!position || !position->flag) {
        qWarning().noquote() << "Not overwriting" << deviceName() << ": its active preset is no user preset";
        setPresetLink(LinkOutOfSync);
        reportFailure(tr("Failed Uploading User Preset"), tr("The preset could not be uploaded to %1.").arg(deviceName()));
        return;
    }
    SubmitPresetRequest *request = m_device->overwritePreset(m_preset, *position);
    connect(request, &BasicRequest::finished, this, [this] {
        if (!m_device)
            return;
        // Opened before the recall is issued, so that the window is already running when the
        // device reports its active preset.
        m_silentRecallPendingTimer->start();
        recallSilently(m_device->recallPresetAt(m_device->activePresetIndex(), silentRecall));
    });
    connect(request, &BasicRequest::failed, this, [this](BasicRequest::FailureReason reason) {
        qDebug().noquote() << "Failed overwriting preset to" << deviceName() << ":" << int(reason);
        setPresetLink(LinkOutOfSync);
        reportFailure(tr("Failed Uploading User Preset"), tr("The preset could not be uploaded to %1.").arg(deviceName()));
    });
}

void SyncManager::submitCurrentAsNewPreset(const QString &name)
{
    if (!m_device)
        return;
    // The name is written into the window's own preset, not a copy, and stays there if the upload
    // fails.
    m_preset->setValue(TreeItemAddress{QStringLiteral("device"), QStringLiteral("name")}, name);
    SubmitPresetRequest *request = m_device->submitNewPreset(m_preset, true);
    connect(request, &BasicRequest::finished, this, [this, request] {
        if (!m_device)
            return;
        m_silentRecallPendingTimer->start();
        // The slot is chosen during the upload, so the position is asked of the request only once
        // it has finished.
        recallSilently(m_device->recallPreset(request->position(), silentRecall));
    });
    connect(request, &BasicRequest::failed, this, [this](BasicRequest::FailureReason reason) {
        qDebug().noquote() << "Failed uploading preset to" << deviceName() << ":" << int(reason);
        setPresetLink(LinkOutOfSync);
        reportFailure(tr("Failed Uploading User Preset"), tr("The preset could not be uploaded to %1.").arg(deviceName()));
    });
}

// Runs as a chain of requests: read the base preset the import refers to, attach it through a
// context, upload, then recall. Each step starts in the finished handler of the one before, and a
// failure at any step goes through the shared fail lambda.
void SyncManager::submitNewUserPreset(std::unique_ptr<DevicePreset> preset)
{
    if (!m_device || !preset)
        return;
    setPresetLink(LinkSynchronizing);
    // Kept as a child until the upload and its recall have ended: the upload
    // reads it when it is sent, after this call has returned.
    QPointer<DevicePreset> imported = preset.release();
    // As a child, the preset is also deleted if the manager goes away before the chain has ended.
    imported->setParent(this);
    // May run twice, after the upload and again if the recall fails. That is harmless: the
    // QPointer is null once the preset is gone, and a repeated deleteLater() on a living object
    // has no further effect.
    const auto release = [imported] {
        if (imported)
            imported->deleteLater();
    };
    const auto fail = [this, release](const QString &title, const QString &text) {
        setPresetLink(LinkOutOfSync);
        release();
        reportFailure(title, text);
    };

    RetrievePresetRequest *read = m_device->retrievePreset(Orv::basePresetReference(imported), allComponents);
    connect(read, &BasicRequest::failed, this, [this, fail](BasicRequest::FailureReason reason) {
        qWarning().noquote() << "Failed obtaining base preset from" << deviceName() << ":" << int(reason);
        fail(tr("Failed Uploading Imported Preset"),
             tr("The base preset could not be obtained from \"%1\".").arg(deviceName()));
    });
    connect(read, &BasicRequest::finished, this, [this, read, imported, release, fail] {
        if (!m_device || !imported) {
            release();
            return;
        }
        auto *context = new UserPresetContext(imported);
        DevicePreset *base = read->preset();
        // Detached from its parent first, so that the unique_ptr handed to the context is the sole
        // owner and the base preset outlives the read request.
        base->setParent(nullptr);
        context->setBasePreset(std::unique_ptr<DevicePreset>(base));
        imported->setContext(context);

        SubmitPresetRequest *upload = m_device->submitNewPreset(imported, true);
        connect(upload, &BasicRequest::failed, this, [this, fail](BasicRequest::FailureReason reason) {
            qDebug().noquote() << "Failed uploading new preset to" << deviceName() << ":" << int(reason);
            fail(tr("Failed Uploading Imported Preset"), tr("The preset could not be uploaded to %1.").arg(deviceName()));
        });
        connect(upload, &BasicRequest::finished, this, [this, upload, release, fail] {
            // The recall needs only the uploaded position, so the preset can go now, whether or
            // not the device still exists.
            release();
            if (!m_device)
                return;
            // A plain recall, because the window still holds its former preset and has to read the
            // new one from the device.
            SimpleCommandRequest *recall = m_device->recallPreset(upload->position(), plainRecall);
            connect(recall, &BasicRequest::failed, this, [this, fail](BasicRequest::FailureReason reason) {
                fail(tr("Failed Recalling New Preset"),
                     tr("An error occurred when trying to recall the new preset: %1")
                         .arg(BasicRequest::failureReasonText(reason)));
            });
        });
    });
}

void SyncManager::selectInput(Orv::UserInputType input)
{
    if (!m_device)
        return;
    // Stored before the device confirms. If device data naming this input arrives in between,
    // onDeviceDataChanged() sees no difference and does not emit the change a second time.
    m_userInput = input;
    QByteArray data(2, '\0');
    data[0] = char(quint8(input));
    data[1] = inputItemReserved;
    SubmitDeviceDataRequest *request =
        m_device->submitDeviceDataExtension(ExtensionItem::make(ExtensionItem::InputSelection, data));
    setInputLink(LinkSynchronizing);
    connect(request, &BasicRequest::finished, this, [this, input] {
        setInputLink(LinkInSync);
        emit userInputChanged(input);
    });
    connect(request, &BasicRequest::failed, this, [this](BasicRequest::FailureReason reason) {
        setInputLink(LinkOutOfSync);
        reportFailure(tr("Failed Selecting Input"), tr("An error occurred when trying to select input: %1")
                                                        .arg(BasicRequest::failureReasonText(reason)));
    });
}

// A running timer is not restarted, so a long drag of the control keeps sending instead of waiting
// for it to rest. Calls at 0, 40 and 90 ms give one request at 100 ms with the values from 90 ms;
// a call at 130 ms gives the next at 230 ms.
void SyncManager::setMasterGain(double gain, bool mute)
{
    m_masterGain = gain;
    m_masterMute = mute;
    if (m_masterGainTimer->isActive())
        return;
    setMasterGainLink(LinkSynchronizing);
    m_masterGainTimer->start();
}

QByteArray SyncManager::masterGainItem() const
{
    // The gain travels in the unit of the preset's "gain" element (tenths of
    // a dB above -80 dB). A gain outside the element's range would wrap
    // around in the 16-bit field, so it is held to the range.
    quint16 raw = 0;
    if (const TreeItemDescription *gain = m_preset->itemDescription(QStringLiteral("gain"))) {
        const double dB = qBound(gain->min(), m_masterGain, gain->max());
        // Bounded again before the cast, since narrowing to 16 bits would wrap. In the unit
        // described above, -20 dB becomes (-20 + 80) * 10 = 600.
        raw = quint16(qBound(0, gain->binaryValueFromVariant(dB), 0xFFFF));
    } else {
        qWarning() << "The user preset has no gain element; sending the lowest master gain";
    }
    QByteArray data(4, '\0');
    // Both fields are little-endian whatever the host's byte order: 600 is 0x0258 and goes out as
    // 58 02, followed by 01 00 when muted or 00 00 when not.
    qToLittleEndian<quint16>(raw, data.data());
    qToLittleEndian<quint16>(m_masterMute ? muteBit : 0, data.data() + 2);
    return ExtensionItem::make(ExtensionItem::MasterGain, data);
}

// The item is built at this moment from the stored values, which is how the last call of a burst
// wins.
void SyncManager::sendMasterGain()
{
    if (!m_device)
        return;
    SubmitDeviceDataRequest *request = m_device->submitDeviceDataExtension(masterGainItem());
    setMasterGainLink(LinkSynchronizing);
    connect(request, &BasicRequest::finished, this, [this] { setMasterGainLink(LinkInSync); });
    connect(request, &BasicRequest::failed, this, [this](BasicRequest::FailureReason reason) {
        setMasterGainLink(LinkOutOfSync);
        reportFailure(tr("Failed Sending Master Gain"), tr("An error occurred when trying to send Master Gain: %1")
                                                            .arg(BasicRequest::failureReasonText(reason)));
    });
}

// The outcome returns through onSyncStateChanged(), not from this call.
void SyncManager::submitPreset()
{
    m_liveSyncer->submitPreset();
}

void SyncManager::sendBrokenMsg()
{
    m_liveSyncer->sendBrokenMsg();
}

void SyncManager::onDeviceDataChanged()
{
    if (!m_device)
        return;
    // While a debounced change waits, the device still reports the old
    // values: taking them would make the control jump back.
    if (!m_masterGainTimer->isActive()) {
        const QPair<double, bool> gainAndMute = Orv::gainAndMuteForDevice(m_device, *m_preset->description());
        // The signal is emitted only for a real difference, so repeated device data with equal
        // values does not disturb the controls.
        if (gainAndMute.first != m_masterGain || gainAndMute.second != m_masterMute) {
            m_masterGain = gainAndMute.first;
            m_masterMute = gainAndMute.second;
            emit masterGainChanged(m_masterGain, m_masterMute);
        }
        // Set even if nothing differed, since the stored values now match the device's. It is
        // skipped while a change waits, leaving the link at LinkSynchronizing.
        setMasterGainLink(LinkInSync);
    }
    const Orv::UserInputType input = Orv::userInputForDevice(m_device);
    if (input != m_userInput) {
        m_userInput = input;
        emit userInputChanged(input);
    }
    setInputLink(LinkInSync);
}

void SyncManager::onConnectionStateChanged(ConnectionPulser::ConnectionState state)
{
    switch (state) {
    case ConnectionPulser::Off:
        setConnectionLink(LinkOutOfSync);
        break;
    case ConnectionPulser::Pulsing:
        setConnectionLink(LinkSynchronizing);
        break;
    case ConnectionPulser::Connected:
        setConnectionLink(LinkInSync);
        break;
    }
}

// Synchronizing and ChangesPending give the same link value, but only the former emits
// presetSyncStarted(); otherwise the overlay would cover the window on ordinary live edits.
void SyncManager::onSyncStateChanged(LiveSyncer::State state)
{
    switch (state) {
    case LiveSyncer::NotInSync:
        setPresetLink(LinkOutOfSync);
        break;
    case LiveSyncer::Synchronizing:
        setPresetLink(LinkSynchronizing);
        emit presetSyncStarted();
        break;
    case LiveSyncer::InSync:
        setPresetLink(LinkInSync);
        break;
    case LiveSyncer::ChangesPending:
        setPresetLink(LinkSynchronizing);
        break;
    }
}
