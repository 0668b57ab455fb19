#include "widgetresources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares the resource's init function in the enclosing
// scope, so it has to be called from outside any namespace.
static int registerWidgetResources()
{
    Q_INIT_RESOURCE(widgets);
    return 0;
}

void initWidgetResources()
{
    static const int registered = registerWidgetResources();
    Q_UNUSED(registered)
}
