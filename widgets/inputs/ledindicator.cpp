/*
 * Paints the lamp from its public members at each paint event and reports the lamp size as both
 * preferred and minimum size.
 */
#include "ledindicator.h"

#include <QPainter>

LedIndicator::LedIndicator(QWidget *parent)
    : QWidget(parent)
{
}

QSize LedIndicator::sizeHint() const
{
    return lampSize;
}

QSize LedIndicator::minimumSizeHint() const
{
    return lampSize;
}

void LedIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(brush);
    painter.setPen(Qt::NoPen);
    if (square) {
        painter.drawRect(contentsRect());
        return;
    }
    // Integer halves centre the lamp: width 31 and lamp 24 give (31 - 24) / 2 = 3 pixels left, 4
    // right.
    painter.drawEllipse((width() - lampSize.width()) / 2, (height() - lampSize.height()) / 2,
                        lampSize.width(), lampSize.height());
}
