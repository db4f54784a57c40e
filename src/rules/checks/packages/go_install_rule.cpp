// go install version check: `go install` or `go get` of a package without a
// pinned version, unless the stage has a Go module of its own (an "@latest"
// under go install is reported even then).
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "fast/fast_path.hpp"
#include "rules/analysis/byte_range.hpp"
#include "rules/analysis/command_invocations.hpp"
#include "rules/analysis/command_segments.hpp"
#include "rules/analysis/copy_arguments.hpp"
#include "rules/analysis/shell_words.hpp"
#include "rules/analysis/stage_runtime.hpp"
#include "rules/analysis/stage_walk.hpp"
#include "rules/catalogue.hpp"
#include "rules/checks.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"

namespace kilnar {

namespace {

constexpr const Rule& kDf054 = catalogue_row("DF054");

const ShellCommand& go_command() {
    static const ShellCommand go("go");
    return go;
}

std::vector<std::string_view> non_flag_words(const std::vector<std::string_view>& words) {
    std::vector<std::string_view> kept;
    std::copy_if(words.begin(), words.end(), std::back_inserter(kept),
                 [](std::string_view word) { return !word.starts_with('-'); });
    return kept;
}

bool copies_module_files(const Instruction& copy) {
    return any_copy_argument(copy, [](std::string_view word) {
        const std::string_view name = unquoted_base_name(word);
        return name == "go.mod" || name == "go.sum";
    });
}

// Whether "go" stands in the script as a word of its own: between the
// script's ends, ";", "&", "|" and white space, where any byte outside ASCII
// counts as white space (a superset). Both a module command and an install
// or get need such a word, and most scripts hold "go" only inside words.
// Fast path kept: without this screen a corpus run costs 5% more.
bool may_run_go(std::string_view script) {
    const auto is_edge = [](char c) { return c == ';' || c == '&' || c == '|' || may_be_pattern_white_space(c); };
    for (std::size_t at = find_screened(script, "go"); at != std::string_view::npos;
         at = find_screened(script, "go", at + 1)) {
        if ((at == 0 || is_edge(script[at - 1])) && (at + 2 == script.size() || is_edge(script[at + 2]))) return true;
    }
    return false;
}

bool runs_module_command(std::string_view script) {
    static const Regex module_command(R"((?:^|[;&|]\s*)go\s+mod\s+(?:download|tidy|vendor)\b)");
    return module_command.is_match(script);
}

// `CGO_ENABLED=0`, but not `GOBIN=/usr/local/bin` (no "/" allowed).
bool is_plain_assignment(std::string_view word) {
    return !word.starts_with('=') && contains(word, "=") && !contains(word, "/");
}

bool takes_value(std::string_view flag) {
    static constexpr std::array<std::string_view, 11> kFlags = {
        "-C",       "-mod",     "-pgo",     "-tags",     "-pkgdir",   "-modfile",
        "-overlay", "-ldflags", "-gcflags", "-asmflags", "-toolexec",
    };
    return std::find(kFlags.begin(), kFlags.end(), flag) != kFlags.end();
}

bool is_latest(std::string_view package) {
    const std::size_t at = package.rfind('@');
    return at != std::string_view::npos && ascii_iequals(package.substr(at + 1), "latest");
}

bool is_local_path(std::string_view word) {
    return word == "." || word == "/" || word.starts_with("./") || word.starts_with("../") || word.starts_with('/');
}

// What a stage knows of the Go code at hand.
struct GoStage {
    bool has_go_module = false;  // a Go module of its own
    // Import paths whose source was copied under GOPATH (`COPY . $GOPATH/src/P`):
    // `go install P/...` builds that copy.
    std::vector<std::string> gopath_packages;
    std::string workdir;  // the last absolute WORKDIR, for a relative destination
};

// The import path a COPY or ADD destination puts source under, in GOPATH's
// src directory ($GOPATH/src/P, ${GOPATH}/src/P, or /go/src/P, the golang
// images' GOPATH), a relative destination read from the WORKDIR; empty for
// any other.
std::string gopath_package(std::string_view destination, std::string_view workdir) {
    std::string_view written = trim_quotes(destination);
    std::string path;
    if (written.starts_with('/') || written.starts_with('$')) {
        path = written;
    } else {
        if (workdir.empty()) return {};
        while (written.starts_with("./")) written.remove_prefix(2);
        if (written == ".") written = {};
        path = std::string(workdir) + "/" + std::string(written);
    }
    while (path.ends_with('/')) path.pop_back();
    for (const std::string_view root : {"$GOPATH/src/", "${GOPATH}/src/", "/go/src/"}) {
        if (!path.starts_with(root)) continue;
        const std::string_view package = std::string_view(path).substr(root.size());
        if (package.empty() || contains(package, "..") || contains(package, "//")) return {};
        return std::string(package);
    }
    return {};
}

bool is_gopath_copy(std::string_view package, const std::vector<std::string>& roots) {
    package = trim_quotes(package);
    return std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
        return package == root || (package.starts_with(root) && package[root.size()] == '/');
    });
}

