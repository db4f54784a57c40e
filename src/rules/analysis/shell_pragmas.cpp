#include "rules/analysis/shell_pragmas.hpp"

#include <algorithm>
#include <cstdint>

#include "support/text.hpp"

namespace kilnar {

std::optional<std::string_view> shell_pragma_program(std::string_view line) {
    line = trim_ascii_white_space(line);
    if (!line.starts_with('#')) return std::nullopt;
    line = trim_ascii_white_space_start(line.substr(1));
    if (!line.starts_with("hadolint")) return std::nullopt;
    line.remove_prefix(8);
    if (line.empty() || !is_ascii_white_space(line.front())) return std::nullopt;
    line = trim_ascii_white_space_start(line);
    if (!line.starts_with("shell=")) return std::nullopt;
    line.remove_prefix(6);
    if (line.empty() || std::any_of(line.begin(), line.end(), is_ascii_white_space)) return std::nullopt;
    return line;
}

ShellPragmas::ShellPragmas(std::string_view source, const std::vector<Instruction>& instructions) {
    if (source.find("hadolint") == std::string_view::npos) return;
    std::size_t next = 0;  // the first instruction that starts after the current line
    std::uint64_t number = 1;
    // The `<=` also visits the empty last line after a trailing line feed; `number` counts lines
    // from 1 to compare with the span lines.
    for (std::size_t start = 0; start <= source.size(); ++number) {
        const std::size_t end = std::min(source.find('\n', start), source.size());
        const std::string_view line = source.substr(start, end - start);
        start = end + 1;
        while (next < instructions.size() && instructions[next].span.end_line < number) ++next;
        if (next < instructions.size() && instructions[next].span.start_line <= number) continue;  // inside one
        if (line.find("hadolint") == std::string_view::npos) continue;
        if (const auto program = shell_pragma_program(line); program && next < instructions.size()) {
            if (!declared_.empty() && declared_.back().first == next) declared_.back().second = *program;
            else declared_.emplace_back(next, *program);
        }
    }
    spread_file_wide_pragma(instructions);
}

// A pragma before the first FROM names the shell of every stage, as Hadolint
// reads it: it stands again before each later FROM that has none of its own.
void ShellPragmas::spread_file_wide_pragma(const std::vector<Instruction>& instructions) {
    const auto first_from = std::find_if(instructions.begin(), instructions.end(),
                                         [](const Instruction& i) { return i.keyword == "FROM"; });
    if (first_from == instructions.end()) return;
    const auto first = static_cast<std::size_t>(first_from - instructions.begin());
    std::optional<std::string_view> file_wide;
    for (const auto& [index, program] : declared_)
        if (index <= first) file_wide = program;
    if (!file_wide) return;
    // Kept apart so `declared_` stays sorted while `declared_before` searches it; the sort then
    // merges both, and indices stay unique since only FROMs without an entry are added.
    std::vector<std::pair<std::size_t, std::string_view>> spread;
    for (std::size_t i = first; i < instructions.size(); ++i) {
        if (instructions[i].keyword == "FROM" && !declared_before(i)) spread.emplace_back(i, *file_wide);
    }
    declared_.insert(declared_.end(), spread.begin(), spread.end());
    std::sort(declared_.begin(), declared_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

std::optional<std::string_view> ShellPragmas::declared_before(std::size_t index) const {
    const auto found = std::lower_bound(declared_.begin(), declared_.end(), index,
                                        [](const auto& entry, std::size_t wanted) { return entry.first < wanted; });
    if (found == declared_.end() || found->first != index) return std::nullopt;
    return found->second;
}

}  // namespace kilnar
