// ShellCheck's JSON reports: the reader's validity rules, columns back to
// bytes, and the mapping of diagnostics to Dockerfile findings.
#include "shellcheck/diagnostics.hpp"

#include <gtest/gtest.h>

#include "parser/parser.hpp"

namespace kilnar {
namespace {

// Builds one valid json-format record with the seven keys the reader keeps, plus "file" and "fix",
// which it must ignore; extra text lands just before the closing brace, so a caller can add a
// second copy of a key.
std::string record(std::string_view extra = {}) {
    return "{\"file\":\"-\",\"line\":2,\"endLine\":2,\"column\":3,\"endColumn\":5,\"level\":\"warning\",\"code\":2086,"
           "\"message\":\"m\",\"fix\":{\"replacements\":[{\"line\":1}]}" +
           std::string(extra) + "}";
}

TEST(ShellcheckJson, ReadsEveryKeyAndIgnoresOthers) {
    auto read = parse_shellcheck_json("[" + record() + "," + record() + "]\n");
    ASSERT_TRUE(read.ok()) << read.error().message();
    ASSERT_EQ(read->size(), 2u);
    // The fields follow the record's line, endLine, column, endColumn, level, code and message, so
    // 2, 2, 3, 5 come straight from it, while "file" and "fix" leave no trace.
    EXPECT_EQ((*read)[0], (Diagnostic{2, 2, 3, 5, "warning", 2086, "m"}));
    auto empty = parse_shellcheck_json("[]");
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->empty());
}

TEST(ShellcheckJson, RejectsEveryBrokenShape) {
    // Each replace finds a key in a fresh record and overwrites exactly its text: 11 bytes for
    // "code":2086 and 8 for "line":2. The two duplicate cases show that a repeated key fails even
    // when the reader would otherwise ignore that key.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"not JSON", "oops"},
        {"empty output", ""},
        {"an object, not an array", "{}"},
        {"a scalar", "3"},
        {"an element that is not an object", "[1]"},
        {"an array element", "[[]]"},
        {"a missing key", "[{\"line\":1,\"endLine\":1,\"column\":1,\"endColumn\":1,\"level\":\"x\",\"code\":1}]"},
        {"a key given twice", "[" + record(",\"line\":4") + "]"},
        {"an unknown key given twice", "[" + record(",\"fix\":null") + "]"},
        {"a negative number", "[" + record().replace(record().find("\"code\":2086"), 11, "\"code\":-1") + "]"},
        {"a fractional number", "[" + record().replace(record().find("\"code\":2086"), 11, "\"code\":1.5") + "]"},
        {"a string where a number belongs",
         "[" + record().replace(record().find("\"line\":2"), 8, "\"line\":\"2\"") + "]"},
        {"a number where a string belongs",
         "[" + record().replace(record().find("\"level\":\"warning\""), 17, "\"level\":3") + "]"},
        {"an object where a number belongs",
         "[" + record().replace(record().find("\"line\":2"), 8, "\"line\":{}") + "]"},
        {"null where a string belongs",
         "[" + record().replace(record().find("\"message\":\"m\""), 13, "\"message\":null") + "]"},
        {"trailing text", "[] x"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        auto read = parse_shellcheck_json(text);
        ASSERT_FALSE(read.ok());
        EXPECT_FALSE(read.error().message().empty());
    }
}

TEST(ShellcheckJson1, GroupsCommentsByFile) {
    const std::vector<std::string> files = {"/t/0", "/t/1"};
    // Replacing the 10 bytes after the opening brace turns "file":"-" into "file":"/t/1", so the
    // comment belongs to the second listed file.
    const std::string comment1 = record().replace(1, 10, "\"file\":\"/t/1\"");
    auto read = parse_shellcheck_json1("{\"comments\":[" + comment1 + "]}", files);
    ASSERT_TRUE(read.ok()) << read.error().message();
    // The result holds one list per name in files, in that order, so a file with no comments still
    // gets an empty list.
    ASSERT_EQ(read->size(), 2u);
    EXPECT_TRUE((*read)[0].empty());
    EXPECT_EQ((*read)[1].size(), 1u);
    EXPECT_TRUE(parse_shellcheck_json1("{\"comments\":[]}", files).ok());
    // Rejected inputs: a bare array, an object without "comments", "comments" that is not an
    // array, a comment naming a file that is not in the list, and "comments" given twice.
    for (const std::string& bad : {std::string("[]"), std::string("{}"), std::string("{\"comments\":{}}"),
                                   "{\"comments\":[" + record() + "]}",  // names "-"
                                   std::string("{\"comments\":[],\"comments\":[]}")}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_shellcheck_json1(bad, files).ok());
    }
}

TEST(ShellcheckColumns, BackToBytesOfTheScriptLine) {
    // Line 2: a tab, then "echo " and an "é" before "$x".
    const std::string script = "export A\n\techo \xc3\xa9 $x\n";
    struct Case {
        ColumnConvention convention;
        std::uint64_t column;  // of "$" as ShellCheck writes it
    };
    // Json lets the tab fill columns 1 to 8, then "echo " takes 9 to 13, "é" 14 and the blank 15,
    // which puts "$" at 16. Json1 counts the tab as one column, which gives 9. Both map to byte
    // 10, because "é" takes two bytes.
    for (const Case& c : {Case{ColumnConvention::Json, 16}, Case{ColumnConvention::Json1, 9}}) {
        std::vector<Diagnostic> diagnostics{{2, 2, c.column, c.column + 2, "info", 2086, "m"}};
        convert_columns(diagnostics, script, c.convention);
        EXPECT_EQ(diagnostics[0].column, 10u);  // byte column of "$"
        EXPECT_EQ(diagnostics[0].end_column, 12u);
    }
    // Inside a tab's stretch: the tab itself. Past the end: one byte per column.
    std::vector<Diagnostic> inside{{2, 2, 5, 40, "info", 1, "m"}};
    convert_columns(inside, script, ColumnConvention::Json);
    EXPECT_EQ(inside[0].column, 1u);
    EXPECT_EQ(inside[0].end_column, 12u + (40 - 18));  // 11 bytes reach visual column 18
}

