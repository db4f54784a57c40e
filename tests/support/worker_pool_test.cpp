// A pool's workers start once and serve batch after batch; a batch ends only
// when every worker has left its share.
#include "support/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

namespace kilnar {
namespace {

TEST(WorkerPool, BatchesEndWhenEveryWorkerHasLeftTheirShareAndReuseTheWorkers) {
    WorkerPool pool(4);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    for (int round = 0; round < 3; ++round) {
        constexpr std::size_t kJobs = 200;
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> done{0};
        std::atomic<int> inside{0};
        const std::function<void()> share = [&] {
            ++inside;
            for (std::size_t i; (i = next++) < kJobs;) {
                // Slow enough that workers are still busy when the caller
                // runs out of jobs.
                std::this_thread::sleep_for(std::chrono::microseconds(300));
                {
                    std::lock_guard lock(mutex);
                    threads.insert(std::this_thread::get_id());
                }
                ++done;
            }
            --inside;
        };
        {
            WorkerPool::Batch batch(pool, share);
            batch.start_workers(round == 0 ? 1 : 10);  // more workers join while the batch runs
            share();
        }
        EXPECT_EQ(done.load(), kJobs) << "round " << round;
        EXPECT_EQ(inside.load(), 0) << "round " << round;
    }
    // Three workers at most, started once, and the caller.
    EXPECT_EQ(pool.workers(), 3U);
    EXPECT_LE(threads.size(), 4U);
}

}  // namespace
}  // namespace kilnar
