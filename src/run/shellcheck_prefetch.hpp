#pragma once
// Before the targets are linted: the RUN scripts of every file
// target go to ShellCheck in a few batched calls at once, so that linting
// each target finds its analyses ready.
#include <functional>
#include <optional>
#include <vector>

#include "config/settings.hpp"
#include "records/lint_options.hpp"
#include "repository/discovery.hpp"
#include "run/run_request.hpp"
#include "shellcheck/session.hpp"
#include "support/file_cache.hpp"
#include "support/worker_pool.hpp"

namespace kilnar {

// The folder of the run's ShellCheck result cache, opened: nothing when
// --no-cache or `[shellcheck] cache = false` (unless --cache-dir names one)
// turns it off, when no folder is known, or when it cannot be used (a
// warning when --cache-dir named it).
std::optional<FileCache> open_shellcheck_cache(const KilnarConfig& config, const RunRequest& request);

// `options_for` gives a target's options, or nothing when resolving them
// fails (the run ends at that target, so later targets are not looked at).
// Standard input and unreadable files are left to the lint itself. The
// targets are read on the threads of `workers`; `options_for` must be safe to
// call from several at once, and what it prints is dropped.
void prefetch_shellcheck(const std::vector<LintTarget>& targets,
                         const std::function<std::optional<LintOptions>(const LintTarget&)>& options_for,
                         ShellcheckSession& session, WorkerPool& workers);

}  // namespace kilnar
