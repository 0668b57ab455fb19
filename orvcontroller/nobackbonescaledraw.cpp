/*
 * Reformats tick labels and suppresses the backbone.
 */
#include "nobackbonescaledraw.h"

#include "cachedplaintextengine.h"

QwtText NoBackboneScaleDraw::label(double value) const
{
    // Only the string carries over, not other QwtText attributes.
    return QwtText(QwtScaleDraw::label(value).text(), OcHelper::CachedPlainTextEngine::format());
}

void NoBackboneScaleDraw::drawBackbone(QPainter *) const
{
}
