#pragma once

class QWidget;

// The one factor by which window and panel sizes grow with the screen and
// the font: the widget's logical horizontal DPI over 96, times the point size
// of the application's default font over 8.25. So a 8.25 pt font at 96 DPI
// gives 1.
double uiScaleFactor(const QWidget *widget);
