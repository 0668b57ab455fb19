#pragma once

#include "abstractinputselection.h"

#include <QObject>
#include <QPointer>
#include <QVector>

// The designer window as the curve panel follows it: the test sets the
// selected input and announces it to every connected slot whose receiver
// is still alive.
class FakeWindow : public AbstractInputSelection
{
public:
    int currentlySelectedInput() const override { return selected; }
    QMetaObject::Connection connectCurrentlySelectedInputChanged(QObject *receiver,
                                                                 std::function<void()> slot) const override
    {
        m_listeners.append({QPointer<QObject>(receiver), std::move(slot)});
        return QMetaObject::Connection();
    }

    void select(int input)
    {
        selected = input;
        const QVector<Listener> listeners = m_listeners;
        for (const Listener &listener : listeners) {
            if (listener.receiver)
                listener.slot();
        }
    }

    int selected = -1;

private:
    struct Listener
    {
        QPointer<QObject> receiver;
        std::function<void()> slot;
    };
    mutable QVector<Listener> m_listeners;
};
