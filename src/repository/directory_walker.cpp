#include "repository/directory_walker.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <variant>
#include <vector>

#include "repository/directory_listing.hpp"
#include "repository/gitignore.hpp"
#include "repository/path_exclusions.hpp"
#include "support/files.hpp"
#include "support/paths.hpp"
#include "support/text.hpp"
#include "support/worker_pool.hpp"

namespace fs = std::filesystem;

namespace kilnar {

namespace {

// The ignore files of one directory, linked to those of its parent: each
// directory's walk reads the chain of its ancestors, which no longer
// changes once a directory's own level is made.
struct IgnoreLevel {
    std::size_t strip = 0;  // length of the directory's absolute text plus its "/"
    GitignoreMatcher dot_ignore;
    GitignoreMatcher git_ignore;
    GitignoreMatcher git_exclude;  // when the directory holds .git
    bool has_git = false;
    bool in_git = false;  // this directory or one above it holds .git
    std::shared_ptr<const IgnoreLevel> parent;
};
using LevelChain = std::shared_ptr<const IgnoreLevel>;

std::string join_text(const std::string& dir, std::string_view name) {
    std::string joined = dir == "/" ? std::string() : dir;
    return joined.append("/").append(name);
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
    // A FIFO or device in a hostile checkout is never opened: it could block the walk.
    const fs::path common_file = git_dir / "commondir";
    if (!is_regular_file_at(common_file)) return git_dir;
    const Result<std::string> common = read_file_bytes(common_file, 1 << 16);
    if (!common.ok()) return git_dir;
    fs::path common_dir(std::string(trim_ascii_white_space(*common)));
    return common_dir.is_relative() ? git_dir / common_dir : common_dir;
}

// What walking one directory found, in walk order: the problems met while
// reading it and its ignore files, then its wanted files and the results of
// its subdirectories, entry by entry.
struct DirectoryResult {
    std::vector<std::string> problems;
    std::vector<std::variant<fs::path, std::unique_ptr<DirectoryResult>>> items;
};

// One directory to walk: where it is, its ignore chain above it, and where
// its result goes.
struct DirectoryTask {
    fs::path dir;
    std::string text;  // absolute, normalized
    LevelChain above;
    DirectoryResult* result = nullptr;
};

// Directories are walked as independent tasks: each needs only its
// ancestors' ignore levels. The walking thread starts alone; helper threads
// join, up to one per further processor, while the directories waiting are
// worth more than starting one costs. Results are put together in walk order afterwards, so files
// and problems come in the order of a walk in one thread.
class Walker {
public:
    Walker(const WalkSettings& settings, const std::function<void(std::string)>& on_error)
        : settings_(settings),
          on_error_(on_error),
          own_workers_(settings.workers != nullptr ? nullptr : std::make_unique<WorkerPool>(available_processors())),
          workers_(settings.workers != nullptr ? *settings.workers : *own_workers_) {
        if (settings.global_git_ignore) {
            std::vector<std::string> problems;
            load(global_, *settings.global_git_ignore, problems);
            for (std::string& problem : problems) on_error_(std::move(problem));
        }
    }

    DirectoryResult run(const fs::path& root) {
        std::error_code error;
        fs::path absolute = fs::canonical(root, error);
        if (error) absolute = fs::absolute(root, error);
        const std::string root_text = absolute.lexically_normal().string();
        std::vector<std::string> problems;
        LevelChain above = ancestor_levels(fs::path(root_text), problems);
        for (std::string& problem : problems) on_error_(std::move(problem));

        DirectoryResult result;
        {
            std::lock_guard lock(mutex_);
            stack_.push_back({root, root_text, std::move(above), &result});
            outstanding_ = 1;
        }
        {
            // Workers the run has started already join at once.
            WorkerPool::Batch batch(workers_, share_);
            batch_ = &batch;
            work();
            {
                std::lock_guard lock(mutex_);
                finished_ = true;
            }
            changed_.notify_all();
        }
        return result;
    }

private:
    static void load(GitignoreMatcher& matcher, const fs::path& file, std::vector<std::string>& problems) {
        if (!is_regular_file_at(file)) return;
        if (Status status = matcher.add_file(file); !status.ok()) {
            problems.push_back(fmt::format("{}: {}", joined_path_text(file), status.error().message()));
        }
    }

