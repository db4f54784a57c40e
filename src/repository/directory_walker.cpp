#include "repository/directory_walker.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "repository/directory_listing.hpp"
#include "repository/gitignore.hpp"
#include "support/files.hpp"
#include "support/paths.hpp"
#include "support/text.hpp"

namespace fs = std::filesystem;

namespace kilnar {

namespace {

// The ignore files of one directory.
struct IgnoreLevel {
    std::size_t strip = 0;  // length of the directory's absolute text plus its "/"
    GitignoreMatcher dot_ignore;
    GitignoreMatcher git_ignore;
    GitignoreMatcher git_exclude;  // when the directory holds .git
    bool has_git = false;
};

std::string join_text(const std::string& dir, std::string_view name) {
    return dir == "/" ? "/" + std::string(name) : dir + "/" + std::string(name);
}

std::size_t strip_length(const std::string& dir) { return dir == "/" ? 1 : dir.size() + 1; }

// The git directory of a work tree root: `.git` itself, or for a linked
// work tree the directory its `gitdir:` line names (its common directory
// when it has one).
std::optional<fs::path> git_directory(const fs::path& dir) {
    const fs::path dot_git = dir / ".git";
    if (is_directory_at(dot_git)) return dot_git;
    if (!is_regular_file_at(dot_git)) return std::nullopt;
    const Result<std::string> text = read_file_bytes(dot_git, 1 << 16);
    if (!text.ok() || !text->starts_with("gitdir:")) return std::nullopt;
    fs::path git_dir(std::string(trim_ascii_white_space(std::string_view(*text).substr(7))));
    if (git_dir.is_relative()) git_dir = dir / git_dir;
    const Result<std::string> common = read_file_bytes(git_dir / "commondir", 1 << 16);
    if (!common.ok()) return git_dir;
    fs::path common_dir(std::string(trim_ascii_white_space(*common)));
    return common_dir.is_relative() ? git_dir / common_dir : common_dir;
}

class Walker {
public:
    Walker(const WalkSettings& settings, const std::function<void(const fs::path&)>& on_file,
           const std::function<void(std::string)>& on_error)
        : on_file_(on_file), on_error_(on_error) {
        if (settings.global_git_ignore) load(global_, *settings.global_git_ignore);
    }

    void run(const fs::path& root) {
        std::error_code error;
        fs::path absolute = fs::canonical(root, error);
        if (error) absolute = fs::absolute(root, error);
        const std::string root_text = absolute.lexically_normal().string();
        add_ancestor_levels(fs::path(root_text));
        walk(root, root_text);
    }

private:
    void load(GitignoreMatcher& matcher, const fs::path& file) {
        if (!is_regular_file_at(file)) return;
        if (Status status = matcher.add_file(file); !status.ok()) {
            on_error_(fmt::format("{}: {}", path_text(file), status.error().message()));
        }
    }

    void load_git_exclude(IgnoreLevel& level, const fs::path& dir) {
        if (auto git_dir = git_directory(dir)) load(level.git_exclude, *git_dir / "info" / "exclude");
    }

    void push_level(IgnoreLevel level) {
        git_levels_ += level.has_git ? 1 : 0;
        levels_.push_back(std::move(level));
    }

    void pop_level() {
        git_levels_ -= levels_.back().has_git ? 1 : 0;
        levels_.pop_back();
    }

    // Ignore files above the walk root, outermost first.
    void add_ancestor_levels(const fs::path& root) {
        std::vector<fs::path> ancestors;
        for (fs::path dir = root; dir.has_relative_path();) {
            dir = dir.parent_path();
            ancestors.push_back(dir);
        }
        std::reverse(ancestors.begin(), ancestors.end());
        for (const fs::path& dir : ancestors) {
            IgnoreLevel level;
            level.strip = strip_length(dir.string());
            std::error_code error;
            level.has_git = fs::exists(fs::symlink_status(dir / ".git", error));
            load(level.dot_ignore, dir / ".ignore");
            load(level.git_ignore, dir / ".gitignore");
            if (level.has_git) load_git_exclude(level, dir);
            push_level(std::move(level));
        }
    }

