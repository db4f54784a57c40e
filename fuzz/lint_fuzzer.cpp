// Lints its input as a build file through the road of a file target (read,
// parse, every check with every rule enabled, the policy settings, inline
// suppressions, severity overrides, post-processing) and prints the result in
// every line format. Asserts what holds for any input: findings located
// inside the text and on character boundaries, in their final order; no
// internal error but a regular expression's match limit; terminal and compact
// reports without the control characters of the input, GitHub annotations one
// line each; the reports CI services read valid UTF-8 without control
// characters, with every markup character of a text escaped; the findings'
// fixes, applied, keep the text UTF-8 and parsable and make no fixed rule
// report more often.
//
// The last two bytes of the input choose the suppression policy, the minimum
// severity, the engine and whether the build context has an ignore file (see
// `options_from`); the rest is the build file.
#include <fuzzer/FuzzedDataProvider.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "../tests/run/report_invariants.hpp"
#include "cli/cli.hpp"
#include "fuzz_support.hpp"
#include "output/line_reports.hpp"
#include "output/report_part.hpp"
#include "parser/parser.hpp"
#include "run/fix_driver.hpp"
#include "run/lint_driver.hpp"
#include "support/paths.hpp"
#include "support/utf8.hpp"

namespace {

using namespace kilnar;
using fuzzing::fail;

// The build context of the file under test.
const std::filesystem::path& workspace() {
    static const std::filesystem::path directory = fuzzing::make_workspace("kilnar-lint-fuzzer");
    return directory;
}

// Keeps the usual bulky and sensitive paths out, so COPY sources can be
// excluded and COPY . can be reported for a protected context.
constexpr std::string_view kIgnoreFile = R"(# build context
.git
node_modules
.env
dist
*.md
!README.md
secret*
**/*.tmp
build/
)";

LintOptions options_from(std::uint16_t bits) {
    LintOptions options;
    fuzzing::set_suppression_policy(options, bits);
    options.min_severity = static_cast<Severity>(((bits >> 7) & 0x3) % 3);
    if (bits & 0x200) options.engine = WorkflowEngine::Podman;
    options.strict_labels = (bits & 0x400) != 0;
    if (bits & 0x800) {
        options.severity_overrides = {
            {"DF001", Severity::Error}, {"DF014", Severity::Info}, {"DF072", Severity::Warning}};
    }
    options.approved_registries = {{"docker.io", "ghcr.io", "*.example.com"}};
    options.approved_base_images = {{"alpine*", "docker.io/library/*", "ghcr.io/*/*:*"}};
    options.required_labels = {{"org.opencontainers.image.source", "url"},
                               {"org.opencontainers.image.version", "semver"},
                               {"org.opencontainers.image.licenses", "spdx"},
                               {"maintainer", "email"},
                               {"build-date", "rfc3339"},
                               {"revision", "hash"},
                               {"team", "regex:^[a-z]+$"}};
    options.check_ignore_file = true;
    return options;
}

// The terminal and compact reports make every control character of the input
// visible; a GitHub annotation escapes line breaks, so each finding stays one
// workflow command.
void check_reports(const FileReport& report, bool no_gribe) {
    const MessageOverrideSet no_overrides;
    for (const OutputFormat format : {OutputFormat::Terminal, OutputFormat::Github, OutputFormat::Compact}) {
        for (const bool color : {false, true}) {
            auto text = format_findings({report.file, report.findings, report.fingerprints}, format, no_gribe,
                                        no_overrides, color);
            if (!text) fail("line report failed", text.error().message());
            if (format == OutputFormat::Github) {
                const auto lines = static_cast<std::size_t>(std::count(text->begin(), text->end(), '\n'));
                if (lines != report.findings.size() || text->find('\r') != std::string::npos) {
                    fail("github", "not one line per finding");
                }
            } else if (std::string problem = testing::check_report_text(*text); !problem.empty()) {
                fail(output_format_name(format), problem);
            }
        }
    }
}

