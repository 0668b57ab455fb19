#include "plotworkers.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

constexpr int mostHelpers = 4;

QThreadPool &helperPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, mostHelpers));
        // Helpers keep their scratch images and mapped positions between
        // replots; an expired thread would take them along.
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

struct Batch
{
    explicit Batch(int n, const std::function<void(int)> &t)
        : count(n)
        , task(t)
    {
    }

    // Takes waiting tasks until none is left.
    void work()
    {
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            task(i);
            if (done.fetch_add(1) + 1 == count) {
                std::lock_guard<std::mutex> lock(mutex);
                finished.notify_all();
            }
        }
    }

    const int count;
    // Only called for a task taken, and the caller returns only after every
    // task ran: a helper that starts late finds nothing to take and leaves
    // the caller's data alone.
    const std::function<void(int)> &task;
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    std::mutex mutex;
    std::condition_variable finished;
};

} // namespace

namespace PlotWorkers {

int helperCount()
{
    return QThread::idealThreadCount() > 1 ? helperPool().maxThreadCount() : 0;
}

void run(int count, const std::function<void(int)> &task)
{
    if (count <= 0)
        return;
    auto batch = std::make_shared<Batch>(count, task);
    const int helpers = std::min(helperCount(), count - 1);
    for (int h = 0; h < helpers; ++h)
        helperPool().start([batch] { batch->work(); });
    batch->work();
    std::unique_lock<std::mutex> lock(batch->mutex);
    batch->finished.wait(lock, [&batch] { return batch->done.load() == batch->count; });
}

} // namespace PlotWorkers
