// Parser diagnostics as findings: problems the parser tolerated still reach
// the reports. The check parses the text again and ignores the instruction
// list. Then what the builder refuses though the parser read it.
#include <iterator>

#include "parser/parser.hpp"
#include "rules/analysis/builder_rejections.hpp"
#include "rules/catalogue.hpp"
#include "rules/checks.hpp"

namespace kilnar {

namespace {

constexpr const Rule& kDf071 = catalogue_row("DF071");

constexpr std::string_view kGribe =
    "The Dockerfile parser could not interpret this reliably; fix the syntax before trusting downstream lint results.";

constexpr std::string_view kRefusedGribe =
    "The builder refuses this before it runs a single step. Cheaper to hear it from a linter than from a red CI "
    "build.";

constexpr std::string_view kIgnoredGribe =
    "EXPOSE documents a port of the container; publishing it on the host is docker run -p's job. The builder "
    "ignores the mapping today and means to refuse it.";

}  // namespace

Finding parse_diagnostic_finding(const ParseDiagnostic& diagnostic) {
    // The diagnostic's own level decides; the catalogue default is not used.
    return kDf071.finding(diagnostic.error ? Severity::Error : Severity::Warning, diagnostic.span, diagnostic.message,
                          kGribe);
}

std::vector<Finding> parse_diagnostic_findings(const std::vector<ParseDiagnostic>& diagnostics) {
    std::vector<Finding> findings;
    findings.reserve(diagnostics.size());
    for (const ParseDiagnostic& diagnostic : diagnostics) findings.push_back(parse_diagnostic_finding(diagnostic));
    return findings;
}

std::vector<Finding> builder_rejection_findings(const std::vector<Instruction>& instructions, std::string_view) {
    std::vector<Finding> findings;
    for (const BuilderRejection& rejection : builder_rejections(instructions)) {
        if (rejection.refused) {
            findings.push_back(kDf071.finding(rejection.span, rejection.message, kRefusedGribe));
        } else {
            // A host mapping in EXPOSE builds: the builder only warns that it ignores it.
            findings.push_back(kDf071.finding(Severity::Warning, rejection.span, rejection.message, kIgnoredGribe));
        }
    }
    return findings;
}

// DF071: the parser's diagnostics, one finding each, then what the builder
// refuses among the instructions of the same parse.
std::vector<Finding> check_df071(const std::vector<Instruction>&, std::string_view source) {
    std::vector<Finding> findings;
    const ParsedDockerfile parsed = parse_dockerfile(
        source, [&](ParseDiagnostic&& diagnostic) { findings.push_back(parse_diagnostic_finding(diagnostic)); });
    std::vector<Finding> refused = builder_rejection_findings(parsed.instructions, source);
    findings.insert(findings.end(), std::make_move_iterator(refused.begin()), std::make_move_iterator(refused.end()));
    return findings;
}

}  // namespace kilnar
