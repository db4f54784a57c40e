/*
 * Turns BuildKit's `check` directive at the top of a Dockerfile into changes to kilnar's findings,
 * using `kChecks` as the table that maps BuildKit names to kilnar rules. `read_check_directive`
 * takes the leading run of comment lines and parses only that run with `parse_dockerfile`. It then
 * splits each `check` value into `key=value` settings and turns `skip` names into rule identifiers
 * through the table. `apply_check_directive` takes that result and removes or escalates findings,
 * so a caller reads the directive once per file and applies it after the rules have run.
 */
#include "policy/buildkit_checks.hpp"

#include <algorithm>

#include "parser/parser.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

// clang-format off
constexpr BuildkitCheck kChecks[] = {
    {"ConsistentInstructionCasing", "DF076"},
    {"CopyIgnoredFile", "DF077"},
    {"DuplicateStageName", "DF042"},
    {"ExposeProtoCasing", "DF078"},
    {"FromAsCasing", "DF079"},
    {"JSONArgsRecommended", "DF025"},
    {"LegacyKeyValueFormat", "DF082"},
    {"MaintainerDeprecated", "DF019"},
    {"MultipleInstructionsDisallowed", "DF038"},
    {"MultipleInstructionsDisallowed", "DF039"},
    {"MultipleInstructionsDisallowed", "DF041"},
    {"RedundantTargetPlatform", "DF083"},
    {"ReservedStageName", "DF084"},
    {"SecretsUsedInArgOrEnv", "DF014"},
    {"StageNameCasing", "DF085"},
    {"UndefinedArgInFrom", "DF086"},
    {"UndefinedVar", "DF087"},
    {"WorkdirRelativePath", "DF009"},
};
// clang-format on

bool has_counterpart(std::string_view rule) {
    // A linear scan over the table; a rule counts as a counterpart if it appears on any row,
    // whatever the check name.
    return std::any_of(std::begin(kChecks), std::end(kChecks),
                       [&](const BuildkitCheck& check) { return check.rule == rule; });
}

// The leading lines that may be directives: a directive block holds only
// comment lines, so parsing them alone finds the same directives.
std::string_view leading_comment_lines(std::string_view text) {
    // `end` always sits at the start of a line, so the returned prefix holds whole lines only. A
    // blank or whitespace-only line trims to empty and fails `starts_with('#')`, so it ends the
    // block.
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t line_end = std::min(text.find('\n', end), text.size());
        if (!trim_ascii_white_space(text.substr(end, line_end - end)).starts_with('#')) break;
        // Steps past the newline unless the line ran to the end of the text; for "# a\nFROM x" the
        // loop stops with `end` at 4 and returns "# a\n".
        end = line_end + (line_end < text.size() ? 1 : 0);
    }
    return text.substr(0, end);
}

// Matching is case-insensitive. A name on several rows, such as MultipleInstructionsDisallowed,
// adds each of its rules, and `all` adds the rule of every row. Unknown names add nothing, and
// repeats may add a rule twice, which filtering tolerates because it only tests membership.
void add_skipped(std::string_view list, CheckDirective& directive) {
    for (std::string_view name : split(list, ',')) {
        name = trim_ascii_white_space(name);
        for (const BuildkitCheck& check : kChecks) {
            if (ascii_iequals(name, "all") || ascii_iequals(name, check.name))
                directive.skipped_rules.emplace_back(check.rule);
        }
    }
}

}  // namespace

std::span<const BuildkitCheck> buildkit_checks() { return kChecks; }

CheckDirective read_check_directive(std::string_view text) {
    CheckDirective directive;
    const std::string_view head = leading_comment_lines(text);
    // Skips the parse when no case-insensitive "check" occurs in the head at all; this only avoids
    // work and never changes the result.
    if (ascii_lower(head).find("check") == std::string::npos) return directive;
    // Several `check` directives accumulate their skips, while a later `error` setting overwrites
    // an earlier one.
    for (const ParserDirective& found : parse_dockerfile(head).directives) {
        if (found.name != "check") continue;
        // "skip=A,B;error=true": settings apart at semicolons.
        for (std::string_view setting : split(found.value, ';')) {
            const std::size_t equals = setting.find('=');
            // Settings without '=' are ignored; keys are lower-cased, and any `error` value other
            // than a case-insensitive "true" sets it false.
            if (equals == std::string_view::npos) continue;
            const std::string key = ascii_lower(trim_ascii_white_space(setting.substr(0, equals)));
            const std::string_view value = trim_ascii_white_space(setting.substr(equals + 1));
            if (key == "skip") add_skipped(value, directive);
            else if (key == "error") directive.error = ascii_iequals(value, "true");
        }
    }
    return directive;
}

void apply_check_directive(const CheckDirective& directive, std::vector<Finding>& findings) {
    if (!directive.skipped_rules.empty()) {
        std::erase_if(findings, [&](const Finding& finding) {
            return std::find(directive.skipped_rules.begin(), directive.skipped_rules.end(), finding.rule) !=
                   directive.skipped_rules.end();
        });
    }
    if (!directive.error) return;
    for (Finding& finding : findings) {
        // Skipped findings are already gone, so escalation only touches the rules that remain.
        if (has_counterpart(finding.rule)) finding.severity = Severity::Error;
    }
}

}  // namespace kilnar
