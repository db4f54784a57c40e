/*
 * Checks three things on a RUN. run_script_text appends each here-document body to the flag-free
 * arguments after a line feed, and run_script_holds searches that text. RunScriptView views the
 * arguments when there are no here-documents and otherwise keeps its own joined copy, whose words
 * lasting_view maps back into the instruction's strings.
 */
#include "rules/analysis/run_script.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kilnar {
namespace {

TEST(RunScriptText, AppendsHeredocBodiesAfterLineFeeds) {
    Instruction run;
    run.keyword = "RUN";
    run.arguments_without_flags = "cat <<A <<B";
    std::vector<Heredoc> heredocs(2);
    heredocs[0].body = "one\n";
    heredocs[1].body = "two\n";
    run.heredocs = heredocs;
    // The text is "cat <<A <<B", then "\n" and "one\n", then "\n" and "two\n". The blank line
    // comes from the first body's own line feed.
    EXPECT_EQ(run_script_text(run), "cat <<A <<B\none\n\ntwo\n");
    EXPECT_TRUE(run_script_holds(run, "<<B"));
    EXPECT_TRUE(run_script_holds(run, "two"));
    EXPECT_FALSE(run_script_holds(run, "three"));
    run.heredocs = {};
    EXPECT_EQ(run_script_text(run), "cat <<A <<B");
}

TEST(RunScriptView, ViewsTheArgumentsUnlessHeredocsAreJoined) {
    Instruction run;
    run.keyword = "RUN";
    run.arguments_without_flags = "cat <<A";
    const RunScriptView plain(run);
    EXPECT_EQ(plain.text(), "cat <<A");
    EXPECT_EQ(plain.text().data(), run.arguments_without_flags.data()) << "no copy without here-documents";
    std::vector<Heredoc> heredocs(1);
    heredocs[0].body = "one\n";
    run.heredocs = heredocs;
    const RunScriptView joined(run);
    EXPECT_EQ(joined.text(), run_script_text(run));
    const RunScriptView copy = joined;
    EXPECT_EQ(copy.text(), "cat <<A\none\n") << "a copy views its own text";
    // A word of the joined text, as a view into the instruction's own texts.
    // (Offsets, not pointers, are compared where the word is absent: a
    // pointer moved by npos is undefined.)
    const auto views_word_of = [](std::string_view lasting, std::string_view text, std::string_view word) {
        const std::size_t at = text.find(word);
        return at != std::string_view::npos && lasting.data() == text.data() + at;
    };
    for (const std::string_view word : {"cat", "<<A", "one"}) {
        // lasting_view maps a piece of the joined copy to the same bytes in
        // arguments_without_flags or in a body, and the check below compares addresses.
        const std::string_view lasting =
            joined.lasting_view(joined.text().substr(joined.text().find(word), word.size()));
        EXPECT_EQ(lasting, word);
        EXPECT_TRUE(views_word_of(lasting, run.arguments_without_flags, word) ||
                    views_word_of(lasting, heredocs[0].body, word))
            << word;
    }
}

}  // namespace
}  // namespace kilnar
