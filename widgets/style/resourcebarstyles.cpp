/*
 * Holds three complete progress bar sheets that differ only in the chunk's colour and opacity.
 * Because each is complete, setting one replaces the previous one fully, and the centred text
 * stays the same at every level.
 */
#include "resourcebarstyles.h"

// The blanks inside the chunk rules are part of the sheets.
const QString resourceBarStyleLow = QStringLiteral(
    "QProgressBar { text-align: center;} QProgressBar::chunk {               "
    "background-color: rgba(69, 130, 230, 0.65);               margin: 2px;}");
const QString resourceBarStyleHigh = QStringLiteral(
    "QProgressBar { text-align: center;} QProgressBar::chunk {               "
    "background-color: rgba(243, 243, 35, 0.85);               margin: 2px;}");
const QString resourceBarStyleOver = QStringLiteral(
    "QProgressBar { text-align: center;} QProgressBar::chunk {               "
    "background-color: rgba(243, 35, 35, 0.95);               margin: 2px;}");
