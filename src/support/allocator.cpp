#include "support/allocator.hpp"

#include <malloc.h>

#include <array>
#include <cstddef>
#include <cstdlib>

namespace kilnar {

namespace {

// The largest block served from the heap, and the free memory at its top
// that stays mapped: the allocator's own upper bound for the former.
constexpr int kKeptBytes = 32 << 20;

// A thread's first allocation gives it an allocator arena of its own, whose
// heap then grows a page at a time, each step a system call that also
// flushes the address translations of every other thread of the process: a
// worker took about a hundred of them on a typical run. Taking blocks for
// about what a worker uses at once and giving them back grows the heap in a
// few steps; the pages stay reserved, so later growth within them costs no
// call. Each block stays below the size the allocator maps on its own
// before keep_freed_memory() has raised it.
constexpr std::size_t kHeapBlockBytes = 96 * 1024;
constexpr std::size_t kHeapBlocks = 10;

}  // namespace

void keep_freed_memory() {
    static_cast<void>(::mallopt(M_TRIM_THRESHOLD, kKeptBytes));
    static_cast<void>(::mallopt(M_MMAP_THRESHOLD, kKeptBytes));
}

void reserve_thread_heap() {
    std::array<void*, kHeapBlocks> blocks{};
    for (void*& block : blocks) {
        block = std::malloc(kHeapBlockBytes);
        // Written to, so that the compiler keeps the allocation.
        if (block != nullptr) *static_cast<volatile char*>(block) = 0;
    }
    for (void* block : blocks) std::free(block);
}

}  // namespace kilnar
