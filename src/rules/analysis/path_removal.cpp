#include "rules/analysis/path_removal.hpp"

#include <vector>

#include "rules/analysis/command_segments.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"

namespace kilnar {

namespace {

// An `rm` operand with its quoting and trailing punctuation stripped.
std::string_view rm_operand(std::string_view word) {
    word = trim_quotes(word);
    const std::size_t last = word.find_last_not_of("),\\");
    return last == std::string_view::npos ? std::string_view{} : word.substr(0, last + 1);
}

bool operand_names_path(std::string_view operand, std::string_view path) {
    if (operand == path) return true;
    return operand.size() > path.size() && operand.starts_with(path) &&
           (operand[path.size()] == '/' || operand[path.size()] == '*');
}

// The operand is the path or a directory above it.
bool operand_holds_path(std::string_view operand, std::string_view path) {
    if (operand.ends_with("/*")) {
        const std::string_view directory = operand.substr(0, operand.size() - 1);
        return path.size() > directory.size() && path.starts_with(directory);
    }
    while (operand.size() > 1 && operand.ends_with('/')) operand.remove_suffix(1);
    if (operand == path) return true;
    return path.size() > operand.size() && path.starts_with(operand) && path[operand.size()] == '/';
}

// Whether the first `rm` of a segment has an operand `names` accepts.
template <typename Names>
bool segment_removes(std::string_view segment, Names names) {
    const std::vector<std::string_view> words = split_white_space(segment);
    std::size_t rm = 0;
    while (rm < words.size() && last_path_component(words[rm]) != "rm") ++rm;
    for (std::size_t i = rm + 1; i < words.size(); ++i) {
        const std::string_view operand = rm_operand(words[i]);
        if (!operand.empty() && names(operand)) return true;
    }
    return false;
}

bool segment_removes_path(std::string_view segment, std::string_view path) {
    return segment_removes(segment, [&](std::string_view operand) { return operand_names_path(operand, path); });
}

}  // namespace

bool removes_path(std::string_view script, std::string_view path) {
    // An operand naming the path holds it, so only segments holding it can.
    return any_separator_piece_holding(script, path,
                                       [&](std::string_view segment) { return segment_removes_path(segment, path); });
}

bool removes_path_or_parent(std::string_view script, std::string_view path) {
    if (path.empty()) return false;
    // Every operand that holds the path begins with its first component
    // ("/usr" of "/usr/src/app"): only segments holding it are read.
    const std::string_view needle = path.substr(0, path.find('/', 1));
    return any_separator_piece_holding(script, needle, [&](std::string_view segment) {
        return segment_removes(segment, [&](std::string_view operand) { return operand_holds_path(operand, path); });
    });
}

}  // namespace kilnar
