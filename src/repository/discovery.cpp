#include "repository/discovery.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <functional>
#include <span>
#include <unordered_map>

#include "repository/build_definitions.hpp"
#include "repository/wildcard.hpp"
#include "support/files.hpp"
#include "support/path_components.hpp"
#include "support/paths.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"
#include "support/worker_pool.hpp"

namespace fs = std::filesystem;

namespace kilnar {

namespace {

bool same_path(std::string_view a, std::string_view b) { return compare_path_components(a, b) == 0; }

// The current directory as the operating system reports it, "." when it
// cannot be read.
fs::path reported_current_dir() {
    const CurrentDir cwd = current_dir();
    return cwd.ok() ? *cwd : fs::path(".");
}

bool is_regular_file_not_link(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::regular;
}

// `absolute_path` with the current directory already read: a relative path
// is resolved from `cwd`, which spares resolving the current directory for
// every path.
fs::path absolute_path_from(const fs::path& path, const fs::path& cwd) {
    if (path.is_absolute() || !cwd.is_absolute()) return absolute_path(path);
    return absolute_path(cwd / path);
}

// `absolute_path` of a file whose directory's `absolute_path` is known:
// that directory joined with the name when the file is a regular file
// itself (not a link), which needs no resolving, else resolved afresh.
fs::path absolute_file_path(const fs::path& file, const fs::path& absolute_directory) {
    const fs::path name = file.filename();
    if (!name.empty() && name != "." && name != ".." && is_regular_file_not_link(file))
        return absolute_directory / name;
    return absolute_path(file);
}

// A target with its key: `key_path` and `key_context` are what
// `absolute_path` gives for the registered path and context; `reported` is
// the path the target is reported by.
struct ResolvedTarget {
    std::string key_path;
    std::string key_context;
    std::string reported;
    std::optional<std::uint64_t> size{};
};

// The target as reported from the current directory `cwd`.
ResolvedTarget resolved_target(std::string key_path, std::string key_context, const fs::path& cwd) {
    std::string reported;
    if (!is_stdin_path(key_path)) {
        if (const auto below = path_below(key_path, cwd.native())) reported = *below;
        // A file named "-" must not read as standard input.
        if (is_stdin_path(reported)) reported.insert(0, "./");
    }
    if (reported.empty()) reported = key_path;
    return {std::move(key_path), std::move(key_context), std::move(reported)};
}

void register_resolved_target(TargetMap& targets, ResolvedTarget resolved) {
    targets.insert(std::move(resolved.key_path), std::move(resolved.key_context), std::move(resolved.reported),
                   resolved.size);
}

void register_resolved_target(TargetMap& targets, std::string key_path, std::string key_context) {
    register_resolved_target(
        targets, resolved_target(std::move(key_path), std::move(key_context), targets.reported_current_dir()));
}

// Trailing separators and "." pieces name no component of their own.
std::string_view without_trailing_non_components(std::string_view text) {
    while (true) {
        if (text.size() > 1 && text.back() == '/') {
            text.remove_suffix(1);
        } else if (text.size() > 2 && text.ends_with("/.")) {
            text.remove_suffix(1);
        } else {
            return text;
        }
    }
}

// The path without its last component ("Dockerfile/" and "a/./b/." have the
// parents "" and "a"); empty for a bare name.
fs::path directory_part(const fs::path& path) {
    const fs::path parent = fs::path(without_trailing_non_components(path.native())).parent_path();
    return fs::path(without_trailing_non_components(parent.native()));
}

// Text after the last ".", none when there is no "." or only a leading one.
std::string_view extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

bool longer_with_prefix(std::string_view name, std::string_view prefix) {
    return name.size() > prefix.size() && name.starts_with(prefix);
}

bool longer_with_suffix(std::string_view name, std::string_view suffix) {
    return name.size() > suffix.size() && name.ends_with(suffix);
}

bool has_dockerfile_name_form(std::string_view name) {
    if (name.ends_with(".dockerignore")) return false;
    return name == "Dockerfile" || name == "Containerfile" || longer_with_prefix(name, "Dockerfile.") ||
           longer_with_prefix(name, "Containerfile.") || longer_with_suffix(name, ".Dockerfile") ||
           longer_with_suffix(name, ".dockerfile");
}

// Names that a template engine turns into a Dockerfile (`Dockerfile.template`,
// `Dockerfile.j2`): their text is not yet what the builder reads, so a walk
// passes them by. Named on the command line they are still linted.
constexpr std::string_view kTemplateSuffixes[] = {".template", ".tmpl", ".tpl", ".j2", ".jinja"};

bool is_template_name(std::string_view name) {
    return std::any_of(std::begin(kTemplateSuffixes), std::end(kTemplateSuffixes),
                       [&](std::string_view suffix) { return name.ends_with(suffix); });
}

bool is_dockerfile_name(std::string_view name) { return has_dockerfile_name_form(name) && !is_template_name(name); }

// Only a walk passes these by; the editor's server still lints them.
constexpr std::string_view kWalkTemplateSuffixes[] = {".in", ".md"};

// Why a walk passes a file of a Dockerfile's name by for its name: a
// template suffix, a preprocessor's input (`Containerfile.in`, which Podman
// runs through cpp) or a page of documentation (`Dockerfile.md`).
std::optional<std::string> walk_template_name_reason(std::string_view name) {
    if (!is_valid_utf8(name) || !has_dockerfile_name_form(name)) return std::nullopt;
    for (const std::span<const std::string_view> suffixes :
         {std::span<const std::string_view>(kTemplateSuffixes),
          std::span<const std::string_view>(kWalkTemplateSuffixes)}) {
        for (const std::string_view suffix : suffixes) {
            if (name.ends_with(suffix)) return fmt::format("its name ends with {}", suffix);
        }
    }
    return std::nullopt;
}

// How far a walk reads into a Dockerfile for its first non-blank line.
constexpr std::size_t kTemplateLookBytes = 4096;

// At most `max_bytes` from the start of a regular file: a link is not
// followed and a FIFO or device not read (the walk found a regular file, but
// the repository may swap it), so the look never waits. None on any failure.
std::optional<std::string> read_file_start(const fs::path& path, std::size_t max_bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat status {};
    std::string out;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        out.resize(max_bytes);
        std::size_t filled = 0;
        while (filled < max_bytes) {
            const ssize_t count = ::read(fd, out.data() + filled, max_bytes - filled);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) break;
            filled += static_cast<std::size_t>(count);
        }
        out.resize(filled);
    }
    ::close(fd);
    return out;
}

