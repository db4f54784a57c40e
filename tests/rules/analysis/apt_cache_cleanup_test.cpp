/*
 * Table test of apt_cache_cleaned, which is true when a script removes the apt lists directory,
 * quoted or not, or runs "apt-get dist-clean" or "distclean". It is also true when a Bash command
 * removes a brace list that yields /var/lib/apt. The name "bash" is matched without regard to
 * case, but "apt-get" is not. "sh" and "mybash" do not count. Only U+0085, not U+180E, ends the
 * preceding word.
 */
#include "rules/analysis/apt_cache_cleanup.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kilnar
