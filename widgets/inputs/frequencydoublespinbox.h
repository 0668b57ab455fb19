#pragma once

#include "numberdoublespinbox.h"

// A frequency input in whole hertz. While it is not being edited it shows
// values from 1000 Hz on in kilohertz (500 Hz, 1.25 kHz, 20 kHz); while it has
// the focus it shows plain hertz (1250 Hz). Its single step grows with the
// value (frequencyStepTable). The value changes when editing ends, not per
// keystroke. Reads typed numbers as its base does.
class FrequencyDoubleSpinBox : public NumberDoubleSpinBox
{
    Q_OBJECT

public:
    explicit FrequencyDoubleSpinBox(QWidget *parent = nullptr);

    QString textFromValue(double value) const override;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void updateFrequencySuffix();
};
