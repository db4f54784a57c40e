/*
 * Answers which build context a run from a workspace folder gives one Dockerfile. context_of fills
 * a cache keyed by folder and engine with one full discovery, mapping each Dockerfile's absolute
 * path to its context. forget empties the cache so the next query discovers again, and one mutex
 * guards the map in both methods.
 */
#include "server/build_contexts.hpp"

#include <filesystem>

#include "repository/discovery.hpp"

namespace kilnar {

std::optional<std::string> BuildContexts::context_of(const std::string& root, const std::string& dockerfile,
                                                     WorkflowEngine engine) {
    const auto key = std::make_pair(root, engine);
    {
        std::lock_guard lock(mutex_);
        if (const auto it = found_.find(key); it != found_.end()) {
            // The lookup uses the same absolute form that filled the map, so a path spelled
            // differently still finds its entry.
            const auto context = it->second.find(absolute_path(dockerfile).native());
            if (context == it->second.end()) return std::nullopt;
            return context->second;
        }
    }
    // Outside the lock: a walk of a large repository takes a while.
    const DiscoveryResult discovery = discover_repository({root}, engine);
    Contexts contexts;
    for (const LintTarget& target : discovery.targets) {
        if (is_stdin_path(target.path)) continue;
        // try_emplace keeps the first context seen for a path, so a Dockerfile reached by several
        // targets gets the earliest in discovery's order.
        contexts.try_emplace(absolute_path(target.path).native(), target.context);
    }
    const auto context = contexts.find(absolute_path(dockerfile).native());
    std::optional<std::string> answer;
    if (context != contexts.end()) answer = context->second;
    std::lock_guard lock(mutex_);
    // Two threads that miss the same key may both walk; the later result replaces the earlier.
    found_.insert_or_assign(key, std::move(contexts));
    return answer;
}

void BuildContexts::forget() {
    std::lock_guard lock(mutex_);
    found_.clear();
}

}  // namespace kilnar
