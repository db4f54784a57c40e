#include "rules/analysis/apt_cache_cleanup.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "rules/analysis/path_removal.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"

namespace kilnar {
namespace {

TEST(AptCacheCleaned, RemovalDistCleanAndBashBraceExpansion) {
    const std::pair<const char*, bool> cases[] = {
        {"apt-get install x && rm -rf /var/lib/apt/lists/*", true},
        {"rm -rf '/var/lib/apt/lists'", true},
        {"apt-get dist-clean", true},
        {"apt-get  distclean", true},
        {"bash -c 'rm -rf /var/lib/{apt,dpkg}'", true},
        {"set -e; /bin/bash -c 'rm -rf /var/lib/{apt,dpkg,cache,log}/'", true},
        {"BASH -c 'rm -rf /var/lib/{apt,dpkg}'", true},
        {"apt-get clean", false},
        {"apt-get dist-cleaner", false},
        {"APT-GET DIST-CLEAN", false},
        {"sh -c 'rm -rf /var/lib/{apt,dpkg}'", false},
        {"bash -c 'rm -rf /var/lib/{dpkg,cache}'", false},
        {"mybash -c 'rm -rf /var/lib/{apt,dpkg}'", false},
        // U+180E MONGOLIAN VOWEL SEPARATOR is no white space; U+0085 is.
        {";\u180e"
         "bash -c 'rm -rf /var/lib/{apt,dpkg}'",
         false},
        {"/a\u180e/bash -c 'rm -rf /var/lib/{apt,dpkg}'", true},
        {";\u0085"
         "bash -c 'rm -rf /var/lib/{apt,dpkg}'",
         true},
        {"rm -rf /var/lib/apt/listsX", false},
        {"", false},
    };
    for (const auto& [script, cleaned] : cases) EXPECT_EQ(apt_cache_cleaned(script), cleaned) << script;
}

// The cleanup test written with the single bash pattern, which rescans the
// rest of a word from every separator in it.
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

TEST(AptCacheCleaned, AgreesWithTheSinglePatternOnGeneratedScripts) {
    const std::string_view pieces[] = {
        ";",      "&",      "|",      " ",      "\t", "\n", "/", "bash", "BaSh", "x", "/bin/", "/var/lib/{apt}",
        "\u00a0", "\u017f", "\u180e", "\u0085", "rm", "-c", "a"};
    std::mt19937 random(20240601);
    for (int i = 0; i < 30000; ++i) {
        std::string script;
        const std::size_t length = 1 + random() % 10;
        for (std::size_t piece = 0; piece < length; ++piece) script += pieces[random() % std::size(pieces)];
        ASSERT_EQ(apt_cache_cleaned(script), apt_cache_cleaned_by_pattern(script)) << testing::PrintToString(script);
    }
}

}  // namespace
}  // namespace kilnar
