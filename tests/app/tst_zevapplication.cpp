#include "builtinregistry.h"
#include "isolatedenvironment.h"
#include "orvdevicemanager.h"
#include "orvmanagerwindow.h"
#include "scriptedprompter.h"
#include "zevapplication.h"
#include "zevexception.h"

#include <QFileOpenEvent>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <stdexcept>

namespace {

// An object whose events throw what the test asks for, as a device or preset
// operation deep inside an event handler would.
class Thrower : public QObject
{
public:
    enum Kind { Standard, Zev, CString };
    explicit Thrower(Kind kind)
        : m_kind(kind)
    {
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        switch (m_kind) {
        case Standard:
            throw std::runtime_error("runtime failure");
        case Zev:
            throw IllegalDeviceName(QStringLiteral("Ä"));
        case CString:
            throw "unexpected state";
        }
        return true;
    }

private:
    Kind m_kind;
};

} // namespace

Q_DECLARE_METATYPE(Thrower::Kind)

class TestZevApplication : public QObject
{
    Q_OBJECT

private slots:
    void keyMatchesAnIndependentDigest();
    void firstProcessIsTheInstance();
    void messagesArriveOnePerConnection();
    void messageInPiecesIsEmittedPieceByPiece();
    void messageBufferedBeforeAcceptIsEmittedOnce();
    void fileOpenEventBecomesSignal();
    void raiseBringsTheManagerWindowBack_data();
    void raiseBringsTheManagerWindowBack();
    void escapedExceptionShowsBoxAndEndsWithOne_data();
    void escapedExceptionShowsBoxAndEndsWithOne();

private:
    ZevApplication *app() const { return static_cast<ZevApplication *>(QCoreApplication::instance()); }
};

void TestZevApplication::keyMatchesAnIndependentDigest()
{
    QProcess python;
    python.start(QStringLiteral(SORVANE_PYTHON3),
                 {QStringLiteral("-c"),
                  QStringLiteral("import base64, hashlib; print(base64.b64encode(hashlib.sha256("
                                 "b'ZevApplication' + 'TELV'.encode() + 'Sorvane'.encode()).digest())"
                                 ".decode().replace('/', '_'))")});
    QVERIFY(python.waitForFinished(10000));
    const QString expected = QString::fromLatin1(python.readAllStandardOutput()).trimmed();
    QCOMPARE(expected.size(), 44);
    QCOMPARE(ZevApplication::instanceKey(QStringLiteral("TELV"), QStringLiteral("Sorvane")), expected);
    QCOMPARE(app()->key(), expected);
    QVERIFY(!app()->key().contains(QLatin1Char('/')));
}

void TestZevApplication::firstProcessIsTheInstance()
{
    QVERIFY(!app()->isRunning());
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("TELV"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Sorvane"));
    // The socket lies in the temporary folder and only its owner may use it.
    const QFileInfo socket(QDir::tempPath() + QLatin1Char('/') + app()->key());
    QVERIFY2(socket.exists(), qPrintable(socket.filePath()));
    QCOMPARE(socket.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
}

void TestZevApplication::messagesArriveOnePerConnection()
{
    QSignalSpy received(app(), &ZevApplication::receivedMessage);
    QVERIFY(app()->sendMessage("raise", 1000));
    QVERIFY(app()->sendMessage(QByteArrayLiteral("open:") + QStringLiteral("Prüfung.orvp").toUtf8(), 1000));
    QTRY_COMPARE(received.size(), 2);
    QCOMPARE(received.at(0).at(0).toByteArray(), QByteArrayLiteral("raise"));
    QCOMPARE(received.at(1).at(0).toByteArray(), QStringLiteral("open:Prüfung.orvp").toUtf8());
}

void TestZevApplication::messageInPiecesIsEmittedPieceByPiece()
{
    QSignalSpy received(app(), &ZevApplication::receivedMessage);
    QLocalSocket client;
    client.connectToServer(app()->key());
    QVERIFY(client.waitForConnected(1000));
    client.write("op");
    QVERIFY(client.waitForBytesWritten(1000));
    QVERIFY(received.wait());
    client.write("en:x");
    QVERIFY(client.waitForBytesWritten(1000));
    QTRY_COMPARE(received.size(), 2);
    QCOMPARE(received.at(0).at(0).toByteArray(), QByteArrayLiteral("op"));
    QCOMPARE(received.at(1).at(0).toByteArray(), QByteArrayLiteral("en:x"));
}

void TestZevApplication::messageBufferedBeforeAcceptIsEmittedOnce()
{
    QSignalSpy received(app(), &ZevApplication::receivedMessage);
    {
        // Connected, written and closed before the server's event loop runs.
        QLocalSocket client;
        client.connectToServer(app()->key());
        QVERIFY(client.waitForConnected(1000));
        client.write("raise");
        QVERIFY(client.waitForBytesWritten(1000));
    }
    QTRY_COMPARE(received.size(), 1);
    // Nothing more arrives once the connection has gone.
    QTest::qWait(50);
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.at(0).at(0).toByteArray(), QByteArrayLiteral("raise"));
}

void TestZevApplication::fileOpenEventBecomesSignal()
{
    QSignalSpy requested(app(), &ZevApplication::fileOpenRequested);
    QFileOpenEvent event(QStringLiteral("/data/Projekt.orvp"));
    QVERIFY(QCoreApplication::sendEvent(app(), &event));
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.at(0).at(0).toString(), QStringLiteral("/data/Projekt.orvp"));
}

