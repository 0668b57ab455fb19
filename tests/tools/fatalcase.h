/*
 * Lets a test check that code aborts without losing the test run itself. runFatalCase() passes the
 * case's name through the environment, and the main made by the macro looks it up in the
 * FatalCases map before it creates a test object. A case that returns and a name missing from the
 * map both end the child with 0, so neither counts as crashed.
 */
#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <map>

// Runs code that must end the program (qFatal) in a child process: the test
// executable starts itself with SORVANE_FATAL_CASE set, and the child runs the
// named case instead of the tests.
struct FatalCaseResult
{
    // True when the child died abnormally, as by qFatal's abort; a plain exit leaves it false,
    // whatever its code.
    bool crashed = false;
    QString output;
};

inline FatalCaseResult runFatalCase(const QString &name)
{
    QProcess child;
    // A copy of this process's environment: the child inherits the rest, and the variable is never
    // set in the parent.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SORVANE_FATAL_CASE"), name);
    child.setProcessEnvironment(env);
    // qFatal's message normally goes to standard error, while readAll() below reads standard
    // output; merging brings both into the result.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Needs a living application object for the path.
    child.start(QCoreApplication::applicationFilePath(), {});
    child.waitForFinished(30000);
    FatalCaseResult result;
    result.crashed = child.exitStatus() == QProcess::CrashExit;
    result.output = QString::fromUtf8(child.readAll());
    return result;
}

using FatalCases = std::map<QString, std::function<void()>>;

// Test main that first serves a fatal case when asked for one.
#define SORVANE_TEST_MAIN_WITH_FATAL_CASES(TestClass, cases)                                      \
    int main(int argc, char *argv[])                                                              \
    {                                                                                             \
        QCoreApplication app(argc, argv);                                                         \
        const QString fatalCase = qEnvironmentVariable("SORVANE_FATAL_CASE");                    \
        if (!fatalCase.isEmpty()) {                                                               \
            const FatalCases all = cases();                                                       \
            const auto it = all.find(fatalCase);                                                  \
            if (it != all.end())                                                                  \
                it->second();                                                                     \
            return 0;                                                                             \
        }                                                                                         \
        TestClass test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                \
        return QTest::qExec(&test, argc, argv);                                                   \
    }
