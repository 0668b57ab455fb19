/*
 * Defines the transport interface's virtual destructor out of line.
 */
#include "abstractdataexchanger.h"

AbstractDataExchanger::~AbstractDataExchanger() = default;
