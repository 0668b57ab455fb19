#pragma once

#include <QWheelEvent>
#include <QWidget>

// The wheel belongs to a value box only while the box has the keyboard focus.
// Otherwise the event is left unaccepted, so that it travels on to the parent
// widgets and a surrounding scroll area scrolls instead of the value changing.
inline bool cautiousBoxTakesWheel(const QWidget *box, QWheelEvent *event)
{
    if (box->hasFocus())
        return true;
    event->ignore();
    return false;
}
