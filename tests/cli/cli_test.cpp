/*
 * Tests the command-line parser through parse_cli, cli_color_choice and cli_command. Each test
 * builds an argument vector whose first word stands for the program, then checks either the Cli
 * fields or the ParseExit: its status, its stream and its text. The second argument to parse_cli
 * chooses whether texts carry ANSI styling. Texts are compared after strip_styles removes the SGR
 * sequences, so one expected string serves both the styled and the plain output.
 */
#include "cli/cli.hpp"

#include <gtest/gtest.h>

#include "support/text.hpp"

namespace kilnar {
namespace {

// The first word is a program path, in the place of argv[0]; the words given follow it.
std::vector<std::string> argv_of(std::initializer_list<std::string> words) {
    std::vector<std::string> args = {"/usr/local/bin/kilnar"};
    args.insert(args.end(), words);
    return args;
}

// On an unexpected exit it records a failure with the exit's status and text, then returns a
// default Cli so the test can go on.
Cli parse_ok(std::initializer_list<std::string> words) {
    auto result = parse_cli(argv_of(words));
    if (auto* exit = std::get_if<ParseExit>(&result)) {
        ADD_FAILURE() << "unexpected exit " << exit->status << ":\n" << exit->text;
        return Cli{};
    }
    return std::get<Cli>(result);
}

// The mirror of parse_ok: a successful parse is the failure here, and an empty ParseExit is
// returned.
ParseExit parse_exit(std::initializer_list<std::string> words) {
    auto result = parse_cli(argv_of(words));
    if (auto* exit = std::get_if<ParseExit>(&result)) return *exit;
    ADD_FAILURE() << "the command line parsed";
    return {};
}

// The text without its ANSI SGR sequences.
std::string strip_styles(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An ESC followed by '[' starts an SGR sequence, which ends at the next 'm'. With
        // "\x1b[1;31mX", i jumps to the 'm' at index 6, the loop's ++i moves to 7, and only 'X' is
        // kept.
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            i = text.find('m', i);
            continue;
        }
        out += text[i];
    }
    return out;
}

// How often `word` stands in `line` as a whole word.
std::size_t word_count(std::string_view line, std::string_view word) {
    std::size_t count = 0;
    std::string current;
    // The appended blank flushes the last word, so a word ending the line is counted.
    for (const char c : std::string(line) + ' ') {
        // Hyphens and underscores join words, so "auto" is not counted inside "auto-x", nor "no"
        // inside "no-gribe".
        if (is_ascii_alphanumeric(c) || c == '-' || c == '_') {
            current += c;
        } else {
            // The comparison adds 1 for each match and 0 otherwise.
            count += current == word;
            current.clear();
        }
    }
    return count;
}

TEST(Cli, NoArgumentsGivesDefaults) {
    // No words at all must leave every optional field unset and every list empty.
    // check_dockerignore is the one flag that defaults to true.
    const Cli cli = parse_ok({});
    EXPECT_TRUE(cli.files.empty());
    EXPECT_FALSE(cli.config || cli.messages || cli.preset || cli.format || cli.min_severity || cli.fail_on ||
                 cli.engine || cli.shellcheck || cli.cache_dir || cli.baseline);
    EXPECT_TRUE(cli.category.empty() && cli.skip_category.empty() && cli.skip.empty() && cli.only.empty());
    EXPECT_FALSE(cli.no_gribe || cli.no_fail || cli.no_cache || cli.write_baseline || cli.only_new || cli.list_rules);
    EXPECT_TRUE(cli.check_dockerignore);
    EXPECT_FALSE(cli.command);
}

