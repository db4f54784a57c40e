/*
 * Implements the pool around one mutex that guards the current share pointer, a batch counter, the
 * count of workers inside the share and the ending flag. A Batch publishes its share and bumps the
 * counter, waking workers waiting in serve. Each worker runs the share outside the lock, and the
 * last one to leave signals batch_left_. The Batch destructor clears the share first, so serve's
 * wait predicate admits no new worker, then waits for that signal.
 */
#include "support/worker_pool.hpp"

#include <sched.h>

#include <algorithm>
#include <system_error>

#include "support/allocator.hpp"

namespace kilnar {

unsigned available_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    const unsigned reported = std::thread::hardware_concurrency();
    return reported > 0 ? reported : 1;
}

WorkerPool::WorkerPool(unsigned size) : size_(std::max(size, 1U)) {}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    batch_begun_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::serve() {
    reserve_thread_heap();
    // A live batch number is never 0, because the Batch constructor increments it, so a worker
    // started during a batch joins that batch at once.
    std::uint64_t served = 0;  // the last batch this worker joined
    std::unique_lock lock(mutex_);
    while (true) {
        batch_begun_.wait(lock, [&] { return ending_ || (share_ != nullptr && batch_number_ != served); });
        if (ending_) return;
        served = batch_number_;
        // Holding only a reference is enough: the Batch destructor cannot return while sharing_
        // counts this worker.
        const std::function<void()>& share = *share_;
        ++sharing_;
        lock.unlock();
        share();
        lock.lock();
        if (--sharing_ == 0) batch_left_.notify_all();
    }
}

WorkerPool::Batch::Batch(WorkerPool& pool, const std::function<void()>& share) : pool_(pool) {
    {
        std::lock_guard lock(pool_.mutex_);
        pool_.share_ = &share;
        ++pool_.batch_number_;
    }
    if (!pool_.threads_.empty()) pool_.batch_begun_.notify_all();
}

WorkerPool::Batch::~Batch() {
    std::unique_lock lock(pool_.mutex_);
    pool_.share_ = nullptr;
    pool_.batch_left_.wait(lock, [&] { return pool_.sharing_ == 0; });
}

void WorkerPool::Batch::start_workers(std::size_t count) {
    // One thread less than size_, since the calling thread runs the share too.
    count = std::min<std::size_t>(count, pool_.size_ - 1);
    while (pool_.threads_.size() < count) {
        try {
            pool_.threads_.emplace_back([pool = &pool_] { pool->serve(); });
        } catch (const std::system_error&) {
            // The calling thread works too: fewer threads only take longer.
            pool_.size_ = static_cast<unsigned>(pool_.threads_.size()) + 1;
            return;
        }
    }
}

}  // namespace kilnar
