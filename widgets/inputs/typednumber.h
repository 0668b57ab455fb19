#pragma once

#include <QString>

class QLocale;

// What a number box makes of the text the user typed, before the toolkit's
// own reading in the box's locale. The toolkit reads the locale's group
// separator as nothing: under a comma locale (de_DE) a typed "0.9" becomes 9
// and "-3.5" becomes -35, and where the other mark is no group separator
// (fr_FR) the typed dot is dropped, which ends in the same numbers. A box
// that reads through here never takes a typed text for another number:
//
// - The other decimal mark (a dot under a comma locale, a comma under a dot
//   locale) stands for the locale's own, as a user who types "0.9" or "2,5"
//   means it.
// - A dot or a comma is never read as a group separator: the boxes show
//   none, and a mark between thousands could as well be a decimal mark. A
//   text that could mean two numbers is refused: the other mark followed by
//   exactly three digits ("20.000" is twenty thousand to a German user,
//   twenty to an English one), or more than one mark ("1.000,5"). So is any
//   mark in a box of whole numbers ("1.5" is no count of samples). Blanks
//   and other group separators (fr_FR's "20 000") are no decimal mark; the
//   box reads them as before.
//
// Refused texts stay as typed while the user edits (no character is
// dropped); when editing ends the box keeps its value and shows it again.
// Texts that are no number at all are left to the box, which judges them as
// before.
struct TypedNumber
{
    enum Reading {
        AsTyped, // the box reads the text itself
        MarkReplaced, // `text` holds the typed text with the locale's decimal mark
        Refused, // could mean two numbers, or no number the box takes
    };

    Reading reading = AsTyped;
    QString text;
};

enum class NumberKind { Decimal, Whole };

// `text` is the box's whole text; the prefix and suffix, where the text
// holds them, are not part of the number.
TypedNumber readTypedNumber(const QString &text, const QString &prefix, const QString &suffix, const QLocale &locale,
                            NumberKind kind);