// Why a walk passes a Dockerfile by for its text: a first non-blank line
// that a template engine or preprocessor reads (`{{`, `{%`, `#include`).
std::optional<std::string> walk_template_text_reason(const fs::path& file) {
    const std::optional<std::string> start = read_file_start(file, kTemplateLookBytes);
    if (!start) return std::nullopt;
    std::string_view text = *start;
    while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    for (std::string_view line : split(text, '\n')) {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t' || line.front() == '\r')) {
            line.remove_prefix(1);
        }
        if (line.empty()) continue;
        for (const std::string_view marker : {"{{", "{%", "#include"}) {
            if (line.starts_with(marker)) return fmt::format("its first line starts with {}", marker);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

bool is_bake_file_name(std::string_view name) {
    return name.starts_with("docker-bake") && (name.ends_with(".hcl") || name.ends_with(".json"));
}

bool is_compose_name(std::string_view name) {
    const bool yaml = name.ends_with(".yml") || name.ends_with(".yaml");
    return yaml && (name.starts_with("compose.") || name.starts_with("docker-compose."));
}

bool is_kube_play_name(std::string_view name) {
    return name == "kube.yml" || name == "kube.yaml" || name.ends_with(".kube.yml") || name.ends_with(".kube.yaml");
}

// The build-definition class of a file name, tested in the order of the
// class table after the Dockerfile test; named files go straight here.
// Names that are not valid UTF-8 only take the Quadlet classes.
BuildFileClass definition_class_of_name(std::string_view name, WorkflowEngine engine) {
    const bool utf8 = is_valid_utf8(name);
    if (utf8 && is_compose_name(name)) return BuildFileClass::Compose;
    if (utf8 && is_bake_file_name(name)) return BuildFileClass::Bake;
    if (engine != WorkflowEngine::Podman) return BuildFileClass::None;
    const std::string_view suffix = extension(name);
    if (suffix == "build") return BuildFileClass::QuadletBuild;
    if (suffix == "kube") return BuildFileClass::QuadletKube;
    if (utf8 && is_kube_play_name(name)) return BuildFileClass::KubePlay;
    return BuildFileClass::None;
}

BuildFileClass class_of_name(std::string_view name, WorkflowEngine engine) {
    if (is_valid_utf8(name) && is_dockerfile_name(name)) return BuildFileClass::Dockerfile;
    return definition_class_of_name(name, engine);
}

BuildFileClass build_definition_class(const fs::path& path, WorkflowEngine engine) {
    return definition_class_of_name(path.filename().native(), engine);
}

// Whether a directory holds an ignore file that makes it a build context,
// asked once per directory of one walk: Dockerfiles of one package share
// the answers for the directories above them.
class ContextDirectories {
public:
    explicit ContextDirectories(WorkflowEngine engine) : engine_(engine) {}

    bool holds_ignore_file(const fs::path& dir) {
        const auto [found, inserted] = answers_.try_emplace(dir.native(), false);
        if (inserted) {
            found->second = (engine_ == WorkflowEngine::Podman && is_regular_file_at(dir / ".containerignore")) ||
                            is_regular_file_at(dir / ".dockerignore");
        }
        return found->second;
    }

private:
    WorkflowEngine engine_;
    std::unordered_map<std::string, bool> answers_;
};

// The nearest directory from the Dockerfile's own up to the walk root that
// holds an ignore file; the walk root when none does. `absolute_dockerfile`
// is the Dockerfile's `absolute_path`.
fs::path context_for(const fs::path& absolute_dockerfile, const fs::path& root, ContextDirectories& directories) {
    const fs::path parent = absolute_dockerfile.parent_path();
    fs::path dir = parent.empty() ? root : parent;
    while (true) {
        if (directories.holds_ignore_file(dir)) return dir;
        const auto below = relative_path_text(dir, root);
        if (!below || below->empty() || dir.parent_path() == dir) return root;
        dir = dir.parent_path();
    }
}

// The walked file's `absolute_path`: the walk root's joined with the path
// below the root. The walker follows no link below the root, so a canonical
// root makes the result canonical without resolving it again.
fs::path absolute_walked_path(const fs::path& file, const fs::path& root, const fs::path& absolute_root) {
    std::string_view below = file.native();
    if (!below.starts_with(root.native())) return absolute_path(file);
    below.remove_prefix(root.native().size());
    while (below.starts_with('/')) below.remove_prefix(1);
    return absolute_root / below;
}

void walk_directory_argument(const fs::path& root, DiscoveryState& state) {
    const fs::path absolute_root = absolute_path(root);
    state.repository = repository_root(absolute_root);
    std::array<std::vector<fs::path>, 7> lists;  // by BuildFileClass
    std::vector<std::pair<fs::path, std::string>> templates;
    WalkSettings walk = state.walk;
    walk.wants_file = [engine = state.engine](std::string_view name) {
        return class_of_name(name, engine) != BuildFileClass::None || walk_template_name_reason(name);
    };
    walk_directory(
        root, walk,
        [&](const fs::path& file) {
            if (auto reason = walk_template_name_reason(file.filename().native())) {
                templates.emplace_back(file, std::move(*reason));
                return;
            }
            const BuildFileClass kind = classify_build_file(file, state.engine);
            if (kind != BuildFileClass::None) lists[static_cast<std::size_t>(kind)].push_back(file);
        },
        [&](std::string error) {
            state.warnings.push_back(fmt::format("cannot inspect repository entry: {}", error));
        });
    for (auto& list : lists) {
        std::stable_sort(list.begin(), list.end(), [](const fs::path& a, const fs::path& b) {
            return compare_path_components(a.native(), b.native()) < 0;
        });
    }
    for (const BuildFileClass kind : {BuildFileClass::Compose, BuildFileClass::Bake, BuildFileClass::QuadletBuild,
                                      BuildFileClass::QuadletKube, BuildFileClass::KubePlay}) {
        for (const fs::path& file : lists[static_cast<std::size_t>(kind)]) read_build_definition(kind, file, state);
    }
    ContextDirectories directories(state.engine);
    const auto skip_template = [&](const fs::path& absolute, std::string reason) {
        const ResolvedTarget shown = resolved_target(absolute.native(), {}, state.targets.reported_current_dir());
        state.skipped_templates.push_back({shown.reported, std::move(reason)});
    };
    for (const fs::path& dockerfile : lists[static_cast<std::size_t>(BuildFileClass::Dockerfile)]) {
        fs::path absolute = absolute_walked_path(dockerfile, root, absolute_root);
        // A build definition or an earlier argument registered it with its own context.
        if (state.targets.has_dockerfile(absolute)) continue;
        if (auto reason = walk_template_text_reason(dockerfile)) {
            skip_template(absolute, std::move(*reason));
            continue;
        }
        fs::path context = context_for(absolute, absolute_root, directories);
        register_resolved_target(state.targets, absolute.native(), context.native());
    }
    std::stable_sort(templates.begin(), templates.end(), [](const auto& a, const auto& b) {
        return compare_path_components(a.first.native(), b.first.native()) < 0;
    });
    for (auto& [file, reason] : templates) {
        const fs::path absolute = absolute_walked_path(file, root, absolute_root);
        if (!state.targets.has_dockerfile(absolute)) skip_template(absolute, std::move(reason));
    }
}

}  // namespace

bool TargetMap::KeyLess::operator()(const Key& a, const Key& b) const {
    if (const int order = compare_path_components(a.path, b.path); order != 0) return order < 0;
    return compare_path_components(a.context, b.context) < 0;
}

void TargetMap::insert(std::string key_path, std::string key_context, std::string reported,
                       std::optional<std::uint64_t> size) {
    // Arguments often come sorted (a shell's wildcard, a sorted list): a key
    // after the last one takes one comparison.
    targets_.try_emplace(targets_.end(), Key{std::move(key_path), std::move(key_context)},
                         Registered{std::move(reported), size});
}

bool TargetMap::KeyLess::operator()(const Key& a, PathProbe b) const {
    return compare_path_components(a.path, b.path) < 0;
}

bool TargetMap::KeyLess::operator()(PathProbe a, const Key& b) const {
    return compare_path_components(a.path, b.path) < 0;
}

bool TargetMap::has_dockerfile(const fs::path& absolute) const {
    const auto found = targets_.lower_bound(PathProbe{absolute.native()});
    return found != targets_.end() && same_path(found->first.path, absolute.native());
}

std::vector<LintTarget> TargetMap::targets() const {
    std::vector<LintTarget> out;
    out.reserve(targets_.size());
    for (const auto& [key, registered] : targets_) {
        out.push_back(LintTarget{registered.reported, key.context, registered.size});
    }
    return out;
}

std::vector<LintTarget> TargetMap::take_targets() {
    std::vector<LintTarget> out;
    out.reserve(targets_.size());
    while (!targets_.empty()) {
        auto node = targets_.extract(targets_.begin());
        out.push_back(LintTarget{std::move(node.mapped().reported), std::move(node.key().context), node.mapped().size});
    }
    return out;
}

bool is_stdin_path(std::string_view path) { return same_path(path, "-"); }

fs::path absolute_path(const fs::path& path) {
    std::error_code error;
    fs::path canonical = fs::canonical(path, error);
    if (!error) return canonical;
    if (path.is_absolute()) return path;
    const CurrentDir cwd = current_dir();
    return (cwd.ok() ? *cwd : fs::path(".")) / path;
}

const fs::path& TargetMap::reported_current_dir() {
    if (!current_dir_) current_dir_ = kilnar::reported_current_dir();
    return *current_dir_;
}

void register_target(TargetMap& targets, const fs::path& dockerfile, const fs::path& context) {
    const fs::path& cwd = targets.reported_current_dir();
    std::string key_path = is_stdin_path(dockerfile.native()) ? std::string("-")
                                                              : absolute_path_from(dockerfile, cwd).native();
    register_resolved_target(targets, std::move(key_path), absolute_path_from(context, cwd).native());
}

void register_build_file(DiscoveryState& state, const fs::path& dockerfile, const fs::path& context,
                         std::string_view kind, const fs::path& definition, const std::optional<fs::path>& shown) {
    const fs::path& named = shown ? *shown : dockerfile;
    // Tested before existence, so that the warnings tell nothing about
    // files outside the repository.
    std::error_code error;
    const fs::path real = fs::weakly_canonical(dockerfile, error);
    if (error || !relative_path_text(real, state.repository)) {
        state.warnings.push_back(
            fmt::format("{} file '{}' references Dockerfile '{}' outside the repository; not linted", kind,
                        joined_path_text(definition), joined_path_text(named)));
        return;
    }
    if (!is_regular_file_at(dockerfile)) {
        state.warnings.push_back(fmt::format("{} file '{}' references missing Dockerfile '{}'", kind,
                                             joined_path_text(definition), joined_path_text(named)));
        return;
    }
    if (state.exclusions != nullptr && state.exclusions->excludes_on_the_way(real, false)) return;
    // register_target makes the context absolute: once is enough.
    register_target(state.targets, dockerfile, context);
}

std::optional<fs::path> resolve_local_context(const fs::path& base, std::string_view reference) {
    if (reference.find("://") != std::string_view::npos || reference.starts_with("git@") ||
        reference.starts_with("target:")) {
        return std::nullopt;
    }
    const fs::path path(reference);
    return path.is_absolute() ? path : base / path;
}

fs::path parent_directory(const fs::path& file) {
    fs::path directory = directory_part(file);
    return directory.empty() ? fs::path(".") : directory;
}

std::optional<fs::path> find_build_file(const fs::path& dir) {
    for (const char* name : {"Containerfile", "Dockerfile"}) {
        if (is_regular_file_at(dir / name)) return dir / name;
    }
    return std::nullopt;
}

bool is_compose_file_name(const fs::path& path) {
    const std::string name = path.filename().native();
    return is_valid_utf8(name) && is_compose_name(name);
}

bool is_kube_play_file_name(const fs::path& path) {
    const std::string name = path.filename().native();
    return is_valid_utf8(name) && is_kube_play_name(name);
}

BuildFileClass classify_build_file(const fs::path& path, WorkflowEngine engine) {
    return class_of_name(path.filename().native(), engine);
}

namespace {

// The target of a named file that lstat (`status`) shows to be a regular
// file, no link and no build definition, from its directory's shared
// canonical form and its name; none when it needs the general road (a link,
// a directory, a missing path, ".." in its directory part, an unknown current
// directory). `cwd` is the reported current directory.
std::optional<ResolvedTarget> plain_file_target(std::string_view path, const struct stat& status, const fs::path& cwd,
                                                CanonicalDirectories& directories, WorkflowEngine engine) {
    if (!cwd.is_absolute() || !S_ISREG(status.st_mode)) return std::nullopt;
    // A regular file's path ends in its name: no slash or "." piece follows.
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (definition_class_of_name(name, engine) != BuildFileClass::None) return std::nullopt;
    // The text before the name has the components of the directory part;
    // resolving reads components only.
    std::string_view directory;
    if (slash != std::string_view::npos) directory = slash == 0 ? std::string_view("/") : path.substr(0, slash);
    // Leading "." pieces of a relative directory name no component below
    // the current directory ("./services/api").
    while (directory.starts_with("./")) directory.remove_prefix(2);
    if (directory == ".") directory = {};
    std::string absolute_directory;
    if (directory.starts_with('/')) {
        absolute_directory = directory;
    } else {
        absolute_directory = cwd.native();
        if (!directory.empty()) absolute_directory.append("/").append(directory);
    }
    const std::string* context = directories.resolve(absolute_directory);
    if (context == nullptr) return std::nullopt;
    ResolvedTarget target = resolved_target(joined_path(*context, name), *context, cwd);
    target.size = static_cast<std::uint64_t>(status.st_size);
    return target;
}

// A named file or directory that is no link, taken with one lstat and the
// shared directory answers; false when the argument needs the general road.
bool walk_plain_entry(const fs::path& path, DiscoveryState& state) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return false;
    if (S_ISDIR(status.st_mode)) {
        walk_directory_argument(path, state);
        return true;
    }
    auto target =
        plain_file_target(path.native(), status, state.targets.reported_current_dir(), state.directories, state.engine);
    if (!target) return false;
    register_resolved_target(state.targets, std::move(*target));
    return true;
}

// A FIFO, socket or device, links followed. Only one named on the command
// line is read (`kilnar <(cat Dockerfile)`); one that a wildcard finds is
// never opened, since opening it can block the run or act on a device.
bool is_special_file(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    return !error && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
}

// Whether the exclusions, when there are any, leave out a path that was
// reached without walking to it.
bool excluded(const fs::path& path, const PathExclusions* exclusions) {
    if (exclusions == nullptr) return false;
    return exclusions->excludes_on_the_way(absolute_path(path), is_directory_at(path));
}

// Arguments per thread below which preparing them concurrently does not pay
// for starting a thread.
constexpr std::size_t kArgumentsPerThread = 256;

// The targets of the plain file arguments (no wildcard pattern, no "-"),
// each argument's lstat and directory resolution done on the threads of
// `workers`, one contiguous share each so that neighbours share directories.
// Others are left empty for the general road.
std::vector<std::optional<ResolvedTarget>> prepare_plain_files(const std::vector<std::string>& arguments,
                                                               const fs::path& cwd, WorkflowEngine engine,
                                                               WorkerPool& workers) {
    std::vector<std::optional<ResolvedTarget>> prepared(arguments.size());
    const auto prepare = [&](std::size_t begin, std::size_t end) {
        CanonicalDirectories directories(cwd.is_absolute() ? cwd.native() : std::string());
        for (std::size_t i = begin; i < end; ++i) {
            if (is_wildcard_pattern(to_utf8_lossy(arguments[i])) || is_stdin_path(arguments[i])) continue;
            struct stat status {};
            if (::lstat(arguments[i].c_str(), &status) != 0) continue;
            prepared[i] = plain_file_target(arguments[i], status, cwd, directories, engine);
        }
    };
    const std::size_t shares =
        std::clamp<std::size_t>(arguments.size() / kArgumentsPerThread, 1, std::max(workers.size(), 1U));
    if (shares == 1) {
        prepare(0, arguments.size());
        return prepared;
    }
    const std::size_t share = (arguments.size() + shares - 1) / shares;
    std::atomic<std::size_t> next{0};
    const std::function<void()> take_shares = [&] {
        for (std::size_t begin; (begin = next.fetch_add(share)) < arguments.size();) {
            prepare(begin, std::min(begin + share, arguments.size()));
        }
    };
    WorkerPool::Batch batch(workers, take_shares);
    batch.start_workers(shares - 1);
    take_shares();
    return prepared;
}

}  // namespace

