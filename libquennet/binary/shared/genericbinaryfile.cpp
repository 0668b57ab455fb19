/*
 * Defines the preset image holder's virtual destructor out of line.
 */
#include "genericbinaryfile.h"

GenericBinaryFile::~GenericBinaryFile() = default;
