#pragma once

#include "presetcontext.h"

class AbstractProjectDatabase;

// The preset context of the ORV presets of one project: device type id,
// available inputs, amplifier characteristic and the delay and voltage of the
// speaker measurements, all read from the project database when asked.
//
// Keys: /context[0]/device-type-id[0] (int), /context[0]/available-inputs[0]
// (Orv::HardwareInputList), /context[0]/amplifier-characteristic[0]
// (const AmplifierCharacteristic*), and any address whose last segment is
// measurement-delay[id] (ms, double) or measurement-voltage[id] (V, double).
class OrvPresetContext : public PresetContext
{
    Q_OBJECT

public:
    // The database is not owned and must outlive the context; without one the
    // context answers nothing.
    explicit OrvPresetContext(const AbstractProjectDatabase *database);
    ~OrvPresetContext() override;

    QVariant value(const TreeItemAddress &address) const override;
    // Whether a measurement of the id exists, or the address is a direct key
    // "available-inputs" or "amplifier-characteristic" of /context[0] (its
    // index is not checked). The device type id is answered by value() only.
    bool has(const TreeItemAddress &address) const override;

    // To be connected to the project settings table's change signal, which
    // carries the name of the changed column.
    void onProjectSettingChanged(const QString &column);
    // To be called after the database selected another amplifier
    // characteristic.
    void notifyAmplifierCharacteristicChanged();

    static TreeItemAddress deviceTypeIdAddress();
    static TreeItemAddress availableInputsAddress();
    static TreeItemAddress amplifierCharacteristicAddress();
    static TreeItemAddress measurementDelayAddress(int measurementId);
    static TreeItemAddress measurementVoltageAddress(int measurementId);

private:
    const AbstractProjectDatabase *m_database;
};
