#pragma once
// How the process uses the C allocator. A run allocates and frees memory for
// each target, and every page the kernel hands out anew costs a fault (tens
// of microseconds on a virtual machine): memory once taken is kept for reuse
// rather than given back and taken again.
//
// Typical use:
//     keep_freed_memory();        // once, at the start of the program
//     reserve_thread_heap();      // at the start of each worker thread

namespace kilnar {

// Freed memory stays with the process instead of being returned to the
// system after each target, and blocks below a few tens of megabytes come
// from the reused heap rather than from mappings of their own (which the
// allocator would otherwise also decide by itself, after the first ones).
void keep_freed_memory();

// Grows the calling thread's allocator heap in a few steps to about what a
// worker uses at once.
void reserve_thread_heap();

}  // namespace kilnar
