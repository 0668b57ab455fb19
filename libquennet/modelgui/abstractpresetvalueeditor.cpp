/*
 * Supplies the base's constructor and a range setter that ignores its arguments.
 */
#include "abstractpresetvalueeditor.h"

AbstractPresetValueEditor::AbstractPresetValueEditor(QWidget *parent)
    : QWidget(parent)
{
}

void AbstractPresetValueEditor::setRange(double, double)
{
}
