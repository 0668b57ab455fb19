#pragma once

#include <qwt_scale_draw.h>

class QwtScaleDiv;

// Labels of the audio frequency axis: whole kilohertz as "1k", "20k", other
// values in hertz as they are ("20", "500", "1500").
class FrequencyScaleDraw : public QwtScaleDraw
{
public:
    FrequencyScaleDraw() = default;

    QwtText label(double value) const override;
};

// The fixed ticks of the audio frequency axis, 20 Hz to 20 kHz: majors at
// 20, 100, 1k, 10k and 20k, mediums at 50, 500, 5k and 15k. Meant for a
// logarithmic x axis with a FrequencyScaleDraw.
QwtScaleDiv frequencyScaleDiv();

// The fixed ticks of a phase axis, -180° to 180°: majors every 90°, minors
// every 10°.
QwtScaleDiv phaseScaleDiv();