void walk_repository(const fs::path& path, DiscoveryState& state) {
    if (is_stdin_path(path.native())) {
        register_target(state.targets, "-", state.targets.reported_current_dir());
        return;
    }
    if (walk_plain_entry(path, state)) return;
    if (is_directory_at(path)) {
        walk_directory_argument(path, state);
        return;
    }
    if (is_regular_file_at(path)) {
        if (const BuildFileClass kind = build_definition_class(path, state.engine); kind != BuildFileClass::None) {
            // Named alone, a definition walks no directory: the limit is the
            // repository that holds it (`kilnar ../other/compose.yaml`), or
            // the current directory outside any repository.
            const fs::path holder = parent_directory(absolute_path(path));
            const fs::path repository = repository_root(holder);
            state.repository = repository != holder || holds_git_entry(holder)
                                   ? repository
                                   : absolute_path(state.targets.reported_current_dir());
            read_build_definition(kind, path, state);
            return;
        }
    }
    fs::path context = absolute_path_from(parent_directory(path), state.targets.reported_current_dir());
    fs::path key_path = absolute_file_path(path, context);
    register_resolved_target(state.targets, key_path.native(), context.native());
}

DiscoveryResult discover_repository(const std::vector<std::string>& paths, WorkflowEngine engine) {
    WorkerPool workers(available_processors());
    return discover_repository(paths, engine, workers);
}

