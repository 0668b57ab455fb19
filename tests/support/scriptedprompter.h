#pragma once

#include "prompter.h"

#include <QList>
#include <QQueue>
#include <QStringList>

// A prompter for tests: answers message boxes and file dialogs from a script
// and records everything it was asked. It installs itself while it lives:
//
//     ScriptedPrompter prompts;
//     prompts.pressNext(QMessageBox::Yes);
//     prompts.chooseFileNext(path);
//     ... run the code under test ...
//     QCOMPARE(prompts.messages().size(), 1);
//     QCOMPARE(prompts.messages().at(0).title, QStringLiteral("Erase Flash"));
//
// A box without a scripted answer gets its default button, or its first
// button when it has none (what Enter does); a file dialog without one is
// cancelled. Answers are used in the order they were scripted. A save
// dialog's scripted path is what the user typed: the name gets the filter's
// ending and an existing file brings the question whether to replace it
// (unscripted: "No", and the dialog again), as in the program. A save
// dialog reports the folder it showed last: the chosen file's folder, or
// when cancelled the folder it started in unless cancelInFolderNext() says
// where the user went first.
class ScriptedPrompter : public Prompter
{
public:
    // One box as the user would have seen it.
    struct Message
    {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        QString text;
        Qt::TextFormat textFormat = Qt::AutoText;
        // One entry per shown button, in order: the text of a relabelled or
        // custom button, else the standard button's name ("Ok", "Yes",
        // "Cancel"). Hidden buttons are left out.
        QStringList buttons;
        QString defaultButton; // as in buttons; empty when none is set
        bool hasParent = false;
        QString answer; // the button pressed, as in buttons; empty when closed
    };

    enum class DialogKind { Open, Save };
    struct FileDialog
    {
        DialogKind kind = DialogKind::Open;
        QString caption;
        QString directory;
        QString filter;
        bool hasParent = false;
    };

    ScriptedPrompter();
    ~ScriptedPrompter() override;

    // The next box is closed with this standard button.
    void pressNext(QMessageBox::StandardButton button);
    // The next box is closed with the (custom or relabelled) button of this text.
    void pressNext(const QString &buttonText);
    // The next box is closed without a button (Escape or the title bar).
    void closeNext();
    // The next file dialog returns this path; an empty one cancels it.
    void chooseFileNext(const QString &path);
    // The next file dialog is cancelled after the user went to this folder.
    void cancelInFolderNext(const QString &folder);

    const QList<Message> &messages() const { return m_messages; }
    const QList<FileDialog> &fileDialogs() const { return m_fileDialogs; }
    // Scripted answers not used yet.
    int pendingAnswers() const { return m_answers.size() + m_files.size(); }
    void clear();

    int ask(QWidget *parent, const PromptMessage &message) override;
    QString openFileName(QWidget *parent, const QString &caption, const QString &directory,
                         const QString &filter) override;

    // How a button appears in Message::buttons.
    static QString buttonName(const PromptButton &button);

protected:
    // What the user typed, as scripted; Prompter::saveFileName adds the
    // filter's ending and asks before replacing a file, as in the program.
    QString chooseSaveFileName(QWidget *parent, const QString &caption, const QString &directory,
                               const QString &filter, QString *selectedFilter, QString *shownFolder) override;

private:
    struct Answer
    {
        QMessageBox::StandardButton standard = QMessageBox::NoButton;
        QString text;
        bool close = false;
    };

    // A chosen path, or a cancel (empty path) with the folder gone to.
    struct FileAnswer
    {
        QString path;
        QString folder;
    };

    FileAnswer chooseFile(DialogKind kind, QWidget *parent, const QString &caption, const QString &directory,
                          const QString &filter);

    Prompter *m_previous = nullptr;
    QQueue<Answer> m_answers;
    QQueue<FileAnswer> m_files;
    QList<Message> m_messages;
    QList<FileDialog> m_fileDialogs;
};
