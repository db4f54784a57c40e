#pragma once
// The rule catalogue: the built-in rules in their fixed run order. Its
// length is the number of rules: nothing else states it.
//
// A row is the one home of a rule's facts: identifier, title, check, default
// severity, categories and how the runner treats it. Checks build their
// findings through their row (`catalogue_row`), so a finding carries the
// row's identifier and, unless the check says why not, its default severity.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parser/records.hpp"
#include "records/finding.hpp"
#include "rules/checks.hpp"

namespace kilnar {

using RuleCheck = std::vector<Finding> (*)(const std::vector<Instruction>& instructions, std::string_view source);
using DiagnosticFinding = Finding (*)(const ParseDiagnostic& diagnostic);

// How the runner treats a row, when not simply by running its check at its
// place in the catalogue.
struct RowTraits {
    // The row whose check shares one pass with this one: this row runs right
    // after it, so the driver's stable sort (line, then severity) interleaves
    // the two rules' findings as the single pass yields them.
    std::string_view runs_after = {};
    // The row's findings come only from another step of the run (a policy
    // check), so the runner leaves the row alone.
    bool reported_by_another_step = false;
    // The row reports the parser's diagnostics, one finding each: the runner
    // turns the diagnostics of the parse the instructions came from, or of a
    // parse of its own, straight into findings instead of running `check`.
    DiagnosticFinding finding_from_diagnostic = nullptr;
    // With `finding_from_diagnostic`: the findings the row adds from the
    // instructions themselves, after those of the diagnostics.
    RuleCheck check_beside_diagnostics = nullptr;
    // Kept by a `categories` filter whatever its categories (a
    // `skip-categories` filter still applies): syntax errors and broken
    // suppressions must stay visible.
    bool exempt_from_category_inclusion = false;
    // The check judges each RUN's script on its own, and also reads the RUN
    // that an `ONBUILD RUN` trigger carries, located in the trigger: a
    // remote script piped to a shell there runs in every child image.
    bool reads_onbuild_runs = false;
    // The row never reports, from its check or anywhere else: it stays so
    // that configurations, suppressions and selections naming it stay valid,
    // and its help page says why. `--list-rules` marks it.
    bool reserved = false;
    // The fix the rule's findings carry where the text allows one, safe or
    // unsafe; none when the rule never fixes. Its help page says which.
    std::optional<FixApplicability> fix = std::nullopt;
};

struct Rule {
    std::string_view id;  // "DF" and three digits
    std::string_view title;
    RuleCheck check;
    Severity severity;                             // default severity
    std::span<const std::string_view> categories;  // one or two, alphabetical
    RowTraits traits = {};

    // A finding of this rule at its default severity: located at `span`, by
    // line only, or about the whole file (as Finding::make, at_line, for_file).
    // The identifier is referenced; so are a message and gribe given as
    // static text.
    Finding finding(const Span& span, CompactText message, CompactText gribe) const {
        return Finding::make(id_text(), severity, span, std::move(message), std::move(gribe));
    }
    Finding finding_at_line(std::uint64_t line, CompactText message, CompactText gribe) const {
        return Finding::at_line(id_text(), severity, line, std::move(message), std::move(gribe));
    }
    // A finding about one command of a RUN: at `body_line` when the command
    // lies in a here-document body (see run_script_line_span), else at the
    // RUN's `line`.
    Finding finding_at_command(const std::optional<Span>& body_line, std::uint64_t line, CompactText message,
                               CompactText gribe) const {
        if (body_line) return finding(*body_line, std::move(message), std::move(gribe));
        return finding_at_line(line, std::move(message), std::move(gribe));
    }
    Finding finding_for_file(CompactText message, CompactText gribe) const {
        return Finding::for_file(id_text(), severity, std::move(message), std::move(gribe));
    }

    // The same at another severity than the row's; the caller says why.
    Finding finding(Severity departing, const Span& span, CompactText message, CompactText gribe) const {
        return Finding::make(id_text(), departing, span, std::move(message), std::move(gribe));
    }
    Finding finding_at_line(Severity departing, std::uint64_t line, CompactText message, CompactText gribe) const {
        return Finding::at_line(id_text(), departing, line, std::move(message), std::move(gribe));
    }