// The GitLab report is JSON with one issue per finding; in the XML reports
// every "<" and ">" is a tag's, one element per finding and one or two for
// the file around them.
void check_ci_reports(const FileReport& report) {
    for (const OutputFormat format : {OutputFormat::Gitlab, OutputFormat::Junit, OutputFormat::Checkstyle}) {
        TextStore store;
        const std::vector<ReportPart> parts{
            report_part(format, {report.file, report.findings, report.fingerprints, report.non_ascii_lines}, store)};
        const std::string text = render_report_parts(format, parts);
        if (std::string problem = testing::check_report_text(text); !problem.empty()) {
            fail(output_format_name(format), problem);
        }
        if (format == OutputFormat::Gitlab) {
            const auto issues = nlohmann::json::parse(text, nullptr, false);
            if (!issues.is_array() || issues.size() != report.findings.size()) fail("gitlab", "not one issue each");
            continue;
        }
        const auto opened = std::count(text.begin(), text.end(), '<');
        const auto closed = std::count(text.begin(), text.end(), '>');
        // The declaration, the root's two tags, the file's one or two, and
        // per finding one element (Checkstyle) or four tags (JUnit).
        const std::size_t per_finding = format == OutputFormat::Junit ? 4 : 1;
        const std::size_t file_tags = format == OutputFormat::Junit && report.findings.empty() ? 3 : 2;
        const auto expected = static_cast<std::ptrdiff_t>(3 + file_tags + per_finding * report.findings.size());
        if (opened != closed || opened != expected) fail(output_format_name(format), "markup in a text");
    }
}

std::size_t syntax_errors(std::string_view text) {
    std::size_t errors = 0;
    static_cast<void>(parse_dockerfile(text, [&](ParseDiagnostic&& diagnostic) { errors += diagnostic.error; }));
    return errors;
}

// Every fix of the report, unsafe ones too, applied once: the text stays
// UTF-8, parses without new errors, and no fixed rule reports more often.
void check_fixes(std::string_view text, const FileReport& report, const LintOptions& options,
                 const LintTarget& target) {
    LintOptions fixing = options;
    fixing.unsafe_fixes = true;
    const std::vector<FixEdit> edits = round_fix_edits(report.findings, fixing, text.size());
    if (edits.empty()) return;
    const std::string fixed = apply_fix_edits(text, edits);
    if (!is_valid_utf8(fixed)) fail("fix", "the fixed text is not UTF-8");
    if (syntax_errors(fixed) > syntax_errors(text)) fail("fix", "the fixed text does not parse");
    auto again = lint_file_text(fixed, target.path, target.context, options);
    if (!again) return;  // a match limit, as for the text itself
    std::map<std::string, std::ptrdiff_t> growth;
    for (const Finding& finding : report.findings) {
        if (finding.fix) --growth[finding.rule.str()];
    }
    for (const Finding& finding : again->findings) {
        if (const auto it = growth.find(finding.rule.str()); it != growth.end() && ++it->second > 0) {
            fail("fix", "a fixed rule reports more often: " + it->first);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const auto bits = provider.ConsumeIntegral<std::uint16_t>();
    const std::string text = provider.ConsumeRemainingBytesAsString();
    const LintOptions options = options_from(bits);

    const bool containerfile_in = (bits & 0x1000) != 0;
    const LintTarget target{workspace() / (containerfile_in ? "Containerfile.in" : "Dockerfile"), workspace()};
    fuzzing::write_file(target.path, text);
    const std::filesystem::path ignore_file = workspace() / ".dockerignore";
    if (bits & 0x4000) {
        fuzzing::write_file(ignore_file, kIgnoreFile);
    } else {
        std::error_code ignored;
        std::filesystem::remove(ignore_file, ignored);
    }

    auto report = lint_target(target, options);
    if (!is_valid_utf8(text)) {
        if (report) fail("lint", "a file that is not UTF-8 was linted");
        return -1;
    }
    if (!report) {
        // The one internal error a file may cause: a pattern hit its match limit.
        const std::string& message = report.error().message();
        if (message.find("regular expression") == std::string::npos || message.find("limit") == std::string::npos) {
            fail("lint failed", message);
        }
        return 0;
    }
    if (report->file != path_text(target.path)) fail("report", "file name differs from the target");
    if (std::string problem = testing::check_finding_locations(text, report->findings); !problem.empty()) {
        fail("finding", problem);
    }
    if (std::string problem = testing::check_finding_order(report->findings); !problem.empty()) fail("order", problem);
    for (const Finding& finding : report->findings) {
        if (finding.severity < options.min_severity) fail("finding below the minimum severity", finding.rule);
    }
    // One fingerprint per finding, each distinct within the file: equal
    // findings are numbered apart.
    if (report->fingerprints.size() != report->findings.size()) fail("fingerprints", "not one per finding");
    std::set<Sha256Digest> distinct(report->fingerprints.begin(), report->fingerprints.end());
    if (distinct.size() != report->fingerprints.size()) fail("fingerprints", "two findings share one");
    check_reports(*report, (bits & 0x2000) != 0);
    check_ci_reports(*report);
    check_fixes(without_byte_order_mark(text), *report, options, target);
    return 0;
}
