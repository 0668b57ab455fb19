/*
 * Formats tick values as label texts, a rich-text heading for zero and signed plain numbers
 * otherwise, and suppresses the backbone line.
 */
#include "sliderscaledraw.h"

#include "cachedplaintextengine.h"
#include "cachedrichtextengine.h"

#include <QLocale>

#include <cmath>

namespace OcHelper {

SliderScaleDraw::SliderScaleDraw(bool zeroLabel)
    : m_zeroLabel(zeroLabel)
{
}

QwtText SliderScaleDraw::label(double value) const
{
    // The tolerance catches a zero tick that floating-point stepping left slightly off 0.
    if (m_zeroLabel && std::abs(value) <= 1e-12)
        return QwtText(QStringLiteral("<h3>0 dB</h3>"), CachedRichTextEngine::format());
    const QString number = QLocale().toString(value, 'f', 0);
    return QwtText(value > 0 ? QStringLiteral("+%1").arg(number) : number, CachedPlainTextEngine::format());
}

void SliderScaleDraw::drawBackbone(QPainter *) const
{
}

} // namespace OcHelper
