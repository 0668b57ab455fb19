/*
 * The description is only referenced, so destroying a mapper leaves it alone.
 */
#include "binarymapperbase.h"

Shared::BinaryMapperBase::~BinaryMapperBase() = default;
