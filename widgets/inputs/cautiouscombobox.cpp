/*
 * Combines a focus policy that leaves the wheel out with a focus test before the base handler.
 */
#include "cautiouscombobox.h"

#include "cautiouswheel.h"

CautiousComboBox::CautiousComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void CautiousComboBox::wheelEvent(QWheelEvent *event)
{
    if (cautiousBoxTakesWheel(this, event))
        QComboBox::wheelEvent(event);
}
