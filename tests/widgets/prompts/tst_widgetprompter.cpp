/*
 * Runs WidgetPrompter on real dialogs and ScriptedPrompter on queued answers, and compares what
 * their calls return. A real dialog blocks its caller, so those tests start a QTimer first; its
 * handler runs inside the dialog's event loop, finds the active modal widget, notes what it shows
 * and ends it. The scripted tests queue their answers, call through Prompter::current() and check
 * that no answer is left over. The installed prompter is shared state, so a test that replaces it
 * has to put it back while its own object still exists.
 */
#include "guitest.h"
#include "isolatedenvironment.h"
#include "prompter.h"
#include "scriptedprompter.h"
#include "widgetprompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

// Lets Qt Test store such a list in a data column; needed before the addColumn() and QFETCH that
// use it.
Q_DECLARE_METATYPE(QList<QMessageBox::StandardButton>)

// The program's prompter on real message boxes and file dialogs: while the
// box runs modally, a timer inspects it, saves its picture and presses a
// button. Saved file names get their filter's ending, and the question
// before replacing a file concerns that final name, in the program's
// prompter and in the scripted one the other tests use.
class TestWidgetPrompter : public QObject
{
    Q_OBJECT

private slots:
    void messageBoxShowsTheMessage_data();
    void messageBoxShowsTheMessage();
    void standardConveniencesReturnThePressedButton();
    void fileDialogsReturnEmptyWhenCancelled();
    void filterEnding_data();
    void filterEnding();
    void savedNameGetsTheEnding_data();
    void savedNameGetsTheEnding();
    void saveDialogTypedWithoutEnding_data();
    void saveDialogTypedWithoutEnding();
    void saveDialogReportsTheFolderShownLast_data();
    void saveDialogReportsTheFolderShownLast();
    void scriptedSaveDialogReportsTheFolder_data();
    void scriptedSaveDialogReportsTheFolder();
    void currentIsTheWidgetPrompterUnlessReplaced();
    void dialogsStartInAFolderThatExists_data();
    void dialogsStartInAFolderThatExists();

private:
    // Runs `inspect` on the modal box once it is shown; returns what ask() returned.
    int askAndInspect(const PromptMessage &message, const std::function<void(QMessageBox *)> &inspect);

    // The file dialogs keep their history in the toolkit's settings: those
    // of this test, not of whoever runs it.
    IsolatedEnvironment m_environment;
};

// ask() does not return while the box is open, so the work is done from a timer that keeps firing
// in the box's own event loop. The result is what ask() gave back, or whatever it makes of -1 when
// inspect() left the box open.
int TestWidgetPrompter::askAndInspect(const PromptMessage &message,
                                      const std::function<void(QMessageBox *)> &inspect)
{
    bool inspected = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // Ticks can come before the box is up, while it is still hidden, or after it was
        // inspected; these do nothing.
        if (!box || inspected || !box->isVisible())
            return;
        // Set before the call, so that a tick arriving while inspect() runs an event loop does not
        // enter it a second time.
        inspected = true;
        // inspect() may close the box itself by pressing a button. The close that follows is
        // queued with the box as its context, so it is dropped if the box is destroyed first.
        inspect(box);
        // A failed check leaves the box open: close it so that ask() returns.
        QMetaObject::invokeMethod(box, [box] { box->done(-1); }, Qt::QueuedConnection);
    });
    // Has to run before ask(), which blocks.
    poll.start(10);
    WidgetPrompter prompter;
    const int answer = prompter.ask(nullptr, message);
    // QVERIFY leaves its function with a plain return, which does not compile in one that returns
    // int. Inside the lambda it can still record the failure, and the answer is returned either
    // way.
    [&inspected] { QVERIFY(inspected); }();
    return answer;
}

// The same for the message column of the following test.
Q_DECLARE_METATYPE(PromptMessage)

