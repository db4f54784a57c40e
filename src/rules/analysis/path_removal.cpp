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

bool segment_removes_path(std::string_view segment, std::string_view path) {
    const std::vector<std::string_view> words = split_white_space(segment);
    std::size_t rm = 0;
    while (rm < words.size() && last_path_component(words[rm]) != "rm") ++rm;
    for (std::size_t i = rm + 1; i < words.size(); ++i) {
        const std::string_view operand = rm_operand(words[i]);
        if (!operand.empty() && operand_names_path(operand, path)) return true;
    }
    return false;
}

}  // namespace

bool removes_path(std::string_view script, std::string_view path) {
    // An operand naming the path holds it, so only segments holding it can.
    return any_separator_piece_holding(script, path,
                                       [&](std::string_view segment) { return segment_removes_path(segment, path); });
}

}  // namespace kilnar