TEST(Cli, EveryOptionReachesItsField) {
    // Mixes every value form: a separate word, "=value" and a letter joined to its value
    // ("-fjson"). It also gives "--category" twice, repeats "--only" with the same rule, and puts
    // files before, among and after the options.
    const Cli cli = parse_ok({"a",
                              "--config",
                              "k.toml",
                              "--messages=m.yaml",
                              "--preset",
                              "strict",
                              "--category",
                              "security,reliability",
                              "--category",
                              "performance",
                              "--skip-category",
                              "x",
                              "-fjson",
                              "-s",
                              "warning",
                              "--fail-on=info",
                              "--skip",
                              "df001,DF002",
                              "--only",
                              "DF003",
                              "--only",
                              "DF003",
                              "--no-gribe",
                              "--stdin-filename",
                              "app/Dockerfile",
                              "--check-dockerignore",
                              "false",
                              "--engine",
                              "podman",
                              "--shellcheck",
                              "auto",
                              "--cache-dir",
                              "c",
                              "--no-cache",
                              "--no-fail",
                              "--baseline",
                              "b.json",
                              "--write-baseline",
                              "--list-rules",
                              "-",
                              "b"});
    // Files keep their command-line order, and "-" among them is a file, not an option.
    EXPECT_EQ(cli.files, (std::vector<std::string>{"a", "-", "b"}));
    EXPECT_EQ(cli.config, std::filesystem::path("k.toml"));
    EXPECT_EQ(cli.messages, std::filesystem::path("m.yaml"));
    EXPECT_EQ(cli.preset, "strict");
    // Repeated options append, and each value is split at commas.
    EXPECT_EQ(cli.category, (std::vector<std::string>{"security", "reliability", "performance"}));
    EXPECT_EQ(cli.skip_category, std::vector<std::string>{"x"});
    EXPECT_EQ(cli.format, OutputFormat::Json);
    EXPECT_EQ(cli.min_severity, Severity::Warning);
    EXPECT_EQ(cli.fail_on, Severity::Info);
    // Skip entries keep the case they were written in.
    EXPECT_EQ(cli.skip, (std::vector<std::string>{"df001", "DF002"}));
    // Duplicates are kept, not merged.
    EXPECT_EQ(cli.only, (std::vector<std::string>{"DF003", "DF003"}));
    EXPECT_TRUE(cli.no_gribe);
    EXPECT_EQ(cli.stdin_filename, "app/Dockerfile");
    // The word "false" after "--check-dockerignore" is taken as its value.
    EXPECT_FALSE(cli.check_dockerignore);
    EXPECT_EQ(cli.engine, WorkflowEngine::Podman);
    EXPECT_EQ(cli.shellcheck, ShellcheckMode::Auto);
    EXPECT_EQ(cli.cache_dir, std::filesystem::path("c"));
    EXPECT_TRUE(cli.no_cache && cli.no_fail && cli.write_baseline && cli.list_rules);
    EXPECT_EQ(cli.baseline, std::filesystem::path("b.json"));
    EXPECT_FALSE(cli.command);
}