    std::optional<std::vector<DirectoryEntry>> read_directory(const fs::path& dir) {
        std::vector<std::string> problems;
        Result<std::vector<DirectoryEntry>> entries = list_directory(dir, problems);
        for (std::string& problem : problems) on_error_(std::move(problem));
        if (!entries.ok()) {
            on_error_(entries.error().message());
            return std::nullopt;
        }
        return std::move(entries).value();
    }

    void walk(const fs::path& dir, const std::string& dir_text) {
        const auto entries = read_directory(dir);
        if (!entries) return;
        const auto has = [&](std::string_view name) {
            return std::any_of(entries->begin(), entries->end(), [&](const DirectoryEntry& e) { return e.name == name; });
        };
        IgnoreLevel level;
        level.strip = strip_length(dir_text);
        level.has_git = has(".git");
        if (has(".ignore")) load(level.dot_ignore, dir / ".ignore");
        if (has(".gitignore")) load(level.git_ignore, dir / ".gitignore");
        if (level.has_git) load_git_exclude(level, dir);
        push_level(std::move(level));
        for (const DirectoryEntry& entry : *entries) {
            if (entry.type == EntryType::Other) continue;
            const bool is_dir = entry.type == EntryType::Directory;
            // The repository's own store holds no build files of the work tree.
            if (is_dir && entry.name == ".git") continue;
            const std::string entry_text = join_text(dir_text, entry.name);
            if (ignored(entry_text, is_dir)) continue;
            if (is_dir) {
                walk(dir / entry.name, entry_text);
            } else {
                on_file_(dir / entry.name);
            }
        }
        pop_level();
    }

    bool ignored(std::string_view path, bool is_dir) const {
        const bool in_git = git_levels_ > 0;
        IgnoreDecision from_ignore = IgnoreDecision::None;
        IgnoreDecision from_gitignore = IgnoreDecision::None;
        IgnoreDecision from_exclude = IgnoreDecision::None;
        IgnoreDecision from_global = IgnoreDecision::None;
        bool past_work_tree = false;
        for (auto it = levels_.rbegin(); it != levels_.rend(); ++it) {
            const std::string_view relative = path.substr(it->strip);
            if (from_ignore == IgnoreDecision::None) from_ignore = it->dot_ignore.decide(relative, is_dir);
            if (in_git && !past_work_tree) {
                if (from_gitignore == IgnoreDecision::None) from_gitignore = it->git_ignore.decide(relative, is_dir);
                if (from_exclude == IgnoreDecision::None) from_exclude = it->git_exclude.decide(relative, is_dir);
                // The global file is rooted at the work tree's root.
                if (it->has_git && !global_.empty()) from_global = global_.decide(relative, is_dir);
            }
            past_work_tree = past_work_tree || it->has_git;
        }
        for (const IgnoreDecision decision : {from_ignore, from_gitignore, from_exclude, from_global}) {
            if (decision != IgnoreDecision::None) return decision == IgnoreDecision::Ignore;
        }
        return false;
    }

    const std::function<void(const fs::path&)>& on_file_;
    const std::function<void(std::string)>& on_error_;
    GitignoreMatcher global_;
    std::vector<IgnoreLevel> levels_;  // outermost first
    std::size_t git_levels_ = 0;
};

}  // namespace

std::optional<fs::path> default_global_git_ignore() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0') {
        return fs::path(config) / "git" / "ignore";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return fs::path(home) / ".config" / "git" / "ignore";
    }
    return std::nullopt;
}

void walk_directory(const fs::path& root, const WalkSettings& settings,
                    const std::function<void(const fs::path&)>& on_file,
                    const std::function<void(std::string)>& on_error) {
    Walker(settings, on_file, on_error).run(root);
}

}  // namespace kilnar
