#include "builtinresources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares the resource's init function in the enclosing
// scope, so it has to be called from outside any namespace.
static int registerDescriptionResource()
{
    Q_INIT_RESOURCE(descriptions);
    return 0;
}

void initBuiltinDescriptions()
{
    static const int registered = registerDescriptionResource();
    Q_UNUSED(registered)
}
