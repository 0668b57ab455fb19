#pragma once

#include <QString>

class QWidget;

namespace GuiTest {

// Where a shown window, its frame included, leaves the available area of
// its screen (the screen less the panels and docks the desktop reserves):
// an empty text when it lies inside, else the window, its frame's
// geometry and the area, as "OrvControllerWindow \"R506 Controller\":
// frame 0,0 1396x992 outside the available 0,0 1600x960". Without a window
// manager the frame is the window itself. GUI thread only.
QString outsideAvailableArea(const QWidget *window);

} // namespace GuiTest
