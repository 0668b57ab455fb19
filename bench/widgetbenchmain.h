#pragma once

#include "benchfixture.h"
#include "builtinresources.h"

#include <QApplication>

#include <benchmark/benchmark.h>

// The main function of benchmarks that need a widget application but no
// screen, with the built-in device descriptions loaded. Shared fixtures end
// before the application object does.
#define SORVANE_WIDGET_BENCHMARK_MAIN()                                          \
    int main(int argc, char **argv)                                               \
    {                                                                             \
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))                        \
            qputenv("QT_QPA_PLATFORM", "offscreen");                              \
        QApplication app(argc, argv);                                             \
        initBuiltinDescriptions();                                                \
        benchmark::Initialize(&argc, argv);                                       \
        if (benchmark::ReportUnrecognizedArguments(argc, argv))                   \
            return 1;                                                             \
        benchmark::RunSpecifiedBenchmarks();                                      \
        BenchFixture::endAll();                                                   \
        benchmark::Shutdown();                                                    \
        return 0;                                                                 \
    }
