// Encodings that each frame needs and no frame shares (a PNG's compression) on worker
// threads, their results taken back on the thread that asked, in the order it asked: the
// files come out as one thread would write them, and the virtual PC never sees a thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace host {

class WorkerPool {
public:
    using Bytes = std::vector<unsigned char>;

    // As many workers as the process may run on cores; none on one core, where the work
    // is done at once on the calling thread.
    WorkerPool() : WorkerPool(usable_cores()) {}
    explicit WorkerPool(unsigned workers);
    // Work not yet taken back is dropped, its `then` never called.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // `work` runs on a worker; `then` runs on this thread with its result, after the
    // `then` of everything submitted before, during a later submit() or finish(). An
    // exception of either comes out of that call.
    void submit(std::function<Bytes()> work, std::function<void(Bytes)> then);
    // Everything submitted is done and taken back.
    void finish();

    static unsigned usable_cores();

private:
    struct Pending {
        std::future<Bytes> result;
        std::function<void(Bytes)> then;
    };
    void take_oldest();
    void work();

    std::size_t in_flight_limit_;
    std::deque<Pending> pending_;  // this thread's alone
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<Bytes()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace host