void TestWidgetPrompter::messageBoxShowsTheMessage_data()
{
    QTest::addColumn<PromptMessage>("message");
    QTest::addColumn<QStringList>("shownTexts"); // visible buttons
    QTest::addColumn<QString>("defaultText");    // empty: none set
    QTest::addColumn<QString>("press");          // text of the button pressed; empty: Escape
    // Position of the pressed button in the message's own list, with hidden buttons counted.
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("screenshot");     // empty: none

    PromptMessage notResponding = PromptMessage::withButtons(
        QMessageBox::Critical, QStringLiteral("TELV Sorvane Not Responding"),
        QStringLiteral("There seems to be antoher open instance of TELV Sorvane, but it is not responding."));
    QTest::newRow("critical with OK only") << notResponding << QStringList{"OK"} << "" << "OK" << 0
                                           << "prompt_not_responding";

    PromptMessage oops = PromptMessage::withButtons(
        QMessageBox::Critical, QStringLiteral("Oops, something has gone wrong..."),
        QStringLiteral("Tell this to the support team, they may be able to help you:\n\"Illegal device name \"\".\""));
    QTest::newRow("exception box") << oops << QStringList{"OK"} << "" << "OK" << 0 << "prompt_exception";

    PromptMessage downgrade;
    downgrade.icon = QMessageBox::Warning;
    downgrade.title = QStringLiteral("Firmware Downgrade");
    downgrade.text = QStringLiteral("<p>The firmware version 1.0.0.5 delivered with this software seems to be older "
                                    "than the one installed on the device.</p><p>Are you sure you want to upload "
                                    "it?</p>");
    downgrade.buttons = {PromptButton::standard(QMessageBox::Yes, QStringLiteral("Yes, Please Downgrade")),
                         PromptButton::standard(QMessageBox::No, QStringLiteral("No, Forget It!"))};
    // An index into buttons: 1 is "No, Forget It!". The row presses the other button, so the
    // expected 0 cannot come from the default.
    downgrade.defaultButton = 1;
    QTest::newRow("relabelled standard buttons with a default")
        << downgrade << QStringList{"Yes, Please Downgrade", "No, Forget It!"} << "No, Forget It!"
        << "Yes, Please Downgrade" << 0 << "prompt_relabelled";

    PromptMessage deviceType;
    deviceType.title = QStringLiteral("Changing Device Type");
    deviceType.text = QStringLiteral("The current Project cannot be converted to this device type.");
    deviceType.buttons = {PromptButton::custom(QStringLiteral("Convert to new device type"), QMessageBox::AcceptRole),
                          PromptButton::custom(QStringLiteral("Start a new Project"), QMessageBox::AcceptRole),
                          PromptButton::custom(QStringLiteral("Cancel"), QMessageBox::RejectRole)};
    // The hidden button keeps its place in the list. "Start a new Project" is the first one
    // visible, yet its answer is 1.
    deviceType.buttons[0].hidden = true;
    QTest::newRow("custom buttons, one hidden") << deviceType << QStringList{"Start a new Project", "Cancel"} << ""
                                                << "Start a new Project" << 1 << "";
    // The same message with no button pressed: Escape has to give 2, the place of the button with
    // the reject role.
    QTest::newRow("Escape picks the reject button") << deviceType << QStringList{"Start a new Project", "Cancel"}
                                                    << "" << "" << 2 << "";
}

void TestWidgetPrompter::messageBoxShowsTheMessage()
{
    QFETCH(PromptMessage, message);
    QFETCH(QStringList, shownTexts);
    QFETCH(QString, defaultText);
    QFETCH(QString, press);
    QFETCH(int, answer);
    QFETCH(QString, screenshot);

    // A check that fails in this lambda leaves the lambda only. The helper then closes the box,
    // and the test goes on to compare the answer.
    const int pressed = askAndInspect(message, [&](QMessageBox *box) {
        QCOMPARE(box->windowTitle(), message.title);
        QCOMPARE(box->text(), message.text);
        QCOMPARE(box->icon(), message.icon);
        QStringList shown;
        const QList<QAbstractButton *> buttons = box->buttons();
        for (QAbstractButton *button : buttons)
            shown.append(button->text());
        // The order of buttons in a box depends on the platform's style, so both lists are sorted
        // and only the texts count.
        shown.sort();
        QStringList expected = shownTexts;
        expected.sort();
        QCOMPARE(shown, expected);
        // Without a default button this compares a null string with the row's empty one, which Qt
        // treats as equal.
        QCOMPARE(box->defaultButton() ? box->defaultButton()->text() : QString(), defaultText);
        if (!screenshot.isEmpty())
            QVERIFY(!GuiTest::saveScreenshot(box, screenshot).isEmpty());
        // Escape goes to the box as a key press, so the box itself has to choose the button that
        // it stands for.
        if (press.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        // Looked up by the visible text, so a relabelled standard button is found by its new
        // label.
        for (QAbstractButton *button : buttons) {
            if (button->text() == press)
                button->click();
        }
    });
    QCOMPARE(pressed, answer);
}

void TestWidgetPrompter::standardConveniencesReturnThePressedButton()
{
    QTimer press;
    // Until the box is up there is no active modal widget, the cast gives null and the tick does
    // nothing.
    connect(&press, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->button(QMessageBox::No)->click();
    });
    press.start(10);
    WidgetPrompter prompter;
    // Unlike ask(), question() answers with the standard button itself and not with a position in
    // a list.
    QCOMPARE(prompter.question(nullptr, QStringLiteral("Erase Flash"), QStringLiteral("Are you sure?"),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No),
             QMessageBox::No);
}