// A later start's "raise" through the instance's socket: a manager window the
// user closed (while the designer stayed open) comes back, active and on
// top; a minimised one stays minimised.
void TestZevApplication::raiseBringsTheManagerWindowBack_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("closed") << "closed";
    QTest::newRow("behind another window") << "behind";
    QTest::newRow("minimised") << "minimised";
}

void TestZevApplication::raiseBringsTheManagerWindowBack()
{
    QFETCH(QString, state);
    ScriptedPrompter prompts;
    const std::unique_ptr<ORVDeviceConfigRepo> registry = makeBuiltinRegistry();
    OrvManagerWindow window(registry.get(), 16, QHostAddress(), false);
    // The system's serial ports stay out of the way.
    window.deviceManager()->setPollInterval(60 * 60 * 1000);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    QTRY_VERIFY(other.isActiveWindow());
    if (state == QLatin1String("closed")) {
        QVERIFY(window.close());
        QVERIFY(window.isHidden());
    } else if (state == QLatin1String("minimised")) {
        window.showMinimized();
    }

    QSignalSpy received(app(), &ZevApplication::receivedMessage);
    QVERIFY(app()->sendMessage("raise", 1000));
    QTRY_COMPARE(received.size(), 1);
    QVERIFY(window.isVisible());
    if (state == QLatin1String("minimised")) {
        QVERIFY(window.isMinimized());
        return;
    }
    QVERIFY(!window.isMinimized());
    QTRY_VERIFY(window.isActiveWindow());
    QVERIFY(prompts.messages().isEmpty());
}

void TestZevApplication::escapedExceptionShowsBoxAndEndsWithOne_data()
{
    QTest::addColumn<Thrower::Kind>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("quoted");

    QTest::newRow("std::exception") << Thrower::Standard << QStringLiteral("Oops, something has gone wrong...")
                                    << QStringLiteral("runtime failure");
    QTest::newRow("program's own exception")
        << Thrower::Zev << QStringLiteral("Oops, something has gone wrong...")
        << QStringLiteral("Illegal device name \"Ä\".");
    QTest::newRow("C string") << Thrower::CString
                              << QStringLiteral("Ouch, it looks like the programmer has made a mistake...")
                              << QStringLiteral("unexpected state");
}

void TestZevApplication::escapedExceptionShowsBoxAndEndsWithOne()
{
    QFETCH(Thrower::Kind, kind);
    QFETCH(QString, title);
    QFETCH(QString, quoted);

    ScriptedPrompter prompts;
    Thrower thrower(kind);
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(5000);

    QCOMPARE(QCoreApplication::exec(), 1);
    QCOMPARE(prompts.messages().size(), 1);
    const ScriptedPrompter::Message &box = prompts.messages().at(0);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, title);
    QCOMPARE(box.text,
             QStringLiteral("Tell this to the support team, they may be able to help you:\n\"%1\"").arg(quoted));
    QCOMPARE(box.buttons, QStringList{QStringLiteral("Ok")});
    QVERIFY(!box.hasParent);
}

int main(int argc, char *argv[])
{
    IsolatedEnvironment environment;
    ZevApplication application(QStringLiteral("TELV"), QStringLiteral("Sorvane"), argc, argv);
    TestZevApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_zevapplication.moc"
