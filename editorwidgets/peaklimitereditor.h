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

// Edits one peak limiter of an output: a band of the two-band peak limiter
// ("band-peaklimiter" [0] LF, [1] HF) or the single "peaklimiter" [0] of
// descriptions without bands. The group box's title check box is the band's
// "active" switch; the box edits the threshold ("powerthreshold", W, shown
// with its peak voltage into the output's load) and the band cutoff filter
// ("eq/active", "eq/frequency", "eq/quality"). What shows follows the
// output's limiter type (LimiterStateRules).
//
// Every setLimiterAddress() makes a new widget connector for the band. The
// connector is a Qt child of the preset, so the editor holds it in a
// QPointer: a preset that goes first takes it along, and the editor then
// keeps what it shows and writes nothing.
class PeakLimiterEditor : public QGroupBox
{
    Q_OBJECT

public:
    explicit PeakLimiterEditor(QWidget *parent = nullptr);
    ~PeakLimiterEditor() override;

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
    QWidget *m_mainEditor;
    LimiterThresholdComponent *m_thresholdBox;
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
