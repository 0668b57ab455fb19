#include "typednumber.h"

#include <QLocale>

#include <algorithm>

namespace {

// Beyond this an exponent written out would only make a long text of a
// number no box holds (a double ends near 1e308).
constexpr int largestExponent = 400;

bool isMark(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char(',');
}

// The ASCII sign that c stands for, or a null character: the ASCII signs,
// the typographic minus sign and the locale's own signs.
QChar signOf(QChar c, const QLocale &locale)
{
    if (c == QLatin1Char('-') || c == QChar(0x2212) || c == locale.negativeSign())
        return QLatin1Char('-');
    if (c == QLatin1Char('+') || c == locale.positiveSign())
        return QLatin1Char('+');
    return QChar();
}

bool isExponentMark(QChar c, const QLocale &locale)
{
    return c == QLatin1Char('e') || c == QLatin1Char('E') || c == locale.exponential();
}

// The digits of a mantissa, the first `integerDigits` of them before the
// decimal mark, times ten to the power `exponent`, written out in full with
// the locale's decimal mark ("15" and 1 with exponent 3: "1500"; with -2:
// "0,015"). Zeros are written in the digits' own script.
QString writtenOut(const QString &digits, int integerDigits, int exponent, QChar decimalPoint)
{
    const QChar first = digits.at(0);
    const QChar zero(first.unicode() - first.digitValue());
    const int point = integerDigits + exponent;
    if (point <= 0)
        return QString(zero) + decimalPoint + QString(-point, zero) + digits;
    if (point >= digits.size())
        return digits + QString(point - digits.size(), zero);
    return digits.left(point) + decimalPoint + digits.mid(point);
}

} // namespace

TypedNumber readTypedNumber(const QString &text, const QString &prefix, const QString &suffix, const QLocale &locale,
                            NumberKind kind)
{
    const TypedNumber asTyped{TypedNumber::AsTyped, text};
    const TypedNumber refused{TypedNumber::Refused, text};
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

    // [sign] mantissa [exponent mark [sign] digits]. Blanks and group
    // separators other than a dot or a comma (fr_FR's narrow no-break space,
    // de_CH's apostrophe) are never a decimal mark: the box reads them as it
    // does.
    const QChar groupSeparator = locale.groupSeparator();
    int i = begin;
    const QChar sign = i < end ? signOf(text.at(i), locale) : QChar();
    if (!sign.isNull())
        ++i;
    QString digits;
    int integerDigits = -1;
    int marks = 0;
    int markAt = -1;
    bool grouped = false;
    for (; i < end; ++i) {
        const QChar c = text.at(i);
        if (c.isDigit()) {
            digits += c;
        } else if (isMark(c)) {
            ++marks;
            markAt = i;
            integerDigits = digits.size();
        } else if (c.isSpace() || c == groupSeparator) {
            grouped = true;
        } else {
            break;
        }
    }
    const int mantissaEnd = i;
    bool exponentGiven = false;
    QChar exponentSign;
    QString exponentDigits;
    if (kind == NumberKind::Decimal && i < end && !digits.isEmpty() && isExponentMark(text.at(i), locale)) {
        exponentGiven = true;
        ++i;
        exponentSign = i < end ? signOf(text.at(i), locale) : QChar();
        if (!exponentSign.isNull())
            ++i;
        for (; i < end && text.at(i).isDigit(); ++i)
            exponentDigits += text.at(i);
    }
    // No number's text: the box judges it (a suffix being edited), unless a
    // dot or a comma is in it, which the box could read as nothing.
    if (i < end) {
        for (; i < end; ++i) {
            if (isMark(text.at(i)))
                return refused;
        }
        return marks == 0 ? asTyped : refused;
    }

    if (marks > 0 && (kind == NumberKind::Whole || marks > 1))
        return refused;
    const QChar decimalPoint = locale.decimalPoint();
    const bool otherMark = marks == 1 && text.at(markAt) != decimalPoint;
    if (otherMark && mantissaEnd - markAt - 1 == 3 && digits.size() - integerDigits == 3)
        return refused;

    const QString signText = sign.isNull() ? QString() : QString(sign);
    if (exponentGiven) {
        // Typed on, it may become a number; taken as it is, it is none.
        if (exponentDigits.isEmpty() || grouped)
            return refused;
        int exponent = 0;
        for (const QChar d : exponentDigits) {
            exponent = exponent * 10 + d.digitValue();
            if (exponent > largestExponent)
                return refused;
        }
        if (exponentSign == QLatin1Char('-'))
            exponent = -exponent;
        const int whole = integerDigits < 0 ? digits.size() : integerDigits;
        return {TypedNumber::Rewritten, text.left(begin) + signText
                                            + writtenOut(digits, whole, exponent, decimalPoint) + text.mid(end)};
    }

    if (!otherMark && (sign.isNull() || text.at(begin) == sign))
        return asTyped;
    QString rewritten = text;
    if (!sign.isNull())
        rewritten[begin] = sign;
    if (otherMark)
        rewritten[markAt] = decimalPoint;
    return {TypedNumber::Rewritten, rewritten};
}

QValidator::State validateTypedNumber(QString &text, int &pos, const TypedNumber &typed,
                                      const std::function<QValidator::State(QString &, int &)> &baseValidate)
{
    switch (typed.reading) {
    case TypedNumber::Refused:
        return QValidator::Intermediate;
    case TypedNumber::Rewritten: {
        QString read = typed.text;
        int readPos = std::min(pos, int(read.size()));
        const QValidator::State state = baseValidate(read, readPos);
        return state == QValidator::Invalid ? QValidator::Intermediate : state;
    }
    case TypedNumber::AsTyped:
        break;
    }
    return baseValidate(text, pos);
}
