#pragma once

// Start-up step of the application, run once before the first window: fills
// the drawing style (UiStyle) with the colour scheme's grid, EQ curve and
// meter colours, the marker sizes 21 and 15 and the 20 EQ marker icons.
void setUpPlotStyle();
