// Reads arbitrary bytes as a dotenv file. Asserts that every entry carries a
// name of the documented form (ASCII letters, digits, "_", "." and "-", not
// starting with a digit) and that rejected lines are real lines of the text,
// each named once, in ascending order; the rest is for the sanitizers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "formats/dotenv.hpp"
#include "fuzz_support.hpp"
#include "support/text.hpp"

namespace {

bool is_documented_name(std::string_view name) {
    if (name.empty() || kilnar::is_ascii_digit(name.front())) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return kilnar::is_ascii_alphanumeric(c) || c == '_' || c == '.' || c == '-'; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kilnar::fuzzing::fail;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const kilnar::DotenvFile file = kilnar::parse_dotenv(text);
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    for (const kilnar::DotenvEntry& entry : file.entries) {
        if (!is_documented_name(entry.name)) fail("entry with an invalid name", entry.name);
    }
    const auto& rejected = file.rejected_lines;
    if (std::adjacent_find(rejected.begin(), rejected.end(), std::greater_equal<>()) != rejected.end()) {
        fail("rejected lines out of order or repeated", "");
    }
    if (!rejected.empty() && (rejected.front() == 0 || rejected.back() > lines)) {
        fail("rejected line outside the text", std::to_string(rejected.back()));
    }
    if (file.entries.size() + rejected.size() > lines) fail("more entries and rejections than lines", "");
    return 0;
}
