/*
 * Builds the brushes, pens, colours and sheets that are not constant expressions. They are
 * globals, initialised from top to bottom before main, partly through the helpers here and through
 * curvePen. The order between translation units is not fixed, so a global elsewhere must not read
 * them in its own initialiser.
 */
#include "stylecolours.h"

#include "curvepens.h"
#include "fullcurveid.h"

#include <QLinearGradient>
#include <QRadialGradient>

namespace {

QColor hsv(int h, int s, int v, int a = 255)
{
    return QColor::fromHsv(h, s, v, a);
}

QBrush signalFlowBackground()
{
    // The focal point lies 70 units above the centre, so the brightest spot sits there; the colour
    // darkens towards the circle of radius 350 and stays at the darker end beyond it.
    QRadialGradient gradient(QPointF(0, 0), 350, QPointF(0, -70));
    gradient.setColorAt(0, hsv(37, 5, 250));
    gradient.setColorAt(1, hsv(37, 5, 220));
    return QBrush(gradient);
}

} // namespace

QBrush verticalGradientBrush(const QColor &top, const QColor &bottom, qreal halfHeight)
{
    // Outside the two ends the gradient keeps its end colours. With a half height of 20, y = 0
    // gets the middle shade and y = 30 the plain bottom colour.
    QLinearGradient gradient(QPointF(0, -halfHeight), QPointF(0, halfHeight));
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    return QBrush(gradient);
}

// Defined in this order: every constant after what it is made from.
const QColor lightRowBackground = hsv(37, 5, 235);

// The attention colour itself reads on neither of the boxes it marks (1.9:1
// on an amber combo box, 2.9:1 on a black spin box): the combo box takes it
// as its fill under white text (7.3:1), the spin box a lighter shade of it
// as its text (5.5:1 on black).
const QString attentionStyleSheet =
    QStringLiteral("QComboBox { color: rgb(255, 255, 255); background-color: rgb(170, 0, 90); }\n"
                   "QAbstractSpinBox { color: rgb(230, 60, 150); }\n");
const QString sectionButtonStyleSheet = QStringLiteral(
    "QPushButton {\tborder-radius: 2;\tborder: 1px solid #aaa;\tbackground-color: #ccc;\ttext-align: left;"
    "\tpadding: 3px;}QPushButton:checked { background-color: #fdfdfd; }");
// The QWidget rule matches labels too. The transparent label background keeps them from painting
// the translucent fill a second time, which would show as darker boxes.
const QString overlayStyleSheet = QStringLiteral(
    "QWidget {background: rgba(51,43,31,180);border-radius: 2;}"
    "QLabel {color: rgb(242, 240, 237);background: transparent;}");
// Has no selector, so it applies to the widget it is set on and also to that widget's children.
const QString plotControlStyleSheet = QStringLiteral(
    "background-color: rgba(0, 0, 0, 0.8);color: rgb(232, 249, 255);border-radius: 2;padding: 2px;");
// The rules in square brackets select on dynamic properties. A change of such a property shows
// only after the widget is polished again, as setBoolPropertyAndRepolish does.
const QString developerWindowStyleSheet = QStringLiteral(
    "\n\tQTableView QCheckBox { spacing: 0; }\n"
    "\tQTableView QCheckBox::indicator { width: 25px; height: 25px; }\n"
    "\tQwtPlotCanvas { border: 0; background: #03151B; }\n"
    "\tQwtScaleWidget[isEdited=\"true\"] {\n"
    "\t\tborder-radius: 2;\n"
    "\t\tborder: 1px solid #aaa;\n"
    "\t}\n"
    "\tQAbstractSpinBox[isRangeViolated=\"true\"] {\n"
    "\t\tbackground-color: rgba(243, 243, 35, 0.85); height: 18px;\n"
    "\t\tcolor: rgb(35, 21, 3);\n"
    "\t}\n");

// Works during static initialisation because the shades curvePen reads are constexpr. The result
// is a solid pen of width 2 in HSV 37, 5, 250.
const QPen totalInputCurvePen = curvePen(FullCurveId(CurveType::Net, ChannelKind::Input, 0));
const QPen lightOutlinePen(hsv(37, 5, 240), 1);
const QBrush signalFlowBackgroundBrush = signalFlowBackground();
const QBrush elementBrush = verticalGradientBrush(hsv(37, 5, 230), hsv(37, 10, 220), 20);
const QBrush elementHighlightBrush = verticalGradientBrush(hsv(37, 5, 240), hsv(37, 10, 230), 20);
const QBrush elementActiveBrush = verticalGradientBrush(Qt::white, hsv(54, 5, 253), 20);
const QBrush elementDisabledBrush(hsv(37, 5, 160), Qt::SolidPattern);
const QColor elementOutlineColour = hsv(37, 10, 60);
const QColor elementHighlightOutlineColour = hsv(37, 5, 5);
const QColor elementActiveOutlineColour = hsv(37, 2, 2);
const QColor elementTextColour = hsv(37, 10, 10);
// The preview brushes share saturation and value and differ in hue: 217 blue, 127 green, 0 red.
// The light variants halve the alpha from 200 to 100.
const QBrush previewCustomBrush(hsv(217, 217, 166, 200), Qt::SolidPattern);
const QBrush previewCustomLightBrush(hsv(217, 217, 166, 100), Qt::SolidPattern);
const QBrush previewOnBrush(hsv(127, 217, 166, 200), Qt::SolidPattern);
const QBrush previewOnLightBrush(hsv(127, 217, 166, 100), Qt::SolidPattern);
const QBrush previewOffBrush(hsv(0, 217, 166, 200), Qt::SolidPattern);

const QBrush alt1Brush(alt1Colour, Qt::SolidPattern);
const QBrush alt2Brush(alt2Colour, Qt::SolidPattern);
const QBrush styleRedBrush(styleRed, Qt::SolidPattern);
