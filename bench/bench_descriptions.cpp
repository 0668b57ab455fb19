/*
 * Times reading the built-in preset descriptions from their resource paths, each into a fresh
 * object, and ends with an error if one fails.
 */
#include "builtinresources.h"
#include "presetdescription.h"

#include <benchmark/benchmark.h>

namespace {

const char *const builtinDescriptionPaths[] = {":/config", ":/vt3config", ":/wmbrconfig", ":/userconfig",
                                               ":/vmconfig"};

// What the device-type registry does at every start of the program.
void readBuiltinDescriptions(benchmark::State &state)
{
    // Called ahead of the timed loop, so its cost stays out of the result.
    initBuiltinDescriptions();
    for (auto _ : state) {
        for (const char *path : builtinDescriptionPaths) {
            PresetDescription description;
            if (!description.readFile(QString::fromLatin1(path))) {
                state.SkipWithError("a built-in description did not read");
                return;
            }
            benchmark::DoNotOptimize(description.itemDescriptions().size());
        }
    }
}

} // namespace

// The reported time per iteration covers all five paths together, not one description.
BENCHMARK(readBuiltinDescriptions)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
