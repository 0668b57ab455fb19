#pragma once

#include "mockdevice.h"
#include "zevexception.h"

#include <QByteArray>
#include <QMap>
#include <QVector>

#include <memory>

class DevicePreset;
class QTimer;

// The preset's name at /device/name as text.
QString presetName(const DevicePreset *preset);

// The simulated amplifier of the ORV family: answers every second-generation
// command in memory as a device of the family does, so that the windows work
// without hardware. It keeps a device data record, the extension items, a
// store of preset images by position, the active and base positions and the
// working preset (under the working position); it applies live records to the
// working preset, runs a user preset sent to the working slot on its base
// preset (without storing or listing it), answers connection pulses and,
// while pulsed, sends simulated level-meter data.
//
// Nothing it receives ends the program: a message too short for its fields,
// a damaged extension submission, a live record, recall or running user
// preset on an image that is missing or cannot be converted are answered
// with ERR (error code 1) and change nothing. GUI thread only.
class OrvMockDevice : public MockDevice
{
    Q_OBJECT

public:
    // The unique id every answer carries.
    static constexpr quint32 answerUniqueId = 777;
    // Error code of the rejections the device decides itself (BAD_REQUEST).
    static constexpr quint32 badRequest = 1;

    // The record is copied; neither converter nor preprocessor is owned.
    // Starts with the default extension and an empty store.
    OrvMockDevice(const DeviceData &data, BinaryConverter *converter, const AbstractPresetPreprocessor *preprocessor,
                  QObject *parent = nullptr);
    ~OrvMockDevice() override;

    // Input selection (01 04 00 00), master gain 800 with status 0, model
    // "Virtual Device" with model id 0xFFFF: 60 bytes.
    static QByteArray defaultExtension();

    DevicePresetList presetList() const override { return m_presetList; }
    DeviceData deviceData() const override { return m_deviceData; }
    DeviceDataExtension deviceDataExtension() const override { return m_extension; }
    Answer executeCmd(const DeviceCommand &command) override;

    // Stores the preset's image as the working preset; the list is not
    // rebuilt. False (with a warning) when the preset has no image.
    bool setWorkingPreset(const DevicePreset *preset);
    // The working slot with the user flag: a user preset sent there is not
    // stored but run, applied to its base preset as a recalled one is.
    static constexpr PresetPosition runningUserPosition() { return PresetPosition(PresetPosition::workingSlot, true); }

    // Stores the preset's image under the lowest free slot of the flag
    // (slot 255 is never one) and rebuilds the list. False (with a warning),
    // and nothing stored, when every slot of the flag is taken or the preset
    // has no image.
    bool addPreset(const DevicePreset *preset, bool flag);
    // A new preset from the image under the active position, owned by the
    // caller; null (with a warning) when there is none or it cannot be
    // converted.
    std::unique_ptr<DevicePreset> activePreset() const;

    // What the simulated device itself holds (Device::activePosition is what
    // the program last read of it).
    PresetPosition simulatedActivePosition() const { return m_activePos; }
    PresetPosition simulatedBasePosition() const { return m_basePos; }
    bool isModified() const { return m_modified; }
    // The image stored under the position; empty when there is none.
    QByteArray storedImage(PresetPosition position) const;
    QList<PresetPosition> storedPositions() const;
    bool isMonitoring() const;
    bool isConnectionTimerActive() const;

    // The level table and the index shared by every simulated device of the
    // process (a plain static: GUI thread only).
    static const float levelTable[11];
    static void resetLevelIndex();

    // One monitoring message as the monitoring timer would send it, without
    // sending it (also when off line). The shared level index advances.
    QByteArray monitoringMessage();

private slots:
    void onConnectionTimeout();
    void monitoringStep();

private:
    struct Rejection
    {
    };

    static int storeKey(PresetPosition position);
    static PresetPosition positionFromKey(int key);

    void rebuildPresetList();
    // Throws Rejection when the payload is too short for the field.
    PresetPosition presetIndexFrom(const BasicHeader &message, bool recall) const;
    void processLiveCmd(const QByteArray &data);
    void setDeviceData(const QByteArray &payload);
    // Overwrites the first item of the record's tag in the extension;
    // throws ExtensionReplaceFailed when there is none of that length.
    static void replaceExtensionItem(QByteArray &extension, const QByteArray &record);
    // The working image for a user preset: its values on the stored base
    // preset it refers to, which `base` receives. Throws when an image is
    // missing or cannot be read.
    QByteArray userPresetOnItsBase(const QByteArray &userImage, PresetPosition &base) const;
    void recall(PresetPosition position);
    // A user preset sent to the working slot: what the device runs from now.
    void runUserPreset(const QByteArray &userImage);
    void deleteStoredPreset(PresetPosition position);
    void processConnectionPulse(const QByteArray &payload);
    QVector<float> outputGains();
    std::unique_ptr<DevicePreset> presetFromImage(const QByteArray &image) const;

    PresetPosition m_activePos{PresetPosition::workingPreset()};
    PresetPosition m_basePos{0, false};
    DeviceData m_deviceData;
    DeviceDataExtension m_extension;
    DevicePresetList m_presetList;
    QMap<int, QByteArray> m_store;
    QTimer *m_connectionTimer;
    QTimer *m_monitoringTimer;
    bool m_modified = false;

    // The output gains of the working image they were read from; the gains
    // are a function of the image alone, so a repeated meter step answers
    // exactly what a fresh read would.
    QByteArray m_gainImage;
    QVector<float> m_gains;
    bool m_gainsValid = false;

    static unsigned s_levelIndex;
};
