#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QtGlobal>

class QDate;

// The process-wide sink of the application log. Every module reports through
// Qt's message logger; one handler, chosen at start by the "log" option,
// writes each message as one line:
//
//   hh:mm:ss.zzz  [Level]    sourcefile.cpp            message
//
// the time in 14 columns (file modes only), the level tag in 11, the source
// file name in 25 ("." when the message has none), a blank, the message. A
// longer field is written whole and pushes the rest to the right. Each line
// is flushed at once; a fatal message aborts the process after its line.
//
// Files lie in "logs" below the application's local data location
// (~/.local/share/TELV/Sorvane/logs on Linux): "session.log", emptied at each
// start, or one "day_yyyy-MM-dd.log" per start day, appended, whose files
// more than seven days old are deleted at start. The program never reads
// them back. A file this run made, and the "logs" folder it made, are
// removed at the end of the process when nothing could be written into
// them (a full disk), or whatever they hold when the start ended
// (leaveNothing()), so that a start that fails leaves nothing there.
class LogFile
{
public:
    // The sink, made (and its folder prepared) on the first call. Needs the
    // application's organisation and application names to be set.
    static LogFile &instance();

    // Opens "session.log", discarding what an earlier run wrote.
    void openSession();
    // Deletes outdated daily files, then opens (or continues) today's file.
    void openCircular();
    // Deletes the daily files dated more than seven days before today; files
    // whose names hold no date, and files dated in the future, stay.
    void removeOldDailyLogs();
    static void removeOldDailyLogs(const QDir &directory, const QDate &today);

    // Writes one line with the time column; drops the message while no file
    // is open. A fatal message aborts after its line. Thread-safe.
    void write(QtMsgType type, const QMessageLogContext &context, const QString &message);

    // The start ended and told why on standard error: the file and folder
    // that this run made go at the end, as every other thing it made.
    void leaveNothing();

    // The folder the files go to, and the open file's path (empty when none).
    QString directory() const { return m_directory.path(); }
    QString fileName() const { return m_file.fileName(); }

    ~LogFile();

private:
    LogFile();
    void open(const QString &fileName, QIODevice::OpenMode mode);

    QDir m_directory;
    QFile m_file;
    // What this run made: a file or a "logs" folder that is still empty at
    // the end (nothing could be written, a full disk) goes again.
    bool m_madeFolder = false;
    bool m_madeFile = false;
    bool m_leaveNothing = false;
};

// "[Debug]", "[Info]", "[Warning]", "[Critical]", "[Fatal]": one tag for each of
// Qt's message types (no other value is a QtMsgType).
QString levelTag(QtMsgType type);

// One log line without its line feed; withTime adds the time column of the file modes.
QString formatLogLine(QtMsgType type, const QMessageLogContext &context, const QString &message, bool withTime);

// The two handlers, of Qt's message-handler signature.
void consoleMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
void fileMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Installs the handler that the "log" option names: "console" (exactly) the
// console handler and nothing else; "session" the file handler on the
// session file; any other value the file handler on today's daily file.
void installLogHandler(const QString &loggingMode);
