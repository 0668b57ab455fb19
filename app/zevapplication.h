#pragma once

#include <QApplication>
#include <QByteArray>
#include <QString>

class QLocalServer;
class QSharedMemory;

// The program's application object. It makes sure that one instance runs per
// user: the process that creates a one-byte shared-memory segment is the
// instance and listens on a local server (same user only); a later start
// finds the segment taken and hands its message over the local socket. It
// also turns the platform's file-open events into a signal and shows a box
// for an exception that escapes an event handler, then ends the run with
// exit code 1.
//
// Segment and server share one key (instanceKey). The segment's key file and
// the socket lie in a folder only this user's processes use
// (instanceFolder), whose socket path fits the platform's limit.
class ZevApplication : public QApplication
{
    Q_OBJECT

public:
    // Builds the application, sets the names and claims the single-instance
    // lock or finds it taken. A lock that cannot be made (see guardProblem)
    // leaves this process without lock and without server: not running.
    ZevApplication(const QString &organisationName, const QString &applicationName, int &argc, char **argv);
    ~ZevApplication() override;

    // Base64 (with "/" replaced by "_") of SHA-256 over "ZevApplication",
    // the organisation name and the application name.
    static QString instanceKey(const QString &organisationName, const QString &applicationName);
    QString key() const { return m_key; }

    // The folder where this user's instances meet, from the environment: the
    // runtime folder (XDG_RUNTIME_DIR) when it is the user's own, closed to
    // others and short enough for a socket named by the key; otherwise
    // "<application name in lower case>-<user id>" in the temporary folder,
    // or in the system's temporary folder where the temporary folder's name
    // is too long. Reads the file system but makes nothing.
    static QString instanceFolder(const QString &key, const QString &applicationName);
    // The segment's key file in folder: the file name Qt gives a segment of
    // this key.
    static QString segmentKeyFile(const QString &folder, const QString &key);
    // Makes folder with mode 0700 unless it exists. Empty when it is a folder
    // of this user's that no one else may enter; otherwise why not, naming
    // the folder.
    static QString makePrivateFolder(const QString &folder);

    // The full path of the instance's socket; empty when the lock could not
    // be made.
    QString serverName() const { return m_serverName; }
    // Why this process has no working lock or server, naming the folder and
    // the reason; empty when it has both or another instance runs.
    QString guardProblem() const { return m_guardProblem; }

    // Another process of this user is the instance at this folder.
    bool isRunning() const;
    // Delivers one message to the running instance, waiting at most
    // timeoutMs for the connection and again for the write; true when it was
    // written.
    bool sendMessage(const QByteArray &message, int timeoutMs);

signals:
    // Bytes from a later start, as they arrived: a message that comes in
    // pieces is emitted piece by piece.
    void receivedMessage(const QByteArray &message);
    void fileOpenRequested(const QString &fnam);

protected:
    bool event(QEvent *event) override;

public:
    bool notify(QObject *receiver, QEvent *event) override;

private:
    // Creates the segment or finds it held; empty on either, else why not.
    QString claimSegment(const QString &keyFile);
    void listen();
    void acceptConnection();
    void reportEscapedException(const QString &title, const QString &message);

    QString m_key;
    QString m_serverName;
    QString m_guardProblem;
    bool m_running = false;
    QSharedMemory *m_sharedMemory = nullptr; // child
    QLocalServer *m_localServer = nullptr;   // child, only in the instance
};
