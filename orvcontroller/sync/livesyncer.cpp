/*
 * Keeps a device in step with an edited preset. Changed addresses collect in a queue until a
 * single-shot timer sends them, one request of live commands per address, and the outcome of those
 * requests moves the state between pending, in sync and not in sync. Two whole-preset runs stand
 * beside this: a resync that reads the working preset and then its base preset from the device,
 * and an upload of the preset to it. Each run takes a new generation number, and the handlers of
 * an older run compare theirs with it, so a late reply cannot change the state of a newer run.
 */
#include "livesyncer.h"

#include "abstractdevicecommandfactory.h"
#include "device.h"
#include "devicepreset.h"
#include "retrievepresetrequest.h"
#include "simplecommandrequest.h"
#include "submitpresetrequest.h"
#include "userpresetcontext.h"
#include "userpresetsync.h"
#include "v2devicecommandfactory.h"
#include "zevexception.h"

#include <QDebug>
#include <QTimer>

namespace {

// Text for log messages only: slot 3 with the flag set reads "(3, 1)".
QString positionText(const std::optional<PresetPosition> &position)
{
    if (!position)
        return QStringLiteral("(none)");
    return QStringLiteral("(%1, %2)").arg(position->slot).arg(position->flag ? 1 : 0);
}

// The explicit optional selects the overload above; passing the bare position would call this
// function again without end.
QString positionText(PresetPosition position)
{
    return positionText(std::optional<PresetPosition>(position));
}

} // namespace

LiveSyncer::LiveSyncer(DevicePreset *preset, Device *device, QObject *parent)
    : QObject(parent)
    , m_preset(preset)
    , m_device(device)
    , m_context(new UserPresetContext(this))
    , m_syncTimer(new QTimer(this))
{
    // Queued connections copy their arguments by registered type, so the state has to be known to
    // the meta-type system before syncStateChanged can cross one.
    qRegisterMetaType<LiveSyncer::State>("LiveSyncer::State");
    m_context->updateUserAmp(device);
    m_preset->setContext(m_context);
    m_syncTimer->setSingleShot(true);
    // A coarse timer may fire 5 % early or late; a batch should leave at its
    // 120 ms, not 114 or 126.
    m_syncTimer->setTimerType(Qt::PreciseTimer);
    m_syncTimer->setInterval(batchInterval);
    connect(m_preset, &DevicePreset::valueChanged, this, &LiveSyncer::enqueueLiveCmdIfNeeded);
    connect(m_syncTimer, &QTimer::timeout, this, &LiveSyncer::syncAllDirtyAddrs);
}

// The context is a child of this object and dies with it, so the preset must let go of it first. A
// different context installed in the meantime is left in place.
LiveSyncer::~LiveSyncer()
{
    // Requests still on their way end without us; their handlers are bound
    // to this object and go with it.
    if (m_preset && m_preset->context() == m_context)
        m_preset->setContext(nullptr);
}

DevicePreset *LiveSyncer::preset() const
{
    return m_preset;
}

// A request that was deleted leaves a null pointer in the list, so the list's size could exceed
// the number of requests still open.
int LiveSyncer::pendingRequestCount() const
{
    int count = 0;
    for (const QPointer<SimpleCommandRequest> &request : m_pendingRequests) {
        if (request)
            ++count;
    }
    return count;
}

bool LiveSyncer::isBatchTimerActive() const
{
    return m_syncTimer->isActive();
}

// Signals real changes only, and stores the new state first so that a slot reading it back sees
// the value it was sent.
void LiveSyncer::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit syncStateChanged(state);
}

void LiveSyncer::enqueueLiveCmdIfNeeded(const TreeItemAddress &address)
{
    // During a resync updateBasePreset() rewrites this same preset from the device's data; changes
    // reported then must not go back to the device as live commands.
    if (m_state == NotInSync || m_state == Synchronizing)
        return;
    if (!Orv::isLiveAddress(address))
        return;
    qDebug().noquote() << address.toString() << "changed";
    // Only the address is queued, not the value, which is looked up in the preset at sending time.
    // Ten moves of one slider within a batch thus become one entry that sends the last position.
    if (!m_dirtyAddrs.contains(address))
        m_dirtyAddrs.append(address);
    setState(ChangesPending);
    // Not restarted by later changes: a batch leaves 120 ms after its first.
    if (!m_syncTimer->isActive())
        m_syncTimer->start();
}

