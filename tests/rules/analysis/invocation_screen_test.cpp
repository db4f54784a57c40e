/*
 * Checks InvocationScreen, which turns a text into one bit per screened command the text may
 * invoke, and the shared word pass over names drawn from the checks' tables. Fixed cases pin the
 * bit order, whole-word matching, and the rule that an array assignment makes every bit a
 * candidate. A seeded random test holds candidates_in_run to the screen's own pass, with and
 * without a LintScope.
 */
#include "rules/analysis/invocation_screen.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>

#include "common/random_text.hpp"
#include "rules/analysis/lint_scope.hpp"
#include "rules/analysis/run_script.hpp"
#include "rules/analysis/shell_words.hpp"

namespace kilnar {
namespace {

TEST(InvocationScreen, ArraysAreNotScreenedAndWordsMustMatchWhole) {
    const std::vector<ShellCommand> commands = {ShellCommand("ssh"), ShellCommand("top"), ShellCommand("[["),
                                                ShellCommand("cmd.exe"), ShellCommand("apt-get")};
    const InvocationScreen screen = InvocationScreen::of(commands);
    EXPECT_TRUE(screen.candidates("a=(\n top\n)").all()) << "arrays are masked before the search";
    // With the string's last character as bit 0, "00011" marks ssh and top, the first two
    // commands, and "00100" below marks [[.
    EXPECT_EQ(screen.candidates("echo ssh;top"), InvocationScreen::Bits("00011"));
    // Each name here appears only as part of a longer word, so no bit is set.
    EXPECT_EQ(screen.candidates("htop x-ssh cmd.exe.bak"), InvocationScreen::Bits());
    // The command search blanks an escaped line break after a name.
    EXPECT_EQ(screen.candidates("x; [[\\\n-f y ]]"), InvocationScreen::Bits("00100"));
    EXPECT_TRUE(script_invokes_command("x; [[\\\n-f y ]]", commands[2]));
}

// The shared pass finds the same words as each screen's own pass, on the
// RUN's script and on the texts checks derive from it (the arguments alone, a
// copy with words blanked), inside and outside a scope.
TEST(InvocationScreen, SharedPassOverARunAgreesWithTheScreensOwnPass) {
    // Two screens: one over the first test's names, and one with a name used nowhere else here.
    const std::vector<ShellCommand> shared = {ShellCommand("ssh"), ShellCommand("top"), ShellCommand("[["),
                                              ShellCommand("cmd.exe"), ShellCommand("apt-get")};
    const std::vector<ShellCommand> unshared = {ShellCommand("ssh"), ShellCommand("not-a-shared-name")};
    const InvocationScreen shared_screen = InvocationScreen::of(shared);
    const InvocationScreen unshared_screen = InvocationScreen::of(unshared);
    const std::vector<std::string> pieces = {
        "ssh", "top", "[[", "cmd.exe", "apt-get",           "htop", "x", " ", "\t", "\n", "\v", ";", "&", "|", "(",
        "!",   "\"",  "=(", "\u00A0",  "not-a-shared-name", "-"};
    std::mt19937 random(23);
    for (int round = 0; round < 3000; ++round) {
        std::vector<Instruction> file(1);
        Instruction& run = file[0];
        run.keyword = "RUN";
        // The texts the instruction views.
        const std::string arguments = testing_util::random_text(random, pieces, 0, 10);
        std::string body;
        std::vector<Heredoc> heredocs;
        run.arguments_without_flags = arguments;
        // Every third round the RUN also gets a heredoc, so run_script_text is given a heredoc
        // body too.
        if (round % 3 == 0) {
            body = testing_util::random_text(random, pieces, 0, 6);
            heredocs.resize(1);
            heredocs[0].body = body;
            run.heredocs = heredocs;
        }
        const std::string script = run_script_text(run);
        // A white-space separated word blanked, as the bash check masks `bash -c` arguments.
        std::string blanked = script;
        // Blanks one word chosen by round number, writing spaces over it but keeping line breaks,
        // so the text keeps its length and its lines.
        if (const std::vector<ByteRange> words = quoted_word_ranges(script); !words.empty()) {
            const ByteRange word = words[static_cast<std::size_t>(round) % words.size()];
            for (std::size_t i = word.start; i < word.end; ++i) {
                if (blanked[i] != '\n' && blanked[i] != '\r') blanked[i] = ' ';
            }
        }
        for (const bool scoped : {false, true}) {
            std::optional<LintScope> scope;
            // The scoped pass repeats every check with a LintScope open on the one-instruction
            // file that holds run.
            if (scoped) scope.emplace(file);
            for (const InvocationScreen* screen : {&shared_screen, &unshared_screen}) {
                // On the script itself both routes must give equal bits. On a derived text
                // candidates_in_run may set more, but it must keep every bit the screen's own pass
                // sets.
                EXPECT_EQ(screen->candidates_in_run(run, script), screen->candidates(script)) << "[" << script << "]";
                for (const std::string& text : {std::string(run.arguments_without_flags), blanked}) {
                    const InvocationScreen::Bits own = screen->candidates(text);
                    ASSERT_EQ(screen->candidates_in_run(run, text) & own, own) << "[" << text << "]";
                }
            }
        }
    }
}

TEST(SharedScreenWords, FindsTheSharedNamesBetweenInvocationBytes) {
    const std::span<const std::string> names = shared_screen_names();
    // A name's bit is its index in shared_screen_names, and the case fails when the name is
    // absent.
    const auto bit = [&](std::string_view name) {
        const auto found = std::find(names.begin(), names.end(), name);
        EXPECT_NE(found, names.end()) << name << " is a name a check screens for";
        return static_cast<std::size_t>(found - names.begin());
    };
    // top is found though é follows it, while source in source.sh and cmd in cmd.exe are not. So a
    // dot continues a word, where the bytes of é end one.
    const SharedScreenBits words = shared_screen_words("ssh cmd.exe x;vim|top\u00e9[[ (free x) source.sh");
    for (const std::string_view name : {"ssh", "cmd.exe", "vim", "top", "[[", "free"}) {
        EXPECT_TRUE(words[bit(name)]) << name;
    }
    for (const std::string_view name : {"cmd", "source", "htop", "mount"}) EXPECT_FALSE(words[bit(name)]) << name;
    // A text holding an array assignment sets every bit, as the first test saw for arrays, and an
    // empty text sets none.
    EXPECT_TRUE(shared_screen_words("a=(x)").all());
    EXPECT_TRUE(shared_screen_words("").none());
}

// The names come from the tables of the checks that screen RUN scripts, each
// once.
TEST(SharedScreenWords, NamesAreThoseOfTheChecksTables) {
    const std::span<const std::string> names = shared_screen_names();
    const std::set<std::string> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), names.size());
    for (const std::string_view name : {"powershell", "pwsh.exe", "readarray", "mapfile", "systemctl", "umount"}) {
        EXPECT_TRUE(unique.contains(std::string(name))) << name;
    }
}

}  // namespace
}  // namespace kilnar
