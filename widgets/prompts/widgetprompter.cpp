#include "widgetprompter.h"

#include <QFileDialog>
#include <QPushButton>

int WidgetPrompter::ask(QWidget *parent, const PromptMessage &message)
{
    QMessageBox box(message.icon, message.title, message.text, QMessageBox::NoButton, parent);
    box.setTextFormat(message.textFormat);
    QList<QAbstractButton *> buttons;
    for (const PromptButton &entry : message.buttons) {
        // A hidden button keeps its index but is not added: the box shows
        // every button it holds when it appears.
        QAbstractButton *button = nullptr;
        if (entry.hidden) {
            buttons.append(nullptr);
            continue;
        }
        if (entry.standardButton != QMessageBox::NoButton) {
            button = box.addButton(entry.standardButton);
            if (!entry.text.isEmpty())
                button->setText(entry.text);
        } else {
            button = box.addButton(entry.text, entry.role);
        }
        buttons.append(button);
    }
    if (message.defaultButton >= 0 && message.defaultButton < buttons.size())
        box.setDefaultButton(qobject_cast<QPushButton *>(buttons.at(message.defaultButton)));
    // The style sheet gives push buttons a small minimum width, which the box
    // takes as all a button needs when it fixes its own size: long labels
    // ("Skip the update - I know what I'm doing!") were cut to a third.
    // Polished first, each button keeps the width its label takes as the
    // sheet draws it.
    box.ensurePolished();
    for (QAbstractButton *button : box.buttons())
        button->setMinimumWidth(button->sizeHint().width());
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    return clicked ? buttons.indexOf(clicked) : -1;
}

QString WidgetPrompter::openFileName(QWidget *parent, const QString &caption, const QString &directory,
                                     const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dialogStart(directory), filter);
}

QString WidgetPrompter::chooseSaveFileName(QWidget *parent, const QString &caption, const QString &directory,
                                           const QString &filter, QString *selectedFilter, QString *shownFolder)
{
    // What QFileDialog::getSaveFileName does, on a dialog of our own: only
    // the dialog knows where the user went before cancelling.
    QFileDialog dialog(parent, caption, dialogStart(directory), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    *shownFolder = dialog.directory().absolutePath();
    if (!accepted)
        return QString();
    *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles().value(0);
}
