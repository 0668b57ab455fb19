#pragma once

#include <QWidget>

#include <memory>

struct tOutputStatus;

namespace Ui {
class OcOutputMeterWidget;
}

// The meter column of one output on the main tab: the output level
// (`outLevelMeter`, -60 to 0 dB), the gain reduction of the output's
// limiters hanging from 0 dB (`limiterMeter`, 0 to -12 dB), the status
// record's third value (`tempMeter`, 0 to 255 shown as 0 to 100), and two
// lamps that light red while the peak limiter (`peakLimLed`) or the RMS
// limiter (`rmsLimLed`) takes away more than 1 % of the amplitude.
//
// The widgets keep these object names (tests and screenshots find them
// by name). The lamps stay unpainted until the first setMonitoringValues();
// from then on they are red or black, and always black while the widget is
// disabled. GUI thread only.
class OcOutputMeterWidget : public QWidget
{
    Q_OBJECT

public:
    explicit OcOutputMeterWidget(QWidget *parent = nullptr);
    ~OcOutputMeterWidget() override;

    // A lamp lights while its gain factor is below this.
    static constexpr float limiterLampThreshold = 0.99f;

    // One monitoring message for this output: its linear level (1.0 is
    // 0 dB) and its status record (tOutputStatus::neutral() when the message
    // has none). Non-finite levels go to the meters as they are; a gain
    // factor that is not a number lights no lamp. Allocates nothing.
    void setMonitoringValues(double level, const tOutputStatus &status);

    // At least `narrowestWidth`, and wider where the labels need it in the
    // current font: the window gets its style sheet after it is built, so a
    // fixed minimum would keep the narrower default font's figure and clip
    // the "0 dB" heading.
    QSize minimumSizeHint() const override;
    static constexpr int narrowestWidth = 90;

private:
    std::unique_ptr<Ui::OcOutputMeterWidget> ui;
};
