#pragma once

#include <QString>

// Style sheets of the DSP resource bars, by how much of the budget is used:
// below 90 % (blue chunk), 90 % to 100 % (yellow), above 100 % (red).
extern const QString resourceBarStyleLow;
extern const QString resourceBarStyleHigh;
extern const QString resourceBarStyleOver;
