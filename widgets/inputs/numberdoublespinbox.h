#pragma once

#include <QDoubleSpinBox>

// A double spin box that never reads a typed or pasted text as another
// number than the user meant: the other decimal mark stands for the
// locale's, a typographic minus sign for a minus sign, an exponent is
// written out, and a text that could mean two numbers, or holds a dot or a
// comma the rules cannot read, is refused (readTypedNumber). A refused text
// stays as typed while the user edits; when editing ends the box returns to
// the value it had before the user began typing, also where keyboard
// tracking took the values of the text on the way ("20" of "20.000"). Every
// number box of the program that the user types into is one of these.
class NumberDoubleSpinBox : public QDoubleSpinBox
{
    Q_OBJECT

public:
    explicit NumberDoubleSpinBox(QWidget *parent = nullptr);

    QValidator::State validate(QString &text, int &pos) const override;
    double valueFromText(const QString &text) const override;
    // A refused text, or one read another way that the box cannot take,
    // becomes the text of the value before typing. Nothing else changes: the
    // base removes group separators, which would read "20.000" as twenty
    // thousand after all.
    void fixup(QString &text) const override;

private:
    double m_valueBeforeTyping = 0;
};
