#pragma once

#include <QString>
#include <QValidator>

#include <functional>

class QLocale;

// What a number box makes of the text that reaches it (typed, pasted or
// dropped), before the toolkit's own reading in the box's locale. The
// toolkit reads the locale's group separator as nothing: under a comma
// locale (de_DE) a typed "0.9" becomes 9 and "-3.5" becomes -35, and where
// the other mark is no group separator (fr_FR) the typed dot is dropped,
// which ends in the same numbers. A box that reads through here never takes
// a text for another number:
//
// - The other decimal mark (a dot under a comma locale, a comma under a dot
//   locale) stands for the locale's own, as a user who types "0.9" or "2,5"
//   means it.
// - A dot or a comma is never read as a group separator: the boxes show
//   none, and a mark between thousands could as well be a decimal mark. A
//   text that could mean two numbers is refused: the other mark followed by
//   exactly three digits ("20.000" is twenty thousand to a German user,
//   twenty to an English one), or more than one mark ("1.000,5"). So is any
//   mark in a box of whole numbers ("1.5" is no count of samples), and any
//   text with a mark that is no number of this form (".+20.000"): the
//   toolkit would drop the mark. Blanks and other group separators (fr_FR's
//   "20 000") are no decimal mark; the box reads them as before.
// - A leading minus or plus sign the user means is one: the typographic
//   minus sign U+2212 (copied from a web page or a PDF) and the locale's own
//   signs become the ASCII ones, the only ones the toolkit takes alone while
//   the user types on.
// - A decimal box takes an exponent ("1.5e3", "2,5E-1"; the toolkit's own
//   reading takes one too): its mantissa follows the rules above, its sign
//   those of a leading sign, and the number is written out without it
//   ("1500", "0,25"), so that the box judges its digits and decimals as it
//   judges any other number. An exponent not yet complete ("1,5e") is
//   refused. Boxes of whole numbers take none (nor does the toolkit).
//
// Refused texts stay as typed while the user edits (no character is
// dropped); when editing ends the box keeps its value and shows it again.
// Texts without a dot or a comma that are no number at all are left to the
// box, which judges them as before.
struct TypedNumber
{
    enum Reading {
        AsTyped, // the box reads the text itself
        // `text` holds the number as the box is to read it: the locale's
        // decimal mark, ASCII signs, no exponent; prefix, suffix and blanks
        // around it as they were.
        Rewritten,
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

// A number box's validation of its text as read (`typed`), with
// `baseValidate` the toolkit's own: a refused text is Intermediate, which
// keeps every typed character in the box; a rewritten one is judged as read
// while the user's own text stays shown, and where the toolkit would drop
// the next character (a digit beyond the decimals) it is Intermediate
// instead: "20.000" in a box of whole hertz must reach its three zeros to be
// known as ambiguous.
QValidator::State validateTypedNumber(QString &text, int &pos, const TypedNumber &typed,
                                      const std::function<QValidator::State(QString &, int &)> &baseValidate);
