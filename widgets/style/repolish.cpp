/*
 * Changes a dynamic property and makes the style evaluate its rules again, which Qt does not do by
 * itself when a property changes.
 */
#include "repolish.h"

#include <QStyle>
#include <QVariant>
#include <QWidget>

bool setBoolPropertyAndRepolish(QWidget *widget, const char *name, bool value)
{
    if (widget->property(name).toBool() == value)
        return value;
    widget->setProperty(name, value);
    QStyle *style = widget->style();
    style->unpolish(widget);
    style->polish(widget);
    widget->update();
    return value;
}
