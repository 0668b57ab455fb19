#include "numberspinbox.h"

#include "typednumber.h"

#include <QLineEdit>

#include <algorithm>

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
    const TypedNumber typed = readInBox(text, this);
    switch (typed.reading) {
    case TypedNumber::Refused:
        // Intermediate keeps every typed character in the box.
        return QValidator::Intermediate;
    case TypedNumber::Rewritten: {
        // As NumberDoubleSpinBox: the base judges the text as read, the
        // user's own text stays shown.
        QString readText = typed.text;
        int readPos = std::min(pos, int(readText.size()));
        const QValidator::State state = QSpinBox::validate(readText, readPos);
        return state == QValidator::Invalid ? QValidator::Intermediate : state;
    }
    case TypedNumber::AsTyped:
        break;
    }
    return QSpinBox::validate(text, pos);
}

int NumberSpinBox::valueFromText(const QString &text) const
{
    const TypedNumber typed = readInBox(text, this);
    if (typed.reading == TypedNumber::Refused)
        return m_valueBeforeTyping;
    return QSpinBox::valueFromText(typed.text);
}

void NumberSpinBox::fixup(QString &text) const
{
    if (readInBox(text, this).reading != TypedNumber::AsTyped)
        text = prefix() + textFromValue(m_valueBeforeTyping) + suffix();
}
