#pragma once
// The logical text of one instruction (its physical lines joined, continuation
// escapes and line endings removed) with the source offset of every byte.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kilnar {

struct LogicalText {
    std::string text;
    std::vector<std::uint64_t> offsets;  // one source offset per byte of `text`

    void append(std::string_view source, std::uint64_t from, std::uint64_t to) {
        text.append(source.substr(from, to - from));
        for (std::uint64_t offset = from; offset < to; ++offset) offsets.push_back(offset);
    }
    // Source offset of logical position `index` as a range start.
    std::uint64_t start_offset(std::size_t index) const {
        return index < offsets.size() ? offsets[index] : (offsets.empty() ? 0 : offsets.back() + 1);
    }
    // Source offset one past logical position `end - 1`, for a range end.
    std::uint64_t end_offset(std::size_t end) const {
        if (end == 0) return start_offset(0);
        return offsets[end - 1] + 1;
    }
};

}  // namespace kilnar
