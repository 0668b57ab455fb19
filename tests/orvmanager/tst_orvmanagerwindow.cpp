/*
 * Checks the manager window from outside: first the title, the scaled size and the values passed
 * to its constructor, then its reaction to raw application messages. The message test is driven by
 * a table whose rows name the bytes to send and the expected box text or logged warning. A
 * ScriptedPrompter that lives through the call lets the test read back which message boxes were
 * raised.
 */
#include "guitest.h"
#include "orvmanagerwindow.h"
#include "scriptedprompter.h"
#include "uiscalefactor.h"

#include <QApplication>

class TestOrvManagerWindow : public QObject
{
    Q_OBJECT

private slots:
    void titleSizeAndStartValues();
    void applicationMessages_data();
    void applicationMessages();
};

void TestOrvManagerWindow::titleSizeAndStartValues()
{
    QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
    const QFont font = QApplication::font();
    QFont reference = font;
    reference.setPointSizeF(8.25);
    // The font is application-wide, so it must be set before the window is built and measured. It
    // is put back before the first check, because a failing QCOMPARE leaves the function at once.
    QApplication::setFont(reference);

    OrvManagerWindow window(nullptr, 32, QHostAddress(QStringLiteral("192.168.1.20")), true);
    const double scale = uiScaleFactor(&window);
    QApplication::setFont(font);
    QCOMPARE(window.windowTitle(), QStringLiteral("Sorvane Manager"));
    // The cast cuts off the fraction: a scale of 1.125 gives 787.5 and so a width of 787.
    QCOMPARE(window.width(), int(700 * scale));
    QCOMPARE(window.minimumHeight(), int(400 * scale));
    // Kept for the preset manager and the device manager.
    QCOMPARE(window.flashSizeMbit(), 32);
    QCOMPARE(window.interfaceAddress(), QHostAddress(QStringLiteral("192.168.1.20")));
    QVERIFY(window.isDeveloperMode());

    window.resize(window.width(), window.minimumHeight());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!GuiTest::saveScreenshot(&window, QStringLiteral("orvmanagerwindow_empty")).isEmpty());
}

void TestOrvManagerWindow::applicationMessages_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("boxText"); // empty: no box
    QTest::addColumn<QString>("warning");

    QTest::newRow("raise") << QByteArray("raise") << QString() << QString();
    QTest::newRow("raise with more bytes") << QByteArray("raise please") << QString() << QString();
    QTest::newRow("project file") << QByteArray("open:/home/user/Room.orvp")
                                  << "Sorry, I don't know what to do with ORVP-files." << QString();
    // Only the text after the last dot counts, so neither "../" nor ".backup" may end up in the
    // box, and "ddd" is shown in capitals.
    QTest::newRow("suffix after the last dot") << QStringLiteral("open:../Prüfung.backup.ddd").toUtf8()
                                               << "Sorry, I don't know what to do with DDD-files." << QString();
    QTest::newRow("open with nothing after it") << QByteArray("open:")
                                                << "Sorry, I don't know what to do with -files." << QString();
    QTest::newRow("not understood") << QByteArray("close") << QString() << "Message is not understood. Ignoring.";
}

void TestOrvManagerWindow::applicationMessages()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, boxText);
    QFETCH(QString, warning);

    ScriptedPrompter prompts;
    OrvManagerWindow window(nullptr, 16, QHostAddress(), false);
    // The expected warning has to be announced before the call; QTest also fails the test if the
    // announced message never comes.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    window.processApplicationMessage(message);

    if (boxText.isEmpty()) {
        QVERIFY(prompts.messages().isEmpty());
        return;
    }
    QCOMPARE(prompts.messages().size(), 1);
    const ScriptedPrompter::Message &box = prompts.messages().at(0);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, QStringLiteral("Unknown Filetype"));
    QCOMPARE(box.text, boxText);
    QCOMPARE(box.buttons, QStringList{QStringLiteral("Ok")});
    QVERIFY(box.hasParent);
}

SORVANE_GUITEST_MAIN(TestOrvManagerWindow)

#include "tst_orvmanagerwindow.moc"
