/*
 * Checks QuotedTextCursor::inert_at, which tells whether a position lies in quoted text that runs
 * nothing. Quoted text counts as runnable only as the command string after a shell's -c option.
 * That includes combined flags such as -xec and the "-c" element of a JSON array. Comments and
 * escaped quotes open no quote.
 */
#include "rules/analysis/quoted_text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "support/text.hpp"

namespace kilnar {
namespace {

TEST(QuotedTextCursor, QuotedTextRunsNothingButAShellsCommandString) {
    struct Case {
        std::string_view script;
        bool inert;  // at "pip install"
    };
    // The inert "-c" rows show that the option must be written as -c, must belong to a shell, and
    // must take a quoted word of its own.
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
    // The four hits, in order: in echo's single quotes, bare, in the sh -c string, and in echo's
    // double quotes.
    EXPECT_EQ(inert, (std::vector<bool>{true, false, false, true}));
}

}  // namespace
}  // namespace kilnar
