/*
 * Builds the messages for the prompter in use and turns its answers, which are button indexes,
 * back into standard buttons. The convenience boxes differ only in their icon: each goes through
 * withButtons, askStandard and the virtual ask. Saving is a loop in which chooseSaveFileName gives
 * a name, withFilterEnding completes it and a clash with an existing file is put to the user
 * through warning on the same object, so one prompter answers both. current and install share a
 * plain pointer without a lock.
 */
#include "prompter.h"

#include "widgetprompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

PromptButton PromptButton::standard(QMessageBox::StandardButton button, const QString &relabel)
{
    PromptButton result;
    result.standardButton = button;
    result.text = relabel;
    return result;
}

// standardButton stays NoButton, which is how WidgetPrompter::ask tells a custom button from a
// standard one.
PromptButton PromptButton::custom(const QString &text, QMessageBox::ButtonRole role)
{
    PromptButton result;
    result.text = text;
    result.role = role;
    return result;
}

PromptMessage PromptMessage::withButtons(QMessageBox::Icon icon, const QString &title, const QString &text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton)
{
    PromptMessage message;
    message.icon = icon;
    message.title = title;
    message.text = text;
    // Ascending enum order, the order in which QMessageBox adds a set of buttons.
    for (uint bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
        // Yes | No gives Yes at index 0 and No at index 1, whichever way round the caller wrote
        // them.
        if (buttons.testFlag(QMessageBox::StandardButton(bit)))
            message.buttons.append(PromptButton::standard(QMessageBox::StandardButton(bit)));
    }
    // Looked up after the loop because indexOf searches the finished list; a default that is not
    // among the buttons gives -1.
    message.defaultButton = message.indexOf(defaultButton);
    return message;
}

int PromptMessage::indexOf(QMessageBox::StandardButton button) const
{
    // Custom buttons carry NoButton too, so without this test the search would return the first of
    // them.
    if (button == QMessageBox::NoButton)
        return -1;
    for (int i = 0; i < buttons.size(); ++i) {
        if (buttons.at(i).standardButton == button)
            return i;
    }
    return -1;
}

Prompter::~Prompter() = default;

QMessageBox::StandardButton Prompter::critical(QWidget *parent, const QString &title, const QString &text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton)
{
    return askStandard(parent, PromptMessage::withButtons(QMessageBox::Critical, title, text, buttons, defaultButton));
}

QMessageBox::StandardButton Prompter::warning(QWidget *parent, const QString &title, const QString &text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton)
{
    return askStandard(parent, PromptMessage::withButtons(QMessageBox::Warning, title, text, buttons, defaultButton));
}

QMessageBox::StandardButton Prompter::information(QWidget *parent, const QString &title, const QString &text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton)
{
    return askStandard(parent,
                       PromptMessage::withButtons(QMessageBox::Information, title, text, buttons, defaultButton));
}

QMessageBox::StandardButton Prompter::question(QWidget *parent, const QString &title, const QString &text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton)
{
    return askStandard(parent, PromptMessage::withButtons(QMessageBox::Question, title, text, buttons, defaultButton));
}

QMessageBox::StandardButton Prompter::askStandard(QWidget *parent, const PromptMessage &message)
{
    const int pressed = ask(parent, message);
    // Covers -1 for a box closed without a button, and keeps an index beyond the list away from
    // at().
    if (pressed < 0 || pressed >= message.buttons.size())
        return QMessageBox::NoButton;
    return message.buttons.at(pressed).standardButton;
}