void TestWidgetPrompter::fileDialogsReturnEmptyWhenCancelled()
{
    // One timer serves both calls below: it sends Escape to whichever dialog is modal at that
    // tick.
    QTimer cancel;
    connect(&cancel, &QTimer::timeout, [] {
        if (QWidget *dialog = QApplication::activeModalWidget())
            QTest::keyClick(dialog, Qt::Key_Escape);
    });
    cancel.start(10);
    WidgetPrompter prompter;
    QCOMPARE(prompter.openFileName(nullptr, QStringLiteral("Load Project"), QDir::tempPath(),
                                   QStringLiteral("Designer Project Files (*.orvp)")),
             QString());
    QCOMPARE(prompter.saveFileName(nullptr, QStringLiteral("Save Project"), QDir::tempPath(),
                                   QStringLiteral("Designer Project Files (*.orvp)")),
             QString());
}

void TestWidgetPrompter::filterEnding_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("saved");
    const QString project = QStringLiteral("Designer Project Files (*.orvp)");
    const QString ddd = QStringLiteral("Device Definition Data (*.ddd)");
    QTest::newRow("bare name") << "/p/MyVenue" << project << "/p/MyVenue.orvp";
    QTest::newRow("ends in the ending") << "/p/MyVenue.orvp" << project << "/p/MyVenue.orvp";
    QTest::newRow("device definition") << "/p/Dispatch" << ddd << "/p/Dispatch.ddd";
    // Having some suffix is not enough: ".2" is not the filter's ending, so the ending is added
    // after it.
    QTest::newRow("a dot in the name") << "/p/Venue 1.2" << project << "/p/Venue 1.2.orvp";
    QTest::newRow("another ending") << "/p/Venue.ddd" << project << "/p/Venue.ddd.orvp";
    // An ending that differs in letter case only is the ending, as typed.
    QTest::newRow("ending in capitals") << "/p/Venue.ORVP" << project << "/p/Venue.ORVP";
    QTest::newRow("ending in mixed case") << "/p/Gross.Orvp" << project << "/p/Gross.Orvp";
    // The second pattern counts as well as the first, so the name stays as typed.
    QTest::newRow("second ending in capitals") << "/p/Log.TXT" << "Logs (*.log *.txt)" << "/p/Log.TXT";
    QTest::newRow("a dotted folder") << "/p/v1.0/Venue" << project << "/p/v1.0/Venue.orvp";
    // A name without an ending gets the first pattern's: Log becomes Log.log, while Log.txt in the
    // next row stays.
    QTest::newRow("first of two endings") << "/p/Log" << "Logs (*.log *.txt)" << "/p/Log.log";
    QTest::newRow("second of two endings") << "/p/Log.txt" << "Logs (*.log *.txt)" << "/p/Log.txt";
    // Only the first of the filters separated by ";;" supplies the ending.
    QTest::newRow("first of two filters") << "/p/Image" << "Images (*.bin);;All Files (*)" << "/p/Image.bin";
    // A pattern that accepts every file has no ending to add, in either spelling.
    QTest::newRow("any file") << "/p/Image" << "All Files (*)" << "/p/Image";
    QTest::newRow("any ending") << "/p/Image" << "All Files (*.*)" << "/p/Image";
    QTest::newRow("no filter") << "/p/Image" << "" << "/p/Image";
    // An empty name means the dialog was cancelled; it must not turn into ".orvp".
    QTest::newRow("nothing chosen") << "" << project << "";
}

