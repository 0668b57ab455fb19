/*
 * Keeps a quality as its logarithm, so that equal pointer distances scale it by equal factors.
 */
#include "qualitydrag.h"

#include "eqmarker.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>

QualityDrag::QualityDrag(EqMarker *marker, double startQuality)
    : m_marker(marker)
    , m_startLogQuality(std::log(startQuality))
    , m_currentLogQuality(m_startLogQuality)
{
    QGuiApplication::setOverrideCursor(Qt::SizeVerCursor);
    m_marker->setSelected(true);
}

QualityDrag::~QualityDrag()
{
    QGuiApplication::restoreOverrideCursor();
    m_marker->setSelected(false);
}

// Counts from the start value, not from the last move, so a pointer that returns restores the
// quality. From Q = 2, 50 pixels up give 2e, rounded to 5.4.
void QualityDrag::followPointer(double pixels)
{
    static const double lowest = std::log(minimumQuality);
    static const double highest = std::log(maximumQuality);
    m_currentLogQuality = std::clamp(m_startLogQuality + logQualityPerPixel * pixels, lowest, highest);
}

double QualityDrag::roundedQuality() const
{
    return std::round(std::exp(m_currentLogQuality) * 10) * 0.1;
}
