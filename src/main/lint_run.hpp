#pragma once
// One lint run from the parsed command line to its exit status, and the
// program around it.
#include <span>
#include <string>
#include <vector>

#include "config/settings.hpp"
#include "main/cli.hpp"
#include "rules/finding.hpp"
#include "support/error.hpp"

namespace kilnar {

// The whole program for an argument vector (program path first): parses the
// command line, dispatches, runs, prints, and returns the exit status.
int run_program(std::span<const std::string> args);

// A lint run: the exit status (0 passed or waived, 1 failed or nothing to
// lint), or an error for the top-level report.
Result<int> lint_run(const Cli& cli);

// True when a finding reaches the target's fail-on threshold: `--fail-on`,
// else the target's configured `fail-on`, else error.
bool any_failing_finding(const std::vector<Finding>& findings, const Settings& settings, const Cli& cli);

}  // namespace kilnar
