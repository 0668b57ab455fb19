#include "numberspinbox.h"

#include "typednumber.h"

#include <QLineEdit>

namespace {

bool isRefused(const QString &text, const QSpinBox *box)
{
    return readTypedNumber(text, box->prefix(), box->suffix(), box->locale(), NumberKind::Whole).reading
           == TypedNumber::Refused;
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
    // Intermediate keeps every typed character in the box.
    if (isRefused(text, this))
        return QValidator::Intermediate;
    return QSpinBox::validate(text, pos);
}

int NumberSpinBox::valueFromText(const QString &text) const
{
    if (isRefused(text, this))
        return m_valueBeforeTyping;
    return QSpinBox::valueFromText(text);
}

void NumberSpinBox::fixup(QString &text) const
{
    if (isRefused(text, this))
        text = prefix() + textFromValue(m_valueBeforeTyping) + suffix();
}
