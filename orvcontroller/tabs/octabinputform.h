#pragma once

#include <array>

class DelayEditor;
class OcEqGui;
class QDoubleSpinBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QSlider;
class QTableView;
class QVBoxLayout;
class QWidget;
class QwtScaleWidget;
class ScaleLevelMeter;

namespace Ui {

// The form of an input tab, built in code: object name "OcTabInput", title
// "Form", 1024 x 768. The grid `gridLayout` holds the EQ plot `eqGui` over
// the band table `eqTableView` in column 0 (which takes the spare width)
// and, in column 1 over both rows, the grid `gridLayout_2`:
//   row 0  `groupBox_4` "Outputs": `outLevelMeter1` ... `outLevelMeter6`
//   row 1  `groupBox` "Gain": `gainScale` beside `gainSlider`, `gainBox`
//          below; `groupBox_2` "Inputs": `levelMeter1` ... `levelMeter4`
//   row 2  `groupBox_3` "Delay" (230 wide): `delayEditor`
// Every widget carries its object name; the arrays hold the meters in
// channel order.
class OcTabInput
{
public:
    static constexpr int inputCount = 4;
    static constexpr int outputCount = 6;

    void setupUi(QWidget *form);
    void retranslateUi(QWidget *form);

    QGridLayout *gridLayout = nullptr;
    ::OcEqGui *eqGui = nullptr;
    QTableView *eqTableView = nullptr;
    QGridLayout *gridLayout_2 = nullptr;

    QGroupBox *groupBox_4 = nullptr;
    QHBoxLayout *horizontalLayout_5 = nullptr;
    std::array<ScaleLevelMeter *, outputCount> outLevelMeter{};

    QGroupBox *groupBox = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QHBoxLayout *horizontalLayout_3 = nullptr;
    QwtScaleWidget *gainScale = nullptr;
    QSlider *gainSlider = nullptr;
    QDoubleSpinBox *gainBox = nullptr;

    QGroupBox *groupBox_2 = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    std::array<ScaleLevelMeter *, inputCount> levelMeter{};

    QGroupBox *groupBox_3 = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    ::DelayEditor *delayEditor = nullptr;
};

} // namespace Ui
