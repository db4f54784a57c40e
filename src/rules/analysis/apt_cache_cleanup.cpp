/*
 * Answers, for a whole RUN script at once, whether it clears apt's package lists, using
 * path-removal and regex tests rather than a full shell parse.
 */
#include "rules/analysis/apt_cache_cleanup.hpp"

#include "rules/analysis/path_removal.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"

namespace kilnar {

bool apt_cache_cleaned(std::string_view script) {
    static const Regex dist_clean(R"(\bapt-get\s+dist-?clean\b)");
    // Only bash expands "/var/lib/{apt,dpkg}"; the command using the word is not examined.
    static const Regex bash(R"((?i)(?:^|[;&|]\s*)(?:/[^\s]*/)?bash(?:\s|$))");
    // Either direct test settles it; the brace-word search below runs only when bash stands at a
    // command start.
    if (removes_path(script, "/var/lib/apt/lists") || dist_clean.is_match(script)) return true;
    if (!bash.is_match(script)) return false;
    for (const std::string_view word : split_white_space(script)) {
        if (word.starts_with("/var/lib/{") && contains(word, "apt") && contains(word, "}")) return true;
    }
    return false;
}

}  // namespace kilnar
