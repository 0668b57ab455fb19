#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

class QWidget;

// One button of a message box: a standard button (with its own text, or
// relabelled when `text` is set) or a button of our own with a role.
struct PromptButton
{
    // A standard button; `relabel` replaces its text ("Yes, Please Reinstall").
    static PromptButton standard(QMessageBox::StandardButton button, const QString &relabel = QString());
    // A button of our own ("Reset Application State", accept role).
    static PromptButton custom(const QString &text, QMessageBox::ButtonRole role);

    QMessageBox::StandardButton standardButton = QMessageBox::NoButton;
    QString text; // empty: the standard button's own text
    QMessageBox::ButtonRole role = QMessageBox::InvalidRole; // custom buttons only
    bool hidden = false; // present (its index stays valid) but not shown
};

// What a message box shows, and its buttons in the order they are added.
struct PromptMessage
{
    // A box of standard buttons, the common case.
    static PromptMessage withButtons(QMessageBox::Icon icon, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    // Index of the button that shows this standard button, -1 when none does.
    int indexOf(QMessageBox::StandardButton button) const;

    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    Qt::TextFormat textFormat = Qt::AutoText;
    QList<PromptButton> buttons;
    int defaultButton = -1; // index into buttons; -1 leaves the choice to the style
};

// Every message box and file dialog of the application shell, the manager
// window and the project database goes through this interface, so that tests
// answer them from a script and see what the user would have seen. The
// program uses the widget prompter (QMessageBox, QFileDialog); a test
// installs a scripted one. GUI thread only.
class Prompter
{
public:
    virtual ~Prompter();

    // Shows the box modally over `parent` (none: a top-level box) and returns
    // the index into message.buttons of the button that closed it, -1 when
    // it was closed without one.
    virtual int ask(QWidget *parent, const PromptMessage &message) = 0;
    // The chosen file's path; empty when the dialog was cancelled.
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &directory,
                                 const QString &filter) = 0;
    // The file to save into; empty when the dialog was cancelled. A name
    // that ends in none of the chosen filter's endings gets the filter's
    // first ending ("MyVenue" becomes "MyVenue.orvp"), so that the file shows
    // in the dialogs that open it again. When that final file exists, the
    // user is asked whether to replace it; "No" shows the dialog again,
    // at that name. When `shownFolder` is given, it receives the absolute
    // path of the folder that the dialog showed last, also when the dialog
    // was cancelled, so that a caller can start the next dialog where the
    // user left off.
    QString saveFileName(QWidget *parent, const QString &caption, const QString &directory, const QString &filter,
                         QString *shownFolder = nullptr);

    // The name with the filter's first ending appended when it ends in none
    // of them; unchanged for a filter that takes any name ("*", "*.*").
    // Endings are compared in any letter case: "Gross.ORVP" is kept as
    // typed, as the file dialogs' filters show it and the program's readers
    // take it.
    static QString withFilterEnding(const QString &fileName, const QString &filter);

    // Where the program's file dialogs start when given this path (callers
    // pass the place they mean; the widget prompter makes it one that the
    // toolkit's dialog shows as meant). The dialog takes a
    // path that does not exist as a file name in its parent folder: right
    // for a new file's proposed name, wrong for a start folder that does
    // not exist yet ("Documents" in the name field of a fresh account). So
    // a path that exists, or whose folder exists, is kept as it is, unless
    // it is one of the user's standard folders (documents, desktop,
    // downloads, ...) that does not exist yet: that gives the nearest folder
    // up its path that exists, with no name. Any other path in a missing
    // folder gives that nearest folder with the path's last part as the
    // name. Without an existing folder up the path, the home folder.
    static QString dialogStart(const QString &path);

    // Boxes of standard buttons: the pressed standard button, NoButton when
    // the box was closed without one.
    QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                         QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                         QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                         QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                         QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    // The prompter in use: the widget prompter unless another one is installed.
    static Prompter &current();
    // Makes `prompter` (not owned) the one in use; null restores the widget
    // prompter. Returns the one installed before, null for the widget prompter.
    static Prompter *install(Prompter *prompter);

protected:
    // The save dialog itself, which neither adds an ending nor asks before
    // replacing a file. `selectedFilter` (never null) receives the filter the
    // user chose; left empty, the first one of `filter` counts. `shownFolder`
    // (never null) receives the absolute path of the folder that the dialog
    // showed when it ended, accepted or not.
    virtual QString chooseSaveFileName(QWidget *parent, const QString &caption, const QString &directory,
                                       const QString &filter, QString *selectedFilter, QString *shownFolder) = 0;

private:
    QMessageBox::StandardButton askStandard(QWidget *parent, const PromptMessage &message);
};
