#pragma once
// What ShellCheck said about each script during one run, so that identical
// scripts are analysed once, and a run can ask for all its scripts up front
// in a few batched calls running side by side.
//
// With a result cache, answers are also looked up on disk before ShellCheck
// is asked, and completed analyses are stored there.
//
// Thread-safe: every member may be called from several threads at once.
// Results do not depend on whether a script was prefetched: a batch that
// fails falls back to one call per script, exactly as an unprefetched
// script is analysed. Only a batch ended at its output limit fails its
// scripts at once: ShellCheck would flood once more per script. A batch
// out of time is retried script by script, each with its own time.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shellcheck/result_cache.hpp"
#include "shellcheck/shellcheck_process.hpp"

namespace kilnar {

// One script to analyse: the text ShellCheck reads, its shell, the exclusions.
struct ShellcheckRequest {
    std::string script;
    std::string_view shell;
    std::vector<std::string> exclude;
};

class ShellcheckSession {
public:
    // `workers`: children at once during a prefetch; 0 means one per
    // processor. `limits`: the bounds of every call. `cache`, when given,
    // must outlive the session.
    // `recall_only`: `analyse` answers only from memory and the result
    // cache and runs no ShellCheck (an editor's quick first lint).
    explicit ShellcheckSession(std::size_t workers = 0, ShellcheckLimits limits = {},
                               const ShellcheckResultCache* cache = nullptr, bool recall_only = false);

    // Whether the request's answer is at hand, remembered or found in the
    // result cache (and then remembered), without asking ShellCheck.
    bool recall(const ShellcheckRequest& request);

    // Analyses every request not analysed yet, in batches of one shell and
    // exclusion list. The ShellCheck configuration file of the working
    // directory is copied beside each batch's scripts. Nothing is
    // prefetched when batching could change what ShellCheck reports (the
    // working directory has no such file but the temporary directory has,
    // or the file cannot be read).
    void prefetch(const std::vector<ShellcheckRequest>& requests);

    // The analysis of one script: remembered, or made now with one call and
    // remembered. Recall only: null when it is not at hand, and
    // `take_left_out` then tells so.
    std::shared_ptr<const ScriptAnalysis> analyse(std::string_view script, std::string_view shell,
                                                  const std::vector<std::string>& exclude);

    // Whether a recall-only `analyse` answered null since the last call.
    bool take_left_out();

    // How many scripts are remembered.
    std::size_t size() const;

private:
    std::shared_ptr<const ScriptAnalysis> find(const std::string& key) const;
    void remember(std::string key, ScriptAnalysis analysis);
    // Looks the script up in the result cache; a found answer is remembered.
    bool recall_stored(std::string key, std::string_view script, std::string_view shell,
                       const std::vector<std::string>& exclude);
    // Stores a completed analysis in the result cache, if there is one.
    void store(std::string_view script, std::string_view shell, const std::vector<std::string>& exclude,
               const std::vector<Diagnostic>& diagnostics) const;

    std::size_t workers_;
    ShellcheckLimits limits_;
    const ShellcheckResultCache* cache_;
    bool recall_only_;
    std::atomic<bool> left_out_{false};
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<const ScriptAnalysis>> known_;
};

}  // namespace kilnar