TEST(Cli, ValueForms) {
    EXPECT_EQ(parse_ok({"-fjson"}).format, OutputFormat::Json);
    EXPECT_EQ(parse_ok({"-f", "sarif"}).format, OutputFormat::Sarif);
    EXPECT_EQ(parse_ok({"--format=compact"}).format, OutputFormat::Compact);
    EXPECT_EQ(parse_ok({"-f=github"}).format, OutputFormat::Github);
    EXPECT_EQ(parse_ok({"-f", "gitlab"}).format, OutputFormat::Gitlab);
    EXPECT_EQ(parse_ok({"--format", "junit"}).format, OutputFormat::Junit);
    EXPECT_EQ(parse_ok({"-fcheckstyle"}).format, OutputFormat::Checkstyle);
    // The name "--check-ignorefile" sets the same field as "--check-dockerignore".
    EXPECT_FALSE(parse_ok({"--check-ignorefile", "false"}).check_dockerignore);
    EXPECT_TRUE(parse_ok({"--check-ignorefile=true"}).check_dockerignore);
    // Blanks around a piece are dropped; empty pieces are kept.
    EXPECT_EQ(parse_ok({"--skip", "a,,b ", "--skip="}).skip, (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(parse_ok({"--skip", "DF001, DF002"}).skip, (std::vector<std::string>{"DF001", "DF002"}));
    EXPECT_EQ(parse_ok({"--only= DF003 ,\tDF004"}).only, (std::vector<std::string>{"DF003", "DF004"}));
    // Options given for skip-category leave the category list untouched.
    EXPECT_EQ(parse_ok({"--category", "security, reliability", "--skip-category", " performance"}).category,
              (std::vector<std::string>{"security", "reliability"}));
    EXPECT_EQ(parse_ok({"--skip-category", " performance "}).skip_category, std::vector<std::string>{"performance"});
    EXPECT_EQ(parse_ok({"--color", "never"}).color, ColorChoice::Never);
    EXPECT_EQ(parse_ok({"--color=always"}).color, ColorChoice::Always);
    EXPECT_EQ(parse_ok({}).color, ColorChoice::Auto);
    // "-" is a file, and "--" ends the options.
    EXPECT_EQ(parse_ok({"-", "--", "--no-fail", "init"}).files, (std::vector<std::string>{"-", "--no-fail", "init"}));
}

TEST(Cli, SubcommandWordRightAfterAFileIsAFile) {
    // As the first word, "init" is a subcommand.
    EXPECT_TRUE(parse_ok({"init"}).command);
    const Cli files = parse_ok({"Dockerfile", "init"});
    // Right after a file, the same word is a second file.
    EXPECT_EQ(files.files, (std::vector<std::string>{"Dockerfile", "init"}));
    EXPECT_FALSE(files.command);
    // After an option the word is a subcommand again.
    const Cli mixed = parse_ok({"Dockerfile", "--no-fail", "init"});
    EXPECT_EQ(mixed.files, std::vector<std::string>{"Dockerfile"});
    EXPECT_TRUE(mixed.command && std::holds_alternative<InitCommand>(*mixed.command));
}

TEST(Cli, Subcommands) {
    // Without "--from-hadolint" the path stays unset.
    auto init = std::get<InitCommand>(*parse_ok({"init"}).command);
    EXPECT_FALSE(init.from_hadolint);
    // Given with no value, the option takes the default ".hadolint.yaml".
    init = std::get<InitCommand>(*parse_ok({"init", "--from-hadolint"}).command);
    EXPECT_EQ(init.from_hadolint, std::filesystem::path(".hadolint.yaml"));
    // A following word that is not an option is taken as the path.
    init = std::get<InitCommand>(*parse_ok({"init", "--from-hadolint", "other.yaml"}).command);
    EXPECT_EQ(init.from_hadolint, std::filesystem::path("other.yaml"));
    init = std::get<InitCommand>(*parse_ok({"init", "--from-hadolint=x.yaml"}).command);
    EXPECT_EQ(init.from_hadolint, std::filesystem::path("x.yaml"));

    EXPECT_EQ(std::get<CompletionCommand>(*parse_ok({"completion", "zsh"}).command).shell, CompletionShell::Zsh);

    // Rule identifiers are matched without ASCII case and kept as listed.
    const auto rule = std::get<RuleCommand>(*parse_ok({"rule", "df021"}).command);
    // "df021" comes back as "DF021", the identifier as the rule list spells it.
    EXPECT_EQ(rule.rule, "DF021");
    EXPECT_FALSE(rule.all);
    // ShellCheck and Hadolint codes are taken as written.
    EXPECT_EQ(std::get<RuleCommand>(*parse_ok({"rule", "sc2086"}).command).rule, "sc2086");
    EXPECT_EQ(std::get<RuleCommand>(*parse_ok({"rule", "DL3008"}).command).rule, "DL3008");
    const auto all = std::get<RuleCommand>(*parse_ok({"rule", "--all"}).command);
    EXPECT_FALSE(all.rule);
    EXPECT_TRUE(all.all);

    // Unwraps the MessagesCommandRecord to its inner command variant, which each check below then
    // reads with std::get.
    auto messages = [](std::initializer_list<std::string> words) {
        return std::get<MessagesCommandRecord>(*parse_ok(words).command).command;
    };
    auto minit = std::get<MessagesInitCommand>(messages({"messages", "init", "--project", "--preset", "friendly"}));
    EXPECT_TRUE(minit.project);
    EXPECT_EQ(minit.preset, "friendly");
    // Unlike the rule subcommand, messages show keeps the rule exactly as typed.
    EXPECT_EQ(std::get<MessagesShowCommand>(messages({"messages", "show", "df001"})).rule, "df001");
    EXPECT_FALSE(std::get<MessagesDumpCommand>(messages({"messages", "dump"})).all);
    EXPECT_TRUE(std::get<MessagesDumpCommand>(messages({"messages", "dump", "--all"})).all);
    EXPECT_EQ(std::get<MessagesValidateCommand>(messages({"messages", "validate", "m.yaml"})).path,
              std::filesystem::path("m.yaml"));
}

// One command line that must fail, with a piece of the error text it must produce.
struct UsageErrorCase {
    std::vector<std::string> words;
    std::string expected;  // part of the unstyled text
};

TEST(Cli, UsageErrorsEndWithStatusTwoOnStandardError) {
    // Other points the cases pin down. A non-ASCII short option is named whole ('-é'), while in
    // "-né" the error names '-n'. A value that looks like an option ("--no-fail" after "--config")
    // is not taken as a value. The rule "DF01" draws the suggestion 'DF010'. Options and values
    // from other linters draw a hint pointing to kilnar's own option or to a kilnar.toml key,
    // rather than a bare unknown-option error.
    const std::vector<UsageErrorCase> cases = {
        {{"-s", "Warning"}, "invalid value 'Warning' for '--min-severity <MIN_SEVERITY>'"},
        {{"--format", "JSON"}, "possible values: terminal, json, github, compact, sarif, gitlab, junit, checkstyle"},
        {{"--format", "JSON"}, "did you mean 'json'?"},
        {{"--check-ignorefile"}, "a value is needed for '--check-ignorefile <CHECK_DOCKERIGNORE>'"},
        {{"--check-ignorefile", "no"}, "possible values: true, false"},
        {{"--only-new"}, "'--only-new' needs '--baseline <PATH>'"},
        {{"--write-baseline"}, "'--write-baseline' needs '--baseline <PATH>'"},
        {{"--only-new", "--write-baseline", "--baseline", "b.json"},
         "'--only-new' cannot be used with '--write-baseline'"},
        {{"--preset", "strict", "--preset", "minimal"}, "'--preset <NAME>' cannot be given more than once"},
        {{"--no-fail", "--no-fail"}, "'--no-fail' cannot be given more than once"},
        {{"--no-fail=yes"}, "'--no-fail' takes no value"},
        {{"--fromat", "json"}, "unknown option '--fromat'"},
        {{"--fromat", "json"}, "did you mean '--format'?"},
        {{"-x"}, "unknown option '-x'"},
        {{"-é"}, "unknown option '-é'"},
        {{"-né"}, "unknown option '-n'"},
        {{"--config"}, "a value is needed for '--config <PATH>'"},
        {{"--config", "--no-fail"}, "a value is needed for '--config <PATH>'"},
        {{"init", "--version"}, "unknown option '--version'"},
        {{"init", "--no-fail"}, "'--no-fail' belongs to 'kilnar' and must come before 'init'"},
        {{"init", "extra"}, "unexpected argument 'extra'"},
        {{"completion"}, "missing required argument '<SHELL>'"},
        {{"completion", "powershell"}, "possible values: bash, fish, zsh"},
        {{"messages", "show"}, "missing required argument '<RULE>'"},
        {{"messages", "validate"}, "missing required argument '<PATH>'"},
        {{"messages", "shwo"}, "did you mean 'show'?"},
        {{"help", "nothing"}, "unknown command 'nothing'"},
        {{"help", "help", "init"}, "unknown command 'init'"},
        {{"--color", "rainbow"}, "possible values: auto, always, never"},
        {{"rule"}, "missing required argument '<RULE>'"},
        {{"rule", "DF999"}, "invalid value 'DF999' for '<RULE>'"},
        {{"rule", "DF080"}, "invalid value 'DF080' for '<RULE>'"},
        {{"rule", "DF01"}, "did you mean 'DF010'?"},
        {{"rule", "DF001", "--all"}, "'--all' cannot be used with '<RULE>'"},
        {{"rule", "DF001", "DF002"}, "unexpected argument 'DF002'"},
        {{"rule", "SC20861"}, "invalid value 'SC20861' for '<RULE>'"},
        // Other linters' options get kilnar's way, not a bare "unknown option".
        {{"--no-color"}, "kilnar's way: '--color never'"},
        {{"-t", "warning"}, "unknown option '-t'\n\n  kilnar's way: '--fail-on <SEVERITY>'"},
        {{"--failure-threshold=warning"}, "unknown option '--failure-threshold'\n\n  kilnar's way: '--fail-on"},
        {{"--ignore", "DL3008"}, "kilnar's way: '--skip <RULE>'"},
        {{"-c", "x.yaml"}, "kilnar's way: '--config <PATH>'"},
        {{"--trusted-registry", "ghcr.io"}, "approved-registries in kilnar.toml"},
        {{"--require-label", "a:url"}, "[required-labels] in kilnar.toml"},
        {{"--exit-zero"}, "kilnar's way: '--no-fail'"},
        {{"--select", "DF001"}, "kilnar's way: '--only <RULE>'"},
        {{"--error", "DL3008"}, "[severity-overrides] in kilnar.toml"},
        {{"--style=DL3059"}, "[severity-overrides] in kilnar.toml"},
        {{"--file-path-in-report", "x"}, "kilnar's way: '--stdin-filename <NAME>'"},
        {{"-v"}, "kilnar prints no progress"},
        {{"--per-file-ignores", "a:DF001"}, "[[overrides]] block"},
        {{"--add-noqa"}, "--write-baseline"},
        {{"--watch"}, "'kilnar server'"},
        // Foreign values of kilnar's own options.
        {{"-f", "tty"}, "invalid value 'tty' for '--format <FORMAT>'\n\n  kilnar's way: '--format terminal'"},
        {{"--format=gitlab_codeclimate"}, "kilnar's way: '--format gitlab'"},
        {{"--config", "ci/.hadolint.yml"}, "'kilnar init --from-hadolint ci/.hadolint.yml'"},
        {{"--skip", "DF001,dl3008"},
         "invalid value 'dl3008' for '--skip <RULE>'\n\n  kilnar's way: the rule "
         "identifier (DL3008 is DF005 in kilnar)"},
        {{"--only", "DL3010"}, "DL3010 has no counterpart in kilnar"},
        {{"--show-files", "--statistics"}, "'--show-files' cannot be used with '--statistics'"},
        // Only where the root command has no such option of its own.
        {{"init", "--no-color"}, "unknown option '--no-color'"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"kilnar"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        // Parsed with styling on, so that the check below can prove the text was styled.
        auto result = parse_cli(args, true);
        ASSERT_TRUE(std::holds_alternative<ParseExit>(result)) << c.expected;
        const ParseExit& exit = std::get<ParseExit>(result);
        EXPECT_EQ(exit.status, 2) << c.expected;
        EXPECT_TRUE(exit.to_stderr) << c.expected;
        const std::string text = strip_styles(exit.text);
        // Matched against the unstyled text, since styling may fall inside the expected phrase.
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        // Every usage error must include the usage line as well as the message.
        EXPECT_NE(text.find("Usage: kilnar"), std::string::npos) << text;
        // If the styled text equals its stripped form, no styling was applied.
        EXPECT_NE(exit.text, text) << "usage errors are styled when asked to";
        // The plain parse must give exactly the stripped styled text, so styling adds nothing but
        // SGR sequences.
        EXPECT_EQ(std::get<ParseExit>(parse_cli(args, false)).text, text) << "and plain otherwise";
    }
}

// Help, the banner and usage errors carry ANSI styling only with colour.
TEST(Cli, ParserTextsFollowTheColourDecision) {
    // Covers long and short help, help of a subcommand, "messages" alone (an error that shows
    // help) and a misspelled option.
    for (const std::vector<std::string>& words :
         std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"help", "messages"}, {"messages"}, {"--fromat"}}) {
        std::vector<std::string> args = {"kilnar"};
        args.insert(args.end(), words.begin(), words.end());
        const auto plain = std::get<ParseExit>(parse_cli(args, false)).text;
        const auto styled = std::get<ParseExit>(parse_cli(args, true)).text;
        EXPECT_EQ(plain.find('\x1b'), std::string::npos) << plain;
        EXPECT_NE(styled.find('\x1b'), std::string::npos) << words.front();
        // The stripped styled text must equal the plain text exactly, so styling never changes the
        // words.
        EXPECT_EQ(strip_styles(styled), plain);
    }
    // Even unstyled, the long help opens with two newlines and then the banner art.
    EXPECT_TRUE(std::get<ParseExit>(parse_cli(argv_of({"--help"}), false)).text.starts_with("\n\n██╗"));
}

// `--color` is found before the parse, where the parse would find it, so
// that an error anywhere on the line is shown as it asks.
TEST(Cli, ColorChoiceIsReadBeforeTheParse) {
    // The cases show how the pre-scan reads "--color". Unknown options do not stop it. An option
    // that takes a value ("--config", "--skip") consumes the next word unless that word looks like
    // an option. A value it cannot read ("rainbow", or none at all) leaves Auto. After "--", or
    // after a subcommand word, it stops looking. "init" right after a file is a file, so the scan
    // goes on past it.
    const std::vector<std::pair<std::vector<std::string>, ColorChoice>> cases = {
        {{}, ColorChoice::Auto},
        {{"--color", "never"}, ColorChoice::Never},
        {{"--color=always"}, ColorChoice::Always},
        {{"--bogus", "--color", "never"}, ColorChoice::Never},
        {{"-fjson", "-f", "--color", "always"}, ColorChoice::Always},  // -f takes no word that looks like an option
        {{"--config", "never", "--color", "never"}, ColorChoice::Never},
        {{"--config", "--color", "never"}, ColorChoice::Never},
        {{"Dockerfile", "init", "--color", "never"}, ColorChoice::Never},  // "init" after a file is a file
        {{"--color"}, ColorChoice::Auto},
        {{"--color", "rainbow"}, ColorChoice::Auto},
        {{"init", "--color", "never"}, ColorChoice::Auto},  // after a subcommand word
        {{"--", "--color", "never"}, ColorChoice::Auto},
        {{"--skip", "--color=never"}, ColorChoice::Never},
    };
    for (const auto& [words, expected] : cases) {
        std::vector<std::string> args = {"kilnar"};
        args.insert(args.end(), words.begin(), words.end());
        // The words are joined into the failure message so a failing case is named.
        EXPECT_EQ(cli_color_choice(args), expected) << join(words, " ");
    }
}

// Each option's possible values appear once on its help line.
TEST(Cli, HelpShowsEachValueListOnce) {
    const std::string text = strip_styles(parse_exit({"--help"}).text);
    // Goes over the root command's declared arguments, so a new option with fixed values is
    // checked without editing this test.
    for (const ArgSpec& arg : cli_command().args) {
        // Options without a fixed value list, and positionals, have no list to check.
        if (arg.possible_values.empty() || arg.positional()) continue;
        // The trailing " <" avoids matching a longer name that shares the prefix; the help line
        // runs to the next newline.
        const std::size_t at = text.find("--" + arg.long_name + " <");
        ASSERT_NE(at, std::string::npos) << arg.long_name;
        std::string line = text.substr(at, text.find('\n', at) - at);
        // A default is shown beside the list, by the parser or in the help text.
        const std::size_t shown_default = line.find("[default: ");
        if (shown_default != std::string::npos)
            line.erase(shown_default, line.find(']', shown_default) + 1 - shown_default);
        for (const std::string& value : arg.possible_values) {
            EXPECT_EQ(word_count(line, value), 1u) << value << " in: " << line;
        }
    }
}

TEST(Cli, MessagesAloneShowsItsHelpAsAUsageError) {
    // "messages" without a subcommand prints its help, yet it is still an error with status 2 on
    // standard error.
    const ParseExit exit = parse_exit({"messages"});
    EXPECT_EQ(exit.status, 2);
    EXPECT_TRUE(exit.to_stderr);
    const std::string text = strip_styles(exit.text);
    EXPECT_TRUE(text.starts_with("Customize optional terminal messages")) << text;
    EXPECT_NE(text.find("Usage: kilnar messages [OPTIONS] <COMMAND>"), std::string::npos) << text;
    EXPECT_NE(text.find("validate"), std::string::npos);
}

TEST(Cli, HelpAndVersion) {
    // Version text goes to standard output with status 0, and "-V" gives the same text.
    const ParseExit version = parse_exit({"--version"});
    const std::string version_text =
        "kilnar 1.5.0\nCopyright The kilnar authors.\n"
        "Licensed under the Apache License, Version 2.0 <https://www.apache.org/licenses/LICENSE-2.0>.\n";
    EXPECT_EQ(version.text, version_text);
    EXPECT_EQ(version.status, 0);
    EXPECT_FALSE(version.to_stderr);
    EXPECT_EQ(parse_exit({"-V"}).text, version_text);

    const ParseExit short_help = parse_exit({"-h"});
    EXPECT_EQ(short_help.status, 0);
    EXPECT_FALSE(short_help.to_stderr);
    // Short help must not open with the escape sequence the styled long help opens with, and it
    // shows no banner.
    EXPECT_FALSE(short_help.text.starts_with("\x1b[1;31m"));
    EXPECT_EQ(short_help.text.find("██"), std::string::npos);

    // Asked for with styling, the long help opens with that escape sequence and then the banner.
    const ParseExit long_help = std::get<ParseExit>(parse_cli(argv_of({"--help"}), true));
    EXPECT_TRUE(long_help.text.starts_with("\x1b[1;31m\n\n██╗")) << long_help.text;
    const std::string text = strip_styles(long_help.text);
    EXPECT_NE(text.find("A Dockerfile linter that catches bad practices and gribes you about them.\n"
                        "Think of it as a very opinionated senior engineer doing a code review.\n\n"
                        "Project-level defaults can be set in kilnar.toml (all fields optional):\n\n"
                        "  skip = [\"DF012\", \"DF022\"]\n  min-severity = \"warning\"\n  no-gribe = false\n"
                        "  no-fail  = false\n  format   = \"terminal\"\n\n"),
              std::string::npos);
    EXPECT_NE(text.find("Minimum severity to report [default: info] [possible values: error, warning, info]"),
              std::string::npos);
    EXPECT_NE(text.find("--color <WHEN>"), std::string::npos);
    EXPECT_NE(text.find("[default: auto] [possible values: auto, always, never]"), std::string::npos);
    EXPECT_NE(text.find("--check-ignorefile <CHECK_DOCKERIGNORE>"), std::string::npos);
    EXPECT_NE(text.find("[default: true] [possible values: true, false]"), std::string::npos);
    // The hidden alias must not appear anywhere in the help.
    EXPECT_EQ(text.find("check-dockerignore"), std::string::npos) << "the alias is hidden";
    EXPECT_NE(text.find("Usage: kilnar [OPTIONS] [FILE]... [COMMAND]"), std::string::npos);

    // Options follow their declaration order, then help and version.
    const std::vector<std::string> order = {
        "--config",           "--messages",       "--preset",     "--category",   "--skip-category", "--format",
        "--min-severity",     "--fail-on",        "--skip ",      "--only ",      "--no-gribe",      "--color",
        "--check-ignorefile", "--engine",         "--shellcheck", "--cache-dir",  "--no-cache",      "--no-fail",
        "--baseline",         "--write-baseline", "--only-new",   "--list-rules", "--help",          "--version"};
    // Each name is searched for from where the previous one was found, so a name listed out of
    // order is not found and the assertion fails.
    std::size_t at = 0;
    for (const auto& name : order) {
        const std::size_t found = text.find(name, at);
        ASSERT_NE(found, std::string::npos) << name;
        at = found;
    }

    // "help" followed by nested command names prints the help of the innermost command, with
    // status 0.
    const ParseExit help_sub = parse_exit({"help", "messages", "show"});
    EXPECT_EQ(help_sub.status, 0);
    EXPECT_TRUE(strip_styles(help_sub.text).starts_with("Show the effective message and help link for one rule\n"));
    EXPECT_NE(strip_styles(help_sub.text).find("Usage: kilnar messages show [OPTIONS] <RULE>"), std::string::npos);
    EXPECT_NE(strip_styles(parse_exit({"init", "--help"}).text).find("Generates a fully-commented template — "),
              std::string::npos);
    // "help" alone prints the root help, which holds the tagline.
    EXPECT_NE(strip_styles(parse_exit({"help"}).text).find("Think of it as"), std::string::npos);
}

// `help` names itself like any command; -h and --help among the names ask
// for the help of the command named so far.
TEST(Cli, HelpOfHelp) {
    // In each case, "help" may be named as a command itself, and "-h" or "--help" among the names
    // asks for the help of the command named before it.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"help", "help"},
         "Print this help or the help of the given command(s)\n\nUsage: kilnar help [OPTIONS] [COMMAND]..."},
        {{"messages", "help", "help"},
         "Print this help or the help of the given command(s)\n\nUsage: kilnar messages help [OPTIONS] [COMMAND]..."},
        {{"help", "messages", "help"},
         "Print this help or the help of the given command(s)\n\nUsage: kilnar messages help [OPTIONS] [COMMAND]..."},
        {{"help", "init", "-h"}, "Create a kilnar.toml config file in the current directory\n\nUsage: kilnar init"},
        {{"help", "help", "--help"}, "Print this help or the help of the given command(s)\n\nUsage: kilnar help"},
    };
    // Parsed with the default styling argument; each expected start is plain text, so the output
    // must carry no styling at its start.
    for (const auto& [words, start] : cases) {
        std::vector<std::string> args = {"kilnar"};
        args.insert(args.end(), words.begin(), words.end());
        const ParseExit exit = std::get<ParseExit>(parse_cli(args));
        EXPECT_EQ(exit.status, 0) << join(words, " ");
        EXPECT_FALSE(exit.to_stderr);
        EXPECT_TRUE(exit.text.starts_with(start)) << exit.text;
    }
    // The help of help lists its command-name positional as an argument line.
    EXPECT_NE(parse_exit({"help", "help"}).text.find("  [COMMAND]...  "), std::string::npos);
}

