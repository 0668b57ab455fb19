#pragma once

#include "treeitemaddress.h"

#include <QPointer>
#include <QWidget>

class AmplifierCharacteristic;
class CautiousComboBox;
class CautiousDoubleSpinBox;
class DevicePreset;
class PeakLimiterEditor;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class RmsLimiterEditor;
class UiPresetConnector;

// The limiter panel of one output of the working preset: the speaker and
// amplifier data the thresholds rest on (impedance in Ω, amplifier gain in
// dB, amplifier power in W, the effective DAC output level in dBu and the
// total gain from the analog input), the limiter type, the "User
// Controllable Limiter" switch and the four band editors (peak and RMS, LF
// and HF).
//
// What may be edited follows the amplifier characteristic of the project's
// device type: a built-in amplifier (channels with power curves) fixes gain,
// power and DAC level, and an impedance edit also writes the power the
// amplifier gives into that load ("maxw"); a user-entered amplifier lets
// gain and power be typed; with no channels at all the DAC level is typed
// too. Loading the panel and following changes made elsewhere never write.
//
// The panel's connector (for the switch) is a Qt child of the preset; the
// panel holds it and the preset in QPointers, so either may go first.
class LimiterEditor : public QWidget
{
    Q_OBJECT

public:
    // For output number `output` of the preset. Neither the characteristic
    // nor the preset is owned; loads nothing until bindBandEditors().
    LimiterEditor(const AmplifierCharacteristic *characteristic, DevicePreset *preset, int output,
                  QWidget *parent = nullptr);
    ~LimiterEditor() override;

    // Binds the four band editors to the output's limiters and loads the panel.
    void bindBandEditors();
    // Loads the panel again, as after a change of the project's device type.
    void refresh();

    int output() const { return m_output; }
    const TreeItemAddress &outputAddress() const { return m_outputAddress; }

    PeakLimiterEditor *peakLFGroup() const { return m_peakLFGroup; }
    PeakLimiterEditor *peakHFGroup() const { return m_peakHFGroup; }
    RmsLimiterEditor *rmsLFGroup() const { return m_rmsLFGroup; }
    RmsLimiterEditor *rmsHFGroup() const { return m_rmsHFGroup; }

public slots:
    void onImpedanceChanged(double ohms);
    void onLimiterTypeChanged(int index);
    void onMaximumPowerChanged(double watts);
    void onAmplifierGainChanged(double gain_dB);
    void onPreampVoltageChanged(double level_dBu);
    void onPresetValueChanged(const TreeItemAddress &address);

private:
    void buildForm();
    void updateFromPreset();
    void updateDacOutBox();
    void updateTotalGain();
    void updateControllerWarning();
    void setBandTitles(int limiterType);
    // The output's amplifier channel; -1 when the panel has no amplifier data
    // for it (a lower virtual output, no characteristic).
    int amplifierChannel() const;
    bool hasElement(const char *tag) const;
    TreeItemAddress element(const char *tag) const;
    // Writes the output's element when the preset has it.
    void write(const char *tag, const QVariant &value);

    QPointer<DevicePreset> m_preset;
    const AmplifierCharacteristic *m_characteristic;
    const int m_output;
    const TreeItemAddress m_outputAddress;
    QPointer<UiPresetConnector> m_connector;
    bool m_updating = false;

    QLabel *m_speakerImpedanceLabel;
    CautiousDoubleSpinBox *m_speakerImpedanceBox;
    CautiousDoubleSpinBox *m_amplifierGainBox;
    CautiousDoubleSpinBox *m_maximumPowerBox;
    CautiousDoubleSpinBox *m_dacOutBox;
    QDoubleSpinBox *m_totalGainBox;
    CautiousComboBox *m_limiterTypeSelector;
    QCheckBox *m_userControllableBox;
    QLabel *m_controllerWarning;
    PeakLimiterEditor *m_peakLFGroup;
    PeakLimiterEditor *m_peakHFGroup;
    RmsLimiterEditor *m_rmsLFGroup;
    RmsLimiterEditor *m_rmsHFGroup;
};
