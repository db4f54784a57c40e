#pragma once
// Independent jobs on worker threads, their results handed back in job order.
//
// run_in_order calls work(i) for every i in [0, count) on up to `threads`
// worker threads, and emit(i, result) on the calling thread in ascending i,
// each as soon as that job and every job before it are done: the caller
// sees the same sequence of results as a loop would, only sooner. When emit
// returns false, no further job starts and emit is not called again; the
// call returns once the running jobs have finished. Jobs ahead of the next
// result to emit are limited to a window, so a slow job holds back a bounded
// number of finished results. An exception thrown by a job is rethrown on the
// calling thread when that job's turn to be emitted comes.
//
// With one thread or at most one job, every job runs on the calling thread,
// one after the other, each emitted as soon as it is done. Otherwise one
// worker thread starts; each time the calling thread has spent a while
// waiting for results, another one starts, up to `threads`, while the jobs
// left are estimated to keep each worker busy longer than starting one
// costs. So a few quick jobs stay on few threads and slow jobs get them all.
//
// Typical use:
//     run_in_order<Report>(targets.size(), available_processors(),
//         [&](std::size_t i) { return lint(targets[i]); },
//         [&](std::size_t, Report&& report) { return print(report); });
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kilnar {

// The number of processors this process may run on (its CPU affinity, so a
// process pinned to one core gets 1), at least 1.
unsigned available_processors();

// True when run_in_order runs every job on the calling thread.
inline bool runs_on_caller(std::size_t count, unsigned threads) { return threads <= 1 || count <= 1; }

// How long the calling thread waits for results before it considers
// starting another worker.
inline constexpr std::chrono::microseconds kPatience{500};
// Another worker is started while the jobs left would keep each running one
// busy for longer than this: a thread and its allocator arena cost a few
// milliseconds of processor time to start.
inline constexpr std::chrono::milliseconds kWorthAWorker{10};

template <typename T>
void run_in_order(std::size_t count, unsigned threads, const std::function<T(std::size_t)>& work,
                  const std::function<bool(std::size_t, T&&)>& emit) {
    if (runs_on_caller(count, threads)) {
        for (std::size_t i = 0; i < count; ++i) {
            if (!emit(i, work(i))) return;
        }
        return;
    }
    struct Slot {
        std::optional<T> result;
        std::exception_ptr failure;
        bool done = false;
    };
    std::vector<Slot> slots(count);
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next_job = 0;
    std::size_t next_emit = 0;
    bool stopping = false;
    const std::size_t window = static_cast<std::size_t>(threads) * 8;
    const std::size_t max_workers = std::min<std::size_t>(threads, count);
    std::vector<std::jthread> workers;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    Clock::duration latest{};  // the time the latest finished job took
    std::size_t finished = 0;

    std::function<void()> worker;
    // Called with the mutex held.
    const auto grow = [&] {
        if (stopping || workers.size() >= max_workers || next_job >= count) return;
        // The latest job stands for the rest: the first ones of a run pay
        // for warming up. Until one has finished, a first job that takes
        // long is reason enough.
        const bool worth = finished > 0 ? latest * static_cast<Clock::rep>(count - next_job) /
                                                  static_cast<Clock::rep>(workers.size()) >
                                              kWorthAWorker
                                        : Clock::now() - started > kWorthAWorker;
        if (worth) workers.emplace_back(worker);
    };
    worker = [&] {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stopping || next_job >= count || next_job < next_emit + window; });
            if (stopping || next_job >= count) return;
            const std::size_t job = next_job++;
            lock.unlock();
            const Clock::time_point begin = Clock::now();
            std::optional<T> result;
            std::exception_ptr failure;
            try {
                result.emplace(work(job));
            } catch (...) {
                failure = std::current_exception();
            }
            const Clock::duration took = Clock::now() - begin;
            lock.lock();
            slots[job].result = std::move(result);
            slots[job].failure = failure;
            slots[job].done = true;
            latest = took;
            ++finished;
            changed.notify_all();
        }
    };
    const auto stop = [&] {
        std::vector<std::jthread> running;
        {
            std::lock_guard guard(mutex);
            stopping = true;
            running = std::move(workers);
        }
        changed.notify_all();
        running.clear();  // joins
    };
    {
        std::lock_guard guard(mutex);
        workers.emplace_back(worker);
    }

    Clock::duration waited{};  // since another worker was last considered
    for (std::size_t i = 0; i < count; ++i) {
        Slot slot;
        {
            std::unique_lock lock(mutex);
            while (true) {
                const Clock::time_point before = Clock::now();
                const bool ready = changed.wait_for(lock, kPatience, [&] { return slots[i].done; });
                waited += Clock::now() - before;
                if (waited >= kPatience) {
                    waited = {};
                    grow();
                }
                if (ready) break;
            }
            slot = std::move(slots[i]);
            slots[i] = Slot{};
            next_emit = i + 1;
        }
        changed.notify_all();
        if (slot.failure) {
            stop();
            std::rethrow_exception(slot.failure);
        }
        bool go_on = false;
        try {
            go_on = emit(i, std::move(*slot.result));
        } catch (...) {
            stop();
            throw;
        }
        if (!go_on) break;
    }
    stop();
}

}  // namespace kilnar
