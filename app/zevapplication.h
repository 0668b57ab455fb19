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
// Segment and server share one key (instanceKey), which names the socket
// file in the temporary folder.
class ZevApplication : public QApplication
{
    Q_OBJECT

public:
    // Builds the application, sets the names and claims the single-instance
    // lock or finds it taken.
    ZevApplication(const QString &organisationName, const QString &applicationName, int &argc, char **argv);
    ~ZevApplication() override;

    // Base64 (with "/" replaced by "_") of SHA-256 over "ZevApplication",
    // the organisation name and the application name.
    static QString instanceKey(const QString &organisationName, const QString &applicationName);
    QString key() const { return m_key; }

    // Another process is the instance (this one has no local server).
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
    void acceptConnection();
    void reportEscapedException(const QString &title, const QString &message);

    QString m_key;
    QSharedMemory *m_sharedMemory = nullptr; // child
    QLocalServer *m_localServer = nullptr;   // child, only in the instance
};
