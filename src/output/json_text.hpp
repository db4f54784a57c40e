#pragma once
// JSON documents as the program writes them: pretty with a two-space indent,
// non-ASCII text unescaped, one final line feed.
#include <cstdio>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kilnar {

// Invalid UTF-8 in a string is written as U+FFFD, so the text is always
// valid JSON (a file name need not be UTF-8).
template <typename Json>
std::string pretty_json_text(const Json& value) {
    std::string text = value.dump(2, ' ', false, nlohmann::detail::error_handler_t::replace);
    text += '\n';
    return text;
}

// Writes the whole text; a closed or full stream loses it, as with every report.
inline void write_text(std::FILE* out, std::string_view text) {
    if (!text.empty()) static_cast<void>(std::fwrite(text.data(), 1, text.size(), out));
}

}  // namespace kilnar
