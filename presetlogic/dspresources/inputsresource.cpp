/*
 * Counts the preset's input channels as the device item's input children.
 */
#include "inputsresource.h"

#include "devicepreset.h"
#include "resourceset.h"
#include "treeitem.h"

int InputsResource::used() const
{
    return m_set->preset()->deviceItem()->childCount(QStringLiteral("input"));
}
