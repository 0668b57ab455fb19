#pragma once

#include "abstractconfigurationwidget.h"
#include "treeitemaddress.h"

#include <QList>
#include <QPointer>

class CautiousComboBox;
class UiPresetConnector;

// The configuration page "Inputs": the gains of the three input families
// (analog, AES, Dante), the two fallback switches and, per output, the input
// that feeds it and whether the user may later change its parameters
// ("is-special"). What it shows depends on the hardware inputs of the
// project's device type (/context[0]/available-inputs[0]): the "From Input"
// lists are refilled and the AES and Dante rows shown or hidden whenever
// those change, without rebuilding the page.
//
// Outputs are group boxes, between "Input Gains" and "Fallbacks"; an output
// whose input is "Off" stays shown, so that its input can be changed. The
// copy button copies every output's input and the three family gains.
class InputConfigurationWidget : public AbstractConfigurationWidget
{
    Q_OBJECT

public:
    explicit InputConfigurationWidget(PresetManager *presetManager, QWidget *parent = nullptr);
    ~InputConfigurationWidget() override;

    QString title() const override;

    // The output's "From Input" box; null outside 0..5 or before init().
    CautiousComboBox *inputCombo(int output) const { return m_inputCombos.value(output); }
    UiPresetConnector *connector() const;

    // The inputs listed by name rather than as "Fixed to ...": those chosen
    // on the device itself (0, 1, 2, 17, 18, 19).
    static const QList<int> &deviceSettingInputs();
    // What a copy takes: every output's input type and the three gains.
    static const QList<TreeItemAddress> &copyPatterns();

protected:
    void buildOutputWidget(QWidget *container, int output) override;
    QWidget *createGeneralWidget() override;
    QWidget *createFooterWidget() override;
    void updateOutputWidget(int output) override;
    void updateGeneralWidgets() override;
    void afterOutputWidgetsInitialized() override;
    QString copyButtonText() const override;
    void copySettingsTo(DevicePreset *target) override;
    bool disableOutputsWithInputOff() const override { return false; }

private:
    void fillInputCombo(CautiousComboBox *combo, const QList<int> &inputs);
    QList<int> availableInputs() const;
    void onPresetValueChanged(const TreeItemAddress &address);

    // A child of the working preset (which outlives the page); deleted with
    // the page.
    QPointer<UiPresetConnector> m_connector;
    QList<CautiousComboBox *> m_inputCombos;
};
