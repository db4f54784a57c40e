#pragma once
// Storage for many small objects of one owner that all die together: chunks
// that double up to a cap, so there are few allocations, and addresses that
// never move (also when the arena itself is moved).
#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

namespace kilnar {

template <typename T>
class Arena {
public:
    // `count` contiguous default-constructed objects; null for none. Bytes
    // are left unset (a text arena is written over at once).
    T* allocate(std::size_t count) {
        if (count == 0) return nullptr;
        if (count > size_ - used_) {
            next_ = std::min<std::size_t>(next_ * 2, kMaxChunk);
            size_ = std::max(count, next_);
            if constexpr (std::is_same_v<T, char>) {
                chunks_.push_back(std::make_unique_for_overwrite<T[]>(size_));
            } else {
                chunks_.push_back(std::make_unique<T[]>(size_));
            }
            used_ = 0;
        }
        T* out = chunks_.back().get() + used_;
        used_ += count;
        return out;
    }

private:
    static constexpr std::size_t kMaxChunk = 64 * 1024;
    // The first chunk holds a kilobyte, or eight objects when they are larger:
    // most owners need a few hundred bytes, which smaller chunks would take
    // several allocations to hold. T may be a pointer: its own size is meant.
    static constexpr std::size_t kFirstChunk =
        std::max<std::size_t>(8, 1024 / sizeof(T));  // NOLINT(bugprone-sizeof-expression)
    std::vector<std::unique_ptr<T[]>> chunks_;
    std::size_t used_ = 0;
    std::size_t size_ = 0;
    std::size_t next_ = kFirstChunk / 2;
};

}  // namespace kilnar
