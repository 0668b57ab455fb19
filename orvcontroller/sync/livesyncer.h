#pragma once

#include "livecmd.h"
#include "presetposition.h"
#include "treeitemaddress.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVector>

#include <memory>

class Device;
class DevicePreset;
class QTimer;
class SimpleCommandRequest;
class UserPresetContext;

// Keeps one device in step with the user preset (type 6501) that a controller
// window edits. Every changed value of the preset is queued by its address;
// 120 ms after the first change of a batch each queued address goes out as
// its own live command request (one message of one or more 16-byte records).
// It also rebuilds the user preset from the device (resync), uploads the
// whole user preset (submitPreset) and sends one malformed live command for
// developers (sendBrokenMsg).
//
// The synchronisation manager owns it and is its only caller. It hears of
// changes only through the preset's valueChanged. Neither preset nor device
// is owned; the device may go away first. GUI thread only.
class LiveSyncer : public QObject
{
    Q_OBJECT

public:
    // With a fixed type, a value outside the list is one that receivers ignore
    // rather than undefined behaviour.
    enum State : int {
        NotInSync = 0,      // nothing synchronised, or the last resync or send failed: changes are dropped
        Synchronizing = 1,  // a resync or a whole-preset upload runs: changes are dropped
        InSync = 2,         // the device holds what the preset holds
        ChangesPending = 3, // changes are queued or live commands are on their way
    };
    Q_ENUM(State)

    // Milliseconds from the first change of a batch to its sending.
    static constexpr int batchInterval = 120;
    // Component byte of every message: all components at once.
    static constexpr quint8 liveComponent = 254;

    // Installs its own UserPresetContext (a Qt child) on the preset, after
    // letting it evaluate the device's amplifier. Starts NotInSync.
    LiveSyncer(DevicePreset *preset, Device *device, QObject *parent = nullptr);
    ~LiveSyncer() override;

    State state() const { return m_state; }
    UserPresetContext *context() const { return m_context; }
    DevicePreset *preset() const;
    // Queued addresses in the order of their first change.
    QList<TreeItemAddress> dirtyAddresses() const { return m_dirtyAddrs; }
    // Live requests sent and not yet ended.
    int pendingRequestCount() const;
    bool isBatchTimerActive() const;

    // Rebuilds the user preset from the two presets read from the device: the
    // base preset (taken over by the context) and the device's working preset
    // (its values). Aborts pending live requests first. Throws
    // ChildNotFoundError when the presets do not fit each other.
    void updateBasePreset(std::unique_ptr<DevicePreset> basePreset, const DevicePreset *workingPreset,
                          PresetPosition position);

public slots:
    // Queues one changed address unless the state drops changes or the
    // address cannot travel in a live record.
    void enqueueLiveCmdIfNeeded(const TreeItemAddress &address);
    // Sends every queued address, each as its own request. Of several values
    // of one EQ band queued together all but the last carry delayRecompute.
    void syncAllDirtyAddrs();
    // Sends the records as one live command message and follows the request.
    void sendLiveCmds(const QVector<Orv::LiveCmd> &cmds);
    // Reads the device's working preset and its active base preset and
    // rebuilds the user preset from them (progress 0 to 1 over both reads).
    // Supersedes queued changes and any resync or upload still running.
    void resync();
    // Uploads the whole user preset to the working position with the user
    // flag (progress 0 to 1). Supersedes queued changes.
    void submitPreset();
    // A record for /device[0]/gain[0]/input[0] with the value 666: the tags in
    // the wrong order, for testing the device's handling of bad addresses.
    void sendBrokenMsg();
    // Aborts every pending live request, empties the queue and stops the
    // batch timer; changes that were pending leave the state NotInSync.
    void abortPendingCmds();

signals:
    void syncProgressed(double progress);
    void syncStateChanged(LiveSyncer::State state);

private:
    void setState(State state);
    // Drops the queue and the batch timer: a resync or upload replaces them.
    void dropQueuedChanges();
    // Starts a resync or upload; the value identifies it in its handlers.
    quint64 startSynchronizing();
    bool isCurrentSync(quint64 generation) const { return generation == m_syncGeneration; }
    void onResyncWorkingPresetRead(quint64 generation, DevicePreset *workingPreset, PresetPosition position,
                                   bool dirty);
    void onResyncBasePresetRead(quint64 generation, DevicePreset *basePreset, DevicePreset *workingPreset,
                                PresetPosition position);
    void onLiveRequestFinished(SimpleCommandRequest *request, const QVector<Orv::LiveCmd> &cmds);
    void onLiveRequestFailed(SimpleCommandRequest *request, const QVector<Orv::LiveCmd> &cmds, int reason);

    QPointer<DevicePreset> m_preset;
    QPointer<Device> m_device;
    UserPresetContext *m_context;
    State m_state = NotInSync;
    QList<TreeItemAddress> m_dirtyAddrs;
    QList<QPointer<SimpleCommandRequest>> m_pendingRequests;
    QTimer *m_syncTimer;
    // Counts resyncs and uploads; a read or upload that ends after a newer
    // one started is ignored.
    quint64 m_syncGeneration = 0;
    bool m_aborting = false;
};