void TestWidgetPrompter::filterEnding()
{
    QFETCH(QString, typed);
    QFETCH(QString, filter);
    QFETCH(QString, saved);
    QCOMPARE(Prompter::withFilterEnding(typed, filter), saved);
}

void TestWidgetPrompter::savedNameGetsTheEnding_data()
{
    QTest::addColumn<QStringList>("typed"); // one entry per dialog shown
    QTest::addColumn<QStringList>("existing");
    // One entry per question expected. NoButton stands for closing the box without a button.
    QTest::addColumn<QList<QMessageBox::StandardButton>>("answers"); // to the replace question
    QTest::addColumn<QString>("saved");
    QTest::addColumn<int>("questions");
    QTest::addColumn<int>("dialogs");

    using Answers = QList<QMessageBox::StandardButton>;
    QTest::newRow("bare name") << QStringList{"MyVenue"} << QStringList() << Answers() << "MyVenue.orvp" << 0 << 1;
    QTest::newRow("with its ending") << QStringList{"MyVenue.orvp"} << QStringList() << Answers() << "MyVenue.orvp"
                                     << 0 << 1;
    // The typed name exists, the file to be written does not.
    QTest::newRow("a file of the bare name") << QStringList{"MyVenue"} << QStringList{"MyVenue"} << Answers()
                                             << "MyVenue.orvp" << 0 << 1;
    // "MyVenue" becomes MyVenue.orvp, which exists, so there is one question; Yes ends it after a
    // single dialog.
    QTest::newRow("final name exists, replaced")
        << QStringList{"MyVenue"} << QStringList{"MyVenue.orvp"} << Answers{QMessageBox::Yes} << "MyVenue.orvp" << 1 << 1;
    // No brings the dialog back, where the second typed name gives Other.orvp. That file does not
    // exist, hence one question but two dialogs.
    QTest::newRow("final name exists, another name")
        << QStringList{"MyVenue", "Other"} << QStringList{"MyVenue.orvp"} << Answers{QMessageBox::No}
        << "Other.orvp" << 1 << 2;
    // Only one name is scripted, so the dialog that returns after No finds none and counts as
    // cancelled.
    QTest::newRow("final name exists, not replaced, cancelled")
        << QStringList{"MyVenue"} << QStringList{"MyVenue.orvp"} << Answers{QMessageBox::No} << "" << 1 << 2;
    QTest::newRow("final name exists, question closed")
        << QStringList{"MyVenue.orvp"} << QStringList{"MyVenue.orvp"} << Answers{QMessageBox::NoButton} << "" << 1 << 2;
}

void TestWidgetPrompter::savedNameGetsTheEnding()
{
    QFETCH(QStringList, typed);
    QFETCH(QStringList, existing);
    QFETCH(QList<QMessageBox::StandardButton>, answers);
    QFETCH(QString, saved);
    QFETCH(int, questions);
    QFETCH(int, dialogs);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Opening for writing creates an empty file, which is enough for the name to exist.
    for (const QString &name : existing) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Nothing is installed by hand here: the test relies on this object being what
    // Prompter::current() returns while it exists.
    ScriptedPrompter prompts;
    for (const QString &name : typed)
        prompts.chooseFileNext(folder.filePath(name));
    // The answers are queued in the order the questions will come.
    for (QMessageBox::StandardButton answer : answers) {
        if (answer == QMessageBox::NoButton)
            prompts.closeNext();
        else
            prompts.pressNext(answer);
    }
    const QString filter = QStringLiteral("Designer Project Files (*.orvp)");
    const QString result = Prompter::current().saveFileName(nullptr, QStringLiteral("Save Project"),
                                                            folder.path(), filter);
    QCOMPARE(result, saved.isEmpty() ? QString() : folder.filePath(saved));
    // A leftover answer would mean that an expected question or dialog never came.
    QCOMPARE(prompts.pendingAnswers(), 0);
    QCOMPARE(prompts.messages().size(), questions);
    // With no question expected the loop has nothing to check. The fixed name in the text fits
    // because the rows with a question all have MyVenue.orvp as the existing file.
    for (const ScriptedPrompter::Message &box : prompts.messages()) {
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.title, QStringLiteral("Save Project"));
        QCOMPARE(box.text, QStringLiteral("MyVenue.orvp already exists.\nDo you want to replace it?"));
        // The outer parentheses keep the comma between the braces from splitting the macro's
        // arguments.
        QCOMPARE(box.buttons, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
        QCOMPARE(box.defaultButton, QStringLiteral("No"));
    }
    // Not replaced: the dialog comes again at the final name.
    const QList<ScriptedPrompter::FileDialog> shown = prompts.fileDialogs();
    QCOMPARE(shown.size(), dialogs);
    QCOMPARE(shown.first().directory, folder.path());
    // Starts at 1, as only dialogs after the first follow a refusal. They open at MyVenue.orvp,
    // the completed name, and not at the typed "MyVenue".
    for (int i = 1; i < shown.size(); ++i)
        QCOMPARE(shown.at(i).directory, folder.filePath(QStringLiteral("MyVenue.orvp")));
    for (const ScriptedPrompter::FileDialog &dialog : shown) {
        QCOMPARE(dialog.kind, ScriptedPrompter::DialogKind::Save);
        QCOMPARE(dialog.filter, filter);
    }
}

