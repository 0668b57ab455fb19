/*
 * Gives the otherwise pure interface its one out-of-line virtual function, the destructor.
 */
#include "abstractheader.h"

AbstractHeader::~AbstractHeader() = default;
