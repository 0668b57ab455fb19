#pragma once

#include "deviceaddress.h"
#include "devicedata.h"
#include "devicedataextension.h"
#include "devicepresetlist.h"
#include "monitoringdata.h"
#include "presetposition.h"

#include <QBitArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class AbstractDeviceCommandFactory;
class AbstractPresetPreprocessor;
class ActivePresetIdRequest;
class BasicRequest;
class BinaryConverter;
class DevicePreset;
class DeviceRequest;
class RenamePresetRequest;
class RetrievePresetListRequest;
class RetrievePresetRequest;
class SimpleCommandRequest;
class SubmitDeviceDataRequest;
class SubmitPresetRequest;
class VersionNumber;

// An amplifier device as the rest of the program sees it: its address,
// identity, preset directory and active preset, and operations that each
// start a request and return it. The reads answer from what the device
// already holds and send nothing.
//
// Requests returned by the operations have been sent (unless said otherwise)
// and delete themselves once they end: connect to them at once and keep no
// pointer past their end.
//
// The operations that start requests are defined with the requests (in
// libquennet/comm, deviceoperations.cpp); what this layer compiles of Device
// names no request type, so the preset logic reads devices without linking
// the protocols.
class Device : public QObject
{
    Q_OBJECT

public:
    explicit Device(QObject *parent = nullptr);
    ~Device() override;

    virtual DeviceAddress address() const = 0;
    // A copy of the preset directory.
    virtual DevicePresetList presetList() const = 0;
    // A copy of the device's identity records.
    virtual DeviceData deviceData() const = 0;
    // A copy of the extension bytes the device sent with its identity record;
    // empty when it sent none.
    virtual DeviceDataExtension deviceDataExtension() const = 0;
    // The name held in the device data.
    virtual QString name() const;
    // Renames the preset at that index of the directory; the directory is
    // read again once the rename has finished.
    virtual RenamePresetRequest *renamePreset(int index, const QString &newName) = 0;
    // One bit per component that is on line.
    virtual QBitArray onlineComponents() const = 0;
    virtual int componentCount() const = 0;
    // How many devices this object stands for; 1 for every device class.
    virtual int unitCount() const;
    // One command factory per protocol generation the device speaks, owned
    // by the device; a request sends the commands of each in this order.
    virtual QList<const AbstractDeviceCommandFactory *> commandFactories() const = 0;
    virtual RetrievePresetListRequest *retrievePresetList() = 0;
    virtual ActivePresetIdRequest *retrieveActivePresetId() = 0;
    virtual SubmitPresetRequest *doSubmitPreset(const DevicePreset *preset, PresetPosition position) = 0;
    virtual RetrievePresetRequest *doRetrievePreset(PresetPosition position, quint8 component) = 0;
    virtual SubmitDeviceDataRequest *doSubmitDeviceData(const DeviceData &deviceData, const QByteArray &extension,
                                                        bool itemsOnly) = 0;
    // The transport the device's requests go through (a DeviceCommunicator);
    // not owned.
    virtual QObject *communicator() const = 0;
    // The record to send through the factory at that index: the given one
    // with the device's own firmware-version word.
    virtual tDeviceData deviceDataMessage(const tDeviceData &record, int factoryIndex) const = 0;

    // Index of the active position in the preset list; -1 when no active
    // position is known or it is not listed.
    int activePresetIndex() const;
    std::optional<PresetPosition> activePosition() const { return m_activePosition; }
    std::optional<PresetPosition> secondPosition() const { return m_secondPosition; }
    bool isActivePresetDirty() const { return m_dirty; }
    // Every bit of onlineComponents() set; an empty bit array counts as online.
    bool isOnline() const;
    VersionNumber firmwareVersion() const;
    // The device type id of the current device data.
    quint16 deviceTypeId() const;
    // Null for serial devices.
    QHostAddress ipAddress() const;

