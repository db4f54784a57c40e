#pragma once
// Searching a text for bytes sixteen at a time (GCC/Clang vector extensions,
// any target): a screen of vector comparisons picks candidates, and only those
// are tested one by one.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kilnar {

using Bytes16 = unsigned char __attribute__((vector_size(16)));
// Read as signed, the bytes of multi-byte UTF-8 characters are negative, so
// `(SignedBytes16)block <= ' '` picks them, every ASCII control and the space
// with one comparison.
using SignedBytes16 = signed char __attribute__((vector_size(16)));

inline Bytes16 load16(const char* at) {
    Bytes16 bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    return bytes;
}

// The first of the sixteen lanes of a comparison's result that holds
// (little-endian targets), or 16 when none does.
template <typename Hits>
std::size_t first_lane_holding(const Hits& hits) {
    std::uint64_t halves[2];
    static_assert(sizeof hits == sizeof halves);
    std::memcpy(halves, &hits, sizeof halves);
    // The lowest set byte of the first nonzero half is the first lane.
    if (halves[0] != 0) return static_cast<std::size_t>(std::countr_zero(halves[0])) / 8;
    if (halves[1] != 0) return 8 + static_cast<std::size_t>(std::countr_zero(halves[1])) / 8;
    return sizeof(Bytes16);
}

// The first position in [from, end) (end <= text.size()) whose byte passes
// `is_wanted(char)`; `end` when there is none. `screen(Bytes16)` returns
// comparisons that hold for every wanted byte and may hold for others.
// Fast path kept: byte loops in its callers make a corpus run cost 9% more.
template <typename Screen, typename Wanted>
std::size_t find_screened_byte(std::string_view text, std::size_t from, std::size_t end, const Screen& screen,
                               const Wanted& is_wanted) {
    std::size_t p = from;
    if constexpr (std::endian::native == std::endian::little) {
        while (p + sizeof(Bytes16) <= end) {
            const std::size_t lane = first_lane_holding(screen(load16(text.data() + p)));
            p += lane;
            if (lane == sizeof(Bytes16)) continue;
            if (is_wanted(text[p])) return p;
            ++p;
        }
    }
    while (p < end && !is_wanted(text[p])) ++p;
    return p;
}

}  // namespace kilnar
