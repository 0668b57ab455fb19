#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

// Where a top-level window may lie on its screen: inside the available
// area (the screen less the panels and docks the desktop reserves), its
// window-manager frame included.
//
// The frame is the window's own once the window manager has framed it;
// before, the widest of the other shown windows of the program on each side
// (the window managers of the desktops give every normal window the same
// frame, less the borders of a maximised one); without any, none.

// The frame the window has, or is expected to get.
QMargins expectedFrameMargins(const QWidget *window);

// The available area of the window's screen, less the expected frame: the
// room for the window's own geometry (what resize and setGeometry set).
QRect availableWindowRoom(const QWidget *window);

// Moves the window, frame included, inside the available area of its
// screen as far as its size allows (the top left corner first, so that the
// title bar stays reachable); nothing when it lies inside already. True
// when it moved.
bool moveIntoAvailableArea(QWidget *window);
