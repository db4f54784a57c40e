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

bool ends_in_changed_directory(std::string_view script, std::span<const DirectoryChange> changes) {
    Place current;
    std::optional<Place> previous;
    std::size_t subshell_until = 0;  // a cd before this offset runs in a subshell
    for (const DirectoryChange& change : changes) {
        if (change.offset < subshell_until) continue;
        if (const std::optional<std::size_t> end = subshell_end(script, change.offset)) {
            subshell_until = *end;
            continue;
        }
        const std::string_view operand = trim_quotes(change.operand);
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
    return current.entered &&
           !removes_path_or_parent(script.substr(std::min(current.after, script.size())), current.path);
}

}  // namespace kilnar
