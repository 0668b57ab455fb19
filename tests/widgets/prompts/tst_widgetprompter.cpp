#include "guitest.h"
#include "prompter.h"
#include "widgetprompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

// The program's prompter on real message boxes: while the box runs modally,
// a timer inspects it, saves its picture and presses a button.
class TestWidgetPrompter : public QObject
{
    Q_OBJECT

private slots:
    void messageBoxShowsTheMessage_data();
    void messageBoxShowsTheMessage();
    void standardConveniencesReturnThePressedButton();
    void fileDialogsReturnEmptyWhenCancelled();
    void currentIsTheWidgetPrompterUnlessReplaced();

private:
    // Runs `inspect` on the modal box once it is shown; returns what ask() returned.
    int askAndInspect(const PromptMessage &message, const std::function<void(QMessageBox *)> &inspect);
};

int TestWidgetPrompter::askAndInspect(const PromptMessage &message,
                                      const std::function<void(QMessageBox *)> &inspect)
{
    bool inspected = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || inspected || !box->isVisible())
            return;
        inspected = true;
        inspect(box);
        // A failed check leaves the box open: close it so that ask() returns.
        QMetaObject::invokeMethod(box, [box] { box->done(-1); }, Qt::QueuedConnection);
    });
    poll.start(10);
    WidgetPrompter prompter;
    const int answer = prompter.ask(nullptr, message);
    [&inspected] { QVERIFY(inspected); }();
    return answer;
}

Q_DECLARE_METATYPE(PromptMessage)

void TestWidgetPrompter::messageBoxShowsTheMessage_data()
{
    QTest::addColumn<PromptMessage>("message");
    QTest::addColumn<QStringList>("shownTexts"); // visible buttons
    QTest::addColumn<QString>("defaultText");    // empty: none set
    QTest::addColumn<QString>("press");          // text of the button pressed; empty: Escape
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
    deviceType.buttons[0].hidden = true;
    QTest::newRow("custom buttons, one hidden") << deviceType << QStringList{"Start a new Project", "Cancel"} << ""
                                                << "Start a new Project" << 1 << "";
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

    const int pressed = askAndInspect(message, [&](QMessageBox *box) {
        QCOMPARE(box->windowTitle(), message.title);
        QCOMPARE(box->text(), message.text);
        QCOMPARE(box->icon(), message.icon);
        QStringList shown;
        const QList<QAbstractButton *> buttons = box->buttons();
        for (QAbstractButton *button : buttons)
            shown.append(button->text());
        shown.sort();
        QStringList expected = shownTexts;
        expected.sort();
        QCOMPARE(shown, expected);
        QCOMPARE(box->defaultButton() ? box->defaultButton()->text() : QString(), defaultText);
        if (!screenshot.isEmpty())
            QVERIFY(!GuiTest::saveScreenshot(box, screenshot).isEmpty());
        if (press.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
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
    connect(&press, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->button(QMessageBox::No)->click();
    });
    press.start(10);
    WidgetPrompter prompter;
    QCOMPARE(prompter.question(nullptr, QStringLiteral("Erase Flash"), QStringLiteral("Are you sure?"),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No),
             QMessageBox::No);
}

void TestWidgetPrompter::fileDialogsReturnEmptyWhenCancelled()
{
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

void TestWidgetPrompter::currentIsTheWidgetPrompterUnlessReplaced()
{
    QVERIFY(dynamic_cast<WidgetPrompter *>(&Prompter::current()));
    WidgetPrompter replacement;
    QCOMPARE(Prompter::install(&replacement), nullptr);
    QCOMPARE(&Prompter::current(), &replacement);
    QCOMPARE(Prompter::install(nullptr), &replacement);
    QVERIFY(&Prompter::current() != &replacement);
}

SORVANE_GUITEST_MAIN(TestWidgetPrompter)

#include "tst_widgetprompter.moc"
