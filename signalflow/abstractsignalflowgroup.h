#pragma once

#include "componentid.h"

class SignalFlowElement;

// Several boxes that act as one component: they highlight together, and a
// click on any of them selects the group's component, whatever the member's
// own id. Not a QObject, so that a group may be drawn in other ways.
class AbstractSignalFlowGroup
{
public:
    virtual ~AbstractSignalFlowGroup() = default;

    // Takes the element as a member (the scene keeps owning it) and makes it
    // clickable.
    virtual void addElement(SignalFlowElement *element) = 0;
    // Active or Normal state of every member.
    virtual void setActive(bool active) = 0;
    virtual SignalFlow::ComponentId componentId() const = 0;
};
