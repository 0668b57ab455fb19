#include "nobackbonescaledraw.h"

void NoBackboneScaleDraw::drawBackbone(QPainter *) const
{
}
