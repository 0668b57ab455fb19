/*
 * Hands out references to label lists held in function-local statics, which the first call of each
 * function fills. Only the band width names pass through translation; the frequency labels are
 * plain literals and read the same in every language.
 */
#include "labellists.h"

#include <QCoreApplication>

#include <initializer_list>

namespace {

// The context given here must equal the one in the QT_TRANSLATE_NOOP marks below; otherwise the
// lookup misses and the source text comes back.
QStringList translated(std::initializer_list<const char *> texts)
{
    QStringList labels;
    labels.reserve(int(texts.size()));
    for (const char *text : texts)
        labels.append(QCoreApplication::translate("LabelLists", text));
    return labels;
}

} // namespace

const QStringList &bandWidthLabels()
{
    // The macro only marks the texts for extraction; the lookup happens in translated(), once. A
    // translator installed after the first call therefore no longer changes this list.
    static const QStringList labels = translated({
        QT_TRANSLATE_NOOP("LabelLists", "broadband"),
        QT_TRANSLATE_NOOP("LabelLists", "3 octaves"),
        QT_TRANSLATE_NOOP("LabelLists", "octave"),
        QT_TRANSLATE_NOOP("LabelLists", "third"),
        QT_TRANSLATE_NOOP("LabelLists", "1/6 octave"),
        QT_TRANSLATE_NOOP("LabelLists", "1/12 octave"),
        QT_TRANSLATE_NOOP("LabelLists", "1/24 octave"),
    });
    return labels;
}

const QStringList &threeBandLabels()
{
    static const QStringList labels{QStringLiteral("125 Hz"), QStringLiteral("1 kHz"),
                                    QStringLiteral("8 kHz")};
    return labels;
}

const QStringList &octaveBandLabels()
{
    static const QStringList labels{
        QStringLiteral("31.5 Hz"), QStringLiteral("63 Hz"), QStringLiteral("125 Hz"),
        QStringLiteral("250 Hz"),  QStringLiteral("500 Hz"), QStringLiteral("1 kHz"),
        QStringLiteral("2 kHz"),   QStringLiteral("4 kHz"),  QStringLiteral("8 kHz"),
        QStringLiteral("16 kHz"),
    };
    return labels;
}

const QStringList &thirdOctaveBandLabels()
{
    // Octave band i has the same text here at position 3 * i + 1: "31.5 Hz" at 1, "1 kHz" (octave
    // 5) at 16 and "16 kHz" (octave 9) at 28.
    static const QStringList labels{
        QStringLiteral("25 Hz"),    QStringLiteral("31.5 Hz"),  QStringLiteral("40 Hz"),
        QStringLiteral("50 Hz"),    QStringLiteral("63 Hz"),    QStringLiteral("80 Hz"),
        QStringLiteral("100 Hz"),   QStringLiteral("125 Hz"),   QStringLiteral("160 Hz"),
        QStringLiteral("200 Hz"),   QStringLiteral("250 Hz"),   QStringLiteral("315 Hz"),
        QStringLiteral("400 Hz"),   QStringLiteral("500 Hz"),   QStringLiteral("630 Hz"),
        QStringLiteral("800 Hz"),   QStringLiteral("1 kHz"),    QStringLiteral("1.25 kHz"),
        QStringLiteral("1.6 kHz"),  QStringLiteral("2 kHz"),    QStringLiteral("2.5 kHz"),
        QStringLiteral("3.15 kHz"), QStringLiteral("4 kHz"),    QStringLiteral("5 kHz"),
        QStringLiteral("6.3 kHz"),  QStringLiteral("8 kHz"),    QStringLiteral("10 kHz"),
        QStringLiteral("12.5 kHz"), QStringLiteral("16 kHz"),   QStringLiteral("20 kHz"),
    };
    return labels;
}
