/*
 * Builds a modal message box from the message and reports whether its affirmative button closed
 * it.
 */
#include "uploadasker.h"

#include <QPushButton>

AbstractUploadAsker::~AbstractUploadAsker() = default;

bool MessageBoxUploadAsker::ask(QWidget *parent, const UploadMessage &message)
{
    QMessageBox box(message.icon, message.title, message.text, QMessageBox::NoButton, parent);
    box.setTextFormat(message.format);
    QAbstractButton *yes = nullptr;
    if (message.acceptButton.isEmpty()) {
        yes = box.addButton(QMessageBox::Ok);
    } else {
        yes = box.addButton(message.acceptButton, QMessageBox::AcceptRole);
        box.addButton(QMessageBox::Cancel);
    }
    box.exec();
    // With custom buttons exec() returns an opaque value, so the clicked button itself is
    // compared.
    return box.clickedButton() == yes;
}
