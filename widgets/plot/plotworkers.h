#pragma once

#include <functional>

// Helper threads of the plots: a replot that needs several new curve layers
// draws them side by side, and a curve panel converts a result in parts.
namespace PlotWorkers {

// Runs task(0) to task(count - 1) on the calling thread and on up to
// helperCount() helpers; returns when all have run. The caller never waits
// for a task no helper has begun: it takes every task still waiting itself,
// so a busy machine costs at most the tasks helpers are in. Tasks must not
// touch what another task does.
void run(int count, const std::function<void(int)> &task);

// Helpers beside the calling thread: one fewer than the machine's cores, at
// most four, none on a single core. They have a pool of their own, so that
// FIR designs in the global pool never hold a replot up.
int helperCount();

} // namespace PlotWorkers
