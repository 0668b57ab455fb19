/*
 * Filters wheel events by focus; StrongFocus excludes the wheel, so turning it cannot open that
 * filter.
 */
#include "cautiousspinbox.h"

#include "cautiouswheel.h"

CautiousSpinBox::CautiousSpinBox(QWidget *parent)
    : NumberSpinBox(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void CautiousSpinBox::wheelEvent(QWheelEvent *event)
{
    if (cautiousBoxTakesWheel(this, event))
        NumberSpinBox::wheelEvent(event);
}
