/*
 * Empty overrides leave the inherited draw() nothing but ticks to paint.
 */
#include "nolabelscaledraw.h"

namespace OcHelper {

QwtText NoLabelScaleDraw::label(double) const
{
    return QwtText();
}

void NoLabelScaleDraw::drawBackbone(QPainter *) const
{
}

} // namespace OcHelper
