// The manual page: groff reads it without a warning, and the page as a
// reader sees it names everything the command definition declares.
#include <gtest/gtest.h>

#include "cli/cli.hpp"
#include "common/temp_dir.hpp"
#include "support/process.hpp"
#include "support/text.hpp"

namespace kilnar {
namespace {

struct Groff {
    int status = -1;
    std::string output;
    std::string errors;
};

Groff run_groff(const std::string& page, std::vector<std::string> options) {
    testing::TempDir dir;
    const auto file = dir.write("kilnar.1", page);
    ProcessRequest request;
    request.argv = {"groff", "-man", "-ww"};
    request.argv.insert(request.argv.end(), options.begin(), options.end());
    request.argv.push_back(file.string());
    // grotty's plain text: no escape sequences, no overstriking.
    request.environment = {{"GROFF_NO_SGR", "1"}, {"LC_ALL", "C.UTF-8"}};
    auto result = run_process(request);
    if (!result) {
        ADD_FAILURE() << "groff cannot run: " << result.error().message();
        return {};
    }
    return {result->exit_code, result->output, result->errors};
}

// The page as `man` shows it, without bold and underlining.
std::string rendered_page(const CommandSpec& root) {
    const Groff groff = run_groff(man_page(root), {"-Tutf8", "-P-bcou"});
    EXPECT_EQ(groff.status, 0) << groff.errors;
    EXPECT_EQ(groff.errors, "");
    return groff.output;
}

TEST(ManPage, GroffReadsItWithoutWarnings) {
    const Groff groff = run_groff(man_page(cli_command()), {"-z"});
    EXPECT_EQ(groff.status, 0);
    EXPECT_EQ(groff.errors, "");
}

// Walks the definition: every option by each of its names, every value of
// a closed list short enough to show, every command under its full name;
// never the hidden alias.
void expect_named(const CommandSpec& command, const std::string& path, const std::string& page) {
    EXPECT_TRUE(contains(page, path)) << path;
    for (const ArgSpec& arg : command.args) {
        if (!arg.long_name.empty()) {
            EXPECT_TRUE(contains(page, "--" + arg.long_name)) << path << " --" << arg.long_name;
        }
        if (arg.short_name != 0) {
            EXPECT_TRUE(contains(page, std::string("-") + arg.short_name + ", --")) << path << " -" << arg.short_name;
        }
        if (arg.takes_value()) {
            EXPECT_TRUE(contains(page, arg.value_name)) << path << " " << arg.value_name;
        }
        for (const std::string& value : arg.possible_values) {
            if (arg.values_unlisted) break;  // the rule identifiers: --list-rules shows them
            EXPECT_TRUE(contains(page, value)) << path << " " << value;
        }
        if (!arg.hidden_alias.empty()) {
            EXPECT_FALSE(contains(page, arg.hidden_alias)) << arg.hidden_alias;
        }
    }
    for (const CommandSpec& sub : command.subcommands) expect_named(sub, path + " " + sub.name, page);
    if (!command.subcommands.empty()) {
        EXPECT_TRUE(contains(page, path + " help [COMMAND]...")) << path;
    }
}

TEST(ManPage, NamesEveryCommandOptionAndValue) {
    const CommandSpec root = cli_command();
    const std::string page = rendered_page(root);
    expect_named(root, "kilnar", page);
    EXPECT_TRUE(contains(page, "-h, --help"));
    EXPECT_TRUE(contains(page, "-V, --version"));
    EXPECT_TRUE(contains(page, "kilnar " + root.version));
    ASSERT_FALSE(root.exit_statuses.empty());
    for (const auto* entries : {&root.exit_statuses, &root.environment, &root.files}) {
        for (const ManualEntry& entry : *entries) EXPECT_TRUE(contains(page, entry.term)) << entry.term;
    }
    // Relations between options are stated where they apply.
    EXPECT_TRUE(contains(page, "Requires --baseline."));
    EXPECT_TRUE(contains(page, "Cannot be combined with --write-baseline."));
}

// Texts of the definition reach the page as written: roff's own characters,
// non-ASCII characters and an example block that keeps its lines.
TEST(ManPage, KeepsTextsAsWritten) {
    CommandSpec root;
    root.name = "tool";
    root.about = "Short";
    root.long_about = "Back\\slash and an em dash \u2014 here; comma-separated.\n\nExample:\n\n  a = 1\n  bb  = 2";
    ArgSpec arg;
    arg.id = arg.long_name = "mode";
    arg.value_name = "MODE";
    arg.help = ".starts with a dot, 'quoted'";
    root.args.push_back(arg);
    root.files = {{"'quoted'", "A file"}};
    const std::string page = rendered_page(root);
    EXPECT_TRUE(contains(page, "Back\\slash and an em dash \u2014 here; comma-separated.")) << page;
    // The example keeps its lines and blanks, indented under the paragraph.
    EXPECT_TRUE(contains(page, "    a = 1\n") && contains(page, "    bb  = 2\n")) << page;
    EXPECT_TRUE(contains(page, ".starts with a dot, 'quoted'")) << page;
    EXPECT_TRUE(contains(page, "'quoted'\n")) << page;
}

}  // namespace
}  // namespace kilnar
