#pragma once

#include "abstractheader.h"
#include "device.h"
#include "devicecommunicator.h"

#include <QByteArray>
#include <QList>
#include <QPair>

#include <memory>

class MockDevice;
class QTimer;
class V2DeviceCommandFactory;

// The transport of a simulated device: it queues the commands that requests
// send and answers them one per interval, in the order queued, by asking the
// device to execute each in memory. The answer never arrives inside
// queueCmd, always from a later timer event, as from a real line.
class MockCommunicator : public DeviceCommunicator
{
    Q_OBJECT

public:
    // The device is also the Qt parent.
    explicit MockCommunicator(MockDevice *device);
    ~MockCommunicator() override;

    void setResponseInterval(int ms);
    int responseInterval() const;
    int queuedCount() const { return m_queue.size(); }

public slots:
    void queueCmd(DeviceCommand command) override;
    // A queued command is answered all the same: the simulated device has no
    // way to take one back, as a device that already got it has none.
    void cancelCmd(DeviceCommand command) override;

private slots:
    void answerNext();

private:
    MockDevice *m_device;
    QTimer *m_answerTimer;
    QList<DeviceCommand> m_queue;
};

// A device that lives inside the process: no transport, its commands are
// answered by the object itself (executeCmd). Requests run against it as
// against a device on a line: they build second-generation commands with its
// factory and get answers or time-outs through its communicator. One
// component; starts on line. GUI thread only.
class MockDevice : public Device
{
    Q_OBJECT

public:
    using Answer = QPair<AbstractHeaderPtr, QByteArray>;

    // Neither the converter nor the preprocessor is owned.
    MockDevice(BinaryConverter *converter, const AbstractPresetPreprocessor *preprocessor,
               QObject *parent = nullptr);
    ~MockDevice() override;

    // An empty address: no IP, no serial port.
    DeviceAddress address() const override;
    // A rename of the entry at that index of presetList(), sent at once;
    // the simulated device rebuilds its list itself.
    RenamePresetRequest *renamePreset(int index, const QString &newName) override;
    QBitArray onlineComponents() const override;
    int componentCount() const override;
    QList<const AbstractDeviceCommandFactory *> commandFactories() const override;
    RetrievePresetListRequest *retrievePresetList() override;
    ActivePresetIdRequest *retrieveActivePresetId() override;
    SubmitPresetRequest *doSubmitPreset(const DevicePreset *preset, PresetPosition position) override;
    RetrievePresetRequest *doRetrievePreset(PresetPosition position, quint8 component) override;
    SubmitDeviceDataRequest *doSubmitDeviceData(const DeviceData &deviceData, const QByteArray &extension,
                                                bool itemsOnly) override;
    QObject *communicator() const override;
    // The record unchanged: the simulated device keeps whatever firmware
    // word it is given.
    tDeviceData deviceDataMessage(const tDeviceData &record, int factoryIndex) const override;

    // The answer header and the answer data (what a device would send by
    // block transfer) for one command.
    virtual Answer executeCmd(const DeviceCommand &command) = 0;

    // Milliseconds between two answers; 0 until set (the builders set it).
    void setResponseInterval(int ms);
    // Emits onlineStateChanged when the value changes. Commands keep being
    // accepted off line; they time out one per interval.
    void setOnline(bool online);
    MockCommunicator *mockCommunicator() const { return m_communicator; }

private:
    MockCommunicator *m_communicator;
    std::unique_ptr<V2DeviceCommandFactory> m_commandFactory;
    bool m_online = true;
};
