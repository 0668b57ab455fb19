/*
 * Stands in for the user in tests: message boxes and file dialogs are answered from two first-in,
 * first-out queues, and what each one showed is recorded. Boxes draw on m_answers and file dialogs
 * on m_files, so the order between a box and a file dialog is not checked. ask() serves the boxes,
 * while the open and save dialogs share chooseFile(). An empty queue is no error: the box or
 * dialog then gets its fallback answer.
 */
#include "scriptedprompter.h"

#include <QFileInfo>
#include <QMetaEnum>

// Keeps the prompter that install() hands back, so that the destructor can reinstate it. Nested
// instances must therefore be destroyed in reverse order of their making.
ScriptedPrompter::ScriptedPrompter()
    : m_previous(Prompter::install(this))
{
}

ScriptedPrompter::~ScriptedPrompter()
{
    Prompter::install(m_previous);
}

void ScriptedPrompter::pressNext(QMessageBox::StandardButton button)
{
    Answer answer;
    answer.standard = button;
    m_answers.enqueue(answer);
}

void ScriptedPrompter::pressNext(const QString &buttonText)
{
    Answer answer;
    answer.text = buttonText;
    m_answers.enqueue(answer);
}

void ScriptedPrompter::closeNext()
{
    Answer answer;
    answer.close = true;
    m_answers.enqueue(answer);
}

void ScriptedPrompter::chooseFileNext(const QString &path)
{
    m_files.enqueue({path, QString()});
}

// The empty path marks the cancel. The folder is made absolute here because chooseSaveFileName()
// reports it unchanged.
void ScriptedPrompter::cancelInFolderNext(const QString &folder)
{
    m_files.enqueue({QString(), QFileInfo(folder).absoluteFilePath()});
}

// Drops unused answers as well as the records, but the prompter stays installed.
void ScriptedPrompter::clear()
{
    m_answers.clear();
    m_files.clear();
    m_messages.clear();
    m_fileDialogs.clear();
}

QString ScriptedPrompter::buttonName(const PromptButton &button)
{
    // The text wins, so a relabelled standard button goes by its label. A button with neither text
    // nor standard role yields an empty name.
    if (!button.text.isEmpty() || button.standardButton == QMessageBox::NoButton)
        return button.text;
    // QMessageBox registers its standard buttons as the flag type "StandardButtons".
    const QMetaObject &meta = QMessageBox::staticMetaObject;
    const QMetaEnum buttons = meta.enumerator(meta.indexOfEnumerator("StandardButtons"));
    return QString::fromLatin1(buttons.valueToKey(button.standardButton));
}

int ScriptedPrompter::ask(QWidget *parent, const PromptMessage &message)
{
    Message record;
    record.icon = message.icon;
    record.title = message.title;
    record.text = message.text;
    record.textFormat = message.textFormat;
    record.hasParent = parent != nullptr;
    for (const PromptButton &button : message.buttons) {
        if (!button.hidden)
            record.buttons.append(buttonName(button));
    }
    if (message.defaultButton >= 0 && message.defaultButton < message.buttons.size())
        record.defaultButton = buttonName(message.buttons.at(message.defaultButton));

    int pressed = -1;
    if (m_answers.isEmpty()) {
        // Without a default the first button is pressed: default -1 with two buttons gives 0, with
        // no buttons -1, which means closed.
        pressed = message.defaultButton >= 0 ? message.defaultButton : (message.buttons.isEmpty() ? -1 : 0);
    } else {
        const Answer answer = m_answers.dequeue();
        for (int i = 0; !answer.close && i < message.buttons.size(); ++i) {
            const PromptButton &button = message.buttons.at(i);
            // A script cannot press a button the user would not see.
            if (button.hidden)
                continue;
            // Each answer fills only one of the two criteria. Without the guards, a text answer,
            // whose standard is NoButton, would match the first button that has no standard role.
            if ((answer.standard != QMessageBox::NoButton && button.standardButton == answer.standard)
                || (!answer.text.isEmpty() && button.text == answer.text)) {
                pressed = i;
                break;
            }
        }
        // The unmatched answer is used up all the same, and the box counts as closed with -1.
        if (!answer.close && pressed < 0) {
            qWarning("ScriptedPrompter: the box \"%s\" has no button %s; closing it without one",
                     qPrintable(message.title),
                     qPrintable(answer.text.isEmpty() ? buttonName(PromptButton::standard(answer.standard))
                                                      : answer.text));
        }
    }
    if (pressed >= 0)
        record.answer = buttonName(message.buttons.at(pressed));
    m_messages.append(record);
    return pressed;
}

QString ScriptedPrompter::openFileName(QWidget *parent, const QString &caption, const QString &directory,
                                       const QString &filter)
{
    return chooseFile(DialogKind::Open, parent, caption, directory, filter).path;
}

QString ScriptedPrompter::chooseSaveFileName(QWidget *parent, const QString &caption, const QString &directory,
                                             const QString &filter, QString *, QString *shownFolder)
{
    const FileAnswer answer = chooseFile(DialogKind::Save, parent, caption, directory, filter);
    if (!answer.path.isEmpty()) {
        *shownFolder = QFileInfo(answer.path).absolutePath();
    } else if (!answer.folder.isEmpty()) {
        *shownFolder = answer.folder;
    } else {
        // The dialog opens in the start folder, or in the folder of a start file.
        const QFileInfo start(directory);
        *shownFolder = start.isDir() ? start.absoluteFilePath() : start.absolutePath();
    }
    return answer.path;
}

ScriptedPrompter::FileAnswer ScriptedPrompter::chooseFile(DialogKind kind, QWidget *parent, const QString &caption,
                                                          const QString &directory, const QString &filter)
{
    // Recorded before the answer is taken, so cancelled dialogs appear in the list too.
    m_fileDialogs.append({kind, caption, directory, filter, parent != nullptr});
    return m_files.isEmpty() ? FileAnswer() : m_files.dequeue();
}
