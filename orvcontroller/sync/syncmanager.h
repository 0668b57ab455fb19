#pragma once

#include "connectionpulser.h"
#include "livesyncer.h"
#include "orvdevicehelpers.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class Device;
class DevicePreset;
class QTimer;
class SimpleCommandRequest;

// The controller window's single point of contact with its device. It owns
// the live synchroniser (live value changes) and does everything else:
// resynchronising device data and preset, recalling presets stored on the
// device, overwriting the active user preset, storing the preset as a new
// user preset, uploading an imported user preset, selecting the device's
// input, and sending master gain and mute (debounced by 100 ms).
//
// It merges four link sub-states into one link state for the toolbar and the
// overlay:
//   inputLink       the input selection,
//   masterGainLink  master gain and mute,
//   presetLink      the user preset (live synchroniser and preset operations),
//   connectionLink  the connection pulser,
// each LinkInSync, LinkSynchronizing or LinkOutOfSync. The link state is
// LinkInSync when all four are, LinkOutOfSync when any is, LinkSynchronizing
// otherwise; linkStateChanged() follows every change of a sub-state.
//
// Failed device operations are shown in critical message boxes without
// parent (through Prompter) and set their sub-state to LinkOutOfSync; a
// failed live send only reaches the link state. Neither preset, device nor
// pulser is owned; device and pulser may go away first. GUI thread only.
class SyncManager : public QObject
{
    Q_OBJECT

public:
    enum Link : int {
        LinkInSync = 0,
        LinkSynchronizing = 1,
        LinkOutOfSync = 2,
    };
    Q_ENUM(Link)

    // Master gain and mute go out this long after the first change of a burst.
    static constexpr int masterGainDebounce = 100;
    // After this manager's own silent recall, the device's report of its new
    // active preset is expected within this time and starts no resync.
    static constexpr int silentRecallWindow = 500;
    // The pulse period and the device's connection time-out that resync()
    // restarts a stopped pulser with.
    static constexpr int pulsePeriod = 3000;
    static constexpr int connectionTimeout = 7000;

    // The preset is the window's user preset (type 6501). Takes master gain,
    // mute and input from the device; the preset link starts out of sync
    // until the first resynchronisation, the connection link follows the
    // pulser.
    SyncManager(DevicePreset *preset, Device *device, ConnectionPulser *pulser, QObject *parent = nullptr);
    ~SyncManager() override;

    // The merged link state (a Link value).
    int linkState() const;
    int inputLink() const { return m_inputLink; }
    int masterGainLink() const { return m_masterGainLink; }
    int presetLink() const { return m_presetLink; }
    int connectionLink() const { return m_connectionLink; }

    // Last known master gain in dB (initially 0) and mute (initially true).
    double masterGain() const { return m_masterGain; }
    bool masterMute() const { return m_masterMute; }
    // Last known selected input (initially Off).
    Orv::UserInputType userInput() const { return m_userInput; }

    LiveSyncer *liveSyncer() const { return m_liveSyncer; }
    Device *device() const;
    DevicePreset *preset() const { return m_preset; }
    bool isSilentRecallPending() const;
    bool isMasterGainPending() const;

    // Uploads an imported user preset on the base preset it names, then
    // recalls it. The preset is kept until its requests have ended.
    void submitNewUserPreset(std::unique_ptr<DevicePreset> preset);

public slots:
    // resyncDeviceData(), then resyncPreset(): the overlay's "Synchronize".
    void resync();
    // Reads the device data again (directly connected devices only) and
    // restarts a pulser that is not connected (3000 ms, 7000 ms).
    void resyncDeviceData();
    // Rebuilds the user preset from the device, unless the device's report
    // follows this manager's own silent recall: then the preset is in sync
    // already and only the recall window closes. The toolbar calls it when
    // it receives the device and whenever the device reports a new active
    // preset.
    void resyncPreset();
    // Recalls the preset at that index of the device's preset list. The
    // device then reports its new active preset, on which the toolbar
    // resynchronises.
    void recallPreset(int index);
    // Uploads the user preset to the device's active position (a user
    // preset) and recalls it silently.
    void overwriteCurrentPreset();
    // Names the user preset, uploads it into the first free user slot and
    // recalls it silently.
    void submitCurrentAsNewPreset(const QString &name);
    // Sends the input selection; userInputChanged follows once the device
    // has taken it.
    void selectInput(Orv::UserInputType input);
    // Stores gain (dB) and mute; they go out 100 ms after the first call of a
    // burst, with the values of the last call.
    void setMasterGain(double gain, bool mute);
    // Sends the stored master gain and mute now.
    void sendMasterGain();
    // Uploads the whole user preset (the output tabs' submitted limiter
    // settings).
    void submitPreset();
    // The main tab's developer button "Broken Cmd".
    void sendBrokenMsg();
    // Takes master gain and mute (unless a debounced change is on its way)
    // and the selected input from the device's data.
    void onDeviceDataChanged();
    void onConnectionStateChanged(ConnectionPulser::ConnectionState state);
    void onSyncStateChanged(LiveSyncer::State state);

signals:
    // A preset resynchronisation started (the overlay covers the window).
    void presetSyncStarted();
    void linkStateChanged();
    void userInputChanged(Orv::UserInputType input);
    void masterGainChanged(double gain, bool mute);
    // 0 to 1 over a resynchronisation or upload.
    void syncProgressed(double progress);

private:
    void setInputLink(int state);
    void setMasterGainLink(int state);
    void setPresetLink(int state);
    void setConnectionLink(int state);
    void setLink(int &link, int state);
    // Master gain and mute as the device's extension item (tag 3).
    QByteArray masterGainItem() const;
    // Follows a silent recall issued while the recall window runs: a failed
    // recall closes the window and marks the preset out of sync.
    void recallSilently(SimpleCommandRequest *request);
    void reportFailure(const QString &title, const QString &text) const;
    QString deviceName() const;

    QPointer<Device> m_device;
    DevicePreset *m_preset;
    QPointer<ConnectionPulser> m_pulser;
    LiveSyncer *m_liveSyncer;
    int m_inputLink = LinkOutOfSync;
    int m_masterGainLink = LinkOutOfSync;
    int m_presetLink = LinkOutOfSync;
    int m_connectionLink = LinkInSync;
    QTimer *m_masterGainTimer;
    QTimer *m_silentRecallPendingTimer;
    double m_masterGain = 0.0;
    bool m_masterMute = true;
    Orv::UserInputType m_userInput = Orv::UserInputOff;
};
