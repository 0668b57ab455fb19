/*
 * Builds the tree addresses of a device's inputs and outputs.
 */
#include "presetaddresses.h"

TreeItemAddress inputAddress(int n)
{
    return TreeItemAddress{"device", "input", n};
}

TreeItemAddress outputAddress(int n)
{
    return TreeItemAddress{"device", "output", n};
}
