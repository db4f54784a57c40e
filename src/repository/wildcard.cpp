/*
 * Expands FILE patterns over the file system after a syntax check. check_syntax reads the pattern
 * as code points and refuses a "**" that is not a whole component, a run of three or more "*", and
 * an unclosed "[" class, reporting a character position. compile_components splits the pattern at
 * "/" into literal names, compiled Globs and Recursive markers. Expander then walks those
 * components depth-first from "/" or ".", listing a directory only for Glob and "**" components,
 * and appends each match in walk order.
 */
#include "repository/wildcard.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <variant>

#include "repository/directory_listing.hpp"
#include "support/files.hpp"
#include "support/glob.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace fs = std::filesystem;

namespace kilnar {

namespace {

constexpr std::string_view recursive_error = "recursive wildcards must form a single path component";
constexpr std::string_view stars_error = "wildcards are either regular `*` or recursive `**`";
constexpr std::string_view range_error = "invalid range pattern";

Error syntax_error(std::size_t position, std::string_view message) {
    return Error(fmt::format("Pattern syntax error near position {}: {}", position, message));
}

// Checks the pattern as the conventional expander reads it; positions count
// characters.
Status check_syntax(std::string_view pattern) {
    // Decoding to code points makes the positions in the error message count characters rather
    // than bytes.
    std::u32string chars;
    for (std::size_t pos = 0; pos < pattern.size();) {
        const DecodedChar decoded = decode_utf8(pattern, pos);
        chars.push_back(decoded.code_point);
        pos += decoded.length;
    }
    const std::size_t n = chars.size();
    // Guards a start beyond the end, which the class checks below can ask for.
    const auto find_close = [&](std::size_t from) { return from < n ? chars.find(U']', from) : std::u32string::npos; };
    std::size_t i = 0;
    while (i < n) {
        if (chars[i] == U'*') {
            const std::size_t start = i;
            while (i < n && chars[i] == U'*') ++i;
            const std::size_t count = i - start;
            // For "***" starting at 0 the reported position is 2, the third star.
            if (count > 2) return syntax_error(start + 2, stars_error);
            if (count == 2) {
                // A "**" must start the pattern or follow "/"; for "a**" the error points at the
                // "a".
                if (start != 0 && chars[start - 1] != U'/') return syntax_error(start - 1, recursive_error);
                // It must also end the pattern or be followed by "/"; for "**x" the error points
                // at the "x".
                if (i < n && chars[i] != U'/') return syntax_error(i, recursive_error);
            }
        } else if (chars[i] == U'[') {
            // The first member after "[" or "[!" is skipped before "]" is searched, so "[]]" and
            // "[!]]" are classes holding "]", while "[]" and "[!]" fail.
            const bool negated = i + 1 < n && chars[i + 1] == U'!';
            const std::size_t close = negated ? (i + 4 <= n ? find_close(i + 3) : std::u32string::npos)
                                              : (i + 3 <= n ? find_close(i + 2) : std::u32string::npos);
            if (close == std::u32string::npos) return syntax_error(i, range_error);
            // Jumping past the class means a "*" inside it, as in "[*]", is not read as a star
            // run.
            i = close + 1;
        } else {
            ++i;
        }
    }
    return {};
}

struct Recursive {};
using Component = std::variant<std::string, Glob, Recursive>;  // literal name, name pattern, "**"

// None when a name pattern cannot be compiled (the syntax check above rules
// that out; such a pattern would match nothing).
std::optional<std::vector<Component>> compile_components(std::string_view pattern) {
    std::vector<Component> components;
    for (const std::string_view piece : split(pattern, '/')) {
        // Empty pieces from "//" or a leading or trailing "/" are dropped; an absolute pattern is
        // recognised from its first character instead.
        if (piece.empty()) continue;
        if (piece == "**") {
            if (components.empty() || !std::holds_alternative<Recursive>(components.back())) {
                components.emplace_back(Recursive{});
            }
        } else if (is_wildcard_pattern(piece)) {
            auto glob = Glob::parse(piece, {.empty_reversed_ranges = true});
            auto* parsed = std::get_if<Glob>(&glob);
            if (parsed == nullptr) return std::nullopt;
            components.emplace_back(std::move(*parsed));
        } else {
            // A piece without "*", "?" or "[" is matched by exact name, without listing its
            // directory.
            components.emplace_back(std::string(piece));
        }
    }
    return components;
}

// The entries of a directory in name order; nothing when it cannot be read.
std::vector<DirectoryEntry> list_entries(const fs::path& dir) {
    std::vector<std::string> ignored;
    Result<std::vector<DirectoryEntry>> entries = list_directory(dir, ignored);
    // An unreadable directory contributes no entries, so nothing below it is matched;
    // list_directory's warnings are discarded.
    return entries.ok() ? std::move(entries).value() : std::vector<DirectoryEntry>{};
}

bool path_exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

class Expander {
public:
    Expander(std::vector<Component> components, bool absolute)
        : components_(std::move(components)), absolute_(absolute) {}

