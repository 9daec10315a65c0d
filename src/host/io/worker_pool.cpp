#include "host/io/worker_pool.h"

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
    // Enough work handed over to keep every worker busy while the oldest is written, and
    // no more: each piece holds a frame.
    : in_flight_limit_(2 * std::size_t{workers} + 2) {
    if (workers < 2) return;
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { encode(); });
    threads_.emplace_back([this] { write(); });
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
        pending_.clear();
    }
    work_queued_.notify_all();
    result_queued_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::encode() {
    for (;;) {
        std::packaged_task<Bytes()> task;
        {
            std::unique_lock lock(mutex_);
            work_queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
    }
}

void WorkerPool::write() {
    for (;;) {
        Pending oldest;
        {
            std::unique_lock lock(mutex_);
            result_queued_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
            if (pending_.empty()) return;
            oldest = std::move(pending_.front());
            pending_.pop_front();
            writing_ = true;
        }
        std::exception_ptr error;
        try {
            oldest.then(oldest.result.get());
        } catch (...) {
            error = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex_);
            writing_ = false;
            if (error && !error_) {
                error_ = error;
                queue_.clear();
                pending_.clear();
            }
        }
        written_.notify_all();
    }
}

void WorkerPool::rethrow() {
    if (!error_) return;
    std::exception_ptr error = error_;
    error_ = nullptr;
    std::rethrow_exception(error);
}

void WorkerPool::submit(std::function<Bytes()> work, std::function<void(Bytes)> then) {
    if (threads_.empty()) {
        then(work());
        return;
    }
    std::packaged_task<Bytes()> task(std::move(work));
    {
        std::unique_lock lock(mutex_);
        written_.wait(lock, [this] { return error_ || pending_.size() < in_flight_limit_; });
        rethrow();
        pending_.push_back({task.get_future(), std::move(then)});
        queue_.push_back(std::move(task));
    }
    work_queued_.notify_one();
    result_queued_.notify_one();
}

void WorkerPool::finish() {
    std::unique_lock lock(mutex_);
    written_.wait(lock, [this] { return error_ || (pending_.empty() && !writing_); });
    rethrow();
}

}  // namespace host
