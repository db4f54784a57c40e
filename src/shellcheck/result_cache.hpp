#pragma once
// ShellCheck's answers kept on disk between runs, one entry per script, so
// that a run over unchanged files starts no ShellCheck at all and a changed
// file re-runs only its changed scripts.
//
// An answer is found by a SHA-256 key of everything it depends on: the
// program's version text (`shellcheck --version`, asked once per run: a
// version manager's shim switches releases behind the same file), the
// program's path (a wrapper that adds options is another program), the
// ShellCheck configuration that applies in the working directory (the
// nearest .shellcheckrc or shellcheckrc upward, the personal ones,
// SHELLCHECK_OPTS), the whole argument vector of the call, the form of the
// stored answer and the exact script text. Only completed analyses are
// stored; failures (a missing program, a limit, a crash, output that is no
// JSON) never are. An entry that does not read back as diagnostics is a
// miss.
//
// Thread-safe.
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shellcheck/shellcheck_process.hpp"
#include "support/file_cache.hpp"

namespace kilnar {

// The folder of the ShellCheck entries below the cache folder.
inline constexpr std::string_view kShellcheckCacheSection = "shellcheck";

// Where kilnar keeps its caches unless told otherwise: kilnar under
// $XDG_CACHE_HOME, else under ~/.cache; nothing when neither variable holds
// an absolute path.
std::optional<std::filesystem::path> default_cache_directory();

class ShellcheckResultCache {
public:
    // Starts learning ShellCheck's identity on a thread of its own, so that
    // asking for the version overlaps the run's reading of its targets.
    // `files` must outlive this object.
    ShellcheckResultCache(const FileCache& files, const ShellcheckLimits& limits);

    // The key of a script's answer; nothing when the cache cannot serve this
    // run (no `shellcheck` on PATH, or it does not tell its version).
    std::optional<std::string> key(std::string_view shell, const std::vector<std::string>& exclude,
                                   std::string_view script) const;

    std::optional<std::vector<Diagnostic>> find(const std::string& key) const;
    void store(const std::string& key, const std::vector<Diagnostic>& diagnostics) const;

private:
    const FileCache& files_;
    std::shared_future<std::optional<std::string>> identity_;
};

}  // namespace kilnar
