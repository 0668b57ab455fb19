/*
 * Turns Qt's messages into aligned lines and sends them to stderr or to a log file.
 * installLogHandler picks the target: "console" opens no file, "session" starts its file afresh,
 * and any other mode appends to a file per day. The file is opened before the handler is
 * installed, as messages may come from then on. The file handler passes each message to the one
 * LogFile, which drops it when its file could not be opened.
 */
#include "logfile.h"

#include <QDate>
#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QStandardPaths>
#include <QTextStream>
#include <QTime>

#include <cstdio>
#include <cstdlib>

namespace {

// Messages arrive from the GUI thread, the TFTP thread and the thread pool.
// This is the one lock of the program: it keeps each line whole and the lines
// of one thread in their order, in both modes. Recursive, so that a message
// raised while a line is written cannot deadlock the thread.
QRecursiveMutex &logLock()
{
    static QRecursiveMutex mutex;
    return mutex;
}

QString sourceFileName(const char *file)
{
    // Qt leaves the file name null in builds without message context; the dot keeps the column
    // filled.
    if (!file || !*file)
        return QStringLiteral(".");
    const QString path = QString::fromUtf8(file);
    // Without a separator both searches give -1, so the path is taken from 0, whole; "src/a.cpp"
    // gives 3 and leaves "a.cpp".
    const int separator = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(separator + 1);
}

} // namespace

QString levelTag(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("[Debug]");
    case QtInfoMsg:
        return QStringLiteral("[Info]");
    case QtWarningMsg:
        return QStringLiteral("[Warning]");
    case QtCriticalMsg:
        return QStringLiteral("[Critical]");
    case QtFatalMsg:
        return QStringLiteral("[Fatal]");
    }
    return QString();
}

QString formatLogLine(QtMsgType type, const QMessageLogContext &context, const QString &message, bool withTime)
{
    QString line;
    if (withTime)
        line = QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")).leftJustified(14);
    line += levelTag(type).leftJustified(11);
    // Padding never cuts: a name of 25 characters or more fills its column, and the blank added
    // next still parts it from the message.
    line += sourceFileName(context.file).leftJustified(25);
    line += QLatin1Char(' ');
    line += message;
    return line;
}

LogFile &LogFile::instance()
{
    static LogFile sink;
    return sink;
}

LogFile::LogFile()
    : m_directory(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
{
    // Made first, so that it outlives the sink, whose end takes it.
    logLock();
    const QString logs = QStringLiteral("logs");
    // Asked before mkpath, which also succeeds for a folder that was there already.
    const bool existed = m_directory.exists(logs);
    if (m_directory.mkpath(logs)) {
        m_madeFolder = !existed;
        m_directory.cd(logs);
    }
}

LogFile::~LogFile()
{
    QMutexLocker lock(&logLock());
    if (!m_file.isOpen())
        return;
    m_file.close();
    // A file that existed before this run stays, whatever it holds; one made here goes when it is
    // empty or leaveNothing() was called.
    if (!m_madeFile || (m_file.size() != 0 && !m_leaveNothing))
        return;
    m_file.remove();
    // rmdir takes only an empty folder, so other logs in it survive.
    if (m_madeFolder)
        m_directory.rmdir(m_directory.absolutePath());
}

void LogFile::leaveNothing()
{
    QMutexLocker lock(&logLock());
    m_leaveNothing = true;
}

void LogFile::openSession()
{
    open(QStringLiteral("session.log"), QIODevice::WriteOnly | QIODevice::Truncate);
}

void LogFile::openCircular()
{
    removeOldDailyLogs();
    open(QStringLiteral("day_%1.log").arg(QDate::currentDate().toString(Qt::ISODate)),
         QIODevice::WriteOnly | QIODevice::Append);
}

void LogFile::open(const QString &fileName, QIODevice::OpenMode mode)
{
    QMutexLocker lock(&logLock());
    m_file.close();
    m_file.setFileName(m_directory.filePath(fileName));
    // Must come before the open, which creates the file.
    const bool existed = m_file.exists();
    m_file.open(mode);
    m_madeFile = m_file.isOpen() && !existed;
}

void LogFile::removeOldDailyLogs()
{
    removeOldDailyLogs(m_directory, QDate::currentDate());
}

void LogFile::removeOldDailyLogs(const QDir &directory, const QDate &today)
{
    const QFileInfoList files =
        directory.entryInfoList({QStringLiteral("day_*.log")}, QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &file : files) {
        // "day_2024-03-09.log" gives "2024-03-09". A name without a valid date counts as age 0 and
        // is kept.
        const QDate date = QDate::fromString(file.baseName().mid(4), Qt::ISODate);
        const qint64 age = date.isValid() ? date.daysTo(today) : 0;
        // A log seven days old stays, one of eight days goes.
        if (age > 7)
            QFile::remove(file.absoluteFilePath());
    }
}

void LogFile::write(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&logLock());
        if (m_file.isOpen()) {
            QTextStream stream(&m_file);
            stream << formatLogLine(type, context, message, true) << '\n';
            // Flushed per line, so that a fatal message is in the file before the abort below,
            // which runs no destructors.
            stream.flush();
        }
    }
    if (type == QtFatalMsg)
        std::abort();
}

void consoleMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&logLock());
        QTextStream stream(stderr);
        stream << formatLogLine(type, context, message, false) << '\n';
        stream.flush();
    }
    if (type == QtFatalMsg)
        std::abort();
}

void fileMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    LogFile::instance().write(type, context, message);
}

void installLogHandler(const QString &loggingMode)
{
    if (loggingMode == QLatin1String("console")) {
        qInstallMessageHandler(consoleMessageHandler);
        return;
    }
    LogFile &sink = LogFile::instance();
    if (loggingMode == QLatin1String("session"))
        sink.openSession();
    else
        sink.openCircular();
    qInstallMessageHandler(fileMessageHandler);
}
