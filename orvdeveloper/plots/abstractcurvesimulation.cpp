/*
 * Registers the metatype of the curve key that the signals carry.
 */
#include "abstractcurvesimulation.h"

AbstractCurveSimulation::AbstractCurveSimulation(QObject *parent)
    : QObject(parent)
{
    registerFullCurveIdMetaType();
}

AbstractCurveSimulation::~AbstractCurveSimulation() = default;
