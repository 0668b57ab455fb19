/*
 * Reads the text through readInBox in validation, conversion and fixup alike, so that all three
 * judge it the same way. A refused text stays in the box while typing, converts to the remembered
 * value and is replaced by that value's text in fixup.
 */
#include "numberspinbox.h"

#include "typednumber.h"

#include <QLineEdit>

namespace {

TypedNumber readInBox(const QString &text, const QSpinBox *box)
{
    return readTypedNumber(text, box->prefix(), box->suffix(), box->locale(), NumberKind::Whole);
}

} // namespace

NumberSpinBox::NumberSpinBox(QWidget *parent)
    : QSpinBox(parent)
    , m_valueBeforeTyping(value())
{
    // As NumberDoubleSpinBox keeps its value before typing.
    connect(this, qOverload<int>(&QSpinBox::valueChanged), this, [this](int newValue) {
        // Typing 120 over 7 may pass through 1 and 12; the modified flag keeps 7 remembered.
        if (!lineEdit()->isModified())
            m_valueBeforeTyping = newValue;
    });
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] {
        m_valueBeforeTyping = value();
        lineEdit()->setModified(false);
    });
}

QValidator::State NumberSpinBox::validate(QString &text, int &pos) const
{
    return validateTypedNumber(text, pos, readInBox(text, this),
                               [this](QString &read, int &readPos) { return QSpinBox::validate(read, readPos); });
}

int NumberSpinBox::valueFromText(const QString &text) const
{
    const TypedNumber typed = readInBox(text, this);
    if (typed.reading == TypedNumber::Refused)
        return m_valueBeforeTyping;
    // A whole number is rewritten only in its sign: a typographic minus before 5 reaches the base
    // as "-5".
    return QSpinBox::valueFromText(typed.text);
}

void NumberSpinBox::fixup(QString &text) const
{
    // An empty text counts as AsTyped and is left unchanged here.
    if (readInBox(text, this).reading != TypedNumber::AsTyped)
        text = prefix() + textFromValue(m_valueBeforeTyping) + suffix();
}
