#pragma once
// A stretch of a text by byte offsets, as the analyses of scripts hand out
// commands, words and matches.
#include <cstddef>

namespace kilnar {

// A half-open byte range [start, end) of the text that was passed in.
struct ByteRange {
    std::size_t start = 0;
    std::size_t end = 0;

    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

}  // namespace kilnar
