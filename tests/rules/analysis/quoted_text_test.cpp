#include "rules/analysis/quoted_text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "common/random_text.hpp"
#include "support/text.hpp"

namespace kilnar {
namespace {

TEST(QuotedTextCursor, QuotedTextRunsNothingButAShellsCommandString) {
    struct Case {
        std::string_view script;
        bool inert;  // at "pip install"
    };
    const Case cases[] = {
        {"pip install x", false},
        {"echo \"checking pip install ...\"", true},
        {"Write-Host 'Verifying pip install ...'", true},
        {"echo \"a\" pip install x", false},
        {"echo it\\'s; pip install x", false},  // an escaped quote opens nothing
        {"sh -c \"pip install x\"", false},
        {"bash -lc 'set -e; pip install x'", false},
        {"/bin/bash -o pipefail -c \"pip install x\"", false},
        {"sudo -u app sh -xec 'pip install x'", false},
        {"[\"/bin/sh\", \"-c\", \"pip install x\"]", false},
        {"[\"sh\",\"-c\",\"pip install x\"]", false},
        {"su app -c \"pip install x\"", true},  // not a shell
        {"echo -c \"pip install x\"", true},
        {"sh --c \"pip install x\"", true},
        {"bash -c x\"pip install x\"", true},  // the quote begins no word
        {"sh -c \"a\" && echo \"pip install\"", true},
        {"# don't\npip install x", false},  // a comment opens no quote
        {"make # it's done\npip install x", false},
        {"echo x#'\npip install x'", true},  // "#" inside a word starts no comment
    };
    for (const Case& c : cases) {
        QuotedTextCursor cursor(c.script);
        EXPECT_EQ(cursor.inert_at(c.script.find("pip install")), c.inert) << c.script;
    }

    // Positions asked for in order, on one cursor.
    const std::string_view script =
        "echo 'pip install' && pip install a && sh -c \"pip install b\"; echo \"pip install\"";
    QuotedTextCursor cursor(script);
    std::vector<bool> inert;
    for (std::size_t at = script.find("pip install"); at != std::string_view::npos;
         at = script.find("pip install", at + 1)) {
        inert.push_back(cursor.inert_at(at));
    }
    EXPECT_EQ(inert, (std::vector<bool>{true, false, false, true}));
}

// The cursor steps over the bytes that cannot change its state and keeps
// its place between positions; this reference reads every byte from the
// start for each position.
bool reference_inert_at(std::string_view script, std::size_t position) {
    const auto separator = [](char c) { return c == '&' || c == ';' || c == '|'; };
    QuoteScan scan;
    std::size_t command_start = 0;
    std::size_t quote_start = 0;
    for (std::size_t i = 0; i < position; ++i) {
        const char c = script[i];
        if (scan.outside_quotes()) {
            if (separator(c) || c == '\n' || c == '(') {
                command_start = i + 1;
            } else if (c == '#' && (i == 0 || is_ascii_white_space(script[i - 1]) || separator(script[i - 1]))) {
                const std::size_t feed = script.find('\n', i);
                if (feed == std::string_view::npos || position < feed) return false;
                i = feed - 1;
                continue;
            }
        }
        const char before = scan.quote;
        scan.step(c);
        if (before == 0 && scan.quote != 0) quote_start = i;
    }
    if (scan.quote == 0) return false;
    // A -c command string: the words before the quote, split at blanks,
    // quotes, brackets and commas, end in a -c cluster after a shell's name.
    const std::string_view before = script.substr(command_start, quote_start - command_start);
    const std::string_view cuts = " \t\n\v\f\r\"',[]";
    if (before.empty() || cuts.find(before.back()) == std::string_view::npos) return true;
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < before.size();) {
        const std::size_t start = before.find_first_not_of(cuts, i);
        if (start == std::string_view::npos) break;
        const std::size_t end = std::min(before.find_first_of(cuts, start), before.size());
        words.push_back(before.substr(start, end - start));
        i = end;
    }
    if (words.empty()) return true;
    const std::string_view option = words.back();
    if (option.size() < 2 || option[0] != '-' || option[1] == '-' || option.find('c') == std::string_view::npos ||
        !std::all_of(option.begin() + 1, option.end(), is_ascii_letter)) {
        return true;
    }
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        const std::string_view name =
            words[i].substr(words[i].rfind('/') == std::string_view::npos ? 0 : words[i].rfind('/') + 1);
        for (const std::string_view shell : {"sh", "bash", "ash", "dash", "zsh", "ksh", "fish"}) {
            if (name == shell) return false;
        }
    }
    return true;
}

TEST(QuotedTextCursor, AgreesWithAByteByByteScanOnGeneratedScripts) {
    const std::vector<std::string> pieces = {
        "pip install ", "x",    " ",    "\t",    "'",         "\"",       "\\",  "\\'",
        "&&",           ";",    "|",    "\n",    "(",         "#",        "sh ", "/bin/bash ",
        "-c ",          "-lc ", "--c ", "echo ", "[\"sh\", ", "\"-c\", ", ",",   "\u00e9"};
    std::mt19937 random(31);
    int inert = 0;
    for (int round = 0; round < 4000; ++round) {
        const std::string script = testing_util::random_text(random, pieces, 0, 20);
        QuotedTextCursor cursor(script);
        for (std::size_t position = 0; position <= script.size(); position += 1 + random() % 3) {
            const bool expected = reference_inert_at(script, position);
            ASSERT_EQ(cursor.inert_at(position), expected) << "[" << script << "] at " << position;
            inert += expected ? 1 : 0;
        }
    }
    EXPECT_GT(inert, 1000);
}

}  // namespace
}  // namespace kilnar
