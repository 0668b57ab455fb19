#include "cautiousspinbox.h"

#include "cautiouswheel.h"

CautiousSpinBox::CautiousSpinBox(QWidget *parent)
    : QSpinBox(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void CautiousSpinBox::wheelEvent(QWheelEvent *event)
{
    if (cautiousBoxTakesWheel(this, event))
        QSpinBox::wheelEvent(event);
}
