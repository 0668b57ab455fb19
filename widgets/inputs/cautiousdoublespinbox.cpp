/*
 * Hands the wheel to the base only after cautiousBoxTakesWheel finds focus, which turning the
 * wheel cannot give.
 */
#include "cautiousdoublespinbox.h"

#include "cautiouswheel.h"

CautiousDoubleSpinBox::CautiousDoubleSpinBox(QWidget *parent)
    : NumberDoubleSpinBox(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void CautiousDoubleSpinBox::wheelEvent(QWheelEvent *event)
{
    if (cautiousBoxTakesWheel(this, event))
        NumberDoubleSpinBox::wheelEvent(event);
}
