#pragma once

class QwtPlot;

// The settings of a Qwt plot's layout that our plots use. They live in one
// source file of their own: Qwt 6.1's qwt_plot_layout.h defaults a flags
// argument to the literal 0, which compiles only with the QFlags constructor
// that QT_DISABLE_DEPRECATED_BEFORE=0x050F00 removes (see CMakeLists.txt).
// Include this header instead of qwt_plot_layout.h.

// Lines the canvas edges up with the ends of the scales, on all axes.
void setCanvasAlignedToScales(QwtPlot *plot, bool aligned);
// True when the canvas is aligned to the scales on every axis.
bool isCanvasAlignedToScales(const QwtPlot *plot);
// Space between the canvas and the scales, in pixels, on all axes.
void setCanvasMargin(QwtPlot *plot, int margin);
