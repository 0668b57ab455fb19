#include "frequencydoublespinbox.h"

#include "stepadaptation.h"

FrequencyDoubleSpinBox::FrequencyDoubleSpinBox(QWidget *parent)
    : NumberDoubleSpinBox(parent)
{
    setKeyboardTracking(false);
    setDecimals(0);
    setSuffix(tr(" Hz"));
    connect(this, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this] {
        adaptSingleStep(this, frequencyStepTable);
        updateFrequencySuffix();
    });
}

QString FrequencyDoubleSpinBox::textFromValue(double value) const
{
    if (hasFocus())
        return NumberDoubleSpinBox::textFromValue(value);
    const double shown = value < 1000 ? value : value / 1000;
    return locale().toString(shown, 'g', 6);
}

void FrequencyDoubleSpinBox::focusInEvent(QFocusEvent *event)
{
    // The text switches to plain hertz before editing starts.
    updateFrequencySuffix();
    NumberDoubleSpinBox::focusInEvent(event);
}

void FrequencyDoubleSpinBox::focusOutEvent(QFocusEvent *event)
{
    // The base handler takes what the user typed first: a new suffix would
    // rewrite the line edit from the old value and lose the typed text.
    NumberDoubleSpinBox::focusOutEvent(event);
    updateFrequencySuffix();
}

void FrequencyDoubleSpinBox::updateFrequencySuffix()
{
    // setSuffix also rewrites the shown text, in the unit that textFromValue
    // now chooses.
    setSuffix(hasFocus() || value() < 1000 ? tr(" Hz") : tr(" kHz"));
}
