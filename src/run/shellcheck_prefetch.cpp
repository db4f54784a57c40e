#include "run/shellcheck_prefetch.hpp"

#include <fmt/format.h>

#include "parser/parser.hpp"
#include "rules/selection.hpp"
#include "run/console.hpp"
#include "shellcheck/run_shellcheck.hpp"
#include "support/file_cache.hpp"
#include "support/files.hpp"
#include "support/ordered_jobs.hpp"
#include "support/paths.hpp"
#include "support/process.hpp"
#include "support/stream_capture.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

// A target's scripts whose answers are not at hand yet, or nothing when its
// options could not be resolved. Looking answers up here spreads the reads
// of the result cache over the threads that parse the targets.
std::optional<std::vector<ShellcheckRequest>> target_requests(
    const LintTarget& target, const std::function<std::optional<LintOptions>(const LintTarget&)>& options_for,
    ShellcheckSession& session) {
    // What resolving the options prints (configuration warnings) is printed
    // when the target is linted; here it is dropped.
    CapturedOutput dropped;
    StreamCapture capture(dropped);
    const std::optional<LintOptions> options = options_for(target);
    if (!options) return std::nullopt;
    std::vector<ShellcheckRequest> requests;
    if (options->shellcheck_mode == ShellcheckMode::Off || !runs_shellcheck(*options) || is_stdin_path(target.path)) {
        return requests;
    }
    auto read = read_text_file(target.path);
    if (!read) return requests;
    // The text the lint driver reads: the scripts must be the same.
    const std::string_view text = without_byte_order_mark(*read);
    try {
        const ParsedDockerfile parsed = parse_dockerfile(text);
        requests = shellcheck_requests(text, parsed.instructions, options->shellcheck_exclude);
        std::erase_if(requests, [&](const ShellcheckRequest& request) { return session.recall(request); });
    } catch (const InternalError&) {
        // Linting the target reports this itself.
    }
    return requests;
}

}  // namespace

namespace {

void warn_not_cached(std::string_view reason) {
    print_warning_line(fmt::format("ShellCheck results are not cached: {}", reason));
}

// Whether git tracks anything in the folder: entries committed to the
// repository under lint are not this user's. The folder, or one above it, may
// be made to look like a git directory (a restored cache is not committed
// work), so the repository asked is the one kilnar runs in, found from the
// current directory: a `.git` nearer the folder is never read. Git is told
// that repository outright, runs from "/", and the settings a configuration
// could use to run a command (an fsmonitor, hooks, lazy fetches) are off.
bool tracked_by_git(const std::filesystem::path& dir) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(dir, error);
    if (error) return false;
    const std::filesystem::path here = std::filesystem::canonical(std::filesystem::current_path(error), error);
    if (error) return false;
    const std::filesystem::path root = repository_root(here);
    if (!holds_git_entry(root)) return false;
    const std::optional<std::string> inside = relative_path_text(real, root);
    if (!inside) return false;
    ProcessRequest request;
    request.argv = {"git",
                    "-c",
                    "core.fsmonitor=",
                    "-c",
                    "core.hooksPath=/dev/null",
                    "-c",
                    "safe.bareRepository=explicit",
                    "ls-files",
                    "--",
                    inside->empty() ? std::string(".") : *inside};
    request.working_dir = std::filesystem::path("/");
    request.environment = {{"GIT_DIR", (root / ".git").string()}, {"GIT_WORK_TREE", root.string()},
                           {"GIT_CONFIG_NOSYSTEM", "1"},          {"GIT_NO_LAZY_FETCH", "1"},
                           {"GIT_OPTIONAL_LOCKS", "0"},           {"GIT_TERMINAL_PROMPT", "0"}};
    request.time_limit = std::chrono::seconds(60);
    request.output_limit = 1 << 20;
    const auto listed = run_process(request);
    return listed && listed->exit_code == 0 && listed->signal == 0 && !listed->output.empty();
}

}  // namespace

std::optional<FileCache> open_shellcheck_cache(const KilnarConfig& config, const RunRequest& request) {
    if (request.no_cache || (!request.cache_dir && !config.shellcheck.cache.value_or(true))) return std::nullopt;
    const std::optional<std::filesystem::path> home_cache = default_cache_directory();
    const std::optional<std::filesystem::path> dir = request.cache_dir ? request.cache_dir : home_cache;
    if (!dir) return std::nullopt;
    const bool existed = entry_exists_at(*dir);
    auto cache = FileCache::open(*dir, kShellcheckCacheSection);
    if (!cache) {
        // The default folder is used where it can be (a container's user
        // may have no writable home); a folder asked for, or one that is
        // there but not trusted, is reported.
        if (request.cache_dir || existed) warn_not_cached(cache.error().message());
        return std::nullopt;
    }
    if (tracked_by_git(cache->path())) {
        warn_not_cached(fmt::format("'{}' is tracked by git", path_text(cache->path())));
        return std::nullopt;
    }
    // The key never comes from the folder itself, which a CI job may keep
    // in the repository's workspace.
    auto secret = user_cache_key(home_cache);
    if (!secret) {
        warn_not_cached(secret.error().message());
        return std::nullopt;
    }
    cache->authenticate(std::move(*secret));
    return std::move(*cache);
}

void prefetch_shellcheck(const std::vector<LintTarget>& targets,
                         const std::function<std::optional<LintOptions>(const LintTarget&)>& options_for,
                         ShellcheckSession& session, WorkerPool& workers) {
    std::vector<ShellcheckRequest> requests;
    run_in_order<std::optional<std::vector<ShellcheckRequest>>>(
        workers, targets.size(), [&](std::size_t i) { return target_requests(targets[i], options_for, session); },
        [&](std::size_t, std::optional<std::vector<ShellcheckRequest>>&& found) {
            if (!found) return false;
            for (ShellcheckRequest& request : *found) requests.push_back(std::move(request));
            return true;
        });
    if (!requests.empty()) session.prefetch(requests);
}

}  // namespace kilnar
