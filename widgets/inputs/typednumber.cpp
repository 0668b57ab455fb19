#include "typednumber.h"

#include <QLocale>

namespace {

bool isMark(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char(',');
}

bool isSign(QChar c, const QLocale &locale)
{
    return c == QLatin1Char('-') || c == QLatin1Char('+') || c == locale.negativeSign()
           || c == locale.positiveSign();
}

} // namespace

TypedNumber readTypedNumber(const QString &text, const QString &prefix, const QString &suffix, const QLocale &locale,
                            NumberKind kind)
{
    const TypedNumber asTyped{TypedNumber::AsTyped, text};
    // The number lies between prefix and suffix, blanks around it aside, as
    // the box itself strips them.
    int begin = !prefix.isEmpty() && text.startsWith(prefix) ? prefix.size() : 0;
    int end = text.size();
    if (!suffix.isEmpty() && text.endsWith(suffix) && end - suffix.size() >= begin)
        end -= suffix.size();
    while (begin < end && text.at(begin).isSpace())
        ++begin;
    while (end > begin && text.at(end - 1).isSpace())
        --end;

    // Blanks and group separators other than a dot or a comma (fr_FR's
    // narrow no-break space, de_CH's apostrophe) are never a decimal mark:
    // the box reads them as it does.
    const QChar groupSeparator = locale.groupSeparator();
    int marks = 0;
    int markAt = -1;
    for (int i = begin; i < end; ++i) {
        const QChar c = text.at(i);
        if (isMark(c)) {
            ++marks;
            markAt = i;
        } else if (!c.isDigit() && !c.isSpace() && c != groupSeparator && !(i == begin && isSign(c, locale))) {
            // No number's text: the box judges it (a suffix being edited).
            return asTyped;
        }
    }

    const TypedNumber refused{TypedNumber::Refused, text};
    if (marks == 0)
        return asTyped;
    if (kind == NumberKind::Whole || marks > 1)
        return refused;
    const QChar decimalPoint = locale.decimalPoint();
    if (text.at(markAt) == decimalPoint)
        return asTyped;
    int digitsAfter = 0;
    for (int i = markAt + 1; i < end; ++i)
        digitsAfter += text.at(i).isDigit() ? 1 : 0;
    if (digitsAfter == 3 && end - markAt - 1 == 3)
        return refused;
    QString replaced = text;
    replaced[markAt] = decimalPoint;
    return {TypedNumber::MarkReplaced, replaced};
}