// Builds a run with the given count of prelude lines ahead of the script and the given line map,
// always for the "sh" shell.
RunScript script_with(std::uint64_t prelude, ScriptLineMap map, std::string text = "x\n") {
    RunScript script;
    script.script = std::move(text);
    script.prelude_lines = prelude;
    script.line_map = std::move(map);
    script.shell = "sh";
    return script;
}

TEST(DiagnosticToFinding, MapsThroughTheLineMap) {
    // Script line 1 starts at column 5 of line 13; line 2 is a continuation line 14.
    const RunScript script = script_with(1, {{0, 13, 5}, {0, 14, 1}});
    struct Case {
        std::string name;
        Diagnostic diagnostic;
        std::optional<std::array<std::uint64_t, 4>> location;
    };
    const std::vector<Case> cases = {
        {"a prelude line gives nothing", {1, 1, 1, 2, "error", 1, "m"}, std::nullopt},
        {"first script line adds the start column", {2, 2, 9, 11, "warning", 2086, "m"}, {{13, 13, 13, 15}}},
        {"continuation line", {3, 3, 9, 11, "warning", 2086, "m"}, {{14, 9, 14, 11}}},
        {"past the map: the last entry", {7, 9, 2, 3, "warning", 2086, "m"}, {{14, 2, 14, 3}}},
        {"end before the start", {3, 2, 4, 1, "warning", 2086, "m"}, {{14, 4, 14, 4}}},
        {"end column before the start column on one line", {3, 3, 4, 2, "warning", 2086, "m"}, {{14, 4, 14, 4}}},
        {"a later end line keeps its own end column", {2, 3, 9, 2, "warning", 2086, "m"}, {{13, 13, 14, 2}}},
        {"columns of 0 count as 1", {3, 3, 0, 0, "warning", 2086, "m"}, {{14, 1, 14, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto finding = diagnostic_to_finding(c.diagnostic, script);
        ASSERT_EQ(finding.has_value(), c.location.has_value());
        if (!finding) continue;
        EXPECT_EQ(
            (std::array<std::uint64_t, 4>{finding->line, finding->column, finding->end_line, finding->end_column}),
            *c.location);
        EXPECT_EQ(finding->rule, "SC2086");
        EXPECT_EQ(finding->gribe, "ShellCheck found a shell-script problem inside this RUN instruction.");
    }
    EXPECT_FALSE(diagnostic_to_finding({2, 2, 1, 1, "x", 1, "m"}, script_with(0, {})).value().line);
}

TEST(DiagnosticToFinding, CodesAndLevels) {
    const RunScript script = script_with(0, {{0, 1, 5}});
    auto finding = [&](std::uint64_t code, std::string level) {
        return diagnostic_to_finding({1, 1, 1, 2, std::move(level), code, "m"}, script).value();
    };
    // The rule is "SC" followed by the code padded to at least four digits; longer codes are kept
    // whole.
    EXPECT_EQ(finding(1, "error").rule, "SC0001");
    EXPECT_EQ(finding(12345, "error").rule, "SC12345");
    EXPECT_EQ(finding(2086, "error").severity, Severity::Error);
    EXPECT_EQ(finding(2086, "warning").severity, Severity::Warning);
    // Levels match case-sensitively: only "error" and "warning" keep their weight, and anything
    // else, "Warning" included, becomes Info.
    EXPECT_EQ(finding(2086, "Warning").severity, Severity::Info);
    EXPECT_EQ(finding(2086, "style").severity, Severity::Info);
}

TEST(ShellcheckFindings, ChmodGuardAndAshDialect) {
    auto codes = [](std::string_view text, std::vector<std::uint64_t> diagnostic_codes, bool ash) {
        AnalysedRun run{script_with(0, {{0, 1, 5}}, std::string(text)), 1, ash};
        std::vector<Diagnostic> diagnostics;
        for (std::uint64_t code : diagnostic_codes) diagnostics.push_back({1, 1, 1, 2, "warning", code, "m"});
        std::vector<std::string> out;
        for (const Finding& finding : shellcheck_findings(diagnostics, run)) out.push_back(finding.rule.str());
        return out;
    };
    using Codes = std::vector<std::string>;
    // SC2283 is dropped for a chmod line, even an indented later one, whose mode is "=0755" or a
    // bare "=" before a carriage return; symbolic modes such as "=rwx" or "u=rwx" keep it.
    EXPECT_EQ(codes("a\n  chmod =0755 /srv\n", {2283, 2086}, false), (Codes{"SC2086"}));
    EXPECT_EQ(codes("chmod = /srv\r\n", {2283}, false), Codes{});
    EXPECT_EQ(codes("chmod =rwx /srv\n", {2283}, false), (Codes{"SC2283"}));
    EXPECT_EQ(codes("chmod u=rwx /srv\n", {2283}, false), (Codes{"SC2283"}));
    // In the ash dialect SC3010, SC3020 and SC3060 are dropped while SC3040 stays; outside that
    // dialect all four are kept.
    EXPECT_EQ(codes("x\n", {3010, 3020, 3060, 3040}, true), (Codes{"SC3040"}));
    EXPECT_EQ(codes("x\n", {3010, 3020, 3060, 3040}, false), (Codes{"SC3010", "SC3020", "SC3060", "SC3040"}));
}

}  // namespace
}  // namespace kilnar
