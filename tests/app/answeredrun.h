#pragma once

// A test program of tests/app that runs itself as the program, for starts
// whose boxes must be answered: with SORVANE_TEST_ANSWERS set, its main()
// calls runAsProgram() instead of the tests. That runs runSorvane(), as the
// program's main() does, with the boxes answered from the variable and
// reported on standard error, where boxesOf() reads them back.

#include "scriptedprompter.h"
#include "sorvanerun.h"
#include "startup.h"

#include <QProcessEnvironment>

#include <cstdio>

inline constexpr char answersVariable[] = "SORVANE_TEST_ANSWERS";

// The program's run with scripted answers ("|" between the buttons to
// press, in order; a box without one gets its default button). Each box is
// reported as one line "box<TAB>title<TAB>text<TAB>answer", line feeds of
// its text as "\n".
inline int runAsProgram(int argc, char **argv)
{
    ScriptedPrompter prompts;
    for (const QString &answer : qEnvironmentVariable(answersVariable).split(QLatin1Char('|'), Qt::SkipEmptyParts))
        prompts.pressNext(answer);
    const int exitCode = runSorvane(argc, argv);
    for (const ScriptedPrompter::Message &box : prompts.messages()) {
        QString text = box.text;
        text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        std::fprintf(stderr, "box\t%s\t%s\t%s\n", qUtf8Printable(box.title), qUtf8Printable(text),
                     qUtf8Printable(box.answer));
    }
    return exitCode;
}

// The variables of a start through runAsProgram() with these answers.
inline QProcessEnvironment withAnswers(QProcessEnvironment variables, const QString &answers)
{
    variables.insert(QString::fromLatin1(answersVariable), answers.isEmpty() ? QStringLiteral("|") : answers);
    return variables;
}

// The boxes a child of runAsProgram() reported.
inline QStringList boxesOf(SorvaneRun &run)
{
    QStringList boxes;
    for (const QString &line : run.standardError().split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("box\t")))
            boxes << line.mid(4);
    }
    return boxes;
}
