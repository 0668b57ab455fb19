#pragma once

#include "abstractconfigurationwidget.h"
#include "treeitemaddress.h"

#include <QList>
#include <QPointer>

class CautiousDoubleSpinBox;
class DelayEditor;
class DeveloperEqTableModel;
class EqEditor;
class QTabWidget;
class UiPresetConnector;

// The configuration page "EQ / Gain": per input its gain, delay and the two
// EQ lists "Master EQ" and "Room EQ" (the input's "eq" bands, told apart by
// "is-special": room bands true), per output its mute, gain and post-FIR
// delay. Inputs are tabs of the page's own tab widget, one per input of the
// preset; the eight input containers are built once and only shown as tabs
// while the preset has the input. Outputs are group boxes below the tabs.
//
// Both editors of an input show one table model, each filtered to its kind
// of band, so that a band never shows in both. The copy button copies every
// input's bands and every output's mute and gain, and only into a preset
// with the same number of inputs.
class EqConfigurationWidget : public AbstractConfigurationWidget
{
    Q_OBJECT

public:
    // Inputs a preset may have (the description's max-elements of "input").
    static constexpr int maxInputs = 8;

    explicit EqConfigurationWidget(PresetManager *presetManager, QWidget *parent = nullptr);
    ~EqConfigurationWidget() override;

    QString title() const override;

    // The current input tab; -1 when there is none.
    int currentInput() const;
    void setCurrentInput(int input);

    QTabWidget *inputTabWidget() const { return m_inputTabWidget; }
    // The input's container (shown as a tab while the preset has the input);
    // null outside 0..7 or before init().
    QWidget *inputContainer(int input) const { return m_inputContainers.value(input); }
    EqEditor *masterEqEditor(int input) const { return m_masterEditors.value(input); }
    EqEditor *roomEqEditor(int input) const { return m_roomEditors.value(input); }
    DeveloperEqTableModel *inputEqModel(int input) const { return m_inputModels.value(input); }
    CautiousDoubleSpinBox *inputGainBox(int input) const { return m_inputGainBoxes.value(input); }
    CautiousDoubleSpinBox *outputGainBox(int output) const { return m_outputGainBoxes.value(output); }
    UiPresetConnector *connector() const;

    // The tab text of an input type: its source name, empty for a value the
    // names do not know.
    static QString inputTabText(int inputType);
    // What a copy takes: every output's mute and gain as values, every
    // input's bands as items.
    static const QList<TreeItemAddress> &outputLevelPatterns();
    static const QList<TreeItemAddress> &inputEqPatterns();

signals:
    void currentInputChanged();

protected:
    void buildOutputWidget(QWidget *container, int output) override;
    QWidget *createGeneralWidget() override;
    void updateOutputWidget(int output) override;
    void updateGeneralWidgets() override;
    QString copyButtonText() const override;
    // Refuses (throws) a target whose number of inputs differs: the bands go
    // to the inputs at the same index, and the copy would fail half way.
    void copySettingsTo(DevicePreset *target) override;

private:
    QWidget *buildInputContainer(int input);
    void updateInputTabs();
    void onPresetValueChanged(const TreeItemAddress &address);
    int inputType(int input) const;

    // A child of the working preset (which outlives the page); deleted with
    // the page.
    QPointer<UiPresetConnector> m_connector;
    QTabWidget *m_inputTabWidget;
    QList<QWidget *> m_inputContainers;
    QList<DeveloperEqTableModel *> m_inputModels;
    QList<EqEditor *> m_masterEditors;
    QList<EqEditor *> m_roomEditors;
    QList<CautiousDoubleSpinBox *> m_inputGainBoxes;
    QList<CautiousDoubleSpinBox *> m_outputGainBoxes;
};
