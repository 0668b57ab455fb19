#pragma once

// Collects the program's log lines while it lives, debug lines included
// (the test environment switches debug output off), so that a test can check
// what was logged and how often. Nothing is printed meanwhile.

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

class LogCapture
{
public:
    LogCapture()
    {
        s_active = this;
        m_previousHandler = qInstallMessageHandler(&LogCapture::handle);
        s_previousFilter = QLoggingCategory::installFilter(&LogCapture::filter);
    }

    ~LogCapture()
    {
        QLoggingCategory::installFilter(s_previousFilter);
        qInstallMessageHandler(m_previousHandler);
        s_active = nullptr;
    }

    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const { return m_lines; }
    // Lines that start with the text.
    QStringList linesStartingWith(const QString &text) const
    {
        QStringList found;
        for (const QString &line : m_lines) {
            if (line.startsWith(text))
                found << line;
        }
        return found;
    }
    int count(const QString &text) const { return linesStartingWith(text).size(); }
    // The critical and fatal lines.
    QStringList criticalLines() const { return m_criticalLines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (!s_active)
            return;
        s_active->m_lines << message;
        if (type == QtCriticalMsg || type == QtFatalMsg)
            s_active->m_criticalLines << message;
    }

    static void filter(QLoggingCategory *category)
    {
        if (s_previousFilter)
            s_previousFilter(category);
        if (qstrcmp(category->categoryName(), "default") == 0)
            category->setEnabled(QtDebugMsg, true);
    }

    static inline LogCapture *s_active = nullptr;
    static inline QLoggingCategory::CategoryFilter s_previousFilter = nullptr;
    QtMessageHandler m_previousHandler = nullptr;
    QStringList m_lines;
    QStringList m_criticalLines;
};
