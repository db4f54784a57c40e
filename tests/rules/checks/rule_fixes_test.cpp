// The fixes of the rules that carry them: each case is a Dockerfile and the
// text that applying the rule's fixes until none is left makes of it. Every
// case also shows that the fixed text no longer has the rule's findings,
// parses without errors to the same instructions (less the ones a fix
// removes), and that the fixes are of the kind the catalogue row declares.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/rule_test_util.hpp"
#include "parser/parser.hpp"
#include "rules/catalogue.hpp"
#include "run/fix_driver.hpp"

namespace kilnar {
namespace {

using testing_util::dockerfile;
using testing_util::run_check;

// One fix scenario: before and after are lines joined by dockerfile(). With removed at zero,
// keywords and line numbers must match exactly. Otherwise only counts are compared, since
// deletions shift later lines.
struct FixCase {
    std::initializer_list<std::string_view> before;
    std::initializer_list<std::string_view> after;
    std::size_t removed = 0;  // instructions the fixes remove
};

// The instructions' keywords and, unless instructions were removed, lines.
std::vector<std::string> shape(std::string_view text, bool with_lines) {
    std::vector<std::string> out;
    for (const Instruction& instruction : parse_dockerfile_instructions(text)) {
        // Each entry is the keyword, followed by @ and its line when with_lines is set, for
        // example RUN@2.
        out.push_back(std::string(instruction.keyword) + (with_lines ? "@" + std::to_string(instruction.line) : ""));
    }
    return out;
}

bool has_syntax_errors(std::string_view text) {
    const ParsedDockerfile parsed = parse_dockerfile(text);
    // Only diagnostics with error set make the text count as broken; other diagnostics are
    // ignored.
    return std::any_of(parsed.diagnostics.begin(), parsed.diagnostics.end(),
                       [](const ParseDiagnostic& diagnostic) { return diagnostic.error; });
}

void expect_fix_cases(const Rule& rule, std::initializer_list<FixCase> cases) {
    const std::string_view id = rule.id;
    // ASSERT rather than EXPECT: without a declared fix kind there is nothing to compare each
    // fix's applicability with, so the test stops here.
    ASSERT_TRUE(rule.traits.fix.has_value()) << id << " declares no fix";
    LintOptions options;
    // Unsafe fixes are allowed for every case, so all rules here are driven with the same options.
    options.unsafe_fixes = true;
    for (const FixCase& c : cases) {
        const std::string before = dockerfile(c.before);
        std::string text = before;
        bool fixed_any = false;
        // Each round re-runs the check on the current text, so findings are located in the edited
        // text, and the loop stops at the first round with no edits. kMaxFixRounds bounds a fix
        // that never settles.
        for (int round = 0; round < kMaxFixRounds; ++round) {
            const std::vector<Finding> findings = run_check(rule.check, text);
            for (const Finding& finding : findings) {
                if (finding.fix) {
                    // Every fix a finding carries must have exactly the applicability the
                    // catalogue row declares.
                    EXPECT_EQ(finding.fix->applicability, *rule.traits.fix) << id << "\n" << before;
                }
            }
            const std::vector<FixEdit> edits = round_fix_edits(findings, options, text.size());
            if (edits.empty()) break;
            text = apply_fix_edits(text, edits);
            fixed_any = true;
        }
        // fixed_any keeps a case from passing only because its before text already equals its
        // after text.
        EXPECT_TRUE(fixed_any) << id << ": no fix for\n" << before;
        EXPECT_EQ(text, dockerfile(c.after)) << id;
        EXPECT_TRUE(run_check(rule.check, text).empty()) << id << ": findings left in\n" << text;
        EXPECT_FALSE(has_syntax_errors(text)) << id << "\n" << text;
        // With removals, lines shift, so keyword lists are built without lines and only their
        // sizes are compared. DF038's case goes from four instructions to two, and 2 + 2 equals 4.
        const std::vector<std::string> old_shape = shape(before, c.removed == 0);
        const std::vector<std::string> new_shape = shape(text, c.removed == 0);
        if (c.removed == 0) {
            EXPECT_EQ(new_shape, old_shape) << id << "\n" << text;
        } else {
            EXPECT_EQ(new_shape.size() + c.removed, old_shape.size()) << id << "\n" << text;
        }
    }
}

// A rule whose findings the text cannot fix carries none: the case stays as it was.
void expect_no_fix(const Rule& rule, std::initializer_list<std::string_view> lines) {
    // The findings must exist, so the case is a real control rather than text the rule ignores,
    // and none may carry a fix.
    const std::string_view id = rule.id;
    const std::string text = dockerfile(lines);
    const std::vector<Finding> findings = run_check(rule.check, text);
    EXPECT_FALSE(findings.empty()) << id << ": the control must still report\n" << text;
    for (const Finding& finding : findings) EXPECT_FALSE(finding.fix) << id << "\n" << text;
}

// DF015 puts -y before install for both apt-get and apt, several times in one RUN, and inside a
// heredoc body.
TEST(RuleFixes, AptInstallsAnswerYes) {
    expect_fix_cases(catalogue_row("DF015"), {
                                                 {{"FROM debian:12", "RUN apt-get update && apt-get install curl"},
                                                  {"FROM debian:12", "RUN apt-get update && apt-get -y install curl"}},
                                                 {{"FROM debian:12", "RUN apt-get install a && apt install b"},
                                                  {"FROM debian:12", "RUN apt-get -y install a && apt -y install b"}},
                                                 {{"FROM debian:12", "RUN <<EOF", "apt-get install curl", "EOF"},
                                                  {"FROM debian:12", "RUN <<EOF", "apt-get -y install curl", "EOF"}},
                                             });
}

// DF027 and DF043 put -y after the install word instead, including zypper's short form, in.
TEST(RuleFixes, RpmAndZypperInstallsAnswerYes) {
    expect_fix_cases(catalogue_row("DF027"), {
                                                 {{"FROM fedora:40", "RUN dnf install curl && yum install git"},
                                                  {"FROM fedora:40", "RUN dnf install -y curl && yum install -y git"}},
                                             });
    expect_fix_cases(catalogue_row("DF043"), {
                                                 {{"FROM opensuse/leap:15", "RUN zypper in curl"},
                                                  {"FROM opensuse/leap:15", "RUN zypper in -y curl"}},
                                                 {{"FROM opensuse/leap:15", "RUN zypper install curl"},
                                                  {"FROM opensuse/leap:15", "RUN zypper install -y curl"}},
                                             });
    // Split over a continuation line, the command is not where the flag could go.
    expect_no_fix(catalogue_row("DF027"), {"FROM fedora:40", "RUN dnf \\", "    install curl"});
}

// The cache flag depends on the tool: apk gets --no-cache, pip gets --no-cache-dir even through
// python3 -m, and uv pip gets --no-cache.
TEST(RuleFixes, CachesAreNotKept) {
    expect_fix_cases(catalogue_row("DF029"),
                     {
                         {{"FROM alpine:3.20", "RUN apk add curl && apk add git"},
                          {"FROM alpine:3.20", "RUN apk add --no-cache curl && apk add --no-cache git"}},
                     });
    expect_fix_cases(catalogue_row("DF030"),
                     {
                         {{"FROM python:3.12", "RUN pip install flask"},
                          {"FROM python:3.12", "RUN pip install --no-cache-dir flask"}},
                         {{"FROM python:3.12", "RUN uv pip install flask"},
                          {"FROM python:3.12", "RUN uv pip install --no-cache flask"}},
                         {{"FROM python:3.12", "RUN python3 -m pip install flask"},
                          {"FROM python:3.12", "RUN python3 -m pip install --no-cache-dir flask"}},
                     });
}

// The flag goes straight after install, ahead of an -y already there.
TEST(RuleFixes, UnsafeAptRecommendsOff) {
    expect_fix_cases(catalogue_row("DF016"),
                     {
                         {{"FROM debian:12", "RUN apt-get install -y curl"},
                          {"FROM debian:12", "RUN apt-get install --no-install-recommends -y curl"}},
                     });
}

// The exec form puts each word in JSON quotes and keeps the spacing before and after the command,
// as the ENTRYPOINT row shows.
TEST(RuleFixes, ShellFormsOfPlainWordsBecomeExecForms) {
    expect_fix_cases(catalogue_row("DF025"),
                     {
                         {{"FROM a", "CMD nginx -g daemon=off"}, {"FROM a", "CMD [\"nginx\", \"-g\", \"daemon=off\"]"}},
                     });
    expect_fix_cases(catalogue_row("DF018"), {
                                                 {{"FROM a", "ENTRYPOINT  /usr/bin/app --port=80  "},
                                                  {"FROM a", "ENTRYPOINT  [\"/usr/bin/app\", \"--port=80\"]  "}},
                                             });
    // What a shell would interpret stays a shell form.
    expect_no_fix(catalogue_row("DF025"), {"FROM a", "CMD echo $HOME"});
    expect_no_fix(catalogue_row("DF025"), {"FROM a", "CMD run && serve"});
    // A quoted command counts too, so DF018 offers no fix for it.
    expect_no_fix(catalogue_row("DF018"), {"FROM a", "ENTRYPOINT \"app\""});
}

// Each earlier repeat is deleted, whether indented or spread over a continuation line, so only the
// last stays, and removed counts the deletions.
TEST(RuleFixes, RepeatedInstructionsKeepTheLast) {
    expect_fix_cases(catalogue_row("DF038"),
                     {
                         {{"FROM a", "CMD one", "  CMD two", "CMD three"}, {"FROM a", "CMD three"}, 2},
                     });
    expect_fix_cases(catalogue_row("DF039"),
                     {
                         {{"FROM a", "ENTRYPOINT [\"a\"]", "ENTRYPOINT [\"b\"]"}, {"FROM a", "ENTRYPOINT [\"b\"]"}, 1},
                     });
    expect_fix_cases(
        catalogue_row("DF041"),
        {
            {{"FROM a", "HEALTHCHECK CMD a \\", "  --b", "HEALTHCHECK NONE"}, {"FROM a", "HEALTHCHECK NONE"}, 1},
        });
}

TEST(RuleFixes, CopyDestinationTakesASlash) {
    // The slash is added to the last argument only, past the sources and the --chown flag; a
    // quoted destination gets no fix.
    expect_fix_cases(catalogue_row("DF048"),
                     {
                         {{"FROM a", "COPY --chown=1 a b /app"}, {"FROM a", "COPY --chown=1 a b /app/"}},
                     });
    expect_no_fix(catalogue_row("DF048"), {"FROM a", "COPY a b \"/app\""});
}

TEST(RuleFixes, CommandOptions) {
    // DF056 adds --progress=dot:giga after wget, and DF064 adds -l after useradd for a uid of
    // 100000.
    expect_fix_cases(catalogue_row("DF056"),
                     {
                         {{"FROM debian:12", "RUN wget https://example.com/a.tgz"},
                          {"FROM debian:12", "RUN wget --progress=dot:giga https://example.com/a.tgz"}},
                     });
    expect_fix_cases(catalogue_row("DF064"), {
                                                 {{"FROM debian:12", "RUN useradd -u 100000 app"},
                                                  {"FROM debian:12", "RUN useradd -l -u 100000 app"}},
                                             });
}

TEST(RuleFixes, CasingFollowsTheFile) {
    // In both cases the other keywords take the casing of the first instruction, FROM, whatever
    // casing the rest use.
    expect_fix_cases(catalogue_row("DF076"), {
                                                 {{"FROM a", "run b", "Copy c d"}, {"FROM a", "RUN b", "COPY c d"}},
                                                 {{"from a", "RUN b", "Copy c d"}, {"from a", "run b", "copy c d"}},
                                             });
    // Protocol suffixes are lower-cased, and a quoted port spec is left without a fix.
    expect_fix_cases(catalogue_row("DF078"),
                     {
                         {{"FROM a", "EXPOSE 80/TCP 53/Udp"}, {"FROM a", "EXPOSE 80/tcp 53/udp"}},
                     });
    expect_no_fix(catalogue_row("DF078"), {"FROM a", "EXPOSE \"80/TCP\""});
    // The AS keyword follows the casing of its own FROM keyword.
    expect_fix_cases(catalogue_row("DF079"), {
                                                 {{"FROM a as build"}, {"FROM a AS build"}},
                                                 {{"from a AS build"}, {"from a as build"}},
                                             });
}

TEST(RuleFixes, DefaultPlatformFlagGoes) {
    // The fix deletes the flag together with the space after it, leaving the FROM and its image.
    expect_fix_cases(catalogue_row("DF083"),
                     {
                         {{"FROM --platform=$TARGETPLATFORM alpine:3.20"}, {"FROM alpine:3.20"}},
                     });
}

}  // namespace
}  // namespace kilnar
