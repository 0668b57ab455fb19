#pragma once

#include <QStringList>

// Fixed label lists of analysis bands, translated and built once, on first
// use, for the program's life.

// "broadband", "3 octaves", "octave", "third", "1/6 octave", "1/12 octave",
// "1/24 octave".
const QStringList &bandWidthLabels();
// "125 Hz", "1 kHz", "8 kHz".
const QStringList &threeBandLabels();
// The ten octave bands from "31.5 Hz" to "16 kHz".
const QStringList &octaveBandLabels();
// The 30 third-octave bands from "25 Hz" to "20 kHz", ascending.
const QStringList &thirdOctaveBandLabels();
