#pragma once

#include <QString>

// The text of a menu entry (or of a button, tab or group box title) that
// shows `name` as it is: names of files, presets and devices may hold an &,
// which such a text would take as the mark of a keyboard shortcut and hide.
inline QString menuText(const QString &name)
{
    return QString(name).replace(QLatin1Char('&'), QLatin1String("&&"));
}
