#pragma once
// Independent jobs on worker threads, their results handed back in job order.
//
// run_in_order calls work(i) for every i in [0, count) on the threads of a
// WorkerPool, and emit(i, result) on the calling thread in ascending i, each
// as soon as that job and every job before it are done and the calling
// thread is free: the caller sees the same sequence of results as a loop
// would, only sooner. When emit returns false, no further job starts and
// emit is not called again; the call returns once the running jobs have
// finished. Jobs ahead of the next result to emit are limited to a window,
// so a slow job holds back a bounded number of finished results. An
// exception thrown by a job is rethrown on the calling thread when that
// job's turn to be emitted comes. `idle`, when given, is called on the
// calling thread whenever the next result is not at hand: before it waits
// for a worker's, or runs a job itself (a printing caller flushes there, so
// that output still comes soon, in as few writes as it can).
//
// With one thread or at most one job, every job runs on the calling thread,
// one after the other, each emitted as soon as it is done. Otherwise, unless
// the pool has workers already, one worker starts; each time the calling
// thread has spent a while waiting for results, more start, as many as the
// jobs left are estimated to keep busy longer than starting one costs. So a
// few quick jobs stay on few threads and many or slow jobs get them all.
// Once no further worker is wanted, the calling thread takes jobs too
// instead of waiting, and sleeps only when every job has been taken.
//
// Typical use:
//     WorkerPool pool(available_processors());
//     run_in_order<Report>(pool, targets.size(),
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
#include <vector>

#include "support/worker_pool.hpp"

namespace kilnar {

// True when run_in_order runs every job on the calling thread.
inline bool runs_on_caller(std::size_t count, unsigned threads) { return threads <= 1 || count <= 1; }

// How long the calling thread waits for results before it considers
// starting another worker.
inline constexpr std::chrono::microseconds kPatience{500};
// Another worker is started while the jobs left would keep each running one
// busy for longer than this: a thread and its allocator arena cost a few
// milliseconds of processor time to start.
inline constexpr std::chrono::milliseconds kWorthAWorker{10};
// Finished results a thread may run ahead of the next one to emit. A job
// slower than the window's worth of others stalls every thread; on the
// corpus, 8 per thread stalled them a few hundred times a run, 64 rarely,
// while the results held back stay a few megabytes at most.
inline constexpr std::size_t kWindowPerThread = 64;

namespace ordered_jobs_detail {

// One call of run_in_order on several threads. Jobs are claimed and
// finished without the lock; the lock and the condition variables serve
// only a thread that has to wait, and a finishing or emitting thread
// signals only when one waits. Each "announce, then check" pair below is
// sequentially consistent on both sides, so a waiter either sees the change
// or is signalled.
template <typename T>
class OrderedRun {
public:
    using Work = std::function<T(std::size_t)>;
    using Emit = std::function<bool(std::size_t, T&&)>;
    using Idle = std::function<void()>;

    OrderedRun(WorkerPool& pool, std::size_t count, const Work& work, const Emit& emit, const Idle& idle)
        : pool_(pool),
          count_(count),
          work_(work),
          emit_(emit),
          idle_(idle),
          window_(static_cast<std::size_t>(pool.size()) * kWindowPerThread),
          slots_(std::min(count, window_)) {}

