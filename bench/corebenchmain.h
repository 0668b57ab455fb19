#pragma once

#include "benchfixture.h"

#include <QCoreApplication>
#include <QString>

#include <benchmark/benchmark.h>

// Runs the benchmarks of a program that needs an application object and its
// event loop but no widgets. With the program's identity, the project
// database and settings find the same folders as the program does. Shared
// fixtures end before the application object does.
inline int runCoreBenchmarks(int argc, char **argv, bool programIdentity)
{
    QCoreApplication app(argc, argv);
    if (programIdentity) {
        QCoreApplication::setOrganizationName(QStringLiteral("TELV"));
        QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    BenchFixture::endAll();
    benchmark::Shutdown();
    return 0;
}

#define SORVANE_CORE_BENCHMARK_MAIN()                                                              \
    int main(int argc, char **argv) { return runCoreBenchmarks(argc, argv, false); }

#define SORVANE_PROJECT_BENCHMARK_MAIN()                                                           \
    int main(int argc, char **argv) { return runCoreBenchmarks(argc, argv, true); }