// The toolkit's own dialog (not the desktop's, headless): a name typed
// without its ending comes back with it, and an existing final file is
// asked about by its final name before it is replaced.
void TestWidgetPrompter::saveDialogTypedWithoutEnding_data()
{
    QTest::addColumn<bool>("exists");
    QTest::newRow("new file") << false;
    QTest::newRow("final file exists") << true;
}

void TestWidgetPrompter::saveDialogTypedWithoutEnding()
{
    QFETCH(bool, exists);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    if (exists) {
        QFile file(folder.filePath(QStringLiteral("MyVenue.orvp")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    int dialogs = 0;
    QStringList questions;
    QTimer poll;
    // Serves the file dialog and the replace question alike, whichever is modal at the tick. The
    // question is noted as "title|text" and answered with Yes.
    connect(&poll, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            questions << box->windowTitle() + QLatin1Char('|') + box->text();
            box->button(QMessageBox::Yes)->click();
        } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            ++dialogs;
            // The object name of the name field in Qt's own file dialog; a native dialog has no
            // such child.
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (name)
                name->setText(QStringLiteral("MyVenue"));
            // Called by name because QFileDialog declares accept() protected, and queued so that
            // this handler returns before the dialog acts on it.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        }
    });
    poll.start(20);
    WidgetPrompter prompter;
    const QString saved = prompter.saveFileName(nullptr, QStringLiteral("Save Project"), folder.path(),
                                                QStringLiteral("Designer Project Files (*.orvp)"));
    poll.stop();
    QCOMPARE(saved, folder.filePath(QStringLiteral("MyVenue.orvp")));
    // Yes must finish the save at once, without showing the dialog again.
    QCOMPARE(dialogs, 1);
    if (exists) {
        QCOMPARE(questions, QStringList{QStringLiteral("Save Project|MyVenue.orvp already exists.\n"
                                                       "Do you want to replace it?")});
    } else {
        QCOMPARE(questions, QStringList());
    }
}

// The toolkit's dialog: the user goes to another folder, then cancels or
// saves; the caller learns where the dialog was, whatever it started at.
void TestWidgetPrompter::saveDialogReportsTheFolderShownLast_data()
{
    QTest::addColumn<QString>("start");  // in the temporary folder
    QTest::addColumn<QString>("goTo");   // empty: stays
    QTest::addColumn<QString>("typed");  // empty: cancelled
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("saved");
    QTest::newRow("cancelled elsewhere") << "a" << "b" << "" << "b" << "";
    QTest::newRow("cancelled where it started") << "a" << "" << "" << "a" << "";
    // The start names a file that does not exist; the folder to report is the one holding it.
    QTest::newRow("started at a file, cancelled") << "a/last.flash" << "" << "" << "a" << "";
    // The test passes no filter, so "curves" is saved without an ending.
    QTest::newRow("saved elsewhere") << "a" << "b" << "curves" << "b" << "b/curves";
}

void TestWidgetPrompter::saveDialogReportsTheFolderShownLast()
{
    QFETCH(QString, start);
    QFETCH(QString, goTo);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, saved);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Both folders have to exist, or the dialog could not open in one and be moved to the other.
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("a")));
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("b")));
    int dialogs = 0;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        ++dialogs;
        // Stands for the user walking to another folder, and comes before the name is typed:
        // "curves" then means b/curves and not a/curves.
        if (!goTo.isEmpty())
            dialog->setDirectory(folder.filePath(goTo));
        if (typed.isEmpty()) {
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        } else {
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(typed);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        }
    });
    poll.start(20);
    WidgetPrompter prompter;
    // A value no dialog can report, so a call that leaves the argument untouched on cancelling is
    // noticed.
    QString shownFolder = QStringLiteral("unchanged");
    const QString result = prompter.saveFileName(nullptr, QStringLiteral("Export Curves as spks"),
                                                 folder.filePath(start), QString(), &shownFolder);
    poll.stop();
    QCOMPARE(dialogs, 1);
    QCOMPARE(result, saved.isEmpty() ? QString() : folder.filePath(saved));
    // The dialog's folder is expected with symbolic links resolved, since the temporary folder may
    // lie behind one.
    QCOMPARE(shownFolder, QFileInfo(folder.filePath(shown)).canonicalFilePath());
}