    void run() {
        WorkerPool::Batch batch(pool_, share_);
        batch_ = &batch;
        try {
            if (pool_.workers() == 0) batch.start_workers(1);
            for (std::size_t i = 0; i < count_; ++i) {
                await(i);
                if (!emit_next(i)) break;
            }
        } catch (...) {
            stop();
            throw;
        }
        stop();
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kNobody = static_cast<std::size_t>(-1);

    struct Slot {
        std::optional<T> result;
        std::exception_ptr failure;
        std::atomic<bool> done{false};
    };

    // Only the jobs of the window hold a result at a time: job j uses slot
    // j % window, which is free once job j - window has been emitted.
    Slot& slot_of(std::size_t job) { return slots_[job % slots_.size()]; }

    void run_job(std::size_t job) {
        const Clock::time_point begin = Clock::now();
        Slot& slot = slot_of(job);
        try {
            slot.result.emplace(work_(job));
        } catch (...) {
            slot.failure = std::current_exception();
        }
        latest_.store((Clock::now() - begin).count());
        finished_.fetch_add(1);
        slot.done.store(true);
    }

    // A worker's part: jobs in claim order until none is left or the run
    // stops.
    void serve() {
        while (!stopping_.load()) {
            const std::size_t job = next_job_.fetch_add(1);
            if (job >= count_) return;
            if (job >= next_emit_.load() + window_) {
                std::unique_lock lock(mutex_);
                workers_waiting_.fetch_add(1);
                window_moved_.wait(lock, [&] { return stopping_.load() || job < next_emit_.load() + window_; });
                workers_waiting_.fetch_sub(1);
            }
            if (stopping_.load()) return;
            run_job(job);
            if (awaited_.load() == job) {
                std::lock_guard guard(mutex_);
                result_ready_.notify_one();
            }
        }
    }

    // Whether another worker may still be wanted: then the calling thread
    // waits and judges rather than taking a job itself.
    // The pool's size is lowered when the system refuses a thread.
    bool may_grow() const {
        const std::size_t most = std::min<std::size_t>(pool_.size() - 1, count_ - 1);
        return pool_.workers() < most && next_job_.load() < count_;
    }

    // Called on the calling thread only. A job is taken to last as long as
    // the latest finished one did (the first ones of a run pay for warming
    // up), or, before any has finished, at least as long as the first one
    // has been running; workers are added while the jobs left would keep
    // each one busy for longer than starting one costs.
    void grow() {
        while (!stopping_.load() && may_grow()) {
            const std::size_t claimed = next_job_.load();
            const Clock::duration job = finished_.load() > 0 ? Clock::duration(latest_.load())
                                                             : Clock::now() - started_;
            if (job * static_cast<Clock::rep>(count_ - claimed) / static_cast<Clock::rep>(pool_.workers()) <=
                kWorthAWorker) {
                return;
            }
            batch_->start_workers(pool_.workers() + 1);
        }
    }

    // The calling thread takes the next job when it lies within the window
    // of `next`, the result it waits for.
    bool claim_within_window(std::size_t next, std::size_t& job) {
        job = next_job_.load();
        while (job < count_ && job < next + window_) {
            if (next_job_.compare_exchange_weak(job, job + 1)) return true;
        }
        return false;
    }

    // Until job `i` is done: the calling thread judges whether to start
    // workers while it may, then takes jobs itself, and sleeps only when
    // none is left to take.
    void await(std::size_t i) {
        Slot& slot = slot_of(i);
        if (slot.done.load()) return;
        if (workers_waiting_.load() > 0) {
            // Emitting moved the window: workers held back by it go on.
            std::lock_guard guard(mutex_);
            window_moved_.notify_all();
        }
        if (idle_) idle_();
        while (!slot.done.load()) {
            if (may_grow()) {
                wait_for(i, slot, kPatience);
                continue;
            }
            std::size_t job = 0;
            if (claim_within_window(i, job)) {
                run_job(job);
                continue;
            }
            wait_for(i, slot, std::nullopt);
        }
    }

    // Sleeps until job `i` is done, or at most `patience`; after that much
    // waiting, considers starting workers.
    void wait_for(std::size_t i, Slot& slot, std::optional<Clock::duration> patience) {
        std::unique_lock lock(mutex_);
        awaited_.store(i);
        if (!patience) {
            result_ready_.wait(lock, [&] { return slot.done.load(); });
        } else {
            const Clock::time_point before = Clock::now();
            result_ready_.wait_for(lock, *patience, [&] { return slot.done.load(); });
            waited_ += Clock::now() - before;
        }
        awaited_.store(kNobody);
        if (patience && waited_ >= *patience) {
            waited_ = {};
            lock.unlock();
            grow();
        }
    }

    // Hands job i's result, or its exception, to the caller; false when the
    // run stops here.
    bool emit_next(std::size_t i) {
        Slot& slot = slot_of(i);
        std::optional<T> result = std::move(slot.result);
        slot.result.reset();
        const std::exception_ptr failure = std::move(slot.failure);
        slot.failure = nullptr;
        slot.done.store(false);
        next_emit_.store(i + 1);
        if (failure) std::rethrow_exception(failure);
        return emit_(i, std::move(*result));
    }

    void stop() {
        {
            std::lock_guard guard(mutex_);
            stopping_.store(true);
        }
        window_moved_.notify_all();
    }

    WorkerPool& pool_;
    const std::size_t count_;
    const Work& work_;
    const Emit& emit_;
    const Idle& idle_;
    const std::size_t window_;
    std::vector<Slot> slots_;
    const std::function<void()> share_ = [this] { serve(); };
    WorkerPool::Batch* batch_ = nullptr;

    std::mutex mutex_;
    std::condition_variable result_ready_;  // for the calling thread
    std::condition_variable window_moved_;  // for workers ahead of the window
    std::atomic<std::size_t> next_job_{0};
    std::atomic<std::size_t> next_emit_{0};
    std::atomic<std::size_t> awaited_{kNobody};  // the job the calling thread waits for
    std::atomic<unsigned> workers_waiting_{0};
    std::atomic<bool> stopping_{false};
    const Clock::time_point started_ = Clock::now();
    std::atomic<Clock::rep> latest_{0};  // the time the latest finished job took
    std::atomic<std::size_t> finished_{0};
    Clock::duration waited_{};  // since another worker was last considered
};

}  // namespace ordered_jobs_detail

template <typename T>
void run_in_order(WorkerPool& pool, std::size_t count, const std::function<T(std::size_t)>& work,
                  const std::function<bool(std::size_t, T&&)>& emit, const std::function<void()>& idle = {}) {
    if (runs_on_caller(count, pool.size())) {
        for (std::size_t i = 0; i < count; ++i) {
            if (idle && i > 0) idle();
            if (!emit(i, work(i))) return;
        }
        return;
    }
    ordered_jobs_detail::OrderedRun<T>(pool, count, work, emit, idle).run();
}

// On a pool of `threads` threads of its own.
template <typename T>
void run_in_order(std::size_t count, unsigned threads, const std::function<T(std::size_t)>& work,
                  const std::function<bool(std::size_t, T&&)>& emit, const std::function<void()>& idle = {}) {
    WorkerPool pool(runs_on_caller(count, threads) ? 1 : threads);
    run_in_order<T>(pool, count, work, emit, idle);
}

}  // namespace kilnar
