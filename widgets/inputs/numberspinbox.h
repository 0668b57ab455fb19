#pragma once

#include <QSpinBox>

// A spin box of whole numbers that never reads a typed or pasted text as
// another number: a dot or a comma in it is refused (readTypedNumber), where
// the base drops a typed dot ("1.5" becoming 15) or reads it as a group
// separator, and a typographic minus sign (U+2212) is a minus sign. A
// refused text stays as typed while the user edits; when editing ends the
// box returns to the value it had before the user began typing.
class NumberSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit NumberSpinBox(QWidget *parent = nullptr);

    QValidator::State validate(QString &text, int &pos) const override;
    int valueFromText(const QString &text) const override;
    // A refused text, or one read another way that the box cannot take,
    // becomes the text of the value before typing. Nothing else changes: the
    // base removes group separators.
    void fixup(QString &text) const override;

private:
    int m_valueBeforeTyping = 0;
};
