/*
 * Holds the run's exclusion patterns as groups, each a root directory text paired with its own
 * GitignoreMatcher. A path is tested against every group whose root it lies below, using the text
 * after the root as the relative path. Any group that ignores the path excludes it, so the order
 * of groups does not matter. excludes asks about the path alone, while excludes_on_the_way also
 * asks about each directory between a root and the path.
 */
#include "repository/path_exclusions.hpp"

#include <optional>

#include "support/path_components.hpp"

namespace kilnar {

namespace {

// The text after `root` and its "/", when `path` lies below `root`; both
// lexically normal, so comparing text is comparing components.
std::optional<std::string_view> below_root(std::string_view path, std::string_view root) {
    // Below "/", every absolute path except "/" itself lies.
    if (root == "/") {
        if (path.size() > 1 && path.front() == '/') return path.substr(1);
        return std::nullopt;
    }
    // "/a/bc" is not below "/a/b" because the next character must be "/"; the root itself yields
    // none.
    if (path.size() <= root.size() + 1 || !path.starts_with(root) || path[root.size()] != '/') return std::nullopt;
    return path.substr(root.size() + 1);
}

}  // namespace

void PathExclusions::add(const std::filesystem::path& root, std::span<const std::string> patterns) {
    if (patterns.empty()) return;
    Group group{root.lexically_normal().native(), GitignoreMatcher()};
    while (group.root.size() > 1 && group.root.back() == '/') group.root.pop_back();
    for (const std::string& pattern : patterns) group.matcher.add_line(pattern);
    // A list of only comments or unusable patterns adds no group.
    if (!group.matcher.empty()) groups_.push_back(std::move(group));
}

bool PathExclusions::excludes(std::string_view absolute, bool is_dir) const {
    for (const Group& group : groups_) {
        const auto relative = below_root(absolute, group.root);
        // Include and None both leave the path in.
        if (relative && group.matcher.decide(*relative, is_dir) == IgnoreDecision::Ignore) return true;
    }
    return false;
}

bool PathExclusions::excludes_on_the_way(const std::filesystem::path& absolute, bool is_dir) const {
    for (const Group& group : groups_) {
        const auto relative = components_below(absolute.native(), group.root);
        // The root itself is never asked about.
        if (!relative || relative->empty()) continue;
        // Each directory on the way down, then the path itself.
        for (std::size_t slash = relative->find('/'); slash != std::string::npos;
             slash = relative->find('/', slash + 1)) {
            if (group.matcher.decide(std::string_view(*relative).substr(0, slash), true) == IgnoreDecision::Ignore)
                return true;
        }
        if (group.matcher.decide(*relative, is_dir) == IgnoreDecision::Ignore) return true;
    }
    return false;
}

}  // namespace kilnar