// The scripted prompter reports the folders as the toolkit's dialog does,
// and the one of the last dialog when the replace question brought it back.
void TestWidgetPrompter::scriptedSaveDialogReportsTheFolder_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("script"); // "file:x", "cancel:x" or "cancel"
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("saved");
    QTest::newRow("chosen") << "a" << QStringList{"file:b/curves"} << "b" << "b/curves";
    QTest::newRow("cancelled elsewhere") << "a" << QStringList{"cancel:b"} << "b" << "";
    QTest::newRow("cancelled at once") << "a" << QStringList{"cancel"} << "a" << "";
    QTest::newRow("started at a file, cancelled") << "a/last.flash" << QStringList{"cancel"} << "a" << "";
    // "a/old" exists; not replaced, then cancelled in b.
    QTest::newRow("not replaced, cancelled elsewhere") << "a" << QStringList{"file:a/old", "cancel:b"} << "b" << "";
}

void TestWidgetPrompter::scriptedSaveDialogReportsTheFolder()
{
    QFETCH(QString, start);
    QFETCH(QStringList, script);
    QFETCH(QString, shown);
    QFETCH(QString, saved);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // "old" is made as a folder, and an existing folder is enough to bring up the replace
    // question. No answer is scripted for it, which has to count as not replacing.
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("a/old")));
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("b")));
    ScriptedPrompter prompts;
    // The cuts are the lengths of the prefixes, 5 for "file:" and 7 for "cancel:". A bare "cancel"
    // matches neither and queues nothing, so the dialog ends where it started.
    for (const QString &step : script) {
        if (step.startsWith(QLatin1String("file:")))
            prompts.chooseFileNext(folder.filePath(step.mid(5)));
        else if (step.startsWith(QLatin1String("cancel:")))
            prompts.cancelInFolderNext(folder.filePath(step.mid(7)));
    }
    QString shownFolder;
    const QString result = Prompter::current().saveFileName(nullptr, QStringLiteral("Export Curves as spks"),
                                                            folder.filePath(start), QString(), &shownFolder);
    QCOMPARE(result, saved.isEmpty() ? QString() : folder.filePath(saved));
    // The scripted folder comes back as it was given, so no links are resolved here, unlike in the
    // test with the real dialog.
    QCOMPARE(shownFolder, folder.filePath(shown));
    QCOMPARE(prompts.pendingAnswers(), 0);
}

void TestWidgetPrompter::currentIsTheWidgetPrompterUnlessReplaced()
{
    // Also needs the scripted prompters of the tests before this one to be gone from current().
    QVERIFY(dynamic_cast<WidgetPrompter *>(&Prompter::current()));
    WidgetPrompter replacement;
    // install() returns the prompter installed before, null if there was none, while current()
    // still gives the program's own.
    QCOMPARE(Prompter::install(&replacement), nullptr);
    QCOMPARE(&Prompter::current(), &replacement);
    // Null goes back to the program's prompter. It has to happen before the local object goes out
    // of scope, or current() would refer to a destroyed one.
    QCOMPARE(Prompter::install(nullptr), &replacement);
    QVERIFY(&Prompter::current() != &replacement);
}