void LiveSyncer::syncAllDirtyAddrs()
{
    if (!m_preset) {
        m_dirtyAddrs.clear();
        return;
    }
    while (!m_dirtyAddrs.isEmpty()) {
        // Taken off before the search below, which must see only the addresses still waiting
        // behind this one.
        const TreeItemAddress address = m_dirtyAddrs.takeFirst();

        const TreeItemAddress parent = address.parentAddress();
        bool delayRecompute = false;
        // For an address directly under an "eq" element, looks for further queued changes of the
        // same element. With two of them waiting, the first is sent with delayRecompute true and
        // the second, with nothing left behind it, with false.
        if (!parent.isEmpty() && parent.lastTag() == QLatin1String("eq")) {
            for (const TreeItemAddress &queued : qAsConst(m_dirtyAddrs)) {
                if (queued.startsWith(parent)) {
                    delayRecompute = true;
                    break;
                }
            }
        }

        // The element may be gone since it changed (a band or output the
        // window removed meanwhile): nothing to send, and nothing may throw
        // out of the timer's slot.
        QVector<Orv::LiveCmd> cmds;
        try {
            if (m_preset->hasItem(address))
                cmds = Orv::liveCmdsForAddress(address, m_preset, delayRecompute);
            else
                qWarning().noquote() << "Dropping change of" << address.toString() << ": the element is gone";
        } catch (const std::exception &failure) {
            qWarning().noquote() << "Dropping change of" << address.toString() << ":" << failure.what();
            cmds.clear();
        }
        // An address that yields no commands is skipped on its own; the rest of the batch still
        // goes out.
        if (cmds.isEmpty())
            continue;

        qDebug().noquote() << "Sending cmd for" << address.toString() << "delayRecompute=" << delayRecompute
                           << "...";
        sendLiveCmds(cmds);
    }
}

// Packs all given commands into one request, so they finish or fail together.
void LiveSyncer::sendLiveCmds(const QVector<Orv::LiveCmd> &cmds)
{
    if (cmds.isEmpty())
        return;
    if (!m_device) {
        qWarning().noquote() << "No device to send" << Orv::liveCmdsToString(cmds) << "to";
        return;
    }
    // Repeated here for callers that bypass the queue: onLiveRequestFinished() returns to InSync
    // only from ChangesPending.
    setState(ChangesPending);

    QByteArray records;
    records.reserve(cmds.size() * Orv::LiveCmd::size);
    for (const Orv::LiveCmd &cmd : cmds)
        records.append(cmd.toByteArray());

    // The lambda holds its own copy of the records and so does not depend on this function's
    // locals.
    auto *request = new SimpleCommandRequest(m_device, [records](const AbstractDeviceCommandFactory *factory) {
        // Live commands exist in the second generation only; a device without
        // it gets no command and the request fails.
        const auto *v2 = dynamic_cast<const V2DeviceCommandFactory *>(factory);
        if (!v2)
            return QList<DeviceCommand>();
        // No block data: the records follow the header without a size word.
        return QList<DeviceCommand>{v2->createCommand(V2DeviceCommandFactory::header(
            V2DeviceCommandFactory::LiveCommand, {BasicHeader::EXP}, liveComponent, records))};
    });
    // Listed and connected before send(), so that a request ending at once is still found and
    // removed by its handler.
    m_pendingRequests.append(request);
    connect(request, &BasicRequest::finished, this, [this, request, cmds] { onLiveRequestFinished(request, cmds); });
    connect(request, &BasicRequest::failed, this,
            [this, request, cmds](BasicRequest::FailureReason reason) { onLiveRequestFailed(request, cmds, reason); });
    request->send();
}

void LiveSyncer::onLiveRequestFinished(SimpleCommandRequest *request, const QVector<Orv::LiveCmd> &cmds)
{
    qDebug().noquote() << Orv::liveCmdsToString(cmds) << "finished";
    // Must come before the count below, or the request that just finished would count as pending
    // itself and hold back InSync.
    m_pendingRequests.removeAll(request);
    // Only live traffic ends in sync: a resync or upload that runs decides
    // itself, and after a failure the device state is unknown.
    if (pendingRequestCount() == 0 && m_state == ChangesPending)
        setState(InSync);
    if (m_device)
        m_device->markActivePresetDirty();
}

