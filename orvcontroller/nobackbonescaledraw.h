#pragma once

#include "keptticksscaledraw.h"

// A scale draw that leaves out the backbone line: ticks and number labels
// as QwtScaleDraw draws them, for the narrow meters of an output column.
class NoBackboneScaleDraw : public OcHelper::KeptTicksScaleDraw
{
public:
    // QwtScaleDraw's label, measured through OcHelper::CachedPlainTextEngine.
    QwtText label(double value) const override;

protected:
    void drawBackbone(QPainter *painter) const override;
};
