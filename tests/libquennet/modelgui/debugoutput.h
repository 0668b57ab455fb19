#pragma once

#include <QLoggingCategory>

// ctest turns debug output off; a test that checks a debug line turns it on
// for its own lifetime with one of these.
class DebugOutput
{
public:
    DebugOutput() : m_was(QLoggingCategory::defaultCategory()->isDebugEnabled())
    {
        QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, true);
    }
    ~DebugOutput() { QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, m_was); }
    DebugOutput(const DebugOutput &) = delete;
    DebugOutput &operator=(const DebugOutput &) = delete;

private:
    bool m_was;
};
