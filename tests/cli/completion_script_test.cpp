// Completion scripts: golden files of the three scripts, coverage of the
// whole command definition, and real bash, zsh and fish asked to complete
// subcommands, options and option values with each script loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cli/cli.hpp"
#include "common/temp_dir.hpp"
#include "rules/catalogue.hpp"
#include "support/process.hpp"
#include "support/text.hpp"

namespace kilnar {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = KILNAR_SOURCE_DIR;
const fs::path kDrivers = kSourceDir / "tests/cli/completion";

struct ShellCase {
    CompletionShell shell;
    std::string name;
};
const ShellCase kShells[] = {
    {CompletionShell::Bash, "bash"}, {CompletionShell::Zsh, "zsh"}, {CompletionShell::Fish, "fish"}};

std::string script_for(CompletionShell shell) { return completion_script(cli_command(), "kilnar", shell); }

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(CompletionScript, MatchesTheGoldenFiles) {
    for (const ShellCase& shell : kShells) {
        const fs::path golden = kSourceDir / "tests/cli/expected" / ("completion." + shell.name);
        const std::string script = script_for(shell.shell);
        if (std::getenv("KILNAR_UPDATE_E2E") != nullptr) {
            fs::create_directories(golden.parent_path());
            std::ofstream(golden, std::ios::binary) << script;
            continue;
        }
        EXPECT_EQ(script, read_all(golden)) << shell.name;
    }
}

// Every command, option, value name and value of the definition reaches
// every script; the hidden alias is understood but never offered as an option.
void expect_covered(const CommandSpec& command, const std::string& script, const std::string& shell) {
    for (const ArgSpec& arg : command.args) {
        if (!arg.long_name.empty()) {
            const std::string spelled = shell == "fish" ? "-l " + arg.long_name : "--" + arg.long_name;
            EXPECT_TRUE(contains(script, spelled)) << shell << ": " << arg.long_name;
        }
        for (const std::string& value : arg.possible_values) {
            EXPECT_TRUE(contains(script, value)) << shell << ": " << value;
        }
        // zsh shows the value names of options and closed lists (file names
        // are their own hint); fish those of closed lists, beside each value.
        const bool names_value = (shell == "zsh" && (!arg.positional() || !arg.possible_values.empty())) ||
                                 (shell == "fish" && !arg.possible_values.empty());
        if (names_value && arg.takes_value()) {
            EXPECT_TRUE(contains(script, arg.value_name)) << shell << ": " << arg.value_name;
        }
    }
    for (const CommandSpec& sub : command.subcommands) {
        EXPECT_TRUE(contains(script, "'" + sub.name + "'") || contains(script, ":" + sub.name + "'"))
            << shell << ": " << sub.name;
        expect_covered(sub, script, shell);
    }
}

TEST(CompletionScript, CoversTheWholeDefinition) {
    const CommandSpec root = cli_command();
    for (const ShellCase& shell : kShells) {
        const std::string script = script_for(shell.shell);
        expect_covered(root, script, shell.name);
        EXPECT_FALSE(contains(script, "-l check-dockerignore")) << shell.name;
        EXPECT_FALSE(contains(script, "--check-dockerignore:")) << shell.name;
        EXPECT_FALSE(contains(script, "--check-dockerignore --")) << shell.name;
    }
}

// --- real shells ------------------------------------------------------------------

// A directory with two files for file-name completion, and the script.
class ShellWorkspace {
public:
    explicit ShellWorkspace(const ShellCase& shell) : shell_(shell) {
        dir_.write("Dockerfile", "FROM scratch\n");
        dir_.write("kilnar.toml", "");
        script_ = dir_.write("completion." + shell.name, script_for(shell.shell));
    }

