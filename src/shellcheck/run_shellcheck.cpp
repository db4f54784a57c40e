/*
 * Turns each RUN script that walk_run_scripts yields into findings, and lists the same scripts as
 * requests so that a ShellcheckSession can prefetch them before run_shellcheck asks for each one.
 * With a session, analyses come from it as shared results; without one, each script goes to its
 * own analyse_script call. A failed analysis becomes one SC0000 error at the RUN's line, and
 * diagnostics are mapped to file positions by shellcheck_findings.
 */
#include "shellcheck/run_shellcheck.hpp"

#include <fmt/format.h>

namespace kilnar {

Finding shellcheck_failure_finding(const ShellcheckFailure& failure, std::uint64_t line) {
    return Finding::at_line("SC0000", Severity::Error, line,
                            fmt::format("ShellCheck integration failed: {}", failure.error.chain_text()),
                            kShellcheckFailureGribe);
}

std::vector<Finding> run_shellcheck(std::string_view text, const std::vector<Instruction>& instructions,
                                    ShellcheckMode mode, const std::vector<std::string>& exclude,
                                    ShellcheckSession* session) {
    std::vector<Finding> findings;
    if (mode == ShellcheckMode::Off) return findings;
    walk_run_scripts(text, instructions, [&](AnalysedRun run) {
        // `remembered` keeps the session's shared result alive while `analysis` points into it;
        // `fresh` owns a direct result for the same purpose.
        std::shared_ptr<const ScriptAnalysis> remembered;
        ScriptAnalysis fresh;
        const ScriptAnalysis* analysis = nullptr;
        if (session != nullptr) {
            remembered = session->analyse(run.script.script, run.script.shell, exclude);
            // A recall-only session without this script's answer: left out.
            if (!remembered) return true;
            analysis = remembered.get();
        } else {
            fresh = analyse_script(run.script.script, run.script.shell, exclude);
            analysis = &fresh;
        }
        // In Auto mode a missing program stops the walk by returning false; findings gathered from
        // earlier RUNs are kept.
        if (const auto* failure = std::get_if<ShellcheckFailure>(analysis)) {
            if (mode == ShellcheckMode::Auto && is_not_found_error(*failure)) return false;
            findings.push_back(shellcheck_failure_finding(*failure, run.line));
            return true;
        }
        // The failure case returned above, so the variant here must hold diagnostics.
        for (Finding& finding : shellcheck_findings(std::get<std::vector<Diagnostic>>(*analysis), run)) {
            findings.push_back(std::move(finding));
        }
        return true;
    });
    return findings;
}

std::vector<ShellcheckRequest> shellcheck_requests(std::string_view text, const std::vector<Instruction>& instructions,
                                                   const std::vector<std::string>& exclude) {
    std::vector<ShellcheckRequest> requests;
    walk_run_scripts(text, instructions, [&](AnalysedRun run) {
        // `run` is this call's own copy, so its script text can be moved into the request.
        requests.push_back({std::move(run.script.script), run.script.shell, exclude});
        return true;
    });
    return requests;
}

}  // namespace kilnar
