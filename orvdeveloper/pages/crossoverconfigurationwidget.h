#pragma once

#include "abstractconfigurationwidget.h"
#include "treeitemaddress.h"

#include <QList>
#include <QPointer>

#include <complex>
#include <memory>
#include <vector>

class AccordeonWidget;
class CautiousComboBox;
class CautiousDoubleSpinBox;
class CrossoverControl;
class CrossoverFirEditor;
class EqEditor;
class QLabel;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class TargetFrPlot;
class TargetResponseCache;
class UiPresetConnector;
class XoverTypeListModel;

// The configuration page "Crossover". Above the outputs: the preset's
// crossover type, the target SPL and latency that the device locks tie
// across all outputs, and one tab per input of the preset with the crossover
// controls between the outputs that input feeds and a plot of every
// output's target response. Per output (as tabs): the FIR crossover editor,
// "User Controllable Crossover", the IIR filters and the phase inversion.
// What shows follows the crossover type through state functions.
//
// A crossover control is one widget but may belong to several inputs' tabs;
// it is placed into the current tab's page whenever the current tab changes
// and at each rebuild of the tabs, the controls of the other tabs parked in
// a hidden holder.
//
// A value that shapes a target recomputes the targets of its output and of
// the outputs a crossover lock joins to it (overlap compensation), each once
// for all eight plots, when the event loop next runs (so that the several
// writes of one edit cost one computation); a refresh recomputes every
// present output's at once. An
// output without its crossover FIR item (presets of other families) leaves
// its curve as it was.
class CrossoverConfigurationWidget : public AbstractConfigurationWidget
{
    Q_OBJECT

public:
    static constexpr int maxInputs = 8;
    static constexpr int maxLocks = 5;

    explicit CrossoverConfigurationWidget(PresetManager *presetManager, QWidget *parent = nullptr);
    ~CrossoverConfigurationWidget() override;

    QString title() const override;

    // The current input tab; -1 without tabs.
    int currentInput() const;

    UiPresetConnector *connector() const;
    XoverTypeListModel *crossoverTypeModel() const { return m_typeModel; }
    CautiousComboBox *crossoverTypeBox() const { return m_typeBox; }
    QTabWidget *inputTabWidget() const { return m_inputTabWidget; }
    // Input pages, plots and accordions of inputs 0..7; null outside.
    QWidget *inputPage(int input) const { return m_inputPages.value(input); }
    TargetFrPlot *targetPlot(int input) const { return m_targetPlots.value(input); }
    AccordeonWidget *accordion(int input) const { return m_accordions.value(input); }
    CrossoverControl *crossoverControl(int lock) const { return m_controls.value(lock); }
    // Null outside 0..5 or before init().
    CrossoverFirEditor *firEditor(int output) const { return m_firEditors.value(output); }
    EqEditor *iirEditor(int output) const { return m_iirEditors.value(output); }
    QLabel *warningLabel() const { return m_warningLabel; }
    QLabel *latencyLabel() const { return m_latencyLabel; }
    QLabel *splLabel() const { return m_splLabel; }
    CautiousDoubleSpinBox *targetSplBox() const { return m_targetSplBox; }
    CautiousDoubleSpinBox *targetLatencyBox() const { return m_targetLatencyBox; }
    QPushButton *splLockButton() const { return m_splLockButton; }
    QPushButton *latencyLockButton() const { return m_latencyLockButton; }

    // What a copy takes: these values, then these items whole.
    static const QList<TreeItemAddress> &copyValuePatterns();
    static const QList<TreeItemAddress> &copyItemPatterns();
    // Whether a change at the address alters a target response.
    static bool concernsTargetCurve(const TreeItemAddress &address);

signals:
    void currentInputChanged();

protected:
    void buildOutputWidget(QWidget *container, int output) override;
    QWidget *createGeneralWidget() override;
    void updateOutputWidget(int output) override;
    void updateGeneralWidgets() override;
    void afterOutputWidgetsInitialized() override;
    void unblock() override;
    void afterTitlesUpdated() override;
    Orv::ConfigurationBlockReason blockReason() const override;
    QString copyButtonText() const override;
    void copySettingsTo(DevicePreset *target) override;

private:
    void onPresetValueChanged(const TreeItemAddress &address);
    void onInputTabChanged();
    // One edit writes several values (a locked crossover moves both
    // outputs' edges): their outputs are collected and computed once, when
    // the event loop next runs.
    void queueTargetCurves(const QList<int> &outputs);
    void updatePendingTargetCurves();
    // Every present output's curve, or those of the outputs given.
    void updateTargetCurves();
    void updateTargetCurves(const QList<int> &outputs);
    // The outputs whose targets a change at the address alters.
    QList<int> outputsOfTargetChange(const TreeItemAddress &address) const;
    void updateCurveVisibility();
    void updateWarning();
    void rebuildInputTabs();
    // The controls that fit the current tab's input into its page, in
    // control order; every other control into the holder.
    void placeControls();
    void updateLabels();
    int presentOutputs() const;

    // A child of the working preset (which outlives the page); deleted with
    // the page.
    QPointer<UiPresetConnector> m_connector;
    XoverTypeListModel *m_typeModel;
    CautiousComboBox *m_typeBox;
    QTabWidget *m_inputTabWidget;
    // Never shown: the parent of the controls that no shown tab holds.
    QWidget *m_controlHolder;
    QList<QWidget *> m_inputPages;
    QList<QVBoxLayout *> m_controlLayouts;
    QList<AccordeonWidget *> m_accordions;
    QList<TargetFrPlot *> m_targetPlots;
    QList<CrossoverFirEditor *> m_firEditors;
    QList<EqEditor *> m_iirEditors;
    QLabel *m_warningLabel;
    QLabel *m_latencyLabel;
    QLabel *m_splLabel;
    QList<CrossoverControl *> m_controls;
    CautiousDoubleSpinBox *m_targetSplBox;
    QPushButton *m_splLockButton;
    CautiousDoubleSpinBox *m_targetLatencyBox;
    QPushButton *m_latencyLockButton;
    // Set while the tabs are rebuilt: the tab widget's changes then are no
    // user's.
    bool m_rebuildingTabs = false;
    // Section and filter responses kept between the steps of a drag.
    std::unique_ptr<TargetResponseCache> m_targetResponses;
    // What each output's curves show; an unchanged response is not set again.
    std::vector<std::vector<std::complex<double>>> m_shownTargetResponses;
    QList<int> m_pendingTargetOutputs;
    bool m_targetUpdateQueued = false;
    bool m_initialized = false;
};
