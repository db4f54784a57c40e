// Reads arbitrary bytes as a dotenv file: it must not crash or hang, every
// entry must carry a valid name, and rejected lines must be real lines in
// ascending order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "support/dotenv.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const kilnar::DotenvFile file = kilnar::parse_dotenv(text);
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    for (const kilnar::DotenvEntry& entry : file.entries) {
        if (entry.name.empty() || entry.name.find_first_of(" \t\n=#") != std::string::npos) {
            std::fprintf(stderr, "entry with an invalid name\n");
            std::abort();
        }
    }
    if (!std::is_sorted(file.rejected_lines.begin(), file.rejected_lines.end()) ||
        (!file.rejected_lines.empty() && (file.rejected_lines.front() == 0 || file.rejected_lines.back() > lines))) {
        std::fprintf(stderr, "rejected lines out of order or range\n");
        std::abort();
    }
    return 0;
}
