#pragma once

#include <QString>

// Texts that the project database keeps as they are. SQLite reads what Qt
// hands it as UTF-16 and gives it back through UTF-8: a lone surrogate (half
// of a pair) takes the unit after it along into a character of its own, a
// U+FFFE in front is taken for a byte-order mark, and U+FFFE and U+FFFF come
// back as U+FFFD. Names holding them are refused where they are entered, so
// that what is stored is what was shown.
namespace StorableText {

// No lone surrogate, no U+FFFE or U+FFFF.
bool isStorable(const QString &text);

// The text with each lone surrogate, U+FFFE and U+FFFF replaced by the
// character.
QString replaceUnstorable(const QString &text, QChar replacement);

} // namespace StorableText
