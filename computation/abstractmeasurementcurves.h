#ifndef ABSTRACTMEASUREMENTCURVES_H
#define ABSTRACTMEASUREMENTCURVES_H

#include "samplingmetadata.h"

#include <QMetaObject>

#include <functional>

class QObject;

// The project's speaker measurements as the curve calculators and the
// routing simulation read them. The designer's measurement list model
// implements it; outputs name their measurement by its id
// ("measurement-id"). The list must outlive the calculators that read it.
class AbstractMeasurementCurves
{
public:
    virtual ~AbstractMeasurementCurves();

    // The stored measurement with the id: its half spectrum (Pa at 1 V) and
    // sampling. A measurement that cannot be read gives an empty curve on the
    // default sampling (48000 Hz, 0 points). Id 0 may stand for a built-in
    // flat curve.
    virtual SampledResult curveForId(int measurementId) const = 0;

    // Connects the list's signal measurementVoltageChanged(int measurementId,
    // double volts), emitted when a measurement's drive voltage changes, to
    // the slot, for as long as the receiver lives (the implementing QObject
    // owns the signal; the interface carries no QObject of its own so that an
    // item model can implement it).
    virtual QMetaObject::Connection
    connectMeasurementVoltageChanged(QObject *receiver, std::function<void(int, double)> slot) const = 0;
};

#endif // ABSTRACTMEASUREMENTCURVES_H