    // The candidates the shell offers for `line` (the cursor at its end).
    std::vector<std::string> complete(const std::string& line) const {
        ProcessRequest request;
        // Each shell run is bounded in time; a hang fails the case.
        request.argv = {"timeout", "30"};
        if (shell_.name == "bash") {
            request.argv.insert(request.argv.end(), {"bash", "--norc", "--noprofile",
                                                     (kDrivers / "bash_complete.sh").string(), script_.string()});
            for (std::string_view word : split(line, ' ')) request.argv.emplace_back(word);
        } else if (shell_.name == "zsh") {
            request.argv.insert(request.argv.end(),
                                {"zsh", "-f", (kDrivers / "zsh_complete.zsh").string(), script_.string(), line});
        } else {
            request.argv.insert(
                request.argv.end(),
                {"fish", "--no-config", "-c", "source $argv[1]; and complete -C $argv[2]", script_.string(), line});
        }
        request.working_dir = dir_.path();
        request.environment = {{"HOME", dir_.path().string()},
                               {"XDG_CONFIG_HOME", std::nullopt},
                               {"ZDOTDIR", dir_.path().string()},
                               {"TERM", "dumb"}};
        auto result = run_process(request);
        if (!result) {
            ADD_FAILURE() << shell_.name << " cannot run: " << result.error().message();
            return {};
        }
        EXPECT_EQ(result->exit_code, 0) << shell_.name << " on '" << line << "': " << result->errors;
        EXPECT_EQ(result->errors, "") << shell_.name << " on '" << line << "'";
        std::vector<std::string> candidates;
        for (std::string_view row : split(result->output, '\n')) {
            // fish adds "<TAB>description"; zsh's pseudo-terminal a carriage return.
            row = row.substr(0, row.find('\t'));
            if (row.ends_with('\r')) row.remove_suffix(1);
            if (!row.empty()) candidates.emplace_back(row);
        }
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        return candidates;
    }

private:
    const ShellCase& shell_;
    testing::TempDir dir_;
    fs::path script_;
};

using Words = std::vector<std::string>;

struct CompletionCase {
    std::string line;
    Words expected;  // sorted
};

const CompletionCase kCases[] = {
    // A subcommand.
    {"kilnar mes", {"messages"}},
    {"kilnar messages ", {"dump", "help", "init", "show", "validate"}},
    // An option, of the root and of a subcommand.
    {"kilnar --form", {"--format"}},
    {"kilnar messages dump --a", {"--all"}},
    // Option values: a closed list, the positional shell list, file names.
    {"kilnar --format ", {"checkstyle", "compact", "github", "gitlab", "json", "junit", "sarif", "terminal"}},
    {"kilnar -s w", {"warning"}},
    {"kilnar --color ", {"always", "auto", "never"}},
    {"kilnar completion ", {"bash", "fish", "zsh"}},
    // Free-text options with a fixed list to offer.
    {"kilnar --preset p", {"performance", "production"}},
    {"kilnar --skip-category s", {"security", "supply-chain"}},
    {"kilnar --config ", {"Dockerfile", "kilnar.toml"}},
    {"kilnar init --from-hadolint ", {"Dockerfile", "kilnar.toml"}},
    // The value of --config is not a subcommand; after a file, "init" is a file.
    {"kilnar --config init ",
     {"Dockerfile", "completion", "help", "init", "kilnar.toml", "messages", "rule", "server"}},
    {"kilnar Dockerfile ini", {}},
    {"kilnar help messages ", {"dump", "init", "show", "validate"}},
};

// "--option=value": bash splits it into three words, zsh offers the value
// after the "=", fish the whole word.
CompletionCase equals_case(const ShellCase& shell) {
    if (shell.name == "bash") return {"kilnar --engine = p", {"podman"}};
    if (shell.name == "zsh") return {"kilnar --engine=p", {"podman"}};
    return {"kilnar --engine=p", {"--engine=podman"}};
}

// Rule ids come from the catalogue, whatever rows it has grown.
CompletionCase rule_id_case(const std::string& words) {
    CompletionCase test{words + " DF08", {}};
    for (const Rule& rule : rule_catalogue()) {
        if (rule.id.starts_with("DF08")) test.expected.emplace_back(rule.id);
    }
    std::sort(test.expected.begin(), test.expected.end());
    return test;
}

void expect_cases(const ShellCase& shell) {
    ShellWorkspace workspace(shell);
    std::vector<CompletionCase> cases(std::begin(kCases), std::end(kCases));
    cases.push_back(equals_case(shell));
    for (const char* words : {"kilnar rule", "kilnar --skip", "kilnar --only"}) cases.push_back(rule_id_case(words));
    for (const CompletionCase& test : cases) {
        std::vector<std::string> candidates = workspace.complete(test.line);
        // The script file itself lies in the directory too.
        std::erase(candidates, "completion." + shell.name);
        EXPECT_EQ(candidates, test.expected) << shell.name << " on '" << test.line << "'";
    }
}

TEST(CompletionScript, BashCompletes) { expect_cases(kShells[0]); }
TEST(CompletionScript, ZshCompletes) { expect_cases(kShells[1]); }
TEST(CompletionScript, FishCompletes) { expect_cases(kShells[2]); }

}  // namespace
}  // namespace kilnar
