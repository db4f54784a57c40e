#pragma once
// The parts of a rule help page that tests read: its lines, its fenced code
// blocks with their info strings, and the example directives in HTML
// comment lines ("<!-- example: OPTIONS -->", "<!-- example-file: NAME -->").
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/text.hpp"

namespace kilnar::testing {

struct FencedBlock {
    std::string info;      // the text after the opening fence, trimmed
    std::string content;   // every line between the fences, each with its line feed
    std::size_t line = 0;  // 1-based line of the opening fence
};

struct PageParts {
    std::vector<std::string> lines;  // without line feeds
    std::vector<FencedBlock> blocks;
    bool unclosed_fence = false;
    std::vector<std::string> options;      // from every "example:" directive
    std::optional<std::string> file_name;  // from an "example-file:" directive
};

inline std::optional<std::string> example_directive(std::string_view line, std::string_view name) {
    const std::string_view trimmed = trim_ascii_white_space(line);
    const std::string open = "<!-- " + std::string(name) + ":";
    if (!trimmed.starts_with(open) || !trimmed.ends_with("-->")) return std::nullopt;
    const std::string_view value = trimmed.substr(open.size(), trimmed.size() - open.size() - 3);
    return std::string(trim_ascii_white_space(value));
}

inline PageParts page_parts(std::string_view page) {
    PageParts parts;
    std::string_view rest = page;
    while (!rest.empty()) {
        const std::size_t feed = rest.find('\n');
        parts.lines.emplace_back(rest.substr(0, feed));
        rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
    }
    std::optional<FencedBlock> open;
    for (std::size_t i = 0; i < parts.lines.size(); ++i) {
        const std::string& line = parts.lines[i];
        if (open) {
            if (line == "```") {
                parts.blocks.push_back(std::move(*open));
                open.reset();
            } else {
                open->content += line + "\n";
            }
            continue;
        }
        if (line.starts_with("```")) {
            open = FencedBlock{std::string(trim_ascii_white_space(std::string_view(line).substr(3))), "", i + 1};
            continue;
        }
        if (auto options = example_directive(line, "example")) {
            for (std::string_view word : split_ascii_white_space(*options)) parts.options.emplace_back(word);
        }
        if (auto name = example_directive(line, "example-file")) parts.file_name = *name;
    }
    parts.unclosed_fence = open.has_value();
    return parts;
}

}  // namespace kilnar::testing
