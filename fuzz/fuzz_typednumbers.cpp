// Numbers that users type or paste into number boxes, read before the
// toolkit reads them (readTypedNumber), under locales with a decimal point, a
// decimal comma, a typographic minus sign and other group separators. Checks
// the promises of typednumber.h: whatever the box is left to read holds no
// dot or comma but the locale's decimal mark, once, and none in a box of
// whole numbers; a rewritten text holds the number the user meant (the
// other mark for the locale's, any minus sign for a minus sign, an exponent
// written out), which the locale reads as the C locale reads the typed text
// with a dot; what a box shows of its own values is read as shown.

#include "fuzzsupport.h"

#include "typednumber.h"

#include <QLocale>

#include <cmath>
#include <iterator>

namespace {

const char *const locales[] = {"C", "en_US", "de_DE", "fr_FR", "de_CH", "ar_EG", "hi_IN", "sv_SE"};
const char *const suffixes[] = {"", " dB", " m", " Hz"};

bool isMark(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char(',');
}

// The number of a box's text: without the suffix and the blanks around it.
QString numberOf(const QString &text, const QString &suffix)
{
    return (!suffix.isEmpty() && text.endsWith(suffix) ? text.left(text.size() - suffix.size()) : text).trimmed();
}

// The typed number as the user means it, for the C locale: every minus sign
// ASCII's, the one mark a dot; empty where it holds anything but ASCII
// digits, signs, one mark and an exponent mark.
QString meantInC(const QString &number, const QLocale &locale)
{
    QString meant;
    for (const QChar c : number) {
        if (c == QChar(0x2212) || c == locale.negativeSign())
            meant += QLatin1Char('-');
        else if (c == locale.positiveSign())
            meant += QLatin1Char('+');
        else if (isMark(c))
            meant += QLatin1Char('.');
        else if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('+')
                 || c == QLatin1Char('e') || c == QLatin1Char('E'))
            meant += c;
        else
            return QString();
    }
    return meant;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Input input(data, size);
    // Braces: with parentheses, clang reads the line as a function declaration.
    const QLocale locale{QLatin1String(locales[input.intInRange(0, int(std::size(locales)) - 1)])};
    const NumberKind kind = input.boolean() ? NumberKind::Whole : NumberKind::Decimal;
    const QString suffix = QLatin1String(suffixes[input.intInRange(0, int(std::size(suffixes)) - 1)]);
    const int decimals = input.intInRange(0, 4);
    const qint32 shownValue = qint32(input.uint32());
    const QString text = QString::fromUtf8(input.rest());

    const TypedNumber typed = readTypedNumber(text, QString(), suffix, locale, kind);
    if (typed.reading != TypedNumber::Rewritten)
        FUZZ_CHECK(typed.text == text);
    if (typed.reading != TypedNumber::Refused) {
        // No dot or comma reaches the box that it could read as nothing.
        const QString number = numberOf(typed.text, suffix);
        int marks = 0;
        for (const QChar c : number) {
            if (isMark(c)) {
                ++marks;
                FUZZ_CHECK_MSG(c == locale.decimalPoint(), typed.text);
            }
        }
        FUZZ_CHECK_MSG(marks <= (kind == NumberKind::Whole ? 0 : 1), typed.text);
    }
    if (typed.reading == TypedNumber::Rewritten) {
        const QString number = numberOf(typed.text, suffix);
        FUZZ_CHECK_MSG(!number.contains(QChar(0x2212)) && !number.contains(QLatin1Char('e'))
                           && !number.contains(QLatin1Char('E')),
                       typed.text);
        // Read again, the rewritten text is the locale's own.
        FUZZ_CHECK(readTypedNumber(typed.text, QString(), suffix, locale, kind).reading == TypedNumber::AsTyped);
        // The locale reads the number the user meant.
        const QString meant = meantInC(numberOf(text, suffix), locale);
        if (!meant.isEmpty()) {
            bool meantOk = false;
            bool readOk = false;
            const double meantValue = QLocale::c().toDouble(meant, &meantOk);
            const double readValue = locale.toDouble(number, &readOk);
            FUZZ_CHECK_MSG(meantOk == readOk, meant + QLatin1String(" / ") + number);
            FUZZ_CHECK_MSG(!meantOk || meantValue == readValue, meant + QLatin1String(" / ") + number);
        }
    }

    // A box's own text (its locale, no group separators) is read as shown:
    // as typed, or with the locale's own minus sign for ASCII's.
    QLocale shownLocale = locale;
    shownLocale.setNumberOptions(QLocale::OmitGroupSeparator);
    const QString shown = kind == NumberKind::Whole
                              ? shownLocale.toString(shownValue)
                              : shownLocale.toString(double(shownValue) / std::pow(10.0, decimals), 'f', decimals);
    const TypedNumber shownRead = readTypedNumber(shown + suffix, QString(), suffix, locale, kind);
    FUZZ_CHECK_MSG(shownRead.reading == TypedNumber::AsTyped
                       || (shownRead.reading == TypedNumber::Rewritten && locale.negativeSign() != QLatin1Char('-')
                           && QString(shownRead.text).replace(QLatin1Char('-'), locale.negativeSign())
                                  == shown + suffix),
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
        seed(QStringLiteral("german-minus-sign-dot"), 2, false, QStringLiteral("\u22120.9 dB")),
        seed(QStringLiteral("german-minus-sign-grouped"), 2, false, QStringLiteral("\u22121.000,5 dB")),
        seed(QStringLiteral("english-minus-sign-comma"), 1, false, QStringLiteral("\u221212,34 dB")),
        seed(QStringLiteral("german-exponent"), 2, false, QStringLiteral("1.5e3 dB")),
        seed(QStringLiteral("english-exponent-comma"), 1, false, QStringLiteral("1,5E-3 dB")),
        seed(QStringLiteral("german-sign-after-mark"), 2, false, QStringLiteral(".+20.000 dB")),
        seed(QStringLiteral("whole-minus-sign-comma"), 1, true, QStringLiteral("\u22121,5 dB")),
        seed(QStringLiteral("swedish-own-minus-sign"), 7, false, QStringLiteral("\u22122.5 dB")),
    };
}
