/*
 * Assembles a diagram on a scene and routes selection through it. The add functions create boxes
 * and groups, lead their clicks to setActiveComponent() and record the pointers in flat lists,
 * which lookup, enabling and activation then scan. A box from addActiveElement() stands in both
 * box lists, a group member only in the list of all boxes, since its group handles its activation.
 * Boxes need their final position before connectElements(), because a link's path is computed once
 * and does not follow a box.
 */
#include "abstractsignalflowdiagram.h"

#include "invisiblesignalflowgroup.h"
#include "signalflowelement.h"
#include "stylecolours.h"

#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QFontMetricsF>
#include <QPainterPath>

#include <algorithm>

AbstractSignalFlowDiagram::AbstractSignalFlowDiagram(QWidget *parent)
    : QGraphicsView(parent)
    , m_scene(new QGraphicsScene(this))
{
    setScene(m_scene);
    m_scene->setBackgroundBrush(signalFlowBackgroundBrush);
    setRenderHint(QPainter::Antialiasing);
}

// The groups are created without a parent, so they are freed here, through the virtual destructor
// of AbstractSignalFlowGroup. The scene is a child of this view and goes later, in the QObject
// base destructor, taking boxes and links with it.
AbstractSignalFlowDiagram::~AbstractSignalFlowDiagram()
{
    // The groups point at boxes of the scene: they go first.
    qDeleteAll(m_groups);
    m_groups.clear();
}

SignalFlowElement *AbstractSignalFlowDiagram::addActiveElement(const QString &text, const QPointF &position,
                                                               SignalFlow::ComponentId componentId)
{
    auto *element = new SignalFlowElement(text, componentId);
    element->makeClickable();
    m_clickableElements.append(element);
    m_allElements.append(element);
    element->setPos(position);
    m_scene->addItem(element);
    connect(element, &SignalFlowElement::clicked, this, &AbstractSignalFlowDiagram::setActiveComponent);
    return element;
}

AbstractSignalFlowGroup *AbstractSignalFlowDiagram::addGroup(SignalFlow::ComponentId componentId)
{
    auto *group = new InvisibleSignalFlowGroup(componentId.type, componentId.index);
    connect(group, &InvisibleSignalFlowGroup::clicked, this, &AbstractSignalFlowDiagram::setActiveComponent);
    m_groups.append(group);
    return group;
}

SignalFlowElement *AbstractSignalFlowDiagram::addGroupElement(const QString &text, const QPointF &position,
                                                              AbstractSignalFlowGroup *group,
                                                              SignalFlow::ComponentId componentId)
{
    auto *element = new SignalFlowElement(text, componentId);
    element->setPos(position);
    m_scene->addItem(element);
    group->addElement(element);
    // Kept out of m_clickableElements on purpose: setActiveComponent() compares the ids in that
    // list after it has set the groups, so a {ChannelEqDelay, 0} member of an active {Speaker, 0}
    // group would fall back to Normal.
    m_allElements.append(element);
    return element;
}

QGraphicsPathItem *AbstractSignalFlowDiagram::connectElements(const SignalFlowElement *from,
                                                              const SignalFlowElement *to, const QPen &pen)
{
    // The anchors are scene coordinates and the path item stays at the origin, so the two agree.
    // Boxes at x -240 and -120 give a link from -189.5 to -170.5 with control points at -182.5 and
    // -177.5.
    const QPointF start = from->rightAnchor();
    const QPointF end = to->leftAnchor();
    QPainterPath path(start);
    path.cubicTo(start + QPointF(7, 0), end - QPointF(7, 0), end);
    QGraphicsPathItem *link = m_scene->addPath(path, pen, Qt::NoBrush);
    // A preview that changes repaints its box and the links that touch it;
    // a cached link is copied instead of stroked anew.
    link->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    return link;
}

bool AbstractSignalFlowDiagram::hasComponent(SignalFlow::ComponentId componentId) const
{
    for (const SignalFlowElement *element : m_clickableElements) {
        if (element->componentId() == componentId)
            return true;
    }
    for (const AbstractSignalFlowGroup *group : m_groups) {
        if (group->componentId() == componentId)
            return true;
    }
    return false;
}

void AbstractSignalFlowDiagram::setComponentPicture(SignalFlow::ComponentId componentId, const QPicture &picture)
{
    for (SignalFlowElement *element : qAsConst(m_clickableElements)) {
        if (element->componentId() == componentId) {
            element->setPicture(picture);
            return;
        }
    }
}

void AbstractSignalFlowDiagram::setComponentTypeEnabled(int componentType, bool enabled)
{
    for (SignalFlowElement *element : qAsConst(m_allElements)) {
        if (element->componentId().type == componentType)
            element->setEnabled(enabled);
    }
}

void AbstractSignalFlowDiagram::fitLabelFont(const QStringList &lines)
{
    // Must equal the text width SignalFlowElement gives its label: the box's 100 less 6 on each
    // side.
    constexpr qreal textWidth = 88;
    constexpr qreal smallestPointSize = 6;
    QFont labelFont = font();
    auto fits = [&labelFont, &lines] {
        const QFontMetricsF metrics(labelFont);
        for (const QString &line : lines) {
            if (metrics.horizontalAdvance(line) > textWidth)
                return false;
        }
        return true;
    };
    // Steps down by half a point and clamps at the limit: 6.25 becomes 6, not 5.75, and the loop
    // ends there even if a line is still too wide. A font sized in pixels reports -1 points and is
    // left as it is.
    while (!fits() && labelFont.pointSizeF() > smallestPointSize)
        labelFont.setPointSizeF(std::max(smallestPointSize, labelFont.pointSizeF() - 0.5));
    m_scene->setFont(labelFont);
}

QSize AbstractSignalFlowDiagram::sizeHint() const
{
    return QGraphicsView::sizeHint() + QSize(15, 15);
}

void AbstractSignalFlowDiagram::setActiveComponent(SignalFlow::ComponentId componentId)
{
    for (AbstractSignalFlowGroup *group : qAsConst(m_groups))
        group->setActive(group->componentId() == componentId);
    for (SignalFlowElement *element : qAsConst(m_clickableElements))
        element->setActive(element->componentId() == componentId);
    // Stored before the signal, so that a receiver calling activeComponent() reads the new id. An
    // id that nothing carries is stored and announced too, with everything set to Normal.
    m_activeComponent = componentId;
    emit activeComponentChanged(componentId);
}
