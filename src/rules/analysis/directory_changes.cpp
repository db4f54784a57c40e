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

// The parenthesis depth at each position of a script: parentheses outside
// quotes and unescaped open and close subshells, command substitutions and
// arithmetic alike, and so does "$(" inside double quotes ("$(cd x && pwd)").
// A ")" with nothing open (a `case` pattern) changes nothing.
class ParenthesisDepth {
public:
    explicit ParenthesisDepth(std::string_view script) {
        static constexpr QuoteScanStops stops("()", "()");
        QuoteScan scan;
        std::size_t depth = 0;
        for (std::size_t pos = stops.next(scan, script, 0); pos < script.size();
             pos = stops.next(scan, script, pos + 1)) {
            const char c = script[pos];
            const bool opens = scan.outside_quotes() ? c == '('
                                                     : scan.quote == '"' && !scan.escaped && c == '(' && pos > 0 &&
                                                           script[pos - 1] == '$';
            const bool closes = (scan.outside_quotes() || (scan.quote == '"' && !scan.escaped)) && c == ')' &&
                                depth > 0;
            if (opens || closes) {
                depth += c == '(' ? 1 : -1;
                steps_.emplace_back(pos, depth);
            }
            scan.step(c);
        }
    }

    // The depth just before `offset`.
    std::size_t at(std::size_t offset) const {
        const auto after = std::lower_bound(steps_.begin(), steps_.end(), offset,
                                            [](const auto& step, std::size_t at) { return step.first < at; });
        return after == steps_.begin() ? 0 : std::prev(after)->second;
    }

private:
    std::vector<std::pair<std::size_t, std::size_t>> steps_;  // position of a parenthesis, depth after it
};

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
    const ParenthesisDepth depth(script);
    Place current;
    std::optional<Place> previous;
    for (const DirectoryChange& change : changes) {
        if (depth.at(change.offset) > 0) continue;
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
