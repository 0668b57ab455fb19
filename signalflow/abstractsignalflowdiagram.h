#pragma once

#include "componentid.h"

#include <QGraphicsView>
#include <QVector>

class AbstractSignalFlowGroup;
class QGraphicsPathItem;
class QPicture;
class SignalFlowElement;

// A view with its own scene on which a diagram is assembled: clickable
// boxes, groups of boxes that act as one component, and curved links. One
// component is active at a time; a click on a box (or on a member of a
// group) makes its component the active one. Contents are only ever added:
// a changed diagram is built anew.
//
// The diagram owns its scene (and through it the boxes and links) and its
// groups. GUI thread only.
class AbstractSignalFlowDiagram : public QGraphicsView
{
    Q_OBJECT

public:
    explicit AbstractSignalFlowDiagram(QWidget *parent = nullptr);
    ~AbstractSignalFlowDiagram() override;

    // A clickable box at `position` (scene coordinates of its centre) that
    // stands for `componentId` by itself; its clicks reach
    // setActiveComponent().
    SignalFlowElement *addActiveElement(const QString &text, const QPointF &position,
                                        SignalFlow::ComponentId componentId);
    // A group whose members' clicks reach setActiveComponent() with the
    // group's id.
    AbstractSignalFlowGroup *addGroup(SignalFlow::ComponentId componentId);
    // A box that belongs to `group`: clickable through it, highlighted and
    // activated with it. Its own id only decides setComponentTypeEnabled().
    SignalFlowElement *addGroupElement(const QString &text, const QPointF &position, AbstractSignalFlowGroup *group,
                                       SignalFlow::ComponentId componentId);
    // A cubic Bezier link from the right anchor of `from` to the left anchor
    // of `to`, its control points 7 units beyond each end, drawn with `pen`
    // and no fill.
    QGraphicsPathItem *connectElements(const SignalFlowElement *from, const SignalFlowElement *to, const QPen &pen);

    // True when a clickable box or a group carries the id.
    bool hasComponent(SignalFlow::ComponentId componentId) const;
    // The picture of the first clickable box with the id; nothing when there
    // is none.
    void setComponentPicture(SignalFlow::ComponentId componentId, const QPicture &picture);
    // Enables or disables every box (clickable or group member) whose own
    // id has the type. A disabled box shows the disabled shade without its
    // picture and takes no hover and no click.
    void setComponentTypeEnabled(int componentType, bool enabled);
    SignalFlow::ComponentId activeComponent() const { return m_activeComponent; }

    const QVector<AbstractSignalFlowGroup *> &groups() const { return m_groups; }
    const QVector<SignalFlowElement *> &clickableElements() const { return m_clickableElements; }
    // Every box, clickable or group member, in the order added.
    const QVector<SignalFlowElement *> &elements() const { return m_allElements; }

    // The scene's font, which the boxes draw their labels with: the view's
    // font, made smaller where needed (down to 6 pt) so that every line
    // fits the width of a box's text (88), since a wrapped line would run
    // under the box's picture.
    void fitLabelFont(const QStringList &lines);

    // The scene's extent plus 15 in each direction, so that no scroll bar
    // appears at the preferred size.
    QSize sizeHint() const override;

public slots:
    // Activates the groups and boxes that carry the id, returns the others to
    // Normal and emits activeComponentChanged, also when the id is the
    // active one already.
    void setActiveComponent(SignalFlow::ComponentId componentId);

signals:
    void activeComponentChanged(SignalFlow::ComponentId id);

private:
    QGraphicsScene *m_scene;
    QVector<AbstractSignalFlowGroup *> m_groups;
    QVector<SignalFlowElement *> m_clickableElements;
    QVector<SignalFlowElement *> m_allElements;
    SignalFlow::ComponentId m_activeComponent{0, 0};
};
