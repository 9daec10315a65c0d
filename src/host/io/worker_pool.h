// Encodings that each frame needs and no frame shares (a PNG's compression) on worker
// threads, and their results written by one more thread in the order they were asked for:
// the files come out as one thread would write them, and the thread that asks (the one
// that runs the virtual PC) only hands over frames.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace host {

class WorkerPool {
public:
    using Bytes = std::vector<unsigned char>;

    // As many workers as the process may run on cores; with fewer than two, no threads:
    // each piece of work is done and written at once on the thread that asks.
    WorkerPool() : WorkerPool(usable_cores()) {}
    explicit WorkerPool(unsigned workers);
    // What is not yet written is dropped; the threads are gone when it returns. Whatever
    // a `then` writes to must outlive the pool.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // `work` runs on a worker, then `then` with its result on the writer, after the `then`
    // of everything submitted before. The first exception of either ends the writing: it
    // comes out of the next submit() or finish(), and nothing after it is written.
    void submit(std::function<Bytes()> work, std::function<void(Bytes)> then);
    // Returns when everything submitted is written.
    void finish();

    static unsigned usable_cores();

private:
    struct Pending {
        std::future<Bytes> result;
        std::function<void(Bytes)> then;
    };
    void encode();
    void write();
    void rethrow();  // with the lock held

    std::size_t in_flight_limit_;
    std::mutex mutex_;
    std::condition_variable work_queued_;
    std::condition_variable result_queued_;
    std::condition_variable written_;
    std::deque<std::packaged_task<Bytes()>> queue_;  // for the workers
    std::deque<Pending> pending_;                    // for the writer, in order
    bool writing_ = false;                           // the writer holds one
    bool stopping_ = false;
    std::exception_ptr error_;
    std::vector<std::thread> threads_;
};

}  // namespace host
