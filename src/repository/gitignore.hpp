#pragma once
// A matcher for gitignore-syntax files (.gitignore, .ignore, the git exclude
// files and build-context ignore files). Paths are asked about relative to
// the directory the patterns belong to, with "/" between components.
//
// Pattern rules: blank lines and "#" comments do nothing; "\" escapes the
// next character; trailing blanks are dropped unless escaped; "!" re-includes;
// a trailing "/" restricts a pattern to directories; a pattern with a "/" at
// its start or in its middle is anchored to the root, any other pattern
// matches a name at any depth; "*" and "?" stay within one component;
// "[...]" classes allow ranges, "!" or "^" negation and [:alpha:]-style
// names; "**/" at the start, "/**/" in the middle and "/**" at the end cross
// directories, other "**" act as "*". The last matching pattern decides.
// Matching is case-sensitive.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"

namespace kilnar {

enum class IgnoreDecision : std::uint8_t { None, Ignore, Include };

class GitignoreMatcher {
public:
    GitignoreMatcher();
    ~GitignoreMatcher();
    GitignoreMatcher(GitignoreMatcher&&) noexcept;
    GitignoreMatcher& operator=(GitignoreMatcher&&) noexcept;

    // One line of an ignore file. A pattern that cannot be used (an
    // unclosed class, a trailing lone backslash) is passed over.
    void add_line(std::string_view line);
    // A whole file's text: lines end at line feeds (a carriage return before
    // one is dropped); a leading byte order mark is skipped.
    void add_text(std::string_view text);
    // Reads and adds a file; the error is the operating system's message.
    Status add_file(const std::filesystem::path& file);

    bool empty() const;

    // The decision of the last pattern that matches the path itself.
    IgnoreDecision decide(std::string_view relative_path, bool is_dir) const;
    // The decision for the path, or failing one, for the nearest of its
    // parent directories that has one.
    IgnoreDecision decide_path_or_parents(std::string_view relative_path, bool is_dir) const;

private:
    struct Pattern;
    std::vector<Pattern> patterns_;
};

}  // namespace kilnar
