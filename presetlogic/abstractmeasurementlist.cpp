/*
 * Defines the destructor out of line, so implementations can be deleted through this interface.
 */
#include "abstractmeasurementlist.h"

AbstractMeasurementList::~AbstractMeasurementList() = default;
