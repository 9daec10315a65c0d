#include "host/worker_pool.h"

#include <sched.h>

namespace host {

unsigned WorkerPool::usable_cores() {
    // The cores this process may run on (taskset, a container's share), not the machine's.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

WorkerPool::WorkerPool(unsigned workers)
    // Enough work queued to keep every worker busy while the oldest result is written,
    // and no more: each holds a frame.
    : in_flight_limit_(2 * std::size_t{workers} + 2) {
    if (workers < 2) return;
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::work() {
    for (;;) {
        std::packaged_task<Bytes()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
    }
}

void WorkerPool::submit(std::function<Bytes()> work, std::function<void(Bytes)> then) {
    if (workers_.empty()) {
        then(work());
        return;
    }
    // Results already made are written now, so that they do not wait for the limit.
    while (!pending_.empty() &&
           pending_.front().result.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        take_oldest();
    while (pending_.size() >= in_flight_limit_) take_oldest();
    std::packaged_task<Bytes()> task(std::move(work));
    pending_.push_back({task.get_future(), std::move(then)});
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void WorkerPool::take_oldest() {
    Pending oldest = std::move(pending_.front());
    pending_.pop_front();
    oldest.then(oldest.result.get());
}

void WorkerPool::finish() {
    while (!pending_.empty()) take_oldest();
}

}  // namespace host