// One failed request gives up all live traffic: the other open requests are aborted and the queued
// changes dropped.
void LiveSyncer::onLiveRequestFailed(SimpleCommandRequest *request, const QVector<Orv::LiveCmd> &cmds, int reason)
{
    qDebug().noquote() << Orv::liveCmdsToString(cmds) << "FAILED, reason:" << reason;
    m_pendingRequests.removeAll(request);
    // The aborts below end here again, one per request; the loop that
    // aborts them already does the rest.
    if (m_aborting)
        return;
    abortPendingCmds();
    // A resync or upload that runs supersedes live traffic: its own outcome
    // decides the state.
    if (m_state != Synchronizing)
        setState(NotInSync);
}

void LiveSyncer::abortPendingCmds()
{
    m_aborting = true;
    // Each abort ends a request (failed, Aborted), which takes it out of the
    // list: abort over a copy.
    const QList<QPointer<SimpleCommandRequest>> pending = m_pendingRequests;
    for (const QPointer<SimpleCommandRequest> &request : pending) {
        if (request)
            request->abort();
    }
    m_aborting = false;
    // Also clears the null entries, which the loop skips.
    m_pendingRequests.clear();
    dropQueuedChanges();
    // Dropped changes leave the device's state unknown.
    if (m_state == ChangesPending)
        setState(NotInSync);
}

// The timer stops together with the queue; otherwise the next change would join the old interval
// and leave sooner than 120 ms after it was made.
void LiveSyncer::dropQueuedChanges()
{
    m_dirtyAddrs.clear();
    m_syncTimer->stop();
}

// Opens a resync or upload and returns its generation. If a resync holds 4 and an upload starts,
// the upload gets 5 and every handler still carrying 4 stops having an effect.
quint64 LiveSyncer::startSynchronizing()
{
    dropQueuedChanges();
    setState(Synchronizing);
    return ++m_syncGeneration;
}

// Chains two reads, the working preset and then the base preset it derives from; the preset shown
// is changed only once both have arrived.
void LiveSyncer::resync()
{
    const quint64 generation = startSynchronizing();
    if (!m_device || !m_preset) {
        qWarning() << "No device to synchronise with";
        setState(NotInSync);
        return;
    }

    // Noted before the read starts, so that onResyncWorkingPresetRead() can tell whether the
    // device switched presets meanwhile.
    const std::optional<PresetPosition> position = m_device->secondPosition();
    const bool dirty = m_device->isActivePresetDirty();
    if (!position) {
        qCritical() << "Broken state: No active base preset set";
        setState(NotInSync);
        return;
    }
    if (position->flag) {
        qWarning() << "Broken state: active base preset points to a user preset";
        setState(NotInSync);
        return;
    }

    RetrievePresetRequest *request = m_device->retrieveWorkingPreset(liveComponent);
    if (!request) {
        setState(NotInSync);
        return;
    }
    connect(request, &BasicRequest::progressed, this, [this, generation](double progress) {
        // The first read fills the lower half of the progress: 0.6 of it is reported as 0.3.
        if (isCurrentSync(generation))
            emit syncProgressed(0.5 * progress);
    });
    connect(request, &BasicRequest::failed, this, [this, generation] {
        if (isCurrentSync(generation))
            setState(NotInSync);
    });
    const PresetPosition base = *position;
    connect(request, &BasicRequest::finished, this, [this, generation, request, base, dirty] {
        onResyncWorkingPresetRead(generation, request->preset(), base, dirty);
    });
}

