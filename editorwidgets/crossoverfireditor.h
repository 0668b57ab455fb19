#pragma once

#include "treeitemaddress.h"

#include <QGroupBox>
#include <QPointer>

class CautiousComboBox;
class CautiousDoubleSpinBox;
class CautiousSpinBox;
class DeveloperEqTableModel;
class DevicePreset;
class EqEditor;
class FilterOrderModel;
class QCheckBox;
class QFormLayout;
class QLabel;
class QVBoxLayout;
class UiPresetConnector;

// The "FIR Filter" group box of one output: the FIR crossover design of
// /device[0]/output[n]/crossover-fir[0]. It edits the band limits (low and
// high cut-off frequency, characteristic, order), the target latency and SPL
// of a custom design and the design options; every change is written into
// the preset at once, the filter itself is designed elsewhere. Below the
// form, an EQ editor edits the bands of the target response.
//
// What is shown and enabled follows the device's crossover type, the
// output's "active", "low-pass-only" and "equalize-measurement", the
// device-wide SPL and delay locks and the crossover locks that tie this
// output's edges to its neighbours' (a locked edge is edited in the
// crossover control instead).
//
// The connector is a Qt child of the preset and is held guarded: when the
// preset goes the editor keeps what it shows and writes nothing.
class CrossoverFirEditor : public QGroupBox
{
    Q_OBJECT

public:
    CrossoverFirEditor(DevicePreset *preset, int outputIndex, QWidget *parent = nullptr);
    ~CrossoverFirEditor() override;

    // updateTexts(), then every box reloaded and every state rule evaluated.
    void refresh();
    // The texts that depend on the preset type and the amplifier.
    void updateTexts();

    int outputIndex() const { return m_outputIndex; }
    EqEditor *eqEditor() const { return m_eqEditor; }
    const TreeItemAddress &baseAddress() const { return m_baseAddress; }

private:
    void buildForm();
    void bind();

    QVBoxLayout *m_verticalLayout;
    QFormLayout *m_formLayout;
    QLabel *m_lowPassOnlyLabel;
    QCheckBox *m_lowCutOffCheckBox;
    QLabel *m_lowCutOffFrequencyLabel;
    CautiousDoubleSpinBox *m_lowCutOffFrequencyDoubleSpinBox;
    QLabel *m_lowCutOffCharacteristicLabel;
    CautiousComboBox *m_lowCutOffCharacteristicComboBox;
    QLabel *m_lowCutOffOrderLabel;
    CautiousComboBox *m_lowCutOffOrderComboBox;
    QLabel *m_highCutOffFrequencyLabel;
    CautiousDoubleSpinBox *m_highCutOffFrequencyDoubleSpinBox;
    QLabel *m_highCutOffCharacteristicLabel;
    CautiousComboBox *m_highCutOffCharacteristicComboBox;
    QLabel *m_highCutOffOrderLabel;
    CautiousComboBox *m_highCutOffOrderComboBox;
    QLabel *m_allowLatencyLabel;
    CautiousDoubleSpinBox *m_allowLatencyDoubleSpinBox;
    QLabel *m_equalizeMeasurementLabel;
    QCheckBox *m_equalizeMeasurementCheckBox;
    QLabel *m_irWindowingLabel;
    QCheckBox *m_irWindowingCheckBox;
    QLabel *m_useOptimizerLabel;
    QCheckBox *m_useOptimizerCheckBox;
    QLabel *m_sourceCurveSmoothingBandwidthLabel;
    CautiousSpinBox *m_smoothingBandwidthBox;
    QLabel *m_tapsLabel;
    CautiousSpinBox *m_tapsBox;
    QLabel *m_targetSPLLabel;
    CautiousDoubleSpinBox *m_targetSPLBox;
    // The bands of the target response, below the form.
    EqEditor *m_eqEditor;

    QPointer<UiPresetConnector> m_connector;
    QPointer<DevicePreset> m_preset;
    TreeItemAddress m_baseAddress;
    int m_outputIndex;
};
