#pragma once

// Runs a device flow of the manager window on the program's own boxes and
// dialogs (no scripted prompter: the widget prompter's message boxes, the
// firmware update dialogs, the toolkit's file dialog) and, while each one is
// up, saves its picture and checks with GuiTest::TextFitCheck that every
// text in it, button labels included, shows whole; then answers it. Make it
// before the flow starts; it acts on whatever runs modally while it lives.

#include "firmwareupdatedialog.h"
#include "guitest.h"
#include "serialdrivefwudialog.h"
#include "textfit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QQueue>
#include <QStringList>
#include <QTimer>

class ModalFitCheck
{
public:
    // Pictures go to <build>/screenshots/<pictures>-<n>.png.
    explicit ModalFitCheck(const QString &pictures)
        : m_pictures(pictures)
    {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start();
    }

    // The next message box is closed with the button of this label. A box
    // without one gets its default button, else its first (what Enter does).
    void pressNext(const QString &label) { m_labels.enqueue(label); }
    // The next file dialog chooses this file.
    void chooseFileNext(const QString &path) { m_files.enqueue(path); }

    // The titles of the boxes and dialogs that came up, in order.
    const QStringList &titles() const { return m_titles; }
    // "<title>: <clipped text>", one for each text shown cut.
    const QStringList &clipped() const { return m_clipped; }

private:
    void look()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == m_handled)
            return;
        if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            m_handled = modal;
            dialog->selectFile(m_files.isEmpty() ? QString() : m_files.dequeue());
            // Public through QDialog, where the file dialog keeps it protected.
            static_cast<QDialog *>(dialog)->accept();
            return;
        }
        // The drive update is checked once it has ended, with its outcome.
        auto *drive = qobject_cast<SerialDriveFwuDialog *>(modal);
        if (drive && !drive->buttonBox()->isEnabled())
            return;
        m_handled = modal;
        m_titles << modal->windowTitle();
        // The picture settles the layout that the check measures.
        GuiTest::saveScreenshot(modal, QStringLiteral("%1-%2").arg(m_pictures).arg(m_titles.size()));
        for (const GuiTest::ClippedText &text : GuiTest::TextFitCheck().clippedTexts(modal))
            m_clipped << modal->windowTitle() + QStringLiteral(": ") + text.toString();
        answer(modal, drive);
    }

    void answer(QWidget *modal, SerialDriveFwuDialog *drive)
    {
        if (drive) {
            drive->buttonBox()->button(QDialogButtonBox::Close)->click();
        } else if (auto *update = qobject_cast<FirmwareUpdateDialog *>(modal)) {
            update->cancelButton()->click();
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            QAbstractButton *button = box->defaultButton() ? box->defaultButton() : box->buttons().value(0);
            const QString label = m_labels.isEmpty() ? QString() : m_labels.dequeue();
            for (QAbstractButton *candidate : box->buttons()) {
                if (!label.isEmpty() && candidate->text() == label)
                    button = candidate;
            }
            if (button)
                button->click();
            else
                box->reject();
        } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            dialog->reject();
        }
    }

    QString m_pictures;
    QTimer m_timer;
    QPointer<QWidget> m_handled;
    QQueue<QString> m_labels;
    QQueue<QString> m_files;
    QStringList m_titles;
    QStringList m_clipped;
};
