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
// calling thread when that job's turn to be emitted comes. `idle`, when
// given, is called on the calling thread whenever the next result is not at
// hand: before it waits for a worker's, or runs the next job itself (a
// printing caller flushes there, so that output still comes as soon as it
// can, in as few writes as it can).
//
// With one thread or at most one job, every job runs on the calling thread,
// one after the other, each emitted as soon as it is done. Otherwise one
// worker thread starts; each time the calling thread has spent a while
// waiting for results, more start, up to `threads`, as many as the jobs left
// are estimated to keep busy longer than starting one costs. So a few quick
// jobs stay on few threads and many or slow jobs get them all at once.
//
// Typical use:
//     run_in_order<Report>(targets.size(), available_processors(),
//         [&](std::size_t i) { return lint(targets[i]); },
//         [&](std::size_t, Report&& report) { return print(report); });
#include <algorithm>
#include <atomic>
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
                  const std::function<bool(std::size_t, T&&)>& emit, const std::function<void()>& idle = {}) {
    if (runs_on_caller(count, threads)) {
        for (std::size_t i = 0; i < count; ++i) {
            if (idle && i > 0) idle();
            if (!emit(i, work(i))) return;
        }
        return;
    }
    // Jobs are claimed and finished without the lock; the lock and the
    // condition variables serve only a thread that has to wait, and a
    // finishing or emitting thread signals only when one waits. Each
    // "announce, then check" pair below is sequentially consistent on both
    // sides, so a waiter either sees the change or is signalled.
    struct Slot {
        std::optional<T> result;
        std::exception_ptr failure;
        std::atomic<bool> done{false};
    };
    constexpr std::size_t kNobody = static_cast<std::size_t>(-1);
    std::mutex mutex;
    std::condition_variable result_ready;  // for the calling thread
    std::condition_variable window_moved;  // for workers ahead of the window
    std::atomic<std::size_t> next_job{0};
    std::atomic<std::size_t> next_emit{0};
    std::atomic<std::size_t> awaited{kNobody};  // the job the calling thread waits for
    std::atomic<unsigned> workers_waiting{0};
    std::atomic<bool> stopping{false};
    const std::size_t window = static_cast<std::size_t>(threads) * 8;
    // Only the jobs of the window hold a result at a time: job j uses slot
    // j % window, which is free once job j - window has been emitted.
    std::vector<Slot> slots(std::min(count, window));
    const auto slot_of = [&](std::size_t job) -> Slot& { return slots[job % slots.size()]; };
    const std::size_t max_workers = std::min<std::size_t>(threads, count);
    std::vector<std::jthread> workers;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    std::atomic<Clock::rep> latest{0};  // the time the latest finished job took
    std::atomic<std::size_t> finished{0};

    std::function<void()> worker;
    // Called on the calling thread only. A job is taken to last as long as
    // the latest finished one did (the first ones of a run pay for warming
    // up), or, before any has finished, at least as long as the first one
    // has been running; workers are added while the jobs left would keep
    // each one busy for longer than starting one costs.
    const auto grow = [&] {
        while (!stopping.load() && workers.size() < max_workers) {
            const std::size_t claimed = next_job.load();
            if (claimed >= count) return;
            const Clock::duration job =
                finished.load() > 0 ? Clock::duration(latest.load()) : Clock::now() - started;
            if (job * static_cast<Clock::rep>(count - claimed) / static_cast<Clock::rep>(workers.size()) <=
                kWorthAWorker) {
                return;
            }
            workers.emplace_back(worker);
        }
    };
    worker = [&] {
        while (!stopping.load()) {
            const std::size_t job = next_job.fetch_add(1);
            if (job >= count) return;
            if (job >= next_emit.load() + window) {
                std::unique_lock lock(mutex);
                workers_waiting.fetch_add(1);
                window_moved.wait(lock, [&] { return stopping.load() || job < next_emit.load() + window; });
                workers_waiting.fetch_sub(1);
            }
            if (stopping.load()) return;
            const Clock::time_point begin = Clock::now();
            Slot& slot = slot_of(job);
            try {
                slot.result.emplace(work(job));
            } catch (...) {
                slot.failure = std::current_exception();
            }
            latest.store((Clock::now() - begin).count());
            finished.fetch_add(1);
            slot.done.store(true);
            if (awaited.load() == job) {
                std::lock_guard guard(mutex);
                result_ready.notify_one();
            }
        }
    };
    const auto stop = [&] {
        {
            std::lock_guard guard(mutex);
            stopping.store(true);
        }
        window_moved.notify_all();
        workers.clear();  // joins
    };
    workers.emplace_back(worker);

    Clock::duration waited{};  // since another worker was last considered
    for (std::size_t i = 0; i < count; ++i) {
        Slot& slot = slot_of(i);
        if (!slot.done.load()) {
            if (idle) idle();
            std::unique_lock lock(mutex);
            awaited.store(i);
            while (true) {
                const Clock::time_point before = Clock::now();
                const bool ready = result_ready.wait_for(lock, kPatience, [&] { return slot.done.load(); });
                waited += Clock::now() - before;
                if (waited >= kPatience) {
                    waited = {};
                    grow();
                }
                if (ready) break;
            }
            awaited.store(kNobody);
        }
        std::optional<T> result = std::move(slot.result);
        slot.result.reset();
        const std::exception_ptr failure = std::move(slot.failure);
        slot.failure = nullptr;
        slot.done.store(false);
        next_emit.store(i + 1);
        if (workers_waiting.load() > 0) {
            std::lock_guard guard(mutex);
            window_moved.notify_all();
        }
        if (failure) {
            stop();
            std::rethrow_exception(failure);
        }
        bool go_on = false;
        try {
            go_on = emit(i, std::move(*result));
        } catch (...) {
            stop();
            throw;
        }
        if (!go_on) break;
    }
    stop();
}

}  // namespace kilnar
