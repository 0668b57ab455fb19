#pragma once

#include <array>

class DelayEditor;
class FrequencyDoubleSpinBox;
class OcEqGui;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSlider;
class QTableView;
class QVBoxLayout;
class QWidget;
class QwtScaleWidget;
class ScaleLevelMeter;

namespace Ui {

// The form of an output tab, built in code: object name "OcTabOutput", title
// "Form", 1220 x 738. The grid `gridLayout` holds the EQ plot `eqGui` and the
// band table `eqTableView` over columns 0-1, the crossover boxes `hiPassBox`
// and `loPassBox` below them, and in column 3 the grid `gridLayout_2`: the
// meters `outLevelMeter1`... in "Outputs", the limiter fields in `limiterBox`
// with "Submit" and "Cancel", the gain scale, spin box and slider in "Output
// Gain", `delayEditor` in "Delay", and the phase and mute buttons. Every
// widget carries its object name; `outLevelMeter` holds the meters in output
// order.
class OcTabOutput
{
public:
    static constexpr int outputCount = 6;

    void setupUi(QWidget *form);
    void retranslateUi(QWidget *form);

    QGridLayout *gridLayout = nullptr;
    OcEqGui *eqGui = nullptr;
    QTableView *eqTableView = nullptr;

    QGroupBox *hiPassBox = nullptr;
    QHBoxLayout *horizontalLayout_3 = nullptr;
    FrequencyDoubleSpinBox *hiPassFreqBox = nullptr;
    QComboBox *hiPassCharBox = nullptr;
    QComboBox *hiPassOrderBox = nullptr;
    QGroupBox *loPassBox = nullptr;
    QHBoxLayout *horizontalLayout_4 = nullptr;
    FrequencyDoubleSpinBox *loPassFreqBox = nullptr;
    QComboBox *loPassCharBox = nullptr;
    QComboBox *loPassOrderBox = nullptr;

    QGridLayout *gridLayout_2 = nullptr;
    QGroupBox *groupBox_4 = nullptr;
    QHBoxLayout *horizontalLayout_5 = nullptr;
    std::array<ScaleLevelMeter *, outputCount> outLevelMeter{};

    QGroupBox *limiterBox = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QFormLayout *formLayout = nullptr;
    QLabel *label = nullptr;
    QDoubleSpinBox *impedanceBox = nullptr;
    QLabel *ampGainLabel = nullptr;
    QDoubleSpinBox *ampGainBox = nullptr;
    QLabel *ampPowerLabel = nullptr;
    QDoubleSpinBox *ampPowerBox = nullptr;
    QLabel *peakThresholdLabel = nullptr;
    QDoubleSpinBox *peakThresholdBox = nullptr;
    QLabel *rMSThresholdLabel = nullptr;
    QDoubleSpinBox *rMSThresholdBox = nullptr;
    QLabel *rMSTimeconstLabel = nullptr;
    QDoubleSpinBox *rMSTimeconstBox = nullptr;
    QLabel *rMSReleaseLabel = nullptr;
    QDoubleSpinBox *rMSReleaseBox = nullptr;
    QHBoxLayout *horizontalLayout_6 = nullptr;
    QPushButton *submitLimiterButton = nullptr;
    QPushButton *cancelLimiterButton = nullptr;

    QGroupBox *groupBox = nullptr;
    QGridLayout *gridLayout_4 = nullptr;
    QwtScaleWidget *gainScale = nullptr;
    QDoubleSpinBox *gainBox = nullptr;
    QSlider *gainSlider = nullptr;

    QGroupBox *groupBox_3 = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    DelayEditor *delayEditor = nullptr;

    QHBoxLayout *horizontalLayout = nullptr;
    QPushButton *phaseInvertButton = nullptr;
    QPushButton *muteButton = nullptr;
};

} // namespace Ui
