/*
 * Holds the interface's virtual destructor, defined once outside the header.
 */
#include "abstractmeasurementcurves.h"

AbstractMeasurementCurves::~AbstractMeasurementCurves() = default;
