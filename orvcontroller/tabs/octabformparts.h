#pragma once

// The pieces the tabs' forms build alike, so that the main, input and
// output tabs keep the same object names, gain ranges and plot sizes.

#include <Qt>

class OcEqGui;
class QDoubleSpinBox;
class QGridLayout;
class QIcon;
class QSize;
class QSlider;
class QString;
class QTableView;
class QWidget;
class ScaleLevelMeter;

namespace OcTabForm {

// The name followed by the number: "levelMeter" and 2 give "levelMeter2".
QString numbered(const char *name, int number);

// The tab's EQ plot `eqGui` (taking the spare width and height) over its
// band table `eqTableView` (182 high), in rows 0 and 1 of the grid, both
// across `columns` columns from column 0.
void addEqView(QWidget *form, QGridLayout *grid, int columns, OcEqGui *&plot, QTableView *&table);

// A gain slider over the sliders' range of tenths of a dB.
QSlider *makeGainSlider(QWidget *parent, const QString &name, Qt::Orientation orientation = Qt::Vertical);

// A gain box without buttons, one decimal.
QDoubleSpinBox *makeGainBox(QWidget *parent, const QString &name);

ScaleLevelMeter *makeMeter(QWidget *parent, const QString &name, const QSize &minimum);

// The speaker icon of mute buttons: off, muted, and both disabled.
QIcon muteIcon();

} // namespace OcTabForm
