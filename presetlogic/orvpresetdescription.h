#pragma once

#include "presetdescription.h"

// The description of the ORV amplifier, T-Row, WMBR and VT3 FIR-export
// presets: the family's schema from a device-description document, with the
// cross-element rules that keep such a preset consistent while it is edited.
//
// Every DevicePreset::setValue on such a preset runs the value rules
// (Orv::setValueWithRules): crossover, limiter and input-type adaptation,
// locks, even taps and delays, order limits, automatic pre-FIR delays, the
// delay sum and the crossover-fir algorithm markers. Child counts and
// recommended ranges follow the family's derived values.
class OrvPresetDescription : public PresetDescription
{
public:
    // Reads the device-description document at the path (a built-in resource
    // path); a document that cannot be loaded ends the program.
    explicit OrvPresetDescription(const QString &path);
    ~OrvPresetDescription() override;

    // True when the written element or an element that a set lock ties to
    // it changed; the values that the rules derive afterwards do not count.
    bool setValue(DevicePreset *preset, const TreeItemAddress &address,
                  const QVariant &value) const override;
    void setChildCount(DevicePreset *preset, const TreeItemAddress &parentAddress,
                       const QString &childTag, int n) const override;
    QPair<double, double> recommendedRange(const DevicePreset *preset,
                                           const TreeItemAddress &address) const override;
    // Every inconsistency of the preset (Orv::findPresetIssues).
    QList<PresetIssue> findIssues(const DevicePreset *preset) const override;
    // The recommended ranges that follow the changed value (Orv::dependentAddresses).
    QList<TreeItemAddress> dependentAddresses(const TreeItemAddress &changed) const override;

    // The element-level write with its own small rules (characteristic
    // limits the order, even taps and delays); no lock, no follow-up rule.
    bool writeValue(DevicePreset *preset, const TreeItemAddress &address,
                    const QVariant &value) const;
    // writeValue() for every address that the patterns select.
    bool writeValues(DevicePreset *preset, const QList<TreeItemAddress> &patterns,
                     const QVariant &value) const;
    // Propagation of one lock for a write at `written`.
    bool applyLock(DevicePreset *preset, const TreeItemAddress &written,
                   const TreeItemAddress &lock, const QVariant &value) const;
};
