#pragma once

#include "keptticksscaledraw.h"

namespace OcHelper {

// A scale draw of ticks alone: no number labels and no backbone line. Every
// meter of a row but the first uses it, so that the row reads as one scale
// whose numbers stand once, beside the first meter.
class NoLabelScaleDraw : public KeptTicksScaleDraw
{
public:
    // The empty text, for every value.
    QwtText label(double value) const override;

protected:
    void drawBackbone(QPainter *painter) const override;
};

} // namespace OcHelper
