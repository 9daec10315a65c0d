// The encoders' pool: results come back in the order they were asked for, whatever order
// the workers finish in, and a failure comes out on the thread that asked.
#include "host/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using host::WorkerPool;

TEST(WorkerPool, ResultsComeBackInTheOrderAskedFor) {
    for (const unsigned workers : {0u, 4u}) {
        SCOPED_TRACE(workers);
        std::vector<int> taken;
        {
            WorkerPool pool(workers);
            for (int i = 0; i < 40; ++i) {
                pool.submit(
                    [i] {
                        // The early ones take longest, so that later ones finish first.
                        std::this_thread::sleep_for(std::chrono::microseconds(40 * (40 - i)));
                        return WorkerPool::Bytes(1, static_cast<unsigned char>(i));
                    },
                    [&taken](WorkerPool::Bytes b) { taken.push_back(b.at(0)); });
            }
            pool.finish();
        }
        ASSERT_EQ(taken.size(), 40u);
        for (int i = 0; i < 40; ++i) EXPECT_EQ(taken[static_cast<std::size_t>(i)], i);
    }
}

TEST(WorkerPool, AFailureComesOutWhereItsResultIsTaken) {
    WorkerPool pool(2);
    int written = 0;
    pool.submit([] { return WorkerPool::Bytes{1}; }, [&](WorkerPool::Bytes) { ++written; });
    pool.submit([]() -> WorkerPool::Bytes { throw std::runtime_error("disk full"); },
                [&](WorkerPool::Bytes) { ++written; });
    EXPECT_THROW(pool.finish(), std::runtime_error);
    EXPECT_EQ(written, 1) << "the work before it was written";
}

TEST(WorkerPool, WorkNotTakenBackIsDropped) {
    int written = 0;
    std::atomic<bool> release = false;
    {
        WorkerPool pool(2);
        for (int i = 0; i < 3; ++i)
            pool.submit(
                [&release] {
                    while (!release) std::this_thread::yield();
                    return WorkerPool::Bytes{1};
                },
                [&](WorkerPool::Bytes) { ++written; });
        release = true;
    }
    EXPECT_EQ(written, 0);
}

}  // namespace