    static void load_git_exclude(IgnoreLevel& level, const fs::path& dir, std::vector<std::string>& problems) {
        if (auto git_dir = git_directory(dir)) load(level.git_exclude, *git_dir / "info" / "exclude", problems);
    }

    static LevelChain link(IgnoreLevel level, LevelChain parent) {
        level.in_git = level.has_git || (parent && parent->in_git);
        level.parent = std::move(parent);
        return std::make_shared<const IgnoreLevel>(std::move(level));
    }

    // Ignore files above the walk root, outermost first.
    static LevelChain ancestor_levels(const fs::path& root, std::vector<std::string>& problems) {
        std::vector<fs::path> ancestors;
        for (fs::path dir = root; dir.has_relative_path();) {
            dir = dir.parent_path();
            ancestors.push_back(dir);
        }
        std::reverse(ancestors.begin(), ancestors.end());
        LevelChain chain;
        for (const fs::path& dir : ancestors) {
            IgnoreLevel level;
            level.strip = strip_length(dir.string());
            std::error_code error;
            level.has_git = fs::exists(fs::symlink_status(dir / ".git", error));
            load(level.dot_ignore, dir / ".ignore", problems);
            load(level.git_ignore, dir / ".gitignore", problems);
            if (level.has_git) load_git_exclude(level, dir, problems);
            chain = link(std::move(level), std::move(chain));
        }
        return chain;
    }

    // Takes tasks until none is left anywhere.
    void work() {
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [&] { return finished_ || !stack_.empty() || outstanding_ == 0; });
            if (finished_ || (stack_.empty() && outstanding_ == 0)) return;
            DirectoryTask task = std::move(stack_.back());
            stack_.pop_back();
            lock.unlock();
            const auto begin = std::chrono::steady_clock::now();
            std::vector<DirectoryTask> found = walk(task);
            const auto took = std::chrono::steady_clock::now() - begin;
            lock.lock();
            busy_ += took;
            ++walked_;
            --outstanding_;
            outstanding_ += found.size();
            // The first subdirectory on top: the walk goes depth first.
            for (auto it = found.rbegin(); it != found.rend(); ++it) stack_.push_back(std::move(*it));
            // The waiting directories are a lower bound of the work left.
            const auto left = busy_ / static_cast<std::int64_t>(walked_) * static_cast<std::int64_t>(stack_.size());
            const bool eager = settings_.helper_cost.count() == 0;
            const std::size_t helpers = workers_.workers();
            if (helpers + 1 < workers_.size() && !stack_.empty() &&
                (eager ||
                 (walked_ >= kWarmUp && left / static_cast<std::int64_t>(helpers + 1) > settings_.helper_cost))) {
                batch_->start_workers(helpers + 1);
            }
            if (outstanding_ == 0 || found.size() > 1) changed_.notify_all();
            else if (!found.empty()) changed_.notify_one();
        }
    }

