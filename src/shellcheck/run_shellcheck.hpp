#pragma once
// The ShellCheck bridge for one build file: every analysable RUN script goes
// to ShellCheck, and its diagnostics come back as findings on the Dockerfile
// lines and columns of the shell code.
#include <string>
#include <string_view>
#include <vector>

#include "parser/records.hpp"
#include "records/finding.hpp"
#include "records/lint_options.hpp"
#include "shellcheck/session.hpp"

namespace kilnar {

inline constexpr std::string_view kShellcheckFailureGribe =
    "ShellCheck was required, but the shell-analysis sidecar could not run.";

// The findings in file order: each RUN's diagnostics in ShellCheck's order,
// or one SC0000 error when its analysis failed. In auto mode a missing
// `shellcheck` ends the step without findings of its own. Off: nothing, and
// no process is started. With a session, scripts it already knows are not
// analysed again and new ones are remembered (a recall-only session leaves
// out the RUNs it has no answer for); without, every RUN gets its own
// ShellCheck call.
std::vector<Finding> run_shellcheck(std::string_view text, const std::vector<Instruction>& instructions,
                                    ShellcheckMode mode, const std::vector<std::string>& exclude,
                                    ShellcheckSession* session = nullptr);

// The scripts run_shellcheck would analyse for this file, for a prefetch.
std::vector<ShellcheckRequest> shellcheck_requests(std::string_view text, const std::vector<Instruction>& instructions,
                                                   const std::vector<std::string>& exclude);

// The SC0000 finding of a RUN at `line` whose analysis failed.
Finding shellcheck_failure_finding(const ShellcheckFailure& failure, std::uint64_t line);

}  // namespace kilnar
