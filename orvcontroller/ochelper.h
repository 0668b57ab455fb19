#pragma once

#include "uipresetconnector.h"

#include <QList>
#include <QVariant>

class OcEqGui;
class OcEqTableModel;
class PresetDescription;
class QDoubleSpinBox;
class QSpinBox;
class QTableView;
class QwtScaleDiv;
class QwtScaleWidget;
class QWidget;
class TreeItemAddress;

// What every tab of the controller window shares: the tick lists of its
// slider and meter scales, the converters between gain sliders and preset
// gains, the state functions that enable or disable a strip from the
// preset, and the dB value of a device's linear level. The scale draws live
// beside it (OcHelper::SliderScaleDraw, NoBackboneScaleDraw).
//
// Gain sliders count tenths of a dB from -800 to 200 (single step 10, page
// step 50); the spin boxes beside them show -80.0 to 20.0 dB.
namespace OcHelper {

// The slider range every controller gain slider has, in tenths of a dB.
constexpr int sliderMinimum = -800;
constexpr int sliderMaximum = 200;
constexpr int sliderSingleStep = 10;
constexpr int sliderPageStep = 50;

// A scale division over lower..upper: major ticks at lower + i * majorStep
// up to upper, mediumCount medium ticks between two major ticks and
// minorCount minor ticks between two medium (or major) ticks, none of them
// on a coarser tick. (-80, 20, 10, 1, 3) gives the slider scales: majors
// every 10 dB, mediums at -75, -65, ..., 15, minors every 1.25 dB that are not
// multiples of 5. A step that is not positive gives only the tick at lower.
QwtScaleDiv scaleDiv(double lower, double upper, double majorStep, int mediumCount, int minorCount);

// The ticks lower + b * step / (n + 1), b = 0, 1, ..., up to upper, without
// those where b is a multiple of n + 1 (they belong to the coarser ticks).
// Empty for n < 1 or a step that is not positive.
QList<double> subTicks(double lower, double upper, double step, int n);

// Slider position (int, tenths of a dB) to preset gain (double, dB): p / 10.
QVariant sliderToGain(const QVariant &position);
// Preset gain (dB) to slider position: gain * 10 truncated toward zero, so
// -7.35 dB puts the slider at -73. A gain within 1e-6 dB of a whole tenth
// counts as that tenth (2.3 dB gives 23, although 2.3 * 10 is 22.999...).
QVariant gainToSlider(const QVariant &gain);

// Shown enabled while the preset holds a value at the widget's own address
// (its "addr"), shown disabled otherwise.
UiPresetConnector::ElementState stateFromPresence(const UiPresetConnector::PresetProxy &proxy);
// Shown enabled while the bool at activeAddress is true, shown disabled
// while it is false or missing.
UiPresetConnector::StateFunction stateFromActive(const TreeItemAddress &activeAddress);

// 20 * log10 of a linear level as the meters show it: logarithm and product
// each in single precision. 0 gives minus infinity, NaN stays NaN.
float levelToDb(float linear);

// Sets up the band table and EQ plot of a tab once its form is built: the
// view shows the model transposed (one column per band) through the
// controller's delegate, the plot offers the description's EQ types and
// writes while a marker is dragged, and table and plot highlight each
// other's band.
void setupEqTable(OcEqGui *gui, QTableView *view, OcEqTableModel *model, const PresetDescription *description);

// The horizontal scale above an output tab's gain slider: -80 to +20 dB with
// medium ticks every 10 dB and labels only at -80 and the heading "0 dB",
// since the slider is too short for more.
void setupOutputGainScale(QwtScaleWidget *scale);

// Keeps a spin box wide enough for its longest value text (its minimum and
// maximum with prefix and suffix), measured again whenever its style or
// font changes: the window's style sheet arrives after the tabs are built,
// and QAbstractSpinBox's own size hint leaves out its line edit's text
// margins, so a box squeezed to that hint lost the end of "-12.0 dB".
// Never narrows the box below the minimum width it had. The text is kept
// clear of spin buttons that a style sheet lays over the edit field.
void keepValueTextsWhole(QDoubleSpinBox *box);
void keepValueTextsWhole(QSpinBox *box);
// keepValueTextsWhole for every spin box in the widget (a delay editor's
// sample and unit boxes); call it once their ranges are set.
void keepValueTextsWholeIn(QWidget *widget);

// Keeps the widget at least `minimumWidth` pixels wide and as wide as its
// size hint, measured again whenever its contents ask for another layout
// or its style or font changes; `fixed` pins the width there as well. For
// boxes of a fixed width that hold value boxes kept by keepValueTextsWhole.
void keepWideEnoughForContents(QWidget *widget, int minimumWidth, bool fixed);

} // namespace OcHelper
