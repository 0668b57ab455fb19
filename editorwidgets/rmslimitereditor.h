#pragma once

#include "treeitemaddress.h"

#include <QGroupBox>
#include <QPointer>

class CautiousDoubleSpinBox;
class DevicePreset;
class LimiterThresholdComponent;
class QCheckBox;
class QLabel;
class UiPresetConnector;

// Edits one RMS limiter of an output: a band of the two-band RMS limiter
// ("band-rmslimiter" [0] LF, [1] HF) or the single "rmslimiter" [0] of
// descriptions without bands. The group box's title check box is the band's
// "active" switch; the box edits the threshold ("powerthreshold", W, shown
// with its RMS voltage into the output's load), the time constant
// ("timeconstant", s), the release rate ("release-rate", dB/s; its row only
// where the limiter has one) and the band cutoff filter ("eq/active",
// "eq/frequency", "eq/quality"). What shows follows the output's limiter
// type (LimiterStateRules), the twin of PeakLimiterEditor.
//
// Every setLimiterAddress() makes a new widget connector for the band. The
// connector is a Qt child of the preset, so the editor holds it in a
// QPointer: a preset that goes first takes it along, and the editor then
// keeps what it shows and writes nothing.
class RmsLimiterEditor : public QGroupBox
{
    Q_OBJECT

public:
    explicit RmsLimiterEditor(QWidget *parent = nullptr);
    ~RmsLimiterEditor() override;

    // The preset (not owned); before setLimiterAddress().
    void setPreset(DevicePreset *preset);
    DevicePreset *preset() const;

    // Binds the editor to the limiter element at the absolute address,
    // dropping the previous binding. An address the preset lacks (or an
    // empty one) leaves the editor unbound, showing its last values.
    void setLimiterAddress(const TreeItemAddress &address);
    const TreeItemAddress &limiterAddress() const { return m_limiterAddress; }
    // The connector of the current binding; none while unbound.
    UiPresetConnector *connector() const;

    LimiterThresholdComponent *thresholdBox() const { return m_thresholdBox; }

public slots:
    // The speaker impedance in Ω, for the threshold's voltage and level.
    void setImpedance(double ohms);
    // The amplifier's maximum power in W; a threshold above it is marked.
    void setRecommendedMaximumThreshold(double watts);

private:
    void unbind();

    QLabel *m_inactiveLabel;
    QWidget *m_widget;
    LimiterThresholdComponent *m_thresholdBox;
    CautiousDoubleSpinBox *m_timeconstantBox;
    QLabel *m_releaserateLabel;
    CautiousDoubleSpinBox *m_releaserateBox;
    QLabel *m_eqActiveLabel;
    QCheckBox *m_eqActiveCheckBox;
    QLabel *m_eqFrequencyLabel;
    CautiousDoubleSpinBox *m_eqFrequencyBox;
    QLabel *m_eqQualityLabel;
    CautiousDoubleSpinBox *m_eqQualityBox;

    QPointer<DevicePreset> m_preset;
    QPointer<UiPresetConnector> m_connector;
    TreeItemAddress m_limiterAddress;
};
