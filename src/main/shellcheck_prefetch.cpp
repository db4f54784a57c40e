/*
 * Gathers the ShellCheck requests of the targets in advance and hands them to the session in a
 * single prefetch call. Each file is read and parsed here separately from its later lint. Targets
 * that would not run ShellCheck are passed over.
 */
#include "main/shellcheck_prefetch.hpp"

#include "parser/parser.hpp"
#include "shellcheck/run_shellcheck.hpp"
#include "support/files.hpp"

namespace kilnar {

void prefetch_shellcheck(const std::vector<LintTarget>& targets,
                         const std::function<std::optional<LintOptions>(const LintTarget&)>& options_for,
                         ShellcheckSession& session) {
    std::vector<ShellcheckRequest> requests;
    for (const LintTarget& target : targets) {
        const std::optional<LintOptions> options = options_for(target);
        // The first target that has no options ends the scan, so later targets contribute nothing;
        // requests already gathered are still prefetched.
        if (!options) break;
        // A target is skipped when ShellCheck is off, when its `only` list is not empty, or when
        // it is standard input, which this pass does not read.
        if (options->shellcheck_mode == ShellcheckMode::Off || !options->only.empty() || is_stdin_path(target.path)) {
            continue;
        }
        auto text = read_text_file(target.path);
        // Unreadable files and parse failures are skipped here without a report.
        if (!text) continue;
        try {
            const ParsedDockerfile parsed = parse_dockerfile(*text);
            for (ShellcheckRequest& request : shellcheck_requests(*text, parsed.instructions, options->shellcheck_exclude)) {
                requests.push_back(std::move(request));
            }
        } catch (const InternalError&) {
            // Linting the target reports this itself.
        }
    }
    // The session is not called when no requests were gathered.
    if (!requests.empty()) session.prefetch(requests);
}

}  // namespace kilnar