TEST(Cli, DefinitionCoversEverythingACompletionScriptNeeds) {
    const CommandSpec root = cli_command();
    // The root command declares 32 arguments in all.
    EXPECT_EQ(root.args.size(), 32u);
    EXPECT_EQ(root.find_arg("color")->possible_values, (std::vector<std::string>{"auto", "always", "never"}));
    // Completion offers the fixed lists of free-text options; the parser still takes any text.
    EXPECT_EQ(root.find_arg("preset")->suggested_values,
              (std::vector<std::string>{"minimal", "security", "performance", "production", "strict"}));
    EXPECT_EQ(root.find_arg("skip-category")->suggested_values.front(), "security");
    EXPECT_EQ(root.find_arg("only")->suggested_values.front(), "DF001");
    EXPECT_TRUE(root.find_arg("skip")->possible_values.empty());
    ASSERT_EQ(root.subcommands.size(), 5u);
    EXPECT_EQ(root.subcommands[2].subcommands.size(), 4u);
    // Eight formats, the same eight the usage error for "--format JSON" lists.
    EXPECT_EQ(root.find_arg("format")->possible_values.size(), 8u);
    EXPECT_EQ(root.find_arg("check-ignorefile")->hidden_alias, "check-dockerignore");
}

}  // namespace
}  // namespace kilnar
