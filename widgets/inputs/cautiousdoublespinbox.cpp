#include "cautiousdoublespinbox.h"

#include "cautiouswheel.h"

CautiousDoubleSpinBox::CautiousDoubleSpinBox(QWidget *parent)
    : QDoubleSpinBox(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void CautiousDoubleSpinBox::wheelEvent(QWheelEvent *event)
{
    if (cautiousBoxTakesWheel(this, event))
        QDoubleSpinBox::wheelEvent(event);
}
