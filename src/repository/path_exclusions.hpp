#pragma once
// The run's own exclusions: gitignore-style patterns from kilnar.toml's
// `exclude` and `extend-exclude` lists, each list rooted at the directory of
// the file that writes it, and from --exclude, rooted at the current
// directory. They decide before any ignore file of the tree: a directory
// they exclude is not entered, a file they exclude not reported.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "repository/gitignore.hpp"

namespace kilnar {

class PathExclusions {
public:
    // Patterns rooted at `root`, an absolute canonical directory. A "!"
    // pattern re-includes only what an earlier pattern of the same call
    // excluded.
    void add(const std::filesystem::path& root, std::span<const std::string> patterns);
    bool empty() const { return groups_.empty(); }

    // Whether the path itself is excluded; `absolute` is lexically normal
    // (the walk's own texts). The walk asks top down, so a directory that
    // is excluded never has its entries asked about.
    bool excludes(std::string_view absolute, bool is_dir) const;
    // Whether the path or a directory between a root and it is excluded, as
    // the walk would have decided on its way down: for paths reached without
    // walking (a named file with --force-exclude, a build definition's
    // Dockerfile).
    bool excludes_on_the_way(const std::filesystem::path& absolute, bool is_dir) const;

private:
    struct Group {
        std::string root;
        GitignoreMatcher matcher;
    };
    std::vector<Group> groups_;
};

}  // namespace kilnar
