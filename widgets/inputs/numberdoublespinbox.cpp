#include "numberdoublespinbox.h"

#include "typednumber.h"

#include <QLineEdit>

#include <algorithm>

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
    const TypedNumber typed = readTypedNumber(text, prefix(), suffix(), locale(), NumberKind::Decimal);
    switch (typed.reading) {
    case TypedNumber::Refused:
        // Intermediate keeps every typed character in the box.
        return QValidator::Intermediate;
    case TypedNumber::Rewritten: {
        // The base judges the text as read; the user's own text stays shown.
        // Where it would drop the next character (a digit beyond the
        // decimals), the text is refused instead: "20.000" in a box of whole
        // hertz must reach its three zeros to be known as ambiguous.
        QString read = typed.text;
        int readPos = std::min(pos, int(read.size()));
        const QValidator::State state = QDoubleSpinBox::validate(read, readPos);
        return state == QValidator::Invalid ? QValidator::Intermediate : state;
    }
    case TypedNumber::AsTyped:
        break;
    }
    return QDoubleSpinBox::validate(text, pos);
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
