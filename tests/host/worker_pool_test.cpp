// The encoders' pool: results are written in the order they were asked for, whatever order
// the workers finish in, and a failure comes out on the thread that asked.
#include "host/io/worker_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using host::WorkerPool;

TEST(WorkerPool, ResultsAreWrittenInTheOrderAskedFor) {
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

TEST(WorkerPool, AFailureEndsTheWritingAndComesOutOfFinish) {
    WorkerPool pool(2);
    int written = 0;
    const auto ok = [] { return WorkerPool::Bytes{1}; };
    const auto count = [&](const WorkerPool::Bytes&) { ++written; };
    // It may come out of a later submit() already.
    const auto run = [&] {
        pool.submit(ok, count);
        pool.submit([]() -> WorkerPool::Bytes { throw std::runtime_error("disk full"); }, count);
        for (int i = 0; i < 20; ++i) pool.submit(ok, count);
        pool.finish();
    };
    EXPECT_THROW(run(), std::runtime_error);
    EXPECT_EQ(written, 1) << "what came before it is written, nothing after";
}

}  // namespace
