// Numbers that users type into number boxes, read before the toolkit reads
// them (readTypedNumber), under locales with a decimal point, a decimal comma
// and other group separators. Checks the promises of typednumber.h: only a
// decimal box replaces a mark, and then exactly one other mark by the
// locale's; what a box shows of its own values is read as shown.

#include "fuzzsupport.h"

#include "typednumber.h"

#include <QLocale>

#include <cmath>
#include <iterator>

namespace {

const char *const locales[] = {"C", "en_US", "de_DE", "fr_FR", "de_CH", "ar_EG", "hi_IN"};
const char *const suffixes[] = {"", " dB", " m", " Hz"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Input input(data, size);
    const QLocale locale(QLatin1String(locales[input.intInRange(0, int(std::size(locales)) - 1)]));
    const NumberKind kind = input.boolean() ? NumberKind::Whole : NumberKind::Decimal;
    const QString suffix = QLatin1String(suffixes[input.intInRange(0, int(std::size(suffixes)) - 1)]);
    const int decimals = input.intInRange(0, 4);
    const qint32 shownValue = qint32(input.uint32());
    const QString text = QString::fromUtf8(input.rest());

    const TypedNumber typed = readTypedNumber(text, QString(), suffix, locale, kind);
    if (typed.reading != TypedNumber::MarkReplaced) {
        FUZZ_CHECK(typed.text == text);
    } else {
        FUZZ_CHECK(kind == NumberKind::Decimal);
        FUZZ_CHECK(typed.text.size() == text.size());
        int changed = 0;
        for (int i = 0; i < text.size(); ++i) {
            if (text.at(i) == typed.text.at(i))
                continue;
            ++changed;
            FUZZ_CHECK(text.at(i) == QLatin1Char('.') || text.at(i) == QLatin1Char(','));
            FUZZ_CHECK(text.at(i) != locale.decimalPoint());
            FUZZ_CHECK(typed.text.at(i) == locale.decimalPoint());
        }
        FUZZ_CHECK(changed == 1);
        // Read again, the replaced text is the locale's own.
        FUZZ_CHECK(readTypedNumber(typed.text, QString(), suffix, locale, kind).reading == TypedNumber::AsTyped);
    }

    // A box's own text (its locale, no group separators) is read as shown.
    QLocale shownLocale = locale;
    shownLocale.setNumberOptions(QLocale::OmitGroupSeparator);
    const QString shown = kind == NumberKind::Whole
                              ? shownLocale.toString(shownValue)
                              : shownLocale.toString(double(shownValue) / std::pow(10.0, decimals), 'f', decimals);
    FUZZ_CHECK_MSG(readTypedNumber(shown + suffix, QString(), suffix, locale, kind).reading == TypedNumber::AsTyped,
                   shown);
    return 0;
}

QList<Fuzz::Seed> sorvaneFuzzSeeds()
{
    // Locale, kind (one byte), suffix " dB", 2 decimals, the shown value,
    // then the typed text.
    const auto seed = [](const QString &name, quint32 locale, bool whole, const QString &text) {
        QByteArray bytes = Fuzz::uint32Bytes(locale);
        bytes.append(char(whole ? 1 : 0));
        bytes += Fuzz::uint32Bytes(1) + Fuzz::uint32Bytes(2) + Fuzz::uint32Bytes(quint32(-2050));
        return Fuzz::Seed{name, bytes + text.toUtf8()};
    };
    return {
        seed(QStringLiteral("german-dot"), 2, false, QStringLiteral("0.9 dB")),
        seed(QStringLiteral("german-thousands"), 2, false, QStringLiteral("20.000 dB")),
        seed(QStringLiteral("german-grouped"), 2, false, QStringLiteral("1.000,5 dB")),
        seed(QStringLiteral("french-blank"), 3, false, QStringLiteral("20\u202f000 dB")),
        seed(QStringLiteral("english-comma"), 1, false, QStringLiteral("-2,5 dB")),
        seed(QStringLiteral("whole-dot"), 0, true, QStringLiteral("1.5 dB")),
    };
}
