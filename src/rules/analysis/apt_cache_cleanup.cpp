#include "rules/analysis/apt_cache_cleanup.hpp"

#include "rules/analysis/path_removal.hpp"
#include "support/fast_path.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

// True when a command can start at `pos`: at the very start of the text, or
// after ";", "&" or "|" and optional white space.
bool command_starts_at(std::string_view text, std::size_t pos) {
    if (pos == 0) return true;
    while (pos > 0) {
        pos = utf8_prev_boundary(text, pos);
        const char32_t c = decode_utf8(text, pos).code_point;
        if (!is_white_space(c)) return c == ';' || c == '&' || c == '|';
    }
    return false;
}

// True when the script starts bash: "bash" in any case, ending a word, at a
// command start or right after a "/.../" path in the same word that begins at
// one. The same as the pattern (?i)(?:^|[;&|]\s*)(?:/[^\s]*/)?bash(?:\s|$),
// without its rescan of the rest of a word from every separator in the word.
bool starts_bash(std::string_view script) {
    static const Regex bash_word(R"((?i)bash(?:\s|$))");
    for (const RegexMatch& match : bash_word.find_all(script)) {
        const std::size_t bash = match.start;
        if (command_starts_at(script, bash)) return true;
        if (bash < 2 || script[bash - 1] != '/') continue;
        // The path's first "/": walk back through the word from before its last one.
        std::size_t pos = bash - 1;
        while (pos > 0) {
            pos = utf8_prev_boundary(script, pos);
            const char32_t c = decode_utf8(script, pos).code_point;
            if (is_white_space(c)) break;
            if (c == '/' && command_starts_at(script, pos)) return true;
        }
    }
    return false;
}

}  // namespace

bool apt_cache_cleaned(std::string_view script) {
    if (removes_path(script, "/var/lib/apt/lists")) return true;
    if (contains(script, "apt-get")) {
        static const Regex dist_clean(R"(\bapt-get\s+dist-?clean\b)");
        if (dist_clean.is_match(script)) return true;
    }
    // Only bash expands "/var/lib/{apt,dpkg}"; the command using the word is not examined.
    if (!contains(script, "/var/lib/{") || !starts_bash(script)) return false;
    for (const std::string_view word : split_white_space(script)) {
        if (word.starts_with("/var/lib/{") && contains(word, "apt") && contains(word, "}")) return true;
    }
    return false;
}

namespace {

// The plain form: the single bash pattern, then every word of the script.
bool apt_cache_cleaned_by_pattern(std::string_view script) {
    static const Regex dist_clean(R"(\bapt-get\s+dist-?clean\b)");
    static const Regex bash(R"((?i)(?:^|[;&|]\s*)(?:/[^\s]*/)?bash(?:\s|$))");
    if (removes_path(script, "/var/lib/apt/lists") || dist_clean.is_match(script)) return true;
    if (!bash.is_match(script)) return false;
    for (const std::string_view word : split_white_space(script)) {
        if (word.starts_with("/var/lib/{") && contains(word, "apt") && contains(word, "}")) return true;
    }
    return false;
}

const FastPathPair kAptCacheCleanedPair(
    "AptCacheCleaned", FastPathContract::kEqual,
    [] {
        return std::vector<std::string>{"bash",
                                        "BaSh",
                                        "/bin/",
                                        "/var/lib/{apt}",
                                        "/var/lib/{apt,dpkg}",
                                        "rm -rf ",
                                        "-c",
                                        "apt-get dist-clean",
                                        "/var/lib/apt/lists",
                                        "\u180e",
                                        "\u0085"};
    },
    [](std::string_view script) { return apt_cache_cleaned(script); },
    [](std::string_view script) { return apt_cache_cleaned_by_pattern(script); });

}  // namespace

}  // namespace kilnar
