// Jobs on worker threads come back in job order, stop when asked, hand a
// job's exception to the caller, and share one pool's threads.
#include "support/ordered_jobs.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kilnar {
namespace {

// Early jobs are the slow ones, so later jobs finish first and must wait.
std::size_t slow_then_fast(std::size_t i) {
    if (i < 4) std::this_thread::sleep_for(std::chrono::milliseconds(20 - 5 * static_cast<int>(i)));
    return i * i;
}

TEST(OrderedJobs, ResultsComeBackInJobOrderWhateverTheThreadCount) {
    for (const unsigned threads : {1U, 2U, 3U, 8U, 64U}) {
        for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{500}}) {
            std::vector<std::size_t> seen;
            run_in_order<std::size_t>(count, threads, slow_then_fast, [&](std::size_t i, std::size_t&& result) {
                EXPECT_EQ(i, seen.size());
                EXPECT_EQ(result, i * i);
                seen.push_back(i);
                return true;
            });
            EXPECT_EQ(seen.size(), count) << threads << " threads";
        }
    }
}

TEST(OrderedJobs, StoppingEndsTheRunAndStartsNoFurtherJob) {
    for (const unsigned threads : {1U, 4U}) {
        std::atomic<std::size_t> started = 0;
        std::vector<std::size_t> seen;
        run_in_order<std::size_t>(
            10'000, threads,
            [&](std::size_t i) {
                ++started;
                return i;
            },
            [&](std::size_t i, std::size_t&&) {
                seen.push_back(i);
                return i < 5;
            });
        EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
        // The window bounds what runs ahead of the stop.
        EXPECT_LT(started.load(), 10'000U) << threads << " threads";
    }
}

TEST(OrderedJobs, AJobsExceptionReachesTheCallerAtItsTurn) {
    for (const unsigned threads : {1U, 4U}) {
        std::vector<std::size_t> seen;
        const auto run = [&] {
            run_in_order<std::size_t>(
                100, threads,
                [](std::size_t i) -> std::size_t {
                    if (i == 7) throw std::runtime_error("job 7");
                    return i;
                },
                [&](std::size_t i, std::size_t&&) {
                    seen.push_back(i);
                    return true;
                });
        };
        EXPECT_THROW(run(), std::runtime_error);
        EXPECT_EQ(seen.size(), 7U) << threads << " threads";
    }
}

TEST(OrderedJobs, SlowJobsRunSideBySide) {
    // Workers start one at a time as the jobs prove slow; a run of slow jobs
    // must not stay on the first one.
    std::mutex mutex;
    std::size_t running = 0;
    std::size_t most = 0;
    std::vector<std::size_t> seen;
    run_in_order<std::size_t>(
        12, 4,
        [&](std::size_t i) {
            {
                std::lock_guard lock(mutex);
                most = std::max(most, ++running);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            std::lock_guard lock(mutex);
            --running;
            return i;
        },
        [&](std::size_t i, std::size_t&&) {
            seen.push_back(i);
            return true;
        });
    EXPECT_EQ(seen.size(), 12U);
    EXPECT_GE(most, 2U);
}

// The caller's idle hook (a printer's flush) runs on the calling thread
// whenever the next result is not at hand, and between jobs on one thread.
TEST(OrderedJobs, IdleRunsOnTheCallingThreadWhenTheNextResultIsNotAtHand) {
    for (const unsigned threads : {1U, 4U}) {
        const std::thread::id caller = std::this_thread::get_id();
        std::size_t idle_calls = 0;
        bool elsewhere = false;
        std::vector<std::size_t> seen;
        run_in_order<std::size_t>(
            6, threads,
            [](std::size_t i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                return i;
            },
            [&](std::size_t i, std::size_t&&) {
                seen.push_back(i);
                return true;
            },
            [&] {
                ++idle_calls;
                elsewhere = elsewhere || std::this_thread::get_id() != caller;
            });
        EXPECT_EQ(seen.size(), 6U);
        EXPECT_FALSE(elsewhere);
        if (threads == 1) EXPECT_EQ(idle_calls, 5U);
        else EXPECT_GE(idle_calls, 1U);
    }
}

// Runs on one pool share its workers: threads start once per pool, and the
// calling thread takes jobs once no further worker is wanted.
TEST(OrderedJobs, RunsOnOnePoolShareItsWorkersAndTheCallerWorksToo) {
    WorkerPool pool(3);
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::size_t on_caller = 0;
    for (int run = 0; run < 3; ++run) {
        std::vector<std::size_t> seen;
        run_in_order<std::size_t>(
            pool, 300,
            [&](std::size_t i) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                std::lock_guard lock(mutex);
                threads.insert(std::this_thread::get_id());
                if (std::this_thread::get_id() == caller) ++on_caller;
                return i;
            },
            [&](std::size_t i, std::size_t&& result) {
                EXPECT_EQ(result, i);
                seen.push_back(i);
                return true;
            });
        EXPECT_EQ(seen.size(), 300U);
    }
    EXPECT_LE(pool.workers(), 2U);
    EXPECT_LE(threads.size(), 3U);
    EXPECT_GT(on_caller, 0U);
}

TEST(OrderedJobs, AvailableProcessorsIsAtLeastOne) { EXPECT_GE(available_processors(), 1U); }

}  // namespace
}  // namespace kilnar
