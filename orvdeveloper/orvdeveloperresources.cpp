#include "orvdeveloperresources.h"

#include "widgetresources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares the resource's init function in the enclosing
// scope, so it has to be called from outside any namespace.
static int registerOrvDeveloperResources()
{
    Q_INIT_RESOURCE(orvdeveloper);
    return 0;
}

void initOrvDeveloperResources()
{
    static const int registered = registerOrvDeveloperResources();
    Q_UNUSED(registered)
    initWidgetResources();
}