bool go_install_unpinned(std::string_view segment, const GoStage& stage) {
    const bool has_go_module = stage.has_go_module;
    // The command's words are in the segment as they stand.
    if (!contains(segment, "install")) return false;
    std::vector<std::string_view> words;
    for (const ByteRange& range : quoted_word_ranges(segment)) {
        words.push_back(segment.substr(range.start, range.end - range.start));
    }
    std::size_t i = 0;
    while (i < words.size() && is_plain_assignment(words[i])) ++i;
    if (i + 1 >= words.size() || words[i] != "go" || words[i + 1] != "install") return false;
    i += 2;
    if (i == words.size() || words[i] == "tool") return false;
    std::vector<std::string_view> packages;
    for (; i < words.size(); ++i) {
        if (takes_value(words[i])) {
            ++i;
        } else if (!words[i].starts_with('-')) {
            packages.push_back(words[i]);
        }
    }
    if (std::any_of(packages.begin(), packages.end(), is_latest)) return true;
    // A package in a directory of the build (`./cmd/app`) is built from the
    // files at hand; the go tool rejects a version on it.
    return !has_go_module && std::any_of(packages.begin(), packages.end(), [&](std::string_view p) {
        return !contains(p, "@") && !is_local_path(trim_quotes(p)) && !is_gopath_copy(p, stage.gopath_packages);
    });
}

bool go_get_unpinned(std::string_view segment, bool has_go_module) {
    if (has_go_module || !contains(segment, "get")) return false;
    const std::vector<std::string_view> words = split_white_space(segment);
    const auto go = std::find(words.begin(), words.end(), "go");
    if (go == words.end() || go + 1 == words.end() || *(go + 1) != "get") return false;
    const std::vector<std::string_view> packages = non_flag_words({go + 2, words.end()});
    return std::any_of(packages.begin(), packages.end(),
                       [](std::string_view p) { return !contains(p, "@") && !is_local_path(p); });
}

bool installs_unpinned(std::string_view script, const GoStage& stage) {
    return any_separator_piece_holding(script, "go", [&](std::string_view segment) {
        return go_install_unpinned(segment, stage) || go_get_unpinned(segment, stage.has_go_module);
    });
}

// What may_run_go stands for: a module command, or an unpinned install or
// get when the stage has no module (which reports every one it does with a
// module, and more).
const FastPathPair kGoWordScreenPair(
    "GoWordScreen", FastPathContract::kMayMatch,
    [] {
        return std::vector<std::string>{
            "go",     "go ",   "go install ",   "go get ", "go mod tidy",    " mod ", "download",       "install ",
            "get ",   "tool ", "x@latest",      "x@v1 ",   "github.com/a/b", "./...", "CGO_ENABLED=0 ", "-C x ",
            "golang", "ago",   "\u00A0go\u3000"};
    },
    [](std::string_view script) { return may_run_go(script); },
    [](std::string_view script) { return runs_module_command(script) || installs_unpinned(script, GoStage{}); });

}  // namespace

// DF054: go install of a package outside the stage's own module without @version.
std::vector<Finding> check_df054(const std::vector<Instruction>& instructions, std::string_view source) {
    std::vector<Finding> findings;
    StageWalk<GoStage> walk;
    FromExpansion from_words(instructions);
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword == "FROM") {
            if (const auto from = from_words.parse(instruction.arguments)) {
                const GoStage* inherited = walk.stage_named(from->image);
                walk.start_stage(inherited ? *inherited : GoStage{}, from->alias);
            }
        } else if (instruction.keyword == "WORKDIR") {
            std::string_view path = trim_quotes(trim_white_space(instruction.arguments));
            while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
            if (path.starts_with('/') || path.starts_with('$')) walk.state().workdir = path;
        } else if (instruction.keyword == "COPY" || instruction.keyword == "ADD") {
            if (copies_module_files(instruction)) walk.state().has_go_module = true;
            const std::vector<std::string_view> arguments = copy_arguments(instruction);
            if (arguments.size() >= 2) {
                std::string package = gopath_package(arguments.back(), walk.state().workdir);
                if (!package.empty()) walk.state().gopath_packages.push_back(std::move(package));
            }
        } else if (instruction.keyword == "RUN" && may_run_go(instruction.arguments)) {
            if (runs_module_command(instruction.arguments)) walk.state().has_go_module = true;
            if (installs_unpinned(instruction.arguments, walk.state())) {
                findings.push_back(kDf054.finding(
                    command_invocation_span(source, instruction, go_command()),
                    "go install without @version \u2014 use go install package@version",
                    "This external Go package is not governed by the current module. Add an explicit @version for "
                    "reproducibility."));
            }
        }
        walk.record();
    }
    return findings;
}

}  // namespace kilnar
