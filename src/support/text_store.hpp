#pragma once
// Texts kept together until their owner is done with all of them, such as
// the parts of a report that is written once the last part is in.
//
// The texts are copied into large blocks that the store maps itself, asking
// the system for huge pages: a report's parts add up to tens of megabytes,
// and where a fresh small page costs a fault each (on some virtual machines
// more than writing the page does) the faults would cost more than
// rendering the parts. Addresses never move; every block is unmapped with
// the store. keep() is thread-safe.
//
// Typical use:
//     TextStore store;
//     std::string_view kept = store.keep(scratch);   // on any thread
//     ... write `kept` once every part is in; the store outlives the views.
#include <cstddef>
#include <mutex>
#include <string_view>
#include <vector>

namespace kilnar {

class TextStore {
public:
    TextStore() = default;
    ~TextStore();
    TextStore(const TextStore&) = delete;
    TextStore& operator=(const TextStore&) = delete;

    // A copy of `text` that lives as long as the store; an empty text takes
    // no room. Throws std::bad_alloc when no memory can be mapped.
    std::string_view keep(std::string_view text);

private:
    struct Block {
        char* data = nullptr;
        std::size_t size = 0;
    };

    std::mutex mutex_;
    std::vector<Block> blocks_;
    char* next_ = nullptr;  // the free rest of the newest block
    std::size_t left_ = 0;
};

}  // namespace kilnar
