#ifndef PRESETADDRESSES_H
#define PRESETADDRESSES_H

#include "treeitemaddress.h"

// /device[0]/input[n]. Looks at no preset: an index out of range gives an
// address that does not resolve.
TreeItemAddress inputAddress(int n);

// /device[0]/output[n], built the same way.
TreeItemAddress outputAddress(int n);

#endif // PRESETADDRESSES_H
