// Parser diagnostics as findings: problems the parser tolerated still reach
// the reports. The check parses the text again and ignores the instruction list.
#include "parser/parser.hpp"
#include "rules/catalogue.hpp"
#include "rules/checks.hpp"

namespace kilnar {

namespace {

constexpr const Rule& kDf071 = catalogue_row("DF071");

constexpr std::string_view kGribe =
    "The Dockerfile parser could not interpret this reliably; fix the syntax before trusting downstream lint results.";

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

// DF071: the parser's diagnostics, one finding each.
std::vector<Finding> check_df071(const std::vector<Instruction>&, std::string_view source) {
    std::vector<Finding> findings;
    parse_dockerfile(source,
                     [&](ParseDiagnostic&& diagnostic) { findings.push_back(parse_diagnostic_finding(diagnostic)); });
    return findings;
}

}  // namespace kilnar
