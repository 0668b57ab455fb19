#include "connectionline.h"

#include <QPainter>

#include <cmath>

ConnectionLine::ConnectionLine(QWidget *parent)
    : QWidget(parent)
{
}

ConnectionLine::~ConnectionLine() = default;

void ConnectionLine::setSide(int side)
{
    if (side == m_side)
        return;
    m_side = side;
    update();
}

void ConnectionLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect r = rect();
    const int left = r.left();
    const int right = r.right();
    // The middle row, halves rounded upward.
    const int middle = int(std::floor((r.top() + r.bottom()) / 2.0 + 0.5));

    if (m_side == Left)
        painter.setTransform(QTransform(-1, 0, 0, 1, width(), 0));

    painter.drawLine(left, middle, right - 5, middle);
    // A quarter circle of radius 5 centred on (right - 5, middle - 5), from
    // its bottom (-90 degrees) counter-clockwise to its right (0 degrees),
    // where the two straight lines end.
    painter.drawArc(QRectF(QPointF(right - 10, middle - 10), QPointF(right, middle)), -90 * 16, 90 * 16);
    painter.drawLine(right, middle - 5, right, r.top());
}
