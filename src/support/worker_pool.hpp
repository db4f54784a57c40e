#pragma once
// Worker threads kept for a whole run: each one starts once, however many
// batches of work the run hands out. Starting a thread, its allocator arena
// and its per-thread caches costs about a millisecond of processor time or
// more, far more than linting a typical Dockerfile.
//
// A batch runs one function beside the calling thread: on every worker
// started so far and on each one started while the batch lasts. The function
// takes its jobs from state it shares with the caller until none is left,
// then returns; it must not throw. The batch ends when every worker has left
// the function. Workers are started only on request, and between batches
// they wait without spinning; destroying the pool ends and joins them.
// Batches run one at a time, begun and ended by the thread that owns the
// pool; workers are started by one thread at a time (the owner, or a share
// under a lock of its own).
//
// Typical use:
//     WorkerPool pool(available_processors());
//     std::atomic<std::size_t> next{0};
//     const std::function<void()> share = [&] { for (std::size_t i; (i = next++) < count;) job(i); };
//     {
//         WorkerPool::Batch batch(pool, share);
//         batch.start_workers(pool.size() - 1);
//         share();  // the calling thread takes jobs too
//     }  // every job is done here
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kilnar {

// The number of processors this process may run on (its CPU affinity, so a
// process pinned to one core gets 1), at least 1.
unsigned available_processors();

class WorkerPool {
public:
    // `size`: the most threads that work at once, the calling thread
    // included, so at most size - 1 workers; at least 1.
    explicit WorkerPool(unsigned size);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Lowered when the system refuses a thread, so that callers stop asking.
    unsigned size() const { return size_; }
    // The workers started so far.
    std::size_t workers() const { return threads_.size(); }

    class Batch {
    public:
        // `share` runs on every started worker until the batch is destroyed;
        // it must outlive the batch.
        Batch(WorkerPool& pool, const std::function<void()>& share);
        // Waits until no worker runs the share any more.
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

        // Starts workers, each of which runs the share at once, until
        // `count` are started or size() - 1 are.
        void start_workers(std::size_t count);

    private:
        WorkerPool& pool_;
    };

private:
    void serve();

    unsigned size_;
    std::mutex mutex_;
    std::condition_variable batch_begun_;           // for idle workers
    std::condition_variable batch_left_;            // for the owner ending a batch
    const std::function<void()>* share_ = nullptr;  // the current batch's, while it lasts
    std::uint64_t batch_number_ = 0;
    std::size_t sharing_ = 0;  // workers inside the share
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace kilnar
