#include "storabletext.h"

namespace StorableText {

namespace {

// Whether the unit at i cannot be stored: a surrogate outside a pair, or
// one of the two non-characters.
bool isUnstorableAt(const QString &text, int i)
{
    const QChar unit = text.at(i);
    if (unit.isHighSurrogate())
        return i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate();
    if (unit.isLowSurrogate())
        return i == 0 || !text.at(i - 1).isHighSurrogate();
    return unit.unicode() == 0xFFFE || unit.unicode() == 0xFFFF;
}

} // namespace

bool isStorable(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        if (isUnstorableAt(text, i))
            return false;
    }
    return true;
}

QString replaceUnstorable(const QString &text, QChar replacement)
{
    QString result = text;
    for (int i = 0; i < text.size(); ++i) {
        if (isUnstorableAt(text, i))
            result[i] = replacement;
    }
    return result;
}

} // namespace StorableText
