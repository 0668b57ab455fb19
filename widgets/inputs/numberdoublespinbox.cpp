#include "numberdoublespinbox.h"

#include "typednumber.h"

#include <QLineEdit>

NumberDoubleSpinBox::NumberDoubleSpinBox(QWidget *parent)
    : QDoubleSpinBox(parent)
    , m_valueBeforeTyping(value())
{
    // Values the box takes while the user types (keyboard tracking) leave
    // the line edit modified; set by the program or by ending an edit, they
    // do not.
    connect(this, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this](double newValue) {
        if (!lineEdit()->isModified())
            m_valueBeforeTyping = newValue;
    });
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] {
        m_valueBeforeTyping = value();
        lineEdit()->setModified(false);
    });
}

QValidator::State NumberDoubleSpinBox::validate(QString &text, int &pos) const
{
    return validateTypedNumber(text, pos,
                               readTypedNumber(text, prefix(), suffix(), locale(), NumberKind::Decimal),
                               [this](QString &read, int &readPos) { return QDoubleSpinBox::validate(read, readPos); });
}

double NumberDoubleSpinBox::valueFromText(const QString &text) const
{
    const TypedNumber typed = readTypedNumber(text, prefix(), suffix(), locale(), NumberKind::Decimal);
    if (typed.reading == TypedNumber::Refused)
        return m_valueBeforeTyping;
    return QDoubleSpinBox::valueFromText(typed.text);
}

void NumberDoubleSpinBox::fixup(QString &text) const
{
    // Only a text the box cannot take comes here: refused, or read another
    // way but still no value of the box ("20.5" in whole hertz, "1e5" above
    // its maximum).
    if (readTypedNumber(text, prefix(), suffix(), locale(), NumberKind::Decimal).reading != TypedNumber::AsTyped)
        text = prefix() + textFromValue(m_valueBeforeTyping) + suffix();
}