    // Not owned; null until the device is initialised.
    BinaryConverter *binaryConverter() const { return m_binaryConverter; }
    const AbstractPresetPreprocessor *presetPreprocessor() const { return m_presetPreprocessor; }
    // Positions reserved for uploads of new presets.
    QSet<PresetPosition> scheduledPositions() const { return m_scheduledPositions; }

    // Request operations (deviceoperations.cpp). Time-outs named here are
    // request time-outs, which only first-generation engines wait by.
    // Erases every stored preset (time-out 20000 ms); reads the list again.
    SimpleCommandRequest *eraseFlash();
    // Reads the list again once deleted.
    SimpleCommandRequest *deletePreset(PresetPosition position);
    // The position at that index of component 0 of a read list, else the
    // working preset; time-out 2000 ms; the active preset is asked for once
    // recalled.
    SimpleCommandRequest *recallPresetAt(int index, quint8 option);
    SimpleCommandRequest *recallPreset(PresetPosition position, quint8 option);
    RetrievePresetRequest *retrievePreset(PresetPosition position, quint8 component);
    RetrievePresetRequest *retrieveWorkingPreset(quint8 component);
    // Component 254 (all at once) takes the index in component 0.
    RetrievePresetRequest *retrievePresetAt(int index, quint8 component);
    // To (255, flag): what the device runs from now (with the flag, a user
    // preset on its base preset), not a stored preset; marks the active
    // preset dirty once uploaded.
    SubmitPresetRequest *submitWorkingPreset(const DevicePreset *preset, bool flag);
    // Overwriting the active, clean position marks it dirty once uploaded.
    SubmitPresetRequest *overwritePreset(const DevicePreset *preset, PresetPosition position);
    SubmitPresetRequest *overwritePresetAt(int index, const DevicePreset *preset);
    // To the first slot with that flag that is neither listed nor reserved
    // (never slot 255, the working preset's with either flag; no wrapping). With none left
    // the request fails with ProcessingError after send() has returned.
    SubmitPresetRequest *submitNewPreset(const DevicePreset *preset, bool flag);
    SubmitDeviceDataRequest *submitDeviceData(const DeviceData &deviceData);
    SubmitDeviceDataRequest *submitDeviceDataExtension(const QByteArray &extension);
    // Reads the directory, then the active preset.
    RetrievePresetListRequest *refreshPresetList();

    // Marks the active preset as changed since its recall; announces it once.
    void markActivePresetDirty();

signals:
    void onlineStateChanged(Device *dev);
    void deviceDataChanged(Device *dev);
    void receivedMonitoringData(Device *dev, MonitoringData monitoringData, int componentId);
    void retrievedPresetList(Device *dev);
    // pos: index of the active position in the preset list, or -1.
    void activePresetPositionChanged(int pos, bool dirty);
    // A request on this device is about to build and send its commands.
    void requestSent(DeviceRequest *req);

protected:
    void setBinaryConverter(BinaryConverter *converter) { m_binaryConverter = converter; }
    void setPresetPreprocessor(const AbstractPresetPreprocessor *preprocessor)
    {
        m_presetPreprocessor = preprocessor;
    }
    // What an active-preset answer or a recall notice says; emits
    // activePresetPositionChanged unless it repeats what is known.
    void applyActivePreset(PresetPosition active, PresetPosition second, bool dirty);
    // The position at that index of a component of a read list; the working
    // preset's position when the list is unread or the index outside it.
    PresetPosition listedPosition(int index, int component = 0) const;

private slots:
    void cleanUpScheduledPosOnDevices();

private:
    // Connected by the request operations (deviceoperations.cpp).
    void onNewPresetUploaded(PresetPosition position);
    void refreshActivePresetId();
    std::optional<quint8> freeSlot(bool flag) const;

    std::optional<PresetPosition> m_activePosition;
    std::optional<PresetPosition> m_secondPosition;
    bool m_dirty = false;
    const AbstractPresetPreprocessor *m_presetPreprocessor = nullptr;
    BinaryConverter *m_binaryConverter = nullptr;
    QSet<PresetPosition> m_scheduledPositions;
    QSet<PresetPosition> m_uploadedPositions;
};
