#pragma once

#include <QMetaObject>

#include <functional>

class QObject;

// The input that the user edits in the designer window, as the curve panel
// follows it: the designer window implements this with its own signal, so
// that the panel, built below the window, never names the window.
class AbstractInputSelection
{
public:
    virtual ~AbstractInputSelection() = default;

    // The input index selected on the window's current page, -1 on a page
    // without an input.
    virtual int currentlySelectedInput() const = 0;

    // Connects the window's currentlySelectedInputChanged() signal to `slot`,
    // run in the context of `receiver` (disconnected when the receiver goes).
    // The interface holds no QObject of its own, so that a window can
    // implement it.
    virtual QMetaObject::Connection connectCurrentlySelectedInputChanged(QObject *receiver,
                                                                         std::function<void()> slot) const = 0;
};
