#pragma once

// A device that holds what a test gives it and starts no request: its
// request operations return null. Tests of what reads a device (the device
// helpers, the requests' use of factories and communicator) derive from it.

#include "device.h"

#include <QBitArray>

class HeldDevice : public Device
{
public:
    DeviceAddress address() const override { return heldAddress; }
    DevicePresetList presetList() const override { return heldPresetList; }
    DeviceData deviceData() const override { return data; }
    DeviceDataExtension deviceDataExtension() const override { return extension; }
    RenamePresetRequest *renamePreset(int, const QString &) override { return nullptr; }
    QBitArray onlineComponents() const override { return QBitArray(1, true); }
    int componentCount() const override { return 1; }
    QList<const AbstractDeviceCommandFactory *> commandFactories() const override { return {}; }
    RetrievePresetListRequest *retrievePresetList() override { return nullptr; }
    ActivePresetIdRequest *retrieveActivePresetId() override { return nullptr; }
    SubmitPresetRequest *doSubmitPreset(const DevicePreset *, PresetPosition) override { return nullptr; }
    RetrievePresetRequest *doRetrievePreset(PresetPosition, quint8) override { return nullptr; }
    SubmitDeviceDataRequest *doSubmitDeviceData(const DeviceData &, const QByteArray &, bool) override
    {
        return nullptr;
    }
    QObject *communicator() const override { return nullptr; }
    tDeviceData deviceDataMessage(const tDeviceData &record, int) const override { return record; }

    DeviceAddress heldAddress;
    DevicePresetList heldPresetList;
    DeviceData data;
    DeviceDataExtension extension;
};
