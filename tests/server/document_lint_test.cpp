/*
 * Tests how the server lints an open document and what it builds from the findings. FindingPlaces
 * turns a finding's 1-based lines and byte columns into 0-based protocol positions. lint_document
 * lints the text with the configuration and overrides found from the document's path, and returns
 * diagnostics, a suppression policy and whether ShellCheck is still owed. suppression_actions
 * turns chosen diagnostics into code actions that insert suppression comments, and rule_hover
 * gives help for the rules under the cursor. Several tests lint the edited text again to show an
 * action really removes its finding.
 */
#include "server/document_lint.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/temp_dir.hpp"
#include "server/document_actions.hpp"
#include "support/process.hpp"

namespace kilnar {
namespace {

using json = nlohmann::json;

// Builds a finding of one fixed rule with the given lines and byte columns; a zero stands for a
// missing value, as the range cases below show.
Finding located(std::uint64_t line, std::uint64_t column, std::uint64_t end_line, std::uint64_t end_column) {
    Finding finding = Finding::for_file("DF001", Severity::Warning, "m", "g");
    finding.line = line;
    finding.column = column;
    finding.end_line = end_line;
    finding.end_column = end_column;
    return finding;
}

// One range case: why is printed on failure, and expected is the protocol range for finding over
// text in the given encoding.
struct RangeCase {
    const char* why;
    std::string text;
    Finding finding;
    PositionEncoding encoding;
    TextRange expected;
};

TEST(FindingPlaces, TurnByteColumnsIntoProtocolRanges) {
    const std::string bom = "\xEF\xBB\xBF";
    // In "RUN 😀 x" the x is byte column 10: four ASCII bytes, the four-byte character and a space
    // come before it. In UTF-16 that is character 7 (four units, a surrogate pair, the space), and
    // in UTF-8 it is 9. A missing line means the first line, and a missing column means the whole
    // line. Columns or lines past the end clamp to the end of that line or of the text, and a
    // line's end excludes its CR LF.
    const std::vector<RangeCase> cases = {
        {"ASCII", "FROM a\nRUN x\n", located(2, 1, 2, 6), PositionEncoding::Utf16, {{1, 0}, {1, 5}}},
        {"after a four-byte character", "RUN 😀 x\n", located(1, 10, 1, 11), PositionEncoding::Utf16, {{0, 7}, {0, 8}}},
        {"the same in bytes", "RUN 😀 x\n", located(1, 10, 1, 11), PositionEncoding::Utf8, {{0, 9}, {0, 10}}},
        {"no line: the first line", "FROM a\n", located(0, 0, 0, 0), PositionEncoding::Utf16, {{0, 0}, {0, 6}}},
        {"no line in an empty text", "", located(0, 0, 0, 0), PositionEncoding::Utf16, {{0, 0}, {0, 0}}},
        {"no column: the whole line",
         "FROM a\nRUN xy\n",
         located(2, 0, 0, 0),
         PositionEncoding::Utf16,
         {{1, 0}, {1, 6}}},
        {"past the line end: its end",
         "RUN x\r\nFROM a\n",
         located(1, 1, 1, 40),
         PositionEncoding::Utf16,
         {{0, 0}, {0, 5}}},
        {"past the last line: the end", "FROM a", located(7, 1, 7, 2), PositionEncoding::Utf16, {{0, 6}, {0, 6}}},
        {"across lines", "RUN a \\\n  b\n", located(1, 1, 2, 4), PositionEncoding::Utf16, {{0, 0}, {1, 3}}},
        {"behind a byte order mark", bom + "FROM a\n", located(1, 1, 1, 7), PositionEncoding::Utf16, {{0, 1}, {0, 7}}},
        {"a lone CR is a protocol line end",
         "# a\rFROM b\n",
         located(1, 5, 1, 11),
         PositionEncoding::Utf16,
         {{1, 0}, {1, 6}}},
    };
    for (const RangeCase& c : cases) {
        const FindingPlaces places(c.text, c.encoding);
        EXPECT_EQ(places.range(c.finding), c.expected) << c.why;
    }
    // line_at maps a protocol position back to a 1-based finding line, and line_start maps a
    // finding line to the start of its protocol line; the byte order mark leaves both at character
    // 0.
    const std::string text = bom + "FROM a\nRUN b\n";
    const FindingPlaces places(text, PositionEncoding::Utf16);
    EXPECT_EQ(places.line_at({1, 2}), 2u);
    EXPECT_EQ(places.line_at({0, 0}), 1u);
    EXPECT_EQ(places.line_start(2), (TextPosition{1, 0}));
}

// A path named Dockerfile or Containerfile, or ending in .Dockerfile, is enough whatever the
// language id. Otherwise the language id must name a Dockerfile, in either case; without a path
// that is the only way.
TEST(LintableDocuments, AreThoseAWalkWouldLintOrThatSayTheyAreDockerfiles) {
    EXPECT_TRUE(is_lintable_document("/p/Dockerfile", ""));
    EXPECT_TRUE(is_lintable_document("/p/Containerfile", "plaintext"));
    EXPECT_TRUE(is_lintable_document("/p/api.Dockerfile", ""));
    EXPECT_TRUE(is_lintable_document("/p/notes.txt", "Dockerfile"));
    EXPECT_TRUE(is_lintable_document(std::nullopt, "containerfile"));
    EXPECT_FALSE(is_lintable_document("/p/compose.yaml", "yaml"));
    EXPECT_FALSE(is_lintable_document(std::nullopt, "plaintext"));
}

// The code of each diagnostic in order, with "(none)" for one without a code; has_code searches
// this list.
std::vector<std::string> codes(const json& diagnostics) {
    std::vector<std::string> found;
    for (const json& diagnostic : diagnostics) found.push_back(diagnostic.value("code", std::string("(none)")));
    return found;
}

bool has_code(const json& diagnostics, std::string_view code) {
    const std::vector<std::string> found = codes(diagnostics);
    return std::find(found.begin(), found.end(), code) != found.end();
}

// The root config skips DF001 everywhere, and an override skips DF015 under strict/. The same text
// linted as strict/Dockerfile therefore loses DF015, while the top-level Dockerfile keeps it.
TEST(DocumentLint, UsesTheConfigurationAndOverridesOfARunOnThePath) {
    const testing::TempDir dir;
    dir.mkdir(".git");
    dir.write("kilnar.toml", "skip = [\"DF001\"]\n[[overrides]]\npaths = [\"strict/**\"]\nskip = [\"DF015\"]\n");
    const std::string text = "FROM ubuntu:latest\nRUN apt-get install curl\n";
    const DocumentSource plain{text, (dir / "Dockerfile").string(), dir.path().string()};
    const DocumentLint lint = lint_document({}, plain, PositionEncoding::Utf16, nullptr);
    EXPECT_FALSE(has_code(lint.diagnostics, "DF001")) << lint.diagnostics.dump();
    EXPECT_TRUE(has_code(lint.diagnostics, "DF015")) << lint.diagnostics.dump();
    const DocumentSource strict{text, (dir / "strict/Dockerfile").string(), dir.path().string()};
    EXPECT_FALSE(has_code(lint_document({}, strict, PositionEncoding::Utf16, nullptr).diagnostics, "DF015"));

    // Every field the protocol asks for, on one finding.
    const auto df015 = std::find_if(lint.diagnostics.begin(), lint.diagnostics.end(),
                                    [](const json& d) { return d["code"] == "DF015"; });
    ASSERT_NE(df015, lint.diagnostics.end());
    EXPECT_EQ((*df015)["severity"], 1);
    EXPECT_EQ((*df015)["source"], "kilnar");
    // Severity 1 is the protocol's error level. The range covers apt-get, characters 4 to 11 of
    // the second line, and the message continues past a newline with the gribe.
    EXPECT_EQ((*df015)["range"], json::parse(R"({"start":{"line":1,"character":4},"end":{"line":1,"character":11}})"));
    EXPECT_NE((*df015)["message"].get<std::string>().find('\n'), std::string::npos) << "the gribe follows";
    EXPECT_FALSE(df015->contains("codeDescription")) << "no page exists for it";

    // With no_gribe set, every message stays on a single line.
    RunRequest no_gribe;
    no_gribe.no_gribe = true;
    for (const json& diagnostic : lint_document(no_gribe, plain, PositionEncoding::Utf16, nullptr).diagnostics) {
        EXPECT_EQ(diagnostic["message"].get<std::string>().find('\n'), std::string::npos) << diagnostic.dump();
    }
}

// An unclosed array makes the config unreadable, so instead of findings a single error-level
// diagnostic names the config file.
TEST(DocumentLint, ReportsABrokenConfigurationAsOneDiagnostic) {
    const testing::TempDir dir;
    dir.mkdir(".git");
    dir.write("kilnar.toml", "skip = [\n");
    const DocumentSource source{"FROM a\n", (dir / "Dockerfile").string(), dir.path().string()};
    const DocumentLint lint = lint_document({}, source, PositionEncoding::Utf16, nullptr);
    ASSERT_EQ(lint.diagnostics.size(), 1u);
    EXPECT_EQ(lint.diagnostics[0]["severity"], 1);
    EXPECT_NE(lint.diagnostics[0]["message"].get<std::string>().find("kilnar.toml"), std::string::npos);
}

// With ShellCheck in auto mode the first pass publishes no SC findings and sets
// shellcheck_pending, telling the caller a second pass is owed; an empty config leaves nothing
// pending.
TEST(DocumentLint, LeavesShellcheckForASecondPass) {
    const testing::TempDir dir;
    dir.mkdir(".git");
    dir.write("kilnar.toml", "[shellcheck]\nmode = \"auto\"\n");
    const DocumentSource source{"FROM a\nRUN echo $x\n", (dir / "Dockerfile").string(), dir.path().string()};
    const DocumentLint lint = lint_document({}, source, PositionEncoding::Utf16, nullptr);
    EXPECT_TRUE(lint.shellcheck_pending);
    for (const std::string& code : codes(lint.diagnostics)) EXPECT_FALSE(code.starts_with("SC")) << code;
    dir.write("kilnar.toml", "");
    EXPECT_FALSE(lint_document({}, source, PositionEncoding::Utf16, nullptr).shellcheck_pending);
}

TEST(DocumentLint, TakesShellcheckAnswersAtHandBeforeAskingShellcheck) {
    // This test needs a real shellcheck program; without one it is skipped rather than failed.
    if (!find_program("shellcheck")) GTEST_SKIP() << "needs shellcheck";
    const testing::TempDir dir;
    dir.mkdir(".git");
    dir.write("kilnar.toml", "[shellcheck]\nmode = \"required\"\n");
    RunRequest request;
    request.cache_dir = dir / "cache";
    // Every document here has the same path and run directory, and the three lints share one
    // request with a cache directory inside the temporary folder.
    const auto source = [&](std::string text) {
        return DocumentSource{std::move(text), (dir / "Dockerfile").string(), dir.path().string()};
    };
    // The lines with ShellCheck findings.
    const auto shellcheck_lines = [](const json& diagnostics) {
        std::vector<int> lines;
        for (const json& d : diagnostics) {
            const int line = d["range"]["start"]["line"];
            // Only a repeat of the line just added is skipped, so adjacent SC findings on one line
            // count once.
            if (d.value("code", std::string()).starts_with("SC") && (lines.empty() || lines.back() != line)) {
                lines.push_back(line);
            }
        }
        return lines;
    };
    ShellcheckMemory asking;
    const DocumentLint full = lint_document(request, source("FROM a\nRUN echo $x\n"), PositionEncoding::Utf16, &asking);
    ASSERT_EQ(shellcheck_lines(full.diagnostics), std::vector<int>{1}) << full.diagnostics.dump();

    // The unchanged RUN's answer is at hand (a later line now); the new RUN's is not.
    ShellcheckMemory recalling(true);
    const DocumentLint first =
        lint_document(request, source("FROM a\nRUN echo $y\nRUN echo $x\n"), PositionEncoding::Utf16, &recalling);
    EXPECT_EQ(shellcheck_lines(first.diagnostics), std::vector<int>{2}) << first.diagnostics.dump();
    EXPECT_TRUE(first.shellcheck_pending);
    // Back on the first text, every RUN's answer is known, so the findings are complete.
    const DocumentLint known =
        lint_document(request, source("FROM a\nRUN echo $x\n"), PositionEncoding::Utf16, &recalling);
    EXPECT_EQ(shellcheck_lines(known.diagnostics), std::vector<int>{1});
    EXPECT_FALSE(known.shellcheck_pending) << "nothing is left for ShellCheck";
}

TEST(DocumentLint, CapsTheDiagnosticsOfOnePublishWithANote) {
    const testing::TempDir dir;
    dir.mkdir(".git");
    const DocumentSource source{"FROM a\nRUN apt-get install curl\n", (dir / "Dockerfile").string(),
                                dir.path().string()};
    const json all = lint_document({}, source, PositionEncoding::Utf16, nullptr).diagnostics;
    ASSERT_GT(all.size(), 3u);
    // The sixth argument caps the count. With a cap of 2 the first two diagnostics are kept in
    // order and a third note counts the rest: five findings, say, give three entries and a note of
    // 3 more findings.
    const json capped = lint_document({}, source, PositionEncoding::Utf16, nullptr, nullptr, 2).diagnostics;
    ASSERT_EQ(capped.size(), 3u);
    EXPECT_EQ(capped[0], all[0]);
    EXPECT_EQ(capped[1], all[1]);
    EXPECT_EQ(capped[2]["message"],
              fmt::format("{} more findings not shown; run kilnar on the file to see them all", all.size() - 2));
    EXPECT_EQ(lint_document({}, source, PositionEncoding::Utf16, nullptr, nullptr, all.size()).diagnostics, all)
        << "exactly at the cap: no note";
}

// A Dockerfile that a Compose file builds from the repository root: its
// context holds the ignore file that excludes what it copies.
TEST(DocumentLint, TakesTheBuildContextThatDiscoveryFromTheWorkspaceGives) {
    const testing::TempDir dir;
    dir.mkdir(".git");
    dir.write("compose.yaml", "services:\n  app:\n    build:\n      context: .\n      dockerfile: docker/Dockerfile\n");
    dir.write(".dockerignore", "secret.txt\n");
    dir.write("secret.txt", "x\n");
    const std::string text = "FROM a:1\nCOPY secret.txt /s\n";
    dir.write("docker/Dockerfile", text);
    // The fourth field marks the file as inside the workspace. Discovery then finds the Compose
    // file whose context is the root, where .dockerignore excludes secret.txt, so the COPY of it
    // raises DF077.
    DocumentSource source{text, (dir / "docker/Dockerfile").string(), dir.path().string(), true};
    BuildContexts contexts;
    EXPECT_TRUE(has_code(lint_document({}, source, PositionEncoding::Utf16, nullptr, &contexts).diagnostics, "DF077"));
    source.in_workspace = false;
    EXPECT_FALSE(has_code(lint_document({}, source, PositionEncoding::Utf16, nullptr, &contexts).diagnostics, "DF077"))
        << "a file outside the workspace: its own folder";
    // Forgotten after the Compose file changed: the context is found again.
    source.in_workspace = true;
    dir.write("compose.yaml", "services:\n  app:\n    build:\n      context: docker\n");
    // forget clears the contexts remembered from the earlier lints, so the new context, docker, is
    // found. No ignore file there excludes secret.txt.
    contexts.forget();
    EXPECT_FALSE(has_code(lint_document({}, source, PositionEncoding::Utf16, nullptr, &contexts).diagnostics, "DF077"));
}

// The text with the code action's one edit applied.
std::string applied(const std::string& text, const json& action, PositionEncoding encoding) {
    // Takes the edit list of the first document in the action's changes map and expects a single
    // edit. That edit is applied through TextDocument in the given encoding, so the result matches
    // what a client would show.
    const json& edits = action["edit"]["changes"].begin().value();
    EXPECT_EQ(edits.size(), 1u);
    TextDocument document(text, 1);
    const json& range = edits[0]["range"];
    document.edit(
        {{range["start"]["line"], range["start"]["character"]}, {range["end"]["line"], range["end"]["character"]}},
        edits[0]["newText"].get<std::string>(), encoding);
    return document.text();
}

TEST(SuppressionActions, WriteCommentsThatSuppressTheFinding) {
    const testing::TempDir dir;
    dir.mkdir(".git");
    // The policy demands a reason on suppressions and reports unused ones, so the inserted
    // comments carry reason="..." and must suppress something.
    dir.write("kilnar.toml", "require-suppression-reason = true\nreport-unused-suppressions = true\n");
    // A parser directive, an indented instruction, a continuation line and CR LF line ends.
    const std::string text =
        "# syntax=docker/dockerfile:1\r\nFROM ubuntu:20.04\r\n  RUN apt-get update && \\\r\n"
        "    apt-get install curl\r\n";
    const DocumentSource source{text, (dir / "Dockerfile").string(), dir.path().string()};
    const DocumentLint lint = lint_document({}, source, PositionEncoding::Utf16, nullptr);
    ASSERT_TRUE(has_code(lint.diagnostics, "DF015")) << lint.diagnostics.dump();
    json df015;
    for (const json& diagnostic : lint.diagnostics) {
        // Keeps a DF015 diagnostic as a one-element array, the form a code action request carries.
        if (diagnostic["code"] == "DF015") df015 = json::array({diagnostic});
    }
    // The diagnostics being asked about come first, then everything published and the lint's
    // policy; the date is the day any expiry counts from.
    const json actions = suppression_actions("file:///x", text, PositionEncoding::Utf16, df015, lint.diagnostics,
                                             lint.suppression, CalendarDate{2026, 12, 16});
    ASSERT_EQ(actions.size(), 2u) << actions.dump();
    EXPECT_EQ(actions[0]["title"], "Suppress DF015 on this line");
    EXPECT_EQ(actions[1]["title"], "Suppress DF015 in this file");
    EXPECT_EQ(actions[0]["kind"], "quickfix");
    EXPECT_EQ(actions[0]["diagnostics"], df015);
    const std::string on_line = applied(text, actions[0], PositionEncoding::Utf16);
    // The line form goes above the RUN, with the RUN's two-space indent and the file's CR LF ends.
    // The file form goes after the syntax directive, which must stay the first line for the
    // builder to read it.
    EXPECT_NE(on_line.find("\r\n  # kilnar ignore=DF015 reason=\"...\"\r\n  RUN apt-get"), std::string::npos)
        << on_line;
    const std::string in_file = applied(text, actions[1], PositionEncoding::Utf16);
    EXPECT_TRUE(in_file.starts_with("# syntax=docker/dockerfile:1\r\n# kilnar global ignore=DF015 reason=\"...\"\r\n"))
        << in_file;
    // Linted again, the finding is gone and the comment meets the policy.
    for (const std::string& changed : {on_line, in_file}) {
        const DocumentSource again{changed, source.path, source.run_directory};
        const json diagnostics = lint_document({}, again, PositionEncoding::Utf16, nullptr).diagnostics;
        EXPECT_FALSE(has_code(diagnostics, "DF015")) << diagnostics.dump();
        EXPECT_FALSE(has_code(diagnostics, "DF072")) << diagnostics.dump();
        EXPECT_TRUE(has_code(diagnostics, "DF004")) << "a control: other findings stay";
    }
}

TEST(SuppressionActions, AddAnExpiryWhenThePolicyWantsOne) {
    const json diagnostic = json::parse(
        R"({"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":4}},"code":"DF001","source":"kilnar"})");
    const std::string text = "FROM a\n";
    const CalendarDate today{2026, 12, 16};
    const auto comment = [&](const SuppressionPolicy& policy) {
        const json actions = suppression_actions("file:///x", text, PositionEncoding::Utf16, json::array({diagnostic}),
                                                 json::array(), policy, today);
        // An empty string means no action was offered; otherwise it is the inserted comment text
        // of the first action.
        return actions.empty() ? std::string()
                               : actions[0]["edit"]["changes"]["file:///x"][0]["newText"].get<std::string>();
    };
    EXPECT_EQ(comment({}), "# kilnar ignore=DF001 reason=\"...\"\n");
    // Read from the expected texts: the second case puts the expiry 30 days after today, a count
    // of 7 gives seven days, a count of 0 gives today itself, and with the first field false no
    // action is offered.
    EXPECT_EQ(comment({true, true, std::nullopt}), "# kilnar ignore=DF001 reason=\"...\" expires=2027-01-15\n");
    EXPECT_EQ(comment({true, false, 7}), "# kilnar ignore=DF001 reason=\"...\" expires=2026-12-23\n");
    EXPECT_EQ(comment({true, false, 0}), "# kilnar ignore=DF001 reason=\"...\" expires=2026-12-16\n");
    EXPECT_EQ(comment({false, false, std::nullopt}), "") << "inline suppressions are off";
}

TEST(SuppressionActions, OfferNoneForWhatCannotBeSuppressed) {
    const std::string text = "FROM a\nRUN x\n";
    json diagnostics = json::array();
    // None of these gets an action: DF072, SC0000, the unknown DF999, and a DF001 whose source is
    // another tool.
    for (const char* code : {"DF072", "SC0000", "DF999"}) {
        diagnostics.push_back(
            {{"range", json::parse(R"({"start":{"line":1,"character":0},"end":{"line":1,"character":3}})")},
             {"code", code},
             {"source", "kilnar"}});
    }
    // Another tool's diagnostic.
    diagnostics.push_back({{"range", diagnostics[0]["range"]}, {"code", "DF001"}, {"source", "other"}});
    EXPECT_EQ(
        suppression_actions("file:///x", text, PositionEncoding::Utf16, diagnostics, json::array(), {}, CalendarDate{}),
        json::array());
}

// Each action, applied and linted again, removes its finding: a finding of
// the whole file gets only the file form, a ShellCheck finding both forms.
TEST(SuppressionActions, EveryOfferedActionRemovesItsFinding) {
    const testing::TempDir dir;
    dir.mkdir(".git");
    const std::string text = "FROM ubuntu:22.04\nRUN echo $1\n";
    const DocumentSource source{text, (dir / "Dockerfile").string(), dir.path().string()};
    const DocumentLint lint = lint_document({}, source, PositionEncoding::Utf16, nullptr);
    ASSERT_TRUE(has_code(lint.diagnostics, "DF020")) << lint.diagnostics.dump();
    // The lint's own diagnostics plus a hand-made SC2086, since ShellCheck is not run in this
    // test.
    json published = lint.diagnostics;
    // A ShellCheck finding, as the ShellCheck pass would publish it.
    published.push_back(json::parse(
        R"({"range":{"start":{"line":1,"character":9},"end":{"line":1,"character":11}},"code":"SC2086","source":"kilnar","severity":3})"));
    struct Case {
        std::string code;
        std::vector<std::string> titles;
    };
    const std::vector<Case> cases = {
        {"DF020", {"Suppress DF020 in this file"}},
        {"SC2086", {"Suppress SC2086 on this line", "Suppress SC2086 in this file"}},
    };
    for (const Case& c : cases) {
        json wanted = json::array();
        for (const json& diagnostic : published) {
            // The client sends the diagnostic back without its data.
            if (diagnostic["code"] == c.code) wanted.push_back(diagnostic);
        }
        ASSERT_EQ(wanted.size(), 1u) << c.code;
        // Without data, the actions have to work from the diagnostic's code, range and source
        // alone.
        wanted[0].erase("data");
        const json actions = suppression_actions("file:///x", text, PositionEncoding::Utf16, wanted, published,
                                                 lint.suppression, CalendarDate{2026, 12, 16});
        std::vector<std::string> titles;
        for (const json& action : actions) titles.push_back(action["title"]);
        EXPECT_EQ(titles, c.titles) << c.code;
        if (c.code != "DF020") continue;  // ShellCheck does not run here
        for (const json& action : actions) {
            // Each action is applied alone to the original text, and the result is linted from
            // scratch; DF072 must not show up either.
            const std::string changed = applied(text, action, PositionEncoding::Utf16);
            const json again =
                lint_document({}, {changed, source.path, source.run_directory}, PositionEncoding::Utf16, nullptr)
                    .diagnostics;
            EXPECT_FALSE(has_code(again, c.code)) << action["title"] << "\n" << changed;
            EXPECT_FALSE(has_code(again, "DF072")) << again.dump();
        }
    }
}

TEST(RuleHover, ShowsTheHelpOfTheRulesUnderTheCursor) {
    const json diagnostics = json::parse(R"([
        {"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":18}},"code":"DF001","source":"kilnar"},
        {"range":{"start":{"line":1,"character":4},"end":{"line":1,"character":9}},"code":"SC2086","source":"kilnar"}
    ])");
    // The first range ends at character 18 and the cursor there still counts as inside, while at
    // 19 nothing matches. The third argument chooses markdown or plain text.
    const json first = rule_hover(diagnostics, {0, 18}, true);
    ASSERT_TRUE(first.is_object());
    EXPECT_EQ(first["contents"]["kind"], "markdown");
    EXPECT_TRUE(first["contents"]["value"].get<std::string>().starts_with("# DF001:"));
    EXPECT_EQ(first["range"], diagnostics[0]["range"]);
    const json shellcheck = rule_hover(diagnostics, {1, 5}, false);
    EXPECT_EQ(shellcheck["contents"]["kind"], "plaintext");
    // A ShellCheck rule's hover points to the ShellCheck wiki page for its code.
    EXPECT_NE(shellcheck["contents"]["value"].get<std::string>().find("https://www.shellcheck.net/wiki/SC2086"),
              std::string::npos);
    EXPECT_TRUE(rule_hover(diagnostics, {0, 19}, true).is_null());
    // Under the cursor first, then a line per other rule.
    const json stacked = json::parse(R"([
        {"range":{"start":{"line":1,"character":0},"end":{"line":1,"character":30}},"code":"DF005","source":"kilnar","severity":3},
        {"range":{"start":{"line":1,"character":0},"end":{"line":1,"character":30}},"code":"DF016","source":"kilnar","severity":3},
        {"range":{"start":{"line":1,"character":22},"end":{"line":1,"character":29}},"code":"DF015","source":"kilnar","severity":1}
    ])");
    // All three ranges contain character 24. DF015, the narrowest range and the only error, gets
    // the full page and gives the hover its range; DF005 and DF016 follow the separator as one
    // line each.
    const json ordered = rule_hover(stacked, {1, 24}, true);
    const std::string text = ordered["contents"]["value"];
    EXPECT_TRUE(text.starts_with("# DF015:")) << text;
    EXPECT_EQ(ordered["range"], stacked[2]["range"]);
    EXPECT_NE(text.find("\n---\n\n- DF005: "), std::string::npos) << text;
    EXPECT_NE(text.find("\n- DF016: "), std::string::npos) << text;
    EXPECT_EQ(text.find("# DF005"), std::string::npos) << "one page only";
    EXPECT_TRUE(rule_hover(diagnostics, {2, 0}, true).is_null());
}

}  // namespace
}  // namespace kilnar
