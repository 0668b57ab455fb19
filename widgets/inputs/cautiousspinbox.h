#pragma once

#include "numberspinbox.h"

// A spin box that takes the mouse wheel only while it has the keyboard
// focus, so that scrolling a long form over it scrolls the form. Tab and
// click give it the focus, the wheel does not. Reads typed numbers as its
// base does.
class CautiousSpinBox : public NumberSpinBox
{
    Q_OBJECT

public:
    explicit CautiousSpinBox(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
};
