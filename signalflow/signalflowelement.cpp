#include "signalflowelement.h"

#include "stylecolours.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QTextOption>

using SignalFlow::ElementState;

SignalFlowElement::SignalFlowElement(const QString &text, SignalFlow::ComponentId componentId, QGraphicsItem *parent)
    : QGraphicsObject(parent)
    , m_text(text)
    , m_componentId(componentId)
{
    // Plain text, left and top aligned, wrapped at word boundaries within
    // the box narrowed by 6 on each side; a line break starts a new line
    // (static text takes only the Unicode line separator as one).
    m_label.setText(QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator));
    m_label.setTextFormat(Qt::PlainText);
    m_label.setTextWidth(m_rect.width() - 12);
    m_label.setTextOption(QTextOption());
}

void SignalFlowElement::makeClickable()
{
    setAcceptHoverEvents(true);
    setFlag(ItemIsSelectable);
}

bool SignalFlowElement::isClickable() const
{
    return acceptHoverEvents() && (flags() & ItemIsSelectable);
}

void SignalFlowElement::setActive(bool active)
{
    const ElementState state = active ? SignalFlow::Active : SignalFlow::Normal;
    if (state == m_state)
        return;
    m_state = state;
    emit internalStateChanged(state);
    update();
}

void SignalFlowElement::setState(ElementState state)
{
    m_state = state;
    update();
}

void SignalFlowElement::setPicture(const QPicture &picture)
{
    m_picture = picture;
    update();
}

QPointF SignalFlowElement::leftAnchor() const
{
    return pos() + QPointF(boundingRect().left(), 0);
}

QPointF SignalFlowElement::rightAnchor() const
{
    return pos() + QPointF(boundingRect().right(), 0);
}

QRectF SignalFlowElement::boundingRect() const
{
    return m_rect.adjusted(-0.5, -0.5, 0.5, 0.5);
}

void SignalFlowElement::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (!isEnabled()) {
        painter->setBrush(elementDisabledBrush);
        painter->setPen(elementOutlineColour);
    } else if (m_state == SignalFlow::Highlighted) {
        painter->setBrush(elementHighlightBrush);
        painter->setPen(elementHighlightOutlineColour);
    } else if (m_state == SignalFlow::Active) {
        painter->setBrush(elementActiveBrush);
        painter->setPen(elementActiveOutlineColour);
    } else {
        painter->setBrush(elementBrush);
        painter->setPen(elementOutlineColour);
    }
    painter->drawRoundedRect(m_rect, 3, 3);

    // The scene's font, whichever device the scene is drawn on.
    if (scene())
        painter->setFont(scene()->font());
    painter->setPen(elementTextColour);
    painter->drawStaticText(m_rect.topLeft() + QPointF(6, 0), m_label);

    if (!m_picture.isNull() && isEnabled()) {
        const QRect pictureRect = m_picture.boundingRect();
        const int halfWidth = qRound(pictureRect.width() / 2.0);
        const int halfHeight = qRound(pictureRect.height() / 2.0);
        const int fontHeight = painter->fontMetrics().height();
        painter->drawPicture(QPoint(-halfWidth, fontHeight / 2 - halfHeight), m_picture);
    }
}

void SignalFlowElement::hoverEnterEvent(QGraphicsSceneHoverEvent *)
{
    hoverTo(SignalFlow::Highlighted);
}

void SignalFlowElement::hoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    hoverTo(SignalFlow::Normal);
}

void SignalFlowElement::hoverTo(ElementState state)
{
    // Emitted even when the state stays, so that the other members of a
    // group follow in every case.
    if (m_state != SignalFlow::Active) {
        m_state = state;
        emit internalStateChanged(state);
    }
    update();
}

void SignalFlowElement::mouseReleaseEvent(QGraphicsSceneMouseEvent *)
{
    // The base class would change the selection, which the view does not show.
    emit clicked(m_componentId);
}
