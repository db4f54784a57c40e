#pragma once
// One thread that runs jobs by key, newest first-come: a job submitted for a
// key that still has one waiting replaces it, so a burst of edits to one
// document costs one run, not one per edit. Keys run in the order they first
// came to wait. A job that has started runs to its end; the caller drops its
// result when it has become stale.
//
// Typical use:
//     LatestJobWorker<std::string, Job> worker([](const Job& job) { ... });
//     worker.submit(uri, job);   // replaces a job of `uri` still waiting
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace kilnar {

template <typename Key, typename Job>
class LatestJobWorker {
public:
    explicit LatestJobWorker(std::function<void(Job&)> run) : run_(std::move(run)), thread_([this] { loop(); }) {}

    LatestJobWorker(const LatestJobWorker&) = delete;
    LatestJobWorker& operator=(const LatestJobWorker&) = delete;

    // Waits for the job that is running; the waiting ones are dropped.
    ~LatestJobWorker() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    void submit(const Key& key, Job job) {
        {
            std::lock_guard lock(mutex_);
            auto [it, inserted] = waiting_.insert_or_assign(key, std::move(job));
            if (inserted) order_.push_back(key);
        }
        wake_.notify_one();
    }

    // Drops the job waiting for `key`, if any.
    void cancel(const Key& key) {
        std::lock_guard lock(mutex_);
        waiting_.erase(key);
    }

private:
    void loop() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [&] { return stopping_ || !order_.empty(); });
            if (stopping_) return;
            Key key = std::move(order_.front());
            order_.pop_front();
            const auto it = waiting_.find(key);
            if (it == waiting_.end()) continue;  // cancelled
            Job job = std::move(it->second);
            waiting_.erase(it);
            lock.unlock();
            run_(job);
            lock.lock();
        }
    }

    std::function<void(Job&)> run_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<Key, Job> waiting_;
    std::deque<Key> order_;  // keys in the order they came to wait; cancelled ones stay until reached
    bool stopping_ = false;
    std::thread thread_;  // last: starts once the members it reads exist
};

}  // namespace kilnar
