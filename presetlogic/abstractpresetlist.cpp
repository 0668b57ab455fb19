/*
 * Holds the interface's one non-pure member, the virtual destructor, outside the header.
 */
#include "abstractpresetlist.h"

#include "devicepreset.h"

AbstractPresetList::~AbstractPresetList() = default;
