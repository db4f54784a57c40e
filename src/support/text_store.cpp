#include "support/text_store.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace kilnar {

namespace {

// The huge-page size of x86-64 and of most 64-bit ARM systems; elsewhere
// only a block size.
constexpr std::size_t kBlockAlignment = std::size_t{2} << 20;

std::size_t round_up(std::size_t size, std::size_t to) { return (size + to - 1) / to * to; }

// At least `size` bytes on a huge-page boundary, so that the system can back
// them with whole huge pages.
char* map_block(std::size_t size) {
    const std::size_t mapped = size + kBlockAlignment;
    void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    char* const start = static_cast<char*>(raw);
    const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(raw) % kBlockAlignment;
    const std::size_t head = misalignment == 0 ? 0 : kBlockAlignment - misalignment;
    if (head != 0) ::munmap(start, head);
    char* const block = start + head;
    if (mapped - head - size != 0) ::munmap(block + size, mapped - head - size);
    // Only a hint: without huge pages the block is made of small ones.
    static_cast<void>(::madvise(block, size, MADV_HUGEPAGE));
    return block;
}

}  // namespace

TextStore::~TextStore() {
    for (const Block& block : blocks_) ::munmap(block.data, block.size);
}

std::string_view TextStore::keep(std::string_view text) {
    if (text.empty()) return {};
    char* place = nullptr;
    {
        const std::lock_guard lock(mutex_);
        if (text.size() > left_) {
            // A text longer than a block gets a block of its own; the rest
            // of the current one stays in use for the texts after it.
            const std::size_t size = round_up(text.size(), kBlockAlignment);
            blocks_.reserve(blocks_.size() + 1);
            Block block{map_block(size), size};
            blocks_.push_back(block);
            if (size - text.size() >= left_) {
                next_ = block.data + text.size();
                left_ = size - text.size();
            }
            place = block.data;
        } else {
            place = next_;
            next_ += text.size();
            left_ -= text.size();
        }
    }
    // The copy needs no lock: nobody else is given these bytes.
    std::memcpy(place, text.data(), text.size());
    return {place, text.size()};
}

}  // namespace kilnar
