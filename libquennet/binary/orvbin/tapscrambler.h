#pragma once

#include <QVector>

class QSettings;

namespace OrvBin {

// Settings key (INI settings of "TELV"/"Sorvane") of the FIR tap scrambling
// seed, a 32-bit number in decimal or with a 0x prefix in hexadecimal. Devices
// read the taps of an image only when it equals their firmware's seed.
extern const char tapSeedSettingsKey[];

// Seed used while the settings hold none.
constexpr quint32 defaultTapScramblingSeed = 0x5A3C96E1u;

// The seed that the settings hold; the default when they hold none or a value
// that is not a 32-bit number.
quint32 readTapScramblingSeed(const QSettings &settings);

// The seed of the user's settings, read once on first use.
quint32 tapScramblingSeed();

// XORs the words with the keystream of the quick linear congruential
// generator of Numerical Recipes (ranqd1: s' = 1664525 s + 1013904223 mod
// 2^32) started at the seed; applied twice it gives the words back.
void scrambleTaps(QVector<quint32> &words, quint32 seed);
// The same with the seed of the user's settings.
void scrambleTaps(QVector<quint32> &words);

} // namespace OrvBin
