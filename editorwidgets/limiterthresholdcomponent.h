#pragma once

#include "abstractpresetvalueeditor.h"

class CautiousDoubleSpinBox;

// Edits one limiter threshold, a power in watts, and shows beside it the
// voltage that power gives into the output's load (RMS or peak) and its
// level in dBu (0 dBu = 0.77459667 V, always from the RMS voltage). The watt
// box is marked ("isRangeViolated", tool tip "value exceeds maximum power")
// while the power exceeds the amplifier's maximum. The peak and RMS limiter
// editors embed it and bind it to their "powerthreshold" through a widget
// connector. The watt box reports a typed value on Enter or when it loses
// the focus. Every box is as wide as the texts of its range need.
class LimiterThresholdComponent : public AbstractPresetValueEditor
{
    Q_OBJECT

public:
    enum VoltageMode : int {
        Rms = 0,
        Peak = 1,
    };

    // Impedance and maximum power start at 999999 (Ω, W), the mode at RMS.
    explicit LimiterThresholdComponent(QWidget *parent = nullptr);

    // The watt box's power in W.
    double value() const override;

    double impedance() const { return m_impedance; }
    double maximumPower() const { return m_maximumPower; }
    VoltageMode voltageMode() const { return m_voltageMode; }

public slots:
    // A power in W.
    void setValue(const QVariant &value) override;
    // The watt box's range in W.
    void setRange(double minimum, double maximum) override;

    // The load in Ω; updates voltage and level, emits nothing and leaves the
    // mark as it is.
    void setImpedance(double ohms);
    // The amplifier's maximum power in W; marks the watt box when exceeded.
    void setMaximumPower(double watts);
    void setVoltageMode(LimiterThresholdComponent::VoltageMode mode);

    void onWattBoxChanged(double value_W);

private:
    void recompute();
    void checkRange();

    CautiousDoubleSpinBox *m_wattBox;
    CautiousDoubleSpinBox *m_voltBox;
    CautiousDoubleSpinBox *m_dbuBox;

    double m_impedance = 999999;
    double m_maximumPower = 999999;
    VoltageMode m_voltageMode = Rms;
};