DiscoveryResult discover_repository(const std::vector<std::string>& paths, WorkflowEngine engine, WorkerPool& workers,
                                    DiscoveryExclusions exclusions) {
    DiscoveryState state;
    state.engine = engine;
    state.walk.global_git_ignore = default_global_git_ignore();
    state.walk.workers = &workers;
    if (exclusions.patterns != nullptr && !exclusions.patterns->empty()) {
        state.exclusions = exclusions.patterns;
        state.walk.exclusions = exclusions.patterns;
    }
    const PathExclusions* named_exclusions = exclusions.force ? state.exclusions : nullptr;
    static const std::vector<std::string> kCurrentDirectory = {"."};
    const std::vector<std::string>& arguments = paths.empty() ? kCurrentDirectory : paths;
    // Many named files are prepared concurrently; registering them stays in
    // argument order, so the first registration still wins.
    std::vector<std::optional<ResolvedTarget>> prepared =
        prepare_plain_files(arguments, state.targets.reported_current_dir(), engine, workers);
    std::size_t named_left_out = 0;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool wildcard = !prepared[i] && is_wildcard_pattern(to_utf8_lossy(argument));
        if (!wildcard && !is_stdin_path(argument) && excluded(argument, named_exclusions)) {
            ++named_left_out;
            continue;
        }
        if (prepared[i]) {
            register_resolved_target(state.targets, std::move(*prepared[i]));
            continue;
        }
        // Only the pattern is read as text; a plain argument keeps its bytes.
        const std::string text = to_utf8_lossy(argument);
        if (!wildcard) {
            walk_repository(argument, state);
            continue;
        }
        Result<std::vector<fs::path>> matches = expand_wildcard(text);
        if (!matches.ok()) {
            state.warnings.push_back(fmt::format("invalid path pattern {}: {}", text, matches.error().message()));
            continue;
        }
        for (const fs::path& match : *matches) {
            if (!is_special_file(match) && !excluded(match, state.exclusions)) walk_repository(match, state);
        }
    }
    return {state.targets.take_targets(), std::move(state.warnings), std::move(state.skipped_templates),
            named_left_out == arguments.size()};
}

}  // namespace kilnar
