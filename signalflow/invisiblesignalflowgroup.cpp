/*
 * Keeps the members of a group in one state and turns a click on one of them into a click on the
 * group.
 */
#include "invisiblesignalflowgroup.h"

#include "signalflowelement.h"

InvisibleSignalFlowGroup::InvisibleSignalFlowGroup(int componentType, int index, QObject *parent)
    : QObject(parent)
    , m_componentId(componentType, index)
{
}

void InvisibleSignalFlowGroup::addElement(SignalFlowElement *element)
{
    m_elements.append(element);
    element->makeClickable();
    connect(element, &SignalFlowElement::internalStateChanged, this, &InvisibleSignalFlowGroup::mirrorState,
            Qt::DirectConnection);
    connect(
        element, &SignalFlowElement::clicked, this, [this] { emit clicked(m_componentId); }, Qt::DirectConnection);
}

void InvisibleSignalFlowGroup::setActive(bool active)
{
    // The first member that changes emits internalStateChanged, and mirrorState() sets the rest,
    // whose own setActive() calls then return early.
    for (SignalFlowElement *element : qAsConst(m_elements))
        element->setActive(active);
}

void InvisibleSignalFlowGroup::mirrorState(SignalFlow::ElementState state)
{
    // setState() emits nothing, so mirroring does not trigger itself.
    for (SignalFlowElement *element : qAsConst(m_elements))
        element->setState(state);
}