    // The identifier as a finding's rule: the rows live in a constant table
    // whose identifiers are literals (checked below), so it is referenced.
    CompactText id_text() const { return CompactText::of_static(id); }
};

// The check of the rows whose findings come from other steps of the run.
std::vector<Finding> no_findings(const std::vector<Instruction>& instructions, std::string_view source);

namespace catalogue_rows {

// Category lists, each in alphabetical order.
inline constexpr std::string_view kPerformance[] = {"performance"};
inline constexpr std::string_view kSecurity[] = {"security"};
inline constexpr std::string_view kCorrectnessMaintainability[] = {"correctness", "maintainability"};
inline constexpr std::string_view kCorrectnessReliability[] = {"correctness", "reliability"};
inline constexpr std::string_view kCorrectnessReproducibility[] = {"correctness", "reproducibility"};
inline constexpr std::string_view kCorrectnessSecurity[] = {"correctness", "security"};
inline constexpr std::string_view kMaintainabilityPerformance[] = {"maintainability", "performance"};
inline constexpr std::string_view kMaintainabilityReliability[] = {"maintainability", "reliability"};
inline constexpr std::string_view kPerformanceSecurity[] = {"performance", "security"};
inline constexpr std::string_view kReliabilitySecurity[] = {"reliability", "security"};
inline constexpr std::string_view kReproducibilitySupplyChain[] = {"reproducibility", "supply-chain"};
inline constexpr std::string_view kSecuritySupplyChain[] = {"security", "supply-chain"};

// The catalogue order is the run order and the listing order.
inline constexpr Rule kRows[] = {
    {"DF001", "Use specific base image tags instead of 'latest'", check_df001, Severity::Warning,
     kCorrectnessReproducibility},
    {"DF002", "Do not run as root", check_df002, Severity::Error, kSecurity},
    {"DF011", "Use multi-stage builds to reduce image size", check_df011, Severity::Info, kPerformance},
    {"DF013",
     "Avoid hardcoded credentials in RUN commands",
     check_df013,
     Severity::Error,
     kSecurity,
     {.reads_onbuild_runs = true}},
    {"DF014", "Avoid hardcoding passwords or tokens in ARG/ENV", check_df014, Severity::Error, kSecurity},
    {"DF020", "Set explicit non-root USER", check_df020, Severity::Info, kSecurity},
    {"DF003", "Combine RUN commands to reduce layers", check_df003, Severity::Info, kPerformance},
    {"DF004", "Clean apt/apk cache before it reaches the final image", check_df004, Severity::Warning, kPerformance},
    {"DF005",
     "Pin package versions for reproducibility",
     check_df005,
     Severity::Info,
     kCorrectnessReproducibility,
     {.reads_onbuild_runs = true}},
    {"DF006", "Avoid ADD for local files; prefer COPY", check_df006, Severity::Warning, kMaintainabilityPerformance},
    {"DF007", "Do not copy the entire build context (COPY . .)", check_df007, Severity::Warning, kPerformance},
    {"DF008",
     "Use WORKDIR instead of inline cd commands",
     check_df008,
     Severity::Info,
     kMaintainabilityPerformance,
     {.reads_onbuild_runs = true}},
    {"DF009", "Use absolute paths in WORKDIR", check_df009, Severity::Warning, kCorrectnessMaintainability},
    {"DF010",
     "Avoid using sudo inside containers",
     check_df010,
     Severity::Warning,
     kSecurity,
     {.reads_onbuild_runs = true}},
    {"DF012", "Set HEALTHCHECK for long-running services", check_df012, Severity::Info, kMaintainabilityReliability},
    {"DF017",
     "Use ENTRYPOINT with CMD for flexible images",
     no_findings,
     Severity::Warning,
     kMaintainabilityReliability,
     {.reserved = true}},
    {"DF018",
     "Avoid using shell form for ENTRYPOINT",
     check_df018,
     Severity::Warning,
     kCorrectnessReliability,
     {.fix = FixApplicability::Unsafe}},
    {"DF019", "Do not use deprecated MAINTAINER; use LABEL instead", check_df019, Severity::Warning,
     kCorrectnessMaintainability},
    {"DF022", "Specify EXPOSE for documented ports", check_df022, Severity::Info, kMaintainabilityReliability},
    {"DF023", "Name intermediate stages instead of relying on numeric indexes", check_df023, Severity::Info,
     kCorrectnessMaintainability},
    {"DF024",
     "Avoid using :latest in FROM even with aliases",
     no_findings,
     Severity::Warning,
     kCorrectnessReproducibility,
     {.reserved = true}},
    {"DF025",
     "Use JSON array syntax for CMD/ENTRYPOINT",
     check_df025,
     Severity::Warning,
     kCorrectnessReliability,
     {.fix = FixApplicability::Unsafe}},
    {"DF026", "Avoid broad local COPY to the filesystem root", check_df026, Severity::Warning,
     kMaintainabilityPerformance},
    {"DF030",
     "Avoid using pip without --no-cache-dir",
     check_df030,
     Severity::Info,
     kPerformance,
     {.reads_onbuild_runs = true, .fix = FixApplicability::Safe}},
    {"DF031",
     "Avoid npm install without ci/--production for prod images",
     check_df031,
     Severity::Info,
     kPerformance,
     {.reads_onbuild_runs = true}},
    {"DF032", "Set PYTHONDONTWRITEBYTECODE and PYTHONUNBUFFERED for Python images", check_df032, Severity::Info,
     kMaintainabilityReliability},
    {"DF033", "Use an effective .dockerignore for each build context", no_findings, Severity::Info,
     kPerformanceSecurity},
    {"DF034",
     "Avoid persistent world-writable chmod modes",
     check_df034,
     Severity::Error,
     kSecurity,
     {.reads_onbuild_runs = true}},
    {"DF035",
     "Avoid using curl without --fail flags",
     check_df035,
     Severity::Info,
     kMaintainabilityReliability,
     {.reads_onbuild_runs = true}},
    {"DF036", "Avoid Dockerfile with no CMD or ENTRYPOINT", check_df036, Severity::Info, kMaintainabilityReliability},
    {"DF015",
     "Avoid using apt-get without -y flag",
     check_df015,
     Severity::Error,
     kCorrectnessReliability,
     {.reads_onbuild_runs = true, .fix = FixApplicability::Safe}},
    {"DF016",
     "Use --no-install-recommends with apt-get",
     check_df016,
     Severity::Info,
     kPerformance,
     {.reads_onbuild_runs = true, .fix = FixApplicability::Unsafe}},
    {"DF021",
     "Avoid executing unverified remote scripts",
     check_df021,
     Severity::Error,
     kSecuritySupplyChain,
     {.reads_onbuild_runs = true}},
    {"DF027",
     "Do not use yum without -y flag",
     check_df027,
     Severity::Error,
     kCorrectnessReliability,
     {.reads_onbuild_runs = true, .fix = FixApplicability::Safe}},
    {"DF028", "Cache-bust apt-get update", check_df028, Severity::Warning, kPerformance, {.reads_onbuild_runs = true}},
    {"DF029",
     "Avoid apk add without --no-cache",
     check_df029,
     Severity::Warning,
     kPerformance,
     {.runs_after = "DF004", .fix = FixApplicability::Safe}},
    {"DF037", "Dockerfile must begin with FROM, ARG, or a comment", check_df037, Severity::Error,
     kCorrectnessMaintainability},
    {"DF038",
     "Multiple CMD instructions — only the last one takes effect",
     check_df038,
     Severity::Warning,
     kCorrectnessMaintainability,
     {.fix = FixApplicability::Safe}},
    {"DF039",
     "Multiple ENTRYPOINT instructions — only the last one takes effect",
     check_df039,
     Severity::Error,
     kCorrectnessReliability,
     {.fix = FixApplicability::Safe}},
    {"DF040", "EXPOSE port must be in valid range 0-65535", check_df040, Severity::Error, kCorrectnessReliability},
    {"DF041",
     "Multiple HEALTHCHECK instructions — only the last one applies",
     check_df041,
     Severity::Error,
     kCorrectnessReliability,
     {.fix = FixApplicability::Safe}},
    {"DF042", "FROM stage aliases must be unique", check_df042, Severity::Error, kCorrectnessReproducibility},
    {"DF043",
     "zypper install without non-interactive flag",
     check_df043,
     Severity::Warning,
     kCorrectnessMaintainability,
     {.reads_onbuild_runs = true, .fix = FixApplicability::Safe}},
    {"DF044",
     "Avoid zypper dist-upgrade in Dockerfiles",
     check_df044,
     Severity::Warning,
     kCorrectnessMaintainability,
     {.reads_onbuild_runs = true}},
    {"DF045", "Run zypper clean after zypper install", check_df045, Severity::Info, kPerformance},
    {"DF046", "Run dnf clean all after dnf install", check_df046, Severity::Warning, kPerformance},
    {"DF047", "Run yum clean all after yum install", check_df047, Severity::Warning, kPerformance},
    {"DF048",
     "COPY with multiple sources requires destination to end with /",
     check_df048,
     Severity::Error,
     kCorrectnessReliability,
     {.fix = FixApplicability::Safe}},
    {"DF049", "Review unresolved COPY --from references resembling stage aliases", check_df049, Severity::Info,
     kCorrectnessReliability},
    {"DF050", "COPY --from cannot reference the current stage", check_df050, Severity::Error, kCorrectnessReliability},
    {"DF051",
     "Pin versions in pip install",
     check_df051,
     Severity::Warning,
     kReproducibilitySupplyChain,
     {.reads_onbuild_runs = true}},
    {"DF052",
     "Pin versions in apk add",
     check_df052,
     Severity::Info,
     kReproducibilitySupplyChain,
     {.reads_onbuild_runs = true}},
    {"DF053",
     "Pin versions in gem install",
     check_df053,
     Severity::Warning,
     kReproducibilitySupplyChain,
     {.reads_onbuild_runs = true}},
    {"DF054",
     "Pin versions in go install with @version",
     check_df054,
     Severity::Warning,
     kReproducibilitySupplyChain,
     {.reads_onbuild_runs = true}},
    {"DF055", "Run yarn cache clean after yarn install", check_df055, Severity::Info, kPerformance},
    {"DF056",
     "Use wget --progress=dot:giga to avoid bloated build logs",
     check_df056,
     Severity::Info,
     kMaintainabilityPerformance,
     {.reads_onbuild_runs = true, .fix = FixApplicability::Safe}},
    {"DF057",
     "Set -o pipefail before RUN commands that use pipes",
     check_df057,
     Severity::Warning,
     kReliabilitySecurity,
     {.reads_onbuild_runs = true}},
    {"DF058", "Use either wget or curl consistently, not both", check_df058, Severity::Info,
     kMaintainabilityPerformance},
    {"DF059",
     "Use apt-get or apt-cache instead of apt in scripts",
     check_df059,
     Severity::Warning,
     kCorrectnessMaintainability,
     {.reads_onbuild_runs = true}},
    {"DF060",
     "Avoid running pointless interactive commands inside containers",
     check_df060,
     Severity::Info,
     kMaintainabilityReliability,
     {.reads_onbuild_runs = true}},
    {"DF061", "Do not use --platform in FROM unless required", check_df061, Severity::Info,
     kCorrectnessMaintainability},
    {"DF062",
     "ENV references may use inherited values",
     no_findings,
     Severity::Info,
     kCorrectnessReproducibility,
     {.reserved = true}},
    {"DF063", "COPY to relative destination requires WORKDIR to be set first", check_df063, Severity::Warning,
     kCorrectnessMaintainability},
    {"DF064",
     "Use useradd -l with explicitly high UIDs",
     check_df064,
     Severity::Warning,
     kPerformance,
     {.reads_onbuild_runs = true, .fix = FixApplicability::Safe}},
    {"DF065",
     "Enforce configured approved registries",
     no_findings,
     Severity::Warning,
     kReproducibilitySupplyChain,
     {.reported_by_another_step = true}},
    {"DF066",
     "Bash-specific syntax used without a SHELL instruction",
     check_df066,
     Severity::Warning,
     kReliabilitySecurity,
     {.reads_onbuild_runs = true}},
    {"DF067",
     "Archive extraction policy is context-dependent",
     no_findings,
     Severity::Info,
     kMaintainabilityPerformance,
     {.reserved = true}},
    {"DF068", "FROM, ONBUILD, and MAINTAINER are forbidden as ONBUILD triggers", check_df068, Severity::Error,
     kCorrectnessReliability},
    {"DF069",
     "Avoid apt-get upgrade / dist-upgrade — makes builds non-reproducible",
     check_df069,
     Severity::Warning,
     kCorrectnessReproducibility,
     {.reads_onbuild_runs = true}},
    {"DF070", "Avoid broad COPY before package install — invalidates Docker layer cache", check_df070,
     Severity::Warning, kPerformance},
    {"DF071",
     "Dockerfile syntax must be valid",
     check_df071,
     Severity::Error,
     kCorrectnessReliability,
     {.finding_from_diagnostic = parse_diagnostic_finding,
      .check_beside_diagnostics = builder_rejection_findings,
      .exempt_from_category_inclusion = true}},
    {"DF072",
     "Suppression directives must satisfy policy",
     no_findings,
     Severity::Error,
     kCorrectnessSecurity,
     {.exempt_from_category_inclusion = true}},
    {"DF073", "Base images must satisfy the approved image policy", no_findings, Severity::Error,
     kReproducibilitySupplyChain},
    {"DF074", "Image labels must satisfy the configured schema", no_findings, Severity::Error, kCorrectnessSecurity},
    {"DF075", "Containerfile.in must be linted after Podman CPP preprocessing", no_findings, Severity::Info,
     kCorrectnessReliability},
    {"DF076",
     "Use a consistent casing style for Dockerfile instructions",
     check_df076,
     Severity::Warning,
     kCorrectnessReliability,
     {.fix = FixApplicability::Safe}},
    {"DF077", "Do not COPY or ADD files excluded from the build context", no_findings, Severity::Error,
     kCorrectnessReliability},
    {"DF078",
     "Use lowercase protocol names in EXPOSE",
     check_df078,
     Severity::Warning,
     kCorrectnessReliability,
     {.fix = FixApplicability::Safe}},
    {"DF079",
     "Match AS casing to FROM in multi-stage builds",
     check_df079,
     Severity::Warning,
     kCorrectnessReliability,
     {.fix = FixApplicability::Safe}},
    {"DF082", "Use key=value syntax for ENV and LABEL", check_df082, Severity::Info, kCorrectnessReliability},
    {"DF083",
     "Do not set FROM --platform to the default target platform",
     check_df083,
     Severity::Warning,
     kCorrectnessReproducibility,
     {.fix = FixApplicability::Safe}},
    {"DF084", "Avoid reserved Dockerfile stage names", check_df084, Severity::Warning, kCorrectnessReliability},
    {"DF085", "Use lowercase multi-stage build names", check_df085, Severity::Warning, kCorrectnessReliability},
    {"DF086", "Declare ARG variables used by FROM before the first FROM", check_df086, Severity::Error,
     kCorrectnessReliability},
    {"DF087", "Declare Dockerfile variables before using them", check_df087, Severity::Error, kCorrectnessReliability},
    {"DF088", "Use valid label keys", check_df088, Severity::Info, kCorrectnessMaintainability},
    {"DF089", "Do not copy the whole file system of another stage over the root", check_df089, Severity::Warning,
     kPerformanceSecurity},
    {"DF090", "Use SHELL instead of replacing /bin/sh with ln", check_df090, Severity::Warning,
     kCorrectnessReliability},
    {"DF091", "Do not use a variable in the ENV instruction that sets it", check_df091, Severity::Error,
     kCorrectnessReliability},
};

// Each identifier is "DF" and three digits, on one row only.
consteval bool identifiers_are_well_formed_and_unique() {
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const std::string_view id = kRows[i].id;
        if (id.size() != 5 || !id.starts_with("DF")) return false;
        for (const char digit : id.substr(2)) {
            if (digit < '0' || digit > '9') return false;
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (kRows[j].id == id) return false;
        }
    }
    return true;
}
static_assert(identifiers_are_well_formed_and_unique());
static_assert(std::ranges::all_of(kRows, [](const Rule& rule) { return CompactText::can_reference(rule.id); }));

}  // namespace catalogue_rows

// The rows in catalogue order. The table is constant, so one static list
// serves every caller.
constexpr std::span<const Rule> rule_catalogue() { return catalogue_rows::kRows; }

// The row of `id` (exact case), found while compiling: an unknown identifier
// does not compile. Checks name their rows with it:
//     constexpr const Rule& kDf004 = catalogue_row("DF004");
consteval const Rule& catalogue_row(std::string_view id) {
    for (const Rule& rule : catalogue_rows::kRows) {
        if (rule.id == id) return rule;
    }
    throw "no catalogue row has this identifier";
}

}  // namespace kilnar
