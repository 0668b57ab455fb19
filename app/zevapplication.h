#pragma once

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class InstanceRecord;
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
// (instanceFolder), whose socket path fits the platform's limit. That folder
// comes from the start's environment; the data does not. So the instance
// also holds the record beside its data (InstanceRecord), which names its
// process and socket: a start in another environment on the same data finds
// the instance there.
class ZevApplication : public QApplication
{
    Q_OBJECT

public:
    // Builds the application and sets the names; the single-instance lock
    // waits for claimSingleInstance().
    ZevApplication(const QString &organisationName, const QString &applicationName, int &argc, char **argv);
    ~ZevApplication() override;

    // Claims the single-instance lock or finds the instance that holds it:
    // here, or for this user's data from another environment. A start that
    // only answers its command line never claims it, so that it never takes
    // a later start's message for the user's instance. A lock that cannot be
    // made (see guardProblem) leaves this process without lock and without
    // server: not running.
    void claimSingleInstance();
    // Whether an instance of this user runs, here or for this user's data,
    // without claiming anything: for a run that works on data of its own
    // and must never answer for the user's instance.
    bool userInstanceRuns() const;

    // Base64 (with "/" replaced by "_") of SHA-256 over "ZevApplication",
    // the organisation name and the application name.
    static QString instanceKey(const QString &organisationName, const QString &applicationName);
    QString key() const { return m_key; }

    // The folder where this user's instances meet, from the environment: the
    // runtime folder (XDG_RUNTIME_DIR) when it is the user's own, closed to
    // others and short enough for a socket named by the key; otherwise
    // "<application name in lower case>-<user id>" in the temporary folder,
    // or in the system's temporary folder where the temporary folder's name
    // is too long. Reads the file system but makes nothing. A runtime folder
    // that is refused (not the user's own, open to others, not writable, a
    // link, a relative path) is said in runtimeRefusal, with the reason.
    static QString instanceFolder(const QString &key, const QString &applicationName,
                                  QString *runtimeRefusal = nullptr);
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
    // Why this process has no working lock, server or record, each naming
    // the place and the reason; empty when it has all three or another
    // instance runs.
    QStringList guardProblems() const { return m_guardProblems; }
    // Why the runtime folder was not taken for the guard; empty when it was,
    // or when none is set.
    QString runtimeFolderNote() const { return m_runtimeFolderNote; }

    // The data folder whose record says which instance works on it.
    static QString dataFolder();

    // Another process of this user is the instance, at this folder or for
    // this user's data.
    bool isRunning() const;
    // The running instance's process id when it was found by the record
    // beside the data, that is in another environment; 0 otherwise or when
    // it is not known.
    qint64 dataHolderProcessId() const { return m_dataHolderProcessId; }
    bool foundThroughDataRecord() const { return m_foundThroughDataRecord; }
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
    // Takes the record beside the data, or finds the instance that holds it
    // and drops this process's own segment and server.
    void claimDataRecord();
    void dropGuard();
    void acceptConnection();
    void reportEscapedException(const QString &title, const QString &message);

    QString m_key;
    QString m_serverName;
    QStringList m_guardProblems;
    QString m_runtimeFolderNote;
    bool m_running = false;
    bool m_foundThroughDataRecord = false;
    qint64 m_dataHolderProcessId = 0;
    QSharedMemory *m_sharedMemory = nullptr; // child
    QLocalServer *m_localServer = nullptr;   // child, only in the instance
    std::unique_ptr<InstanceRecord> m_dataRecord; // held only by the instance
};