    // Walks one directory's own entries; returns its subdirectories to walk.
    std::vector<DirectoryTask> walk(const DirectoryTask& task) const {
        DirectoryResult& result = *task.result;
        Result<std::vector<DirectoryEntry>> entries = list_directory(task.dir, result.problems);
        if (!entries.ok()) {
            result.problems.push_back(entries.error().message());
            return {};
        }
        const auto has = [&](std::string_view name) {
            return std::any_of(entries->begin(), entries->end(),
                               [&](const DirectoryEntry& e) { return e.name == name; });
        };
        IgnoreLevel own;
        own.strip = strip_length(task.text);
        own.has_git = has(".git");
        if (has(".ignore")) load(own.dot_ignore, task.dir / ".ignore", result.problems);
        if (has(".gitignore")) load(own.git_ignore, task.dir / ".gitignore", result.problems);
        if (own.has_git) load_git_exclude(own, task.dir, result.problems);
        const LevelChain levels = link(std::move(own), task.above);

        std::vector<DirectoryTask> subdirectories;
        for (const DirectoryEntry& entry : *entries) {
            if (entry.type == EntryType::Other) continue;
            const bool is_dir = entry.type == EntryType::Directory;
            // The repository's own store holds no build files of the work tree.
            if (is_dir && entry.name == ".git") continue;
            std::string entry_text = join_text(task.text, entry.name);
            if (settings_.exclusions != nullptr && settings_.exclusions->excludes(entry_text, is_dir)) continue;
            if (ignored(*levels, entry_text, is_dir)) continue;
            if (is_dir) {
                auto& child = std::get<std::unique_ptr<DirectoryResult>>(
                    result.items.emplace_back(std::make_unique<DirectoryResult>()));
                subdirectories.push_back({task.dir / entry.name, std::move(entry_text), levels, child.get()});
            } else if (!settings_.wants_file || settings_.wants_file(entry.name)) {
                result.items.emplace_back(task.dir / entry.name);
            }
        }
        return subdirectories;
    }

    bool ignored(const IgnoreLevel& innermost, std::string_view path, bool is_dir) const {
        const bool in_git = innermost.in_git;
        IgnoreDecision from_ignore = IgnoreDecision::None;
        IgnoreDecision from_gitignore = IgnoreDecision::None;
        IgnoreDecision from_exclude = IgnoreDecision::None;
        IgnoreDecision from_global = IgnoreDecision::None;
        bool past_work_tree = false;
        for (const IgnoreLevel* level = &innermost; level != nullptr; level = level->parent.get()) {
            const std::string_view relative = path.substr(level->strip);
            if (from_ignore == IgnoreDecision::None) from_ignore = level->dot_ignore.decide(relative, is_dir);
            if (in_git && !past_work_tree) {
                if (from_gitignore == IgnoreDecision::None) from_gitignore = level->git_ignore.decide(relative, is_dir);
                if (from_exclude == IgnoreDecision::None) from_exclude = level->git_exclude.decide(relative, is_dir);
                // The global file is rooted at the work tree's root.
                if (level->has_git && !global_.empty()) from_global = global_.decide(relative, is_dir);
            }
            past_work_tree = past_work_tree || level->has_git;
        }
        for (const IgnoreDecision decision : {from_ignore, from_gitignore, from_exclude, from_global}) {
            if (decision != IgnoreDecision::None) return decision == IgnoreDecision::Ignore;
        }
        return false;
    }

    // The first directories' times are no guide to the others'.
    static constexpr std::size_t kWarmUp = 16;

    const WalkSettings& settings_;
    const std::function<void(std::string)>& on_error_;
    GitignoreMatcher global_;
    std::unique_ptr<WorkerPool> own_workers_;  // when the settings name none
    WorkerPool& workers_;
    const std::function<void()> share_ = [this] { work(); };
    WorkerPool::Batch* batch_ = nullptr;  // while the walk lasts
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<DirectoryTask> stack_;
    std::size_t outstanding_ = 0;                 // tasks queued or being walked
    std::chrono::steady_clock::duration busy_{};  // time spent walking directories
    std::size_t walked_ = 0;
    bool finished_ = false;
};

// Hands a walk's results to the callbacks in walk order.
void deliver(DirectoryResult& result, const std::function<void(const fs::path&)>& on_file,
             const std::function<void(std::string)>& on_error) {
    for (std::string& problem : result.problems) on_error(std::move(problem));
    for (auto& item : result.items) {
        if (auto* file = std::get_if<fs::path>(&item)) on_file(*file);
        else deliver(*std::get<std::unique_ptr<DirectoryResult>>(item), on_file, on_error);
    }
}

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
    DirectoryResult result = Walker(settings, on_error).run(root);
    deliver(result, on_file, on_error);
}

}  // namespace kilnar
