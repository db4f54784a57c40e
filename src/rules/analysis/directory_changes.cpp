#include "rules/analysis/directory_changes.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rules/analysis/path_removal.hpp"
#include "rules/analysis/quoted_text.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

// Where a subshell that opens right before `offset` ends: when the script
// before it holds "(" (or "$(") and only blanks and continued line breaks,
// the offset just past its matching ")", read with quotes honoured from the
// "(" on; none otherwise. A subshell seldom holds a cd but at its start, so
// only those are followed, and a script is never scanned as a whole.
std::optional<std::size_t> subshell_end(std::string_view script, std::size_t offset) {
    std::size_t open = offset;
    while (open > 0 && std::string_view(" \t\r\n\\").find(script[open - 1]) != std::string_view::npos) --open;
    if (open == 0 || script[open - 1] != '(') return std::nullopt;
    static constexpr QuoteScanStops stops("()", "");
    QuoteScan scan;
    std::size_t depth = 1;
    for (std::size_t pos = stops.next(scan, script, open); pos < script.size();
         pos = stops.next(scan, script, pos + 1)) {
        const char c = script[pos];
        if (scan.outside_quotes() && (c == '(' || c == ')')) {
            depth += c == '(' ? 1 : -1;
            if (depth == 0) return pos + 1;
        }
        scan.step(c);
    }
    return script.size();
}

bool is_name_character(char c) { return is_ascii_alphanumeric(c) || c == '_'; }

// The text with each `${NAME}` that no name character follows spelt `$NAME`,
// so that the two spellings of one directory compare equal.
std::string plain_variable_spelling(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find("${", pos);
        if (open == std::string_view::npos) break;
        std::size_t name_end = open + 2;
        while (name_end < text.size() && is_name_character(text[name_end])) ++name_end;
        const bool plain_name = name_end > open + 2 && !is_ascii_digit(text[open + 2]) && name_end < text.size() &&
                                text[name_end] == '}' &&
                                (name_end + 1 == text.size() || !is_name_character(text[name_end + 1]));
        if (plain_name) {
            plain.append(text.substr(pos, open - pos)).append("$").append(text.substr(open + 2, name_end - open - 2));
            pos = name_end + 1;
        } else {
            plain.append(text.substr(pos, open + 2 - pos));
            pos = open + 2;
        }
    }
    plain.append(text.substr(pos));
    return plain;
}

// A directory as the script names it, with "." and ".." applied: absolute
// ("/..."), under a variable or home ("$DIR/...", "~/...", whose first
// component ".." cannot remove), or relative to where the RUN began ("").
std::string resolve_directory(std::string_view from, std::string_view operand) {
    const bool anchored = operand.starts_with('/') || operand.starts_with('$') || operand.starts_with('~');
    std::string joined = anchored || from.empty() ? std::string(operand)
                                                  : std::string(from) + "/" + std::string(operand);
    const bool absolute = joined.starts_with('/');
    std::vector<std::string_view> components;
    std::size_t fixed = 0;  // leading components ".." cannot remove
    for (const std::string_view component : split(joined, '/')) {
        if (component.empty() || component == ".") continue;
        if (components.empty() && (component.starts_with('$') || component.starts_with('~'))) {
            components.push_back(component);
            fixed = 1;
        } else if (component != "..") {
            components.push_back(component);
        } else if (components.size() > fixed && components.back() != "..") {
            components.pop_back();
        } else if (!absolute) {
            components.push_back(component);
            fixed = components.size();
        }
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i > 0) result += '/';
        result += components[i];
    }
    return result;
}

struct Place {
    std::string path;       // "" where the RUN began
    bool entered = false;   // a `cd` of the script changed into it
    std::size_t after = 0;  // the offset just past that `cd`
};

}  // namespace

std::optional<std::string> changed_directory_at_end(std::string_view script, std::span<const DirectoryChange> changes) {
    Place current;
    std::optional<Place> previous;
    std::size_t subshell_until = 0;  // a cd before this offset runs in a subshell
    for (const DirectoryChange& change : changes) {
        if (change.offset < subshell_until) continue;
        if (const std::optional<std::size_t> end = subshell_end(script, change.offset)) {
            subshell_until = *end;
            continue;
        }
        const std::string operand = plain_variable_spelling(trim_quotes(change.operand));
        if (operand == "-") {
            if (previous) std::swap(current, *previous);
            continue;
        }
        Place next{resolve_directory(current.path, operand), false, change.end};
        // Back where the RUN began, or out to "/" from a directory entered
        // before: the script leaves the directory.
        next.entered = !next.path.empty() && !(next.path == "/" && current.entered);
        previous = std::move(current);
        current = std::move(next);
    }
    if (!current.entered) return std::nullopt;
    const std::string_view rest = script.substr(std::min(current.after, script.size()));
    // `rm -rf "${t}"` removes the directory `cd "$t"` entered.
    const bool removed = contains(current.path, "$")
                             ? removes_path_or_parent(plain_variable_spelling(rest), current.path)
                             : removes_path_or_parent(rest, current.path);
    if (removed) return std::nullopt;
    return std::move(current.path);
}

}  // namespace kilnar