    std::vector<fs::path> run() {
        // Relative walks start at "." but with an empty shown path, so matches come out as "a/b"
        // rather than "./a/b".
        expand(0, absolute_ ? fs::path("/") : fs::path("."), absolute_ ? "/" : "");
        return std::move(matches_);
    }

private:
    // ("", "a") gives "a", ("/", "etc") gives "/etc", ("a", "b") gives "a/b".
    static std::string join(const std::string& shown, std::string_view name) {
        if (shown.empty()) return std::string(name);
        std::string joined = shown == "/" ? std::string() : shown;
        return joined.append("/").append(name);
    }

    // An empty shown path means the starting directory itself matched, as for a relative "**"
    // alone, and is reported as ".".
    void yield(const std::string& shown) { matches_.emplace_back(shown.empty() ? "." : shown); }

    // `dir` is where the file system is read, `shown` the match as reported.
    void expand(std::size_t index, const fs::path& dir, const std::string& shown) {
        if (index == components_.size()) {
            yield(shown);
            return;
        }
        // Only the last component may match a non-directory; every earlier one must be a directory
        // to descend into.
        const bool last = index + 1 == components_.size();
        const Component& component = components_[index];
        if (const auto* name = std::get_if<std::string>(&component)) {
            const fs::path next = dir / *name;
            // A literal costs one existence or directory check instead of a listing.
            if (last ? path_exists(next) : is_directory_at(next)) expand(index + 1, next, join(shown, *name));
        } else if (const auto* glob = std::get_if<Glob>(&component)) {
            for (const DirectoryEntry& entry : list_entries(dir)) {
                if (!glob->matches(entry.name)) continue;
                const fs::path next = dir / entry.name;
                if (last || is_directory_at(next)) expand(index + 1, next, join(shown, entry.name));
            }
        } else {
            // "**": this directory, then every directory below it; links to
            // directories are not followed, so a link cycle ends.
            expand(index + 1, dir, shown);
            for (const DirectoryEntry& entry : list_entries(dir)) {
                // The index stays on "**" so it can span further levels; only entries typed
                // Directory are entered, so links to directories are not.
                if (entry.type == EntryType::Directory) expand(index, dir / entry.name, join(shown, entry.name));
            }
        }
    }

    std::vector<Component> components_;
    bool absolute_;
    std::vector<fs::path> matches_;
};

}  // namespace

bool is_wildcard_pattern(std::string_view text) { return text.find_first_of("*?[") != std::string_view::npos; }

Result<std::vector<fs::path>> expand_wildcard(std::string_view pattern) {
    if (Status status = check_syntax(pattern); !status.ok()) return std::move(status).error();
    auto components = compile_components(pattern);
    // A name pattern that fails to compile gives no matches rather than an error.
    if (!components) return std::vector<fs::path>{};
    // Only a leading "/" makes the walk start at the root.
    const bool absolute = !pattern.empty() && pattern.front() == '/';
    return Expander(std::move(*components), absolute).run();
}

}  // namespace kilnar
