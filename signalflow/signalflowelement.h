#pragma once

#include "componentid.h"

#include <QGraphicsObject>
#include <QPicture>
#include <QRectF>
#include <QStaticText>
#include <QString>

// One rounded box of the signal-flow view: a label in the scene's font, an
// optional picture below its first text line, and a look by state (normal,
// highlighted, active, disabled). Item coordinates put the box's centre at
// the item's position; the box is 100 x 60.
//
// A new element is inert: no hover, no click. makeClickable() lets it
// highlight under the mouse and report clicks. Elements belong to the scene
// they are added to. GUI thread only.
class SignalFlowElement : public QGraphicsObject
{
    Q_OBJECT

public:
    SignalFlowElement(const QString &text, SignalFlow::ComponentId componentId, QGraphicsItem *parent = nullptr);

    // Accepts hover events and becomes selectable, which makes it take the
    // mouse press and so receive the release that emits clicked().
    void makeClickable();
    bool isClickable() const;

    // Active (true) or Normal (false). A change emits internalStateChanged
    // and repaints; the same state again does nothing. Hides
    // QGraphicsItem::setActive, which the view does not use.
    void setActive(bool active);
    // Sets the state without a signal and repaints: a group mirrors the state
    // of one member onto the others.
    void setState(SignalFlow::ElementState state);
    SignalFlow::ElementState state() const { return m_state; }

    // Drawn below the first text line, centred; not drawn while the element
    // is disabled. A null picture draws nothing.
    void setPicture(const QPicture &picture);
    const QPicture &picture() const { return m_picture; }

    QString text() const { return m_text; }
    SignalFlow::ComponentId componentId() const { return m_componentId; }
    // The box without the pen's half pixel: (-50, -30, 100, 60).
    QRectF rect() const { return m_rect; }
    // Link end points in scene coordinates, at the box's mid-height: the
    // left and right edge of the bounding rectangle (x -/+ 50.5).
    QPointF leftAnchor() const;
    QPointF rightAnchor() const;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void clicked(SignalFlow::ComponentId componentId);
    void internalStateChanged(SignalFlow::ElementState newState);

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    void hoverTo(SignalFlow::ElementState state);

    QString m_text;
    // The label laid out once (word wrap within the text width); repaints
    // only draw it.
    QStaticText m_label;
    SignalFlow::ElementState m_state = SignalFlow::Normal;
    QRectF m_rect{-50, -30, 100, 60};
    QPicture m_picture;
    SignalFlow::ComponentId m_componentId;
};
