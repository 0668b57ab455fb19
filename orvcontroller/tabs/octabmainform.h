#pragma once

#include <array>

class ConnectionLine;
class OcOutputMeterWidget;
class QDoubleSpinBox;
class QFormLayout;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QWidget;
class QwtScaleWidget;
class ScaleLevelMeter;

namespace Ui {

// The form of the main tab, built in code: object name "OcTabMain", title
// "Form", 965 x 531. One grid of 6 rows and 11 columns (inputs 1-4 in
// columns 0-3, a separator line in column 4, outputs 1-6 in columns 5-10):
//   row 0  "Based on" and `basePresetBox` over columns 0-2, `brokenButton`,
//          the line `line` (rows 0-4), `outMeterWidget_1`... (rows 0-1)
//   row 1  `levelMeter1`...
//   row 2  `scale1`/`slider1`... and `outScale1`/`outSlider1`...
//   row 3  `label1` with `typeLabel1`... and `outLabel1`...
//   row 4  `gainBox1`... and `outGainBox1`...
//   row 5  the link row over columns 0-3 (`cl1left`, `linkButton12`,
//          `cl1right`, ... `cl3right`) and `outMute1`...
// Every widget carries its object name; arrays hold the numbered families
// in channel order. Output widgets are created disabled.
class OcTabMain
{
public:
    static constexpr int inputCount = 4;
    static constexpr int outputCount = 6;
    static constexpr int linkCount = 3;

    void setupUi(QWidget *form);
    void retranslateUi(QWidget *form);

    QHBoxLayout *horizontalLayout = nullptr;
    QGridLayout *gridLayout = nullptr;
    QFormLayout *formLayout = nullptr;
    QLabel *label = nullptr;
    QLineEdit *basePresetBox = nullptr;
    QPushButton *brokenButton = nullptr;
    QFrame *line = nullptr;

    std::array<ScaleLevelMeter *, inputCount> levelMeter{};
    std::array<QwtScaleWidget *, inputCount> scale{};
    std::array<QSlider *, inputCount> slider{};
    std::array<QLabel *, inputCount> inLabel{};   // "label1" ... "label4"
    std::array<QLabel *, inputCount> typeLabel{};
    std::array<QDoubleSpinBox *, inputCount> gainBox{};

    // Per link k: left line, button, right line.
    std::array<ConnectionLine *, linkCount> linkLeft{};
    std::array<QPushButton *, linkCount> linkButton{};
    std::array<ConnectionLine *, linkCount> linkRight{};

    std::array<::OcOutputMeterWidget *, outputCount> outMeterWidget{};
    std::array<QwtScaleWidget *, outputCount> outScale{};
    std::array<QSlider *, outputCount> outSlider{};
    std::array<QLabel *, outputCount> outLabel{};
    std::array<QDoubleSpinBox *, outputCount> outGainBox{};
    std::array<QPushButton *, outputCount> outMute{};
};

} // namespace Ui
