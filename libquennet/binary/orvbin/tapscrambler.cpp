/*
 * Scrambles FIR taps by XOR with a number sequence started from a 32-bit seed; the same seed
 * restores them. The seed comes from the user's settings or a default.
 */
#include "tapscrambler.h"

#include <QSettings>
#include <QtDebug>

namespace OrvBin {

const char tapSeedSettingsKey[] = "Security/firTapScramblingSeed";

quint32 readTapScramblingSeed(const QSettings &settings)
{
    const QVariant stored = settings.value(QLatin1String(tapSeedSettingsKey));
    if (!stored.isValid())
        return defaultTapScramblingSeed;
    bool ok = false;
    // Base 0: "0x..." is read as hexadecimal, anything else as decimal.
    const qulonglong seed = stored.toString().trimmed().toULongLong(&ok, 0);
    // Parsing in 64 bits lets 4294967296 fail here instead of wrapping to 0.
    if (!ok || seed > 0xFFFFFFFFull) {
        qWarning() << "Ignoring the FIR tap scrambling seed of the settings: not a 32-bit number";
        return defaultTapScramblingSeed;
    }
    return quint32(seed);
}

quint32 tapScramblingSeed()
{
    // Later changes to the settings take effect only in a new process.
    static const quint32 seed = [] {
        const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("TELV"),
                                 QStringLiteral("Sorvane"));
        return readTapScramblingSeed(settings);
    }();
    return seed;
}

void scrambleTaps(QVector<quint32> &words, quint32 seed)
{
    quint32 s = seed;
    for (quint32 &w : words) {
        // The first word meets the seed itself; from seed 1, the second meets 1664525 + 1013904223
        // = 1015568748.
        w ^= s;
        s = 1664525u * s + 1013904223u;
    }
}

void scrambleTaps(QVector<quint32> &words)
{
    scrambleTaps(words, tapScramblingSeed());
}

} // namespace OrvBin
