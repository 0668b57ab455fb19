/*
 * Turns a value in the caller's range into the 0 to 1 fraction that a LevelMeter draws, beside a
 * Qwt scale with the same ends. The stored range ends drive setLevel() and swap with the
 * inversion, while the scale keeps its direction. Look and peak settings pass straight to the
 * meter.
 */
#include "scalelevelmeter.h"

#include <qwt_scale_draw.h>
#include <qwt_scale_engine.h>
#include <qwt_scale_widget.h>

#include <QHBoxLayout>
#include <QMouseEvent>

#include <utility>

ScaleLevelMeter::ScaleLevelMeter(QWidget *parent)
    : QWidget(parent)
    , m_scale(new QwtScaleWidget(this))
    , m_meter(new LevelMeter(this))
{
    m_scale->setMargin(0);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_scale);
    layout->addWidget(m_meter);
    // The meter paints inside its contents rectangle, so the bar starts 8 pixels below the top and
    // ends 6 above the bottom; showEvent() reads the same rectangle to inset the scale.
    m_meter->setContentsMargins(0, 8, 0, 6);
}

void ScaleLevelMeter::setRange(double a, double b, int maxMajorSteps)
{
    if (a == b) {
        qWarning("ScaleLevelMeter: the range %g to %g is empty; keeping %g to %g", a, b, m_rangeLow,
                 m_rangeHigh);
        return;
    }
    m_rangeLow = a;
    m_rangeHigh = b;
    // The scale still runs from a to b; only the mapping turns round, so that b is the empty end
    // at the top.
    if (m_inverted)
        std::swap(m_rangeLow, m_rangeHigh);
    QwtLinearScaleEngine engine(10);
    m_scale->setScaleDiv(engine.divideScale(a, b, maxMajorSteps, 5));
}

void ScaleLevelMeter::setLevel(double x)
{
    // With -60 to 0, -15 gives 45 / 60 = 0.75 from the bottom; inverted, -15 / -60 = 0.25 from the
    // top, the same height. The divisor is not zero because setRange() refuses equal ends.
    m_meter->setLevel((x - m_rangeLow) / (m_rangeHigh - m_rangeLow));
}

void ScaleLevelMeter::setInverted(bool inverted)
{
    // The swap below undoes itself when repeated, so a call that changes nothing must stop here.
    if (inverted == m_inverted)
        return;
    m_inverted = inverted;
    m_meter->setInverted(inverted);
    std::swap(m_rangeLow, m_rangeHigh);
}

void ScaleLevelMeter::setPeakHold(LevelMeter::PeakHoldMode mode)
{
    m_meter->setPeakHold(mode);
}

void ScaleLevelMeter::setColorScheme(QColor colorLow, QColor colorMid, QColor colorHigh, double sectionColorMid)
{
    m_meter->setColorScheme(colorLow, colorMid, colorHigh, sectionColorMid);
}

void ScaleLevelMeter::setCornerRadius(double radius)
{
    m_meter->setCornerRadius(radius);
}

void ScaleLevelMeter::setLeftSideUnrounded(bool unrounded)
{
    m_meter->setLeftSideUnrounded(unrounded);
}

void ScaleLevelMeter::setWidth(int width)
{
    m_meter->setWidth(width);
}

// Changes the scale alone: setLevel() keeps mapping by the range, and the next setRange() replaces
// this division.
void ScaleLevelMeter::setScaleDiv(const QwtScaleDiv &scaleDiv)
{
    m_scale->setScaleDiv(scaleDiv);
}

void ScaleLevelMeter::setScaleDraw(QwtScaleDraw *scaleDraw)
{
    m_scale->setScaleDraw(scaleDraw);
}

void ScaleLevelMeter::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

void ScaleLevelMeter::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Line the scale's ends up with the bar's ends.
    const QRect meterContents = m_meter->contentsRect().translated(m_meter->pos());
    // Both rectangles are moved into this widget's coordinates. Scale rows 0 to 99 against meter
    // rows 8 to 93 give top 8 and bottom 6, hence distances 8 and 7, or 9 and 8 inverted.
    const QRect scaleContents = m_scale->contentsRect().translated(m_scale->pos());
    const int top = meterContents.top() - scaleContents.top();
    const int bottom = scaleContents.bottom() - meterContents.bottom();
    if (m_inverted)
        m_scale->setBorderDist(top + 1, bottom + 2);
    else
        m_scale->setBorderDist(top, bottom + 1);
}