namespace {

// Not owned: whoever installs a prompter must keep it alive until another one, or null, takes its
// place.
Prompter *installedPrompter = nullptr;

// The endings of one filter: "Designer Project Files (*.orvp)" gives
// ".orvp". Empty when a pattern takes names of any ending ("*", "*.*") or is
// no plain "*.ending".
QStringList filterEndings(const QString &filter)
{
    // Only the first filter of a list counts: "Images (*.png *.jpg);;All (*)" gives ".png" and
    // ".jpg".
    const QString first = filter.section(QStringLiteral(";;"), 0, 0);
    // The last pair of parentheses holds the patterns, so a description may have its own, as in
    // "Plot (old) (*.orvp)". A filter without parentheses is read as patterns throughout.
    const int open = first.lastIndexOf(QLatin1Char('('));
    const int close = first.lastIndexOf(QLatin1Char(')'));
    const QString patterns = open >= 0 && close > open ? first.mid(open + 1, close - open - 1) : first;
    static const QRegularExpression wildcard(QStringLiteral("[*?\\[\\]]"));
    QStringList endings;
    for (const QString &pattern : patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // One pattern of another form empties the whole result, since the filter may then accept
        // names that the remaining endings would not match.
        if (!pattern.startsWith(QLatin1String("*.")))
            return {};
        const QString ending = pattern.mid(1);
        // The ending keeps its dot, so "*." leaves just "." and is too short, while "*.*" leaves
        // ".*" and is caught as a wildcard.
        if (ending.size() < 2 || ending.contains(wildcard))
            return {};
        endings.append(ending);
    }
    return endings;
}

// The user's own folders that a program proposes as start folders and that
// a fresh account may not have yet.
bool isMissingUserFolder(const QString &absolutePath)
{
    // Tests only whether the path is one of these folders; dialogStart has already returned for
    // paths that exist. Both sides are cleaned so that a trailing slash does not spoil the
    // comparison.
    const QString path = QDir::cleanPath(absolutePath);
    for (QStandardPaths::StandardLocation location :
         {QStandardPaths::DocumentsLocation, QStandardPaths::DesktopLocation, QStandardPaths::DownloadLocation,
          QStandardPaths::MusicLocation, QStandardPaths::MoviesLocation, QStandardPaths::PicturesLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && QDir::cleanPath(folder) == path)
            return true;
    }
    return false;
}

// The folder itself or the nearest one above it that exists; the home
// folder when none does (a drive that is gone).
QString nearestExistingFolder(QString folder)
{
    while (!QFileInfo(folder).isDir()) {
        const QString up = QFileInfo(folder).absolutePath();
        // A root folder is its own parent, so this ends the climb when even the root is missing.
        if (up == folder)
            return QDir::homePath();
        folder = up;
    }
    return folder;
}

} // namespace

QString Prompter::dialogStart(const QString &path)
{
    const QFileInfo start(path);
    if (path.isEmpty() || start.exists())
        return path;
    // Must come before the parent test below: a missing Documents folder usually has an existing
    // parent and would otherwise be kept, to appear as a file name.
    if (isMissingUserFolder(start.absoluteFilePath()))
        return nearestExistingFolder(start.absolutePath());
    if (QFileInfo(start.absolutePath()).isDir())
        return path;
    // With only /home/u existing, /home/u/a/b/x.orvp becomes /home/u/x.orvp.
    return QDir(nearestExistingFolder(start.absolutePath())).filePath(start.fileName());
}

Prompter &Prompter::current()
{
    static WidgetPrompter widgetPrompter;
    return installedPrompter ? *installedPrompter : widgetPrompter;
}

Prompter *Prompter::install(Prompter *prompter)
{
    Prompter *previous = installedPrompter;
    installedPrompter = prompter;
    return previous;
}

QString Prompter::withFilterEnding(const QString &fileName, const QString &filter)
{
    const QStringList endings = filterEndings(filter);
    if (fileName.isEmpty() || endings.isEmpty())
        return fileName;
    for (const QString &ending : endings) {
        if (fileName.endsWith(ending, Qt::CaseInsensitive))
            return fileName;
    }
    // A different ending is kept, not replaced: "hall.txt" with "(*.orvp)" becomes
    // "hall.txt.orvp".
    return fileName + endings.first();
}

QString Prompter::saveFileName(QWidget *parent, const QString &caption, const QString &directory,
                               const QString &filter, QString *shownFolder)
{
    // The dialog asks about the name the user typed; the question belongs to
    // the file that will be written, so it is asked here, after the ending.
    QString start = directory;
    for (;;) {
        // Fresh in each round, so a filter chosen in an earlier round cannot decide the ending of
        // a later name.
        QString selectedFilter;
        QString folder;
        const QString chosen = chooseSaveFileName(parent, caption, start, filter, &selectedFilter, &folder);
        // Set before the test for cancelling, so the caller learns the folder in that case too.
        if (shownFolder)
            *shownFolder = folder;
        if (chosen.isEmpty())
            return {};
        const QString fileName = withFilterEnding(chosen, selectedFilter.isEmpty() ? filter : selectedFilter);
        if (!QFileInfo::exists(fileName))
            return fileName;
        const QString text = QCoreApplication::translate("Prompter", "%1 already exists.\nDo you want to replace it?")
                                 .arg(QFileInfo(fileName).fileName());
        // Only Yes replaces the file; No and a box closed without a button both lead to another
        // round.
        if (warning(parent, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes)
            return fileName;
        // This name includes any ending just added and its file exists, so dialogStart leaves it
        // unchanged.
        start = fileName;
    }
}
