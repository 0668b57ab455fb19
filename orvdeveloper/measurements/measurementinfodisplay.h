#pragma once

#include "samplingmetadata.h"

#include <QFrame>

class MeasurementListModel;
class QDoubleSpinBox;
class QLabel;

// The frame under an output's measurement selector: the chosen
// measurement's sample rate and point count, impulse start and centre (ms),
// its drive voltage (editable, written to the list at once), and a status
// icon: a warning when the measurement is not sampled like the FIR design
// (48 kHz, 8193 points) or when the microphone distance exceeds the impulse
// start, else a check; id 0 (no measurement, or the flat one) shows dashes,
// a block icon and a disabled voltage box.
//
// The Speakers page connects the measurement combo box's current index to
// setMeasurementRow and a microphone-distance box (ms) to
// setMeasurementDistance. Voltage changes of the shown measurement made
// elsewhere (another frame) update the box without writing back.
//
// Object names: statusIcon, samplingRateLabel, samplesLabel,
// impulseStartLabel, offsetLabel, voltageBox.
class MeasurementInfoDisplay : public QFrame
{
    Q_OBJECT

public:
    // `model` (not owned) must outlive the frame.
    explicit MeasurementInfoDisplay(MeasurementListModel *model, QWidget *parent = nullptr);
    ~MeasurementInfoDisplay() override;

    // The id of the measurement shown; 0 for none or the flat measurement.
    int measurementId() const { return m_measurementId; }
    // The microphone distance in ms.
    double measurementDistance() const { return m_distanceMs; }

public slots:
    // Shows the measurement of that row of the model; a negative row is
    // ignored. Reading a measurement never writes its voltage back.
    void setMeasurementRow(int row);
    // The microphone distance in ms (the unit of the impulse start it is
    // compared with).
    void setMeasurementDistance(double distanceMs);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshDisplay();
    void onVoltageBoxChanged(double volts);
    void onMeasurementVoltageChanged(int measurementId, double volts);

    MeasurementListModel *m_model;
    double m_distanceMs = 0.0;
    int m_measurementId = 0;
    ZevAlgo::SamplingMetaData m_sampling;
    double m_offsetMs = 0.0;
    double m_impulseStartMs = 0.0;
    bool m_updating = false;

    QLabel *m_statusIcon;
    QLabel *m_samplingRateLabel;
    QLabel *m_samplesLabel;
    QLabel *m_impulseStartLabel;
    QLabel *m_offsetLabel;
    QDoubleSpinBox *m_voltageBox;
};
