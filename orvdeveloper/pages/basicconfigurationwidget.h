#pragma once

#include "abstractconfigurationwidget.h"
#include "treeitemaddress.h"

#include <QList>
#include <QPointer>

#include <functional>

class CautiousComboBox;
class CautiousDoubleSpinBox;
class DefaultFlatMeasurementListModel;
class DeveloperEqTableModel;
class EqEditor;
class MeasurementInfoDisplay;
class MeasurementListModel;
class PreFirDelayComponent;
class ProjectSettings;
class QGroupBox;
class QPushButton;
class UiPresetConnector;

// The configuration page "Speakers": per output the speaker measurement it
// drives (the project's measurement list; row 0 "Flat, 94 dB" is id 0) with
// its data, the pre-FIR delay and the channel EQ; above the outputs the
// measurement microphone distance in metres, feet and milliseconds, kept in
// step, and the automatic pre-FIR delay switch. Outputs are tabs; the page
// is covered while FIRs of another algorithm version are in the preset.
//
// Only the metres box is bound to the preset: feet and milliseconds are set
// from it and write back through it, each box rounding to two decimals, so
// the round trip stops once a rounded value equals the box's own. The three
// boxes are marked when the distance (as time) is later than the earliest
// impulse start of the outputs' measurements, or over 2 ms earlier.
//
// An output's "measurement-id" that the list does not have shows as the flat
// row and stays in the preset until the user picks a row. A changed channel
// EQ band sets the output's FIR algorithm id to 0, so that its FIR is
// designed anew and never blocks the page.
class BasicConfigurationWidget : public AbstractConfigurationWidget
{
    Q_OBJECT

public:
    // As ExtraCurvePicker::ImportFunction: asks for a file, stores it in the
    // model and answers the model row of the new measurement, or -1.
    using ImportFunction =
        std::function<int(const QString &title, MeasurementListModel *model, QWidget *parent)>;

    // Tolerance below the earliest impulse start before the distance is
    // marked, ms.
    static constexpr double impulseStartTolerance_ms = 2.0;

    BasicConfigurationWidget(PresetManager *presetManager, ProjectSettings *projectSettings,
                             QWidget *parent = nullptr);
    ~BasicConfigurationWidget() override;

    QString title() const override;

    // The import behind "New"; MeasurementImportUI::importMeasurementFromUserFile
    // unless another is set.
    void setImportFunction(ImportFunction import);

    CautiousDoubleSpinBox *metresBox() const { return m_metresBox; }
    CautiousDoubleSpinBox *feetBox() const { return m_feetBox; }
    CautiousDoubleSpinBox *millisecondsBox() const { return m_millisecondsBox; }
    QPushButton *automaticPreDelayButton() const { return m_automaticButton; }
    // Per output; null outside 0..5 or before init().
    CautiousComboBox *measurementCombo(int output) const { return m_measurementCombos.value(output); }
    MeasurementInfoDisplay *infoDisplay(int output) const { return m_infoDisplays.value(output); }
    PreFirDelayComponent *preFirDelayEditor(int output) const { return m_preFirDelayEditors.value(output); }
    QGroupBox *channelEqBox(int output) const { return m_channelEqBoxes.value(output); }
    EqEditor *channelEqEditor(int output) const { return m_channelEqEditors.value(output); }
    QPushButton *newButton(int output) const { return m_newButtons.value(output); }
    QPushButton *cleanUpButton(int output) const { return m_cleanUpButtons.value(output); }
    UiPresetConnector *connector() const;
    ProjectSettings *projectSettings() const { return m_projectSettings; }

    // What a copy takes: values, then whole items.
    static const QList<TreeItemAddress> &copyValuePatterns();
    static const QList<TreeItemAddress> &copyItemPatterns();

public slots:
    void importMeasurement();
    void cleanUpMeasurements();
    void onMeasurementPicked(int row);
    void onMicrophoneDistanceChanged_m(double distance_m);
    void onMicrophoneDistanceChanged_ms(double distance_ms);
    void onMicrophoneDistanceChanged_ft(double distance_ft);
    void afterOutputWidgetsInitialized() override;
    // Marks the three distance boxes when the distance does not fit the
    // measurements, clears the mark when no output has one.
    void updateMicDistanceStyle();

protected:
    void buildOutputWidget(QWidget *container, int output) override;
    QWidget *createGeneralWidget() override;
    void updateOutputWidget(int output) override;
    void updateGeneralWidgets() override;
    void unblock() override;
    Orv::ConfigurationBlockReason blockReason() const override;
    QString copyButtonText() const override;
    void copySettingsTo(DevicePreset *target) override;

private:
    class UpdatingScope;

    int senderOutput() const;
    int presentOutputs() const;
    // Selects the row of the output's "measurement-id"; false when the list
    // has no such id.
    bool selectMeasurementFromPreset(int output);
    void onPresetValueChanged(const TreeItemAddress &address);
    void onChannelEqChanged(int output);
    void onMeasurementListReset();

    QPointer<UiPresetConnector> m_connector;
    PresetManager *m_presetManager;
    DefaultFlatMeasurementListModel *m_measurementModel;
    ProjectSettings *m_projectSettings;
    CautiousDoubleSpinBox *m_metresBox;
    CautiousDoubleSpinBox *m_millisecondsBox;
    CautiousDoubleSpinBox *m_feetBox;
    QPushButton *m_automaticButton;
    QList<CautiousComboBox *> m_measurementCombos;
    QList<MeasurementInfoDisplay *> m_infoDisplays;
    QList<PreFirDelayComponent *> m_preFirDelayEditors;
    QList<QGroupBox *> m_channelEqBoxes;
    QList<EqEditor *> m_channelEqEditors;
    QList<QPushButton *> m_newButtons;
    QList<QPushButton *> m_cleanUpButtons;
    ImportFunction m_import;
    bool m_updating = false;
    bool m_measurementListResetting = false;
};
