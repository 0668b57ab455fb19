#pragma once

#include "prompter.h"

// Shows a box of standard buttons whose text is plain text: for texts that
// name files, devices, presets or models, which come from the user, devices
// and files and may hold anything, markup included. Returns the pressed
// standard button, NoButton when the box was closed without one.
inline QMessageBox::StandardButton askPlainText(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                                const QString &text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
{
    PromptMessage message = PromptMessage::withButtons(icon, title, text, buttons, defaultButton);
    message.textFormat = Qt::PlainText;
    const int pressed = Prompter::current().ask(parent, message);
    return pressed < 0 ? QMessageBox::NoButton : message.buttons.at(pressed).standardButton;
}
