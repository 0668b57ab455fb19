#pragma once

#include "presetcontext.h"

#include <memory>

class Device;
class DevicePreset;

// The context of a user preset: it owns a copy of the base preset (the full
// preset stored in the device that the user preset adjusts) and answers
//   /context[0]/input-types[0]   the base preset's input types (QVector<int>,
//                                value-list positions, one per input),
//   /context[0]/base-preset[0]   the base preset (a DevicePreset pointer),
//   /context[0]/base-preset[0]/… a value of the base preset,
//   /context[0]/user-amp[0]      whether the device's amplifier values are
//                                entered by the user (bool; has() is false).
// Without a base preset every value is invalid.
class UserPresetContext : public PresetContext
{
    Q_OBJECT

public:
    explicit UserPresetContext(QObject *parent = nullptr);
    ~UserPresetContext() override;

    QVariant value(const TreeItemAddress &address) const override;
    bool has(const TreeItemAddress &address) const override;

    // Takes the base preset over (out of any Qt parent), deletes the old one
    // and announces /context[0]/base-preset[0].
    void setBasePreset(std::unique_ptr<DevicePreset> basePreset);
    DevicePreset *basePreset() const { return m_basePreset.get(); }

    bool userAmp() const { return m_userAmp; }
    // Asks the built-in amplifier data (bridging mode 0) whether the device's
    // amplifier is a user amplifier; announces /context[0]/user-amp[0] when
    // the answer changes.
    void updateUserAmp(const Device *device);

private:
    std::unique_ptr<DevicePreset> m_basePreset;
    bool m_userAmp = false;
};