// A fresh account has no documents or desktop folder yet, and remembered
// places may have gone: every dialog starts in a folder that exists, with
// the proposed name or none, never with a missing folder's name as the
// file name. Paths below the fresh home folder.
void TestWidgetPrompter::dialogsStartInAFolderThatExists_data()
{
    QTest::addColumn<QStringList>("made"); // folders and (ending in ".orvp") files made first
    QTest::addColumn<QString>("start");
    // Relative to the home folder; empty means home itself.
    QTest::addColumn<QString>("folder"); // where the dialog opens
    QTest::addColumn<QString>("name");   // in its name field

    // A missing Documents folder must not end up as a proposed file name: the dialog opens in home
    // with an empty name field.
    QTest::newRow("documents folder not made yet") << QStringList() << "Documents" << "" << "";
    QTest::newRow("desktop folder not made yet") << QStringList() << "Desktop" << "" << "";
    QTest::newRow("documents folder made") << QStringList{"Documents"} << "Documents" << "Documents" << "";
    // Here the last part is a proposed name and is kept, although its folder is missing and home
    // takes its place.
    QTest::newRow("proposed name in documents not made yet") << QStringList() << "Documents/Club" << "" << "Club";
    QTest::newRow("proposed name in an existing folder") << QStringList{"shows"} << "shows/Club" << "shows"
                                                          << "Club";
    QTest::newRow("existing file") << QStringList{"shows", "shows/Club.orvp"} << "shows/Club.orvp" << "shows"
                                   << "Club.orvp";
    // Goes up to the nearest folder that exists: spring and 2019 are gone, shows is there, and
    // last.flash stays as the name.
    QTest::newRow("remembered file whose folders have gone") << QStringList{"shows"}
                                                             << "shows/2019/spring/last.flash" << "shows"
                                                             << "last.flash";
}

void TestWidgetPrompter::dialogsStartInAFolderThatExists()
{
    QFETCH(QStringList, made);
    QFETCH(QString, start);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    // A fresh home for each row, so that folders made for one row do not exist in the next.
    IsolatedEnvironment environment;
    QVERIFY(environment.isValid());
    const QDir home(environment.home());
    // Made in the order listed, so a folder has to come before the files in it: opening a file for
    // writing does not create its folder.
    for (const QString &path : made) {
        if (path.endsWith(QLatin1String(".orvp")))
            QVERIFY(QFile(home.filePath(path)).open(QIODevice::WriteOnly));
        else
            QVERIFY(home.mkpath(path));
    }
    const QString startPath = home.filePath(start);
    const QString expectedFolder = QDir::cleanPath(home.filePath(folder));
    // The toolkit's dialogs, open and save, as the user sees them.
    QStringList seen;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        auto *nameField = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        // Folder and name in one string, so a single comparison covers both. A missing name field
        // reads as an empty name.
        seen << dialog->directory().absolutePath() + QLatin1Char('|') + (nameField ? nameField->text() : QString());
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    });
    poll.start(20);
    WidgetPrompter prompter;
    const QString filter = QStringLiteral("Designer Project Files (*.orvp)");
    // Both calls start from the same path and are cancelled by the timer, so each returns an empty
    // string and adds one entry to the list.
    QCOMPARE(prompter.openFileName(nullptr, QStringLiteral("Load Project"), startPath, filter), QString());
    QCOMPARE(prompter.saveFileName(nullptr, QStringLiteral("Save Project"), startPath, filter), QString());
    poll.stop();
    const QString expected = expectedFolder + QLatin1Char('|') + name;
    // Two equal entries: opening and saving have to start in the same place, and each dialog is
    // seen once.
    QCOMPARE(seen, (QStringList{expected, expected}));

    // dialogStart() has to give the place the dialogs just showed: the folder alone without a
    // name, otherwise both joined, such as shows/Club.
    const QString expectedStart = name.isEmpty() ? expectedFolder : QDir(expectedFolder).filePath(name);
    QCOMPARE(Prompter::dialogStart(startPath), expectedStart);

    // A bare name stays for the dialog to place in the current folder.
    QCOMPARE(Prompter::dialogStart(QStringLiteral("orv-testfile.bin")), QStringLiteral("orv-testfile.bin"));
}

SORVANE_GUITEST_MAIN(TestWidgetPrompter)

#include "tst_widgetprompter.moc"