void LiveSyncer::onResyncWorkingPresetRead(quint64 generation, DevicePreset *workingPreset, PresetPosition position,
                                           bool dirty)
{
    // Returns without touching the state, which by now belongs to the newer run.
    if (!isCurrentSync(generation)) {
        qDebug() << "Dropping a superseded synchronisation";
        return;
    }
    if (!m_device) {
        setState(NotInSync);
        return;
    }
    const std::optional<PresetPosition> now = m_device->secondPosition();
    // Only a changed position ends the run; the dirty flag is carried along for the message alone.
    if (!now || *now != position) {
        qWarning().noquote() << "Active preset state has changed during synchronisation process:"
                             << positionText(position) << dirty << "->" << positionText(now)
                             << m_device->isActivePresetDirty() << ". Considering synchronization failed!";
        setState(NotInSync);
        return;
    }

    qDebug().noquote() << "Getting base preset" << positionText(position) << "...";
    RetrievePresetRequest *request = m_device->retrievePreset(position, liveComponent);
    if (!request) {
        setState(NotInSync);
        return;
    }
    // The working preset is the first request's child, which deletes itself
    // once its handlers have run: the second request keeps it alive.
    workingPreset->setParent(request);
    connect(request, &BasicRequest::progressed, this, [this, generation](double progress) {
        if (isCurrentSync(generation))
            emit syncProgressed(0.5 + 0.5 * progress);
    });
    connect(request, &BasicRequest::failed, this, [this, generation] {
        if (isCurrentSync(generation))
            setState(NotInSync);
    });
    connect(request, &BasicRequest::finished, this, [this, generation, request, workingPreset, position] {
        onResyncBasePresetRead(generation, request->preset(), workingPreset, position);
    });
}

void LiveSyncer::onResyncBasePresetRead(quint64 generation, DevicePreset *basePreset, DevicePreset *workingPreset,
                                        PresetPosition position)
{
    if (!isCurrentSync(generation)) {
        qDebug() << "Dropping a superseded synchronisation";
        return;
    }
    // Detached from the request, which would otherwise delete it as its child; from here the
    // unique_ptr owns it. The working preset stays with the request and is only read.
    basePreset->setParent(nullptr);
    std::unique_ptr<DevicePreset> base(basePreset);
    try {
        updateBasePreset(std::move(base), workingPreset, position);
    } catch (const ChildNotFoundError &error) {
        qWarning().noquote() << "Updating base preset failed:" << error.what();
        setState(NotInSync);
        return;
    }
    setState(InSync);
}

void LiveSyncer::updateBasePreset(std::unique_ptr<DevicePreset> basePreset, const DevicePreset *workingPreset,
                                  PresetPosition position)
{
    // Live requests still open carry values from before the resync. The state is Synchronizing
    // here, so aborting them does not turn it to NotInSync.
    abortPendingCmds();
    if (!m_preset)
        return;
    // With such a position only the reference stays unwritten; structure and values are still
    // taken over below.
    if (position.flag || position.slot == PresetPosition::workingSlot)
        qWarning().noquote() << "Illegal base preset:" << positionText(position);
    else
        Orv::setPresetReference(m_preset, basePreset->name(), position.slot);
    Orv::adaptStructureToBasePreset(m_preset, basePreset.get());
    Orv::restoreDefaultValues(m_preset, workingPreset);
    // Handed over last, since the calls above still read the base preset through this pointer.
    m_context->setBasePreset(std::move(basePreset));
}

void LiveSyncer::submitPreset()
{
    const quint64 generation = startSynchronizing();
    // A missing device or preset gives null just like a request that could not be made, so one
    // branch handles both.
    SubmitPresetRequest *request = m_device && m_preset ? m_device->submitWorkingPreset(m_preset, true) : nullptr;
    if (!request) {
        setState(NotInSync);
        return;
    }
    connect(request, &BasicRequest::progressed, this, [this, generation](double progress) {
        if (isCurrentSync(generation))
            emit syncProgressed(progress);
    });
    connect(request, &BasicRequest::finished, this, [this, generation] {
        if (isCurrentSync(generation))
            setState(InSync);
    });
    connect(request, &BasicRequest::failed, this, [this, generation] {
        if (isCurrentSync(generation))
            setState(NotInSync);
    });
}

// Sends one fixed command for the input gain past the queue and the state check; the preset itself
// keeps its value.
void LiveSyncer::sendBrokenMsg()
{
    qWarning() << "Throwing a spanner in the works...";
    const TreeItemAddress address{QStringLiteral("device"), QStringLiteral("gain"), QStringLiteral("input")};
    sendLiveCmds({Orv::makeLiveCmd(address, 666, false)});
}
