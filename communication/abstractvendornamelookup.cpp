/*
 * Gives the interface its virtual destructor, defined out of line.
 */
#include "abstractvendornamelookup.h"

AbstractVendorNameLookup::~AbstractVendorNameLookup() = default;
