#pragma once

#include "abstractsignalflowgroup.h"

#include <QObject>
#include <QVector>

// A group that draws nothing of its own; only its members show it. The
// members are not owned (their scene owns them).
class InvisibleSignalFlowGroup : public QObject, public AbstractSignalFlowGroup
{
    Q_OBJECT

public:
    InvisibleSignalFlowGroup(int componentType, int index, QObject *parent = nullptr);

    // Connects, directly: a member's internalStateChanged sets every member
    // (itself included) to that state; a member's clicked emits the group's
    // clicked with the group's id.
    void addElement(SignalFlowElement *element) override;
    void setActive(bool active) override;
    SignalFlow::ComponentId componentId() const override { return m_componentId; }
    const QVector<SignalFlowElement *> &elements() const { return m_elements; }

signals:
    void clicked(SignalFlow::ComponentId componentId);

private:
    void mirrorState(SignalFlow::ElementState state);

    QVector<SignalFlowElement *> m_elements;
    SignalFlow::ComponentId m_componentId;
};
