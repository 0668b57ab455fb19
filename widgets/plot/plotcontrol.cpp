#include "plotcontrol.h"

#include <QGraphicsOpacityEffect>

PlotControl::PlotControl(QWidget *parent)
    : QWidget(parent)
    , m_opacityEffect(new QGraphicsOpacityEffect(this))
{
    m_opacityEffect->setOpacity(restingOpacity);
    setGraphicsEffect(m_opacityEffect);
    move(5, 5);
    // The plot's canvas may show a cross-hair; the panel's controls want the arrow.
    setCursor(Qt::ArrowCursor);
}

void PlotControl::enterEvent(QEvent *event)
{
    raise();
    m_opacityEffect->setOpacity(hoveredOpacity);
    QWidget::enterEvent(event);
}

void PlotControl::leaveEvent(QEvent *event)
{
    m_opacityEffect->setOpacity(restingOpacity);
    QWidget::leaveEvent(event);
}
