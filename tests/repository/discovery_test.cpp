#include "repository/discovery.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "repository_fixture.hpp"
#include "support/path_components.hpp"
#include "support/text.hpp"

namespace kilnar {
namespace {

namespace fs = std::filesystem;

using testing::Targets;

class TargetDiscovery : public testing::DiscoveryTest {};

TEST_F(TargetDiscovery, WalksTheCurrentDirectoryByDefault) {
    write("Dockerfile");
    write("sub/Containerfile");
    write("sub/app.Dockerfile");
    write("sub/Dockerfile.dockerignore", "");
    write("notes/dockerfile");
    write(".devcontainer/Dockerfile");
    EXPECT_EQ(find({}), (Targets{".devcontainer/Dockerfile @ ROOT", "Dockerfile @ ROOT", "sub/Containerfile @ ROOT",
                                 "sub/app.Dockerfile @ ROOT"}));
}

TEST_F(TargetDiscovery, StandardInputUsesTheCurrentDirectoryAndSortsLast) {
    write("a/Dockerfile");
    EXPECT_EQ(find({"-"}, "a"), (Targets{"- @ ROOT/a"}));
    EXPECT_EQ(find({"-", "a/Dockerfile", "-/"}), (Targets{"a/Dockerfile @ ROOT/a", "- @ ROOT"}));
    // With a leading "./" it is an ordinary file, and stays distinguishable.
    write("-");
    EXPECT_EQ(find({"./-", "-"}), (Targets{"./- @ ROOT", "- @ ROOT"}));
}

TEST_F(TargetDiscovery, ContextIsTheNearestDirectoryWithAnIgnoreFile) {
    write("a/b/Dockerfile");
    write("c/Dockerfile");
    write("a/.dockerignore", "*\n");
    write("d/.containerignore", "*\n");
    write("d/e/Dockerfile");
    write("../.dockerignore", "");  // above the walk root: never a context
    EXPECT_EQ(find({"."}), (Targets{"a/b/Dockerfile @ ROOT/a", "c/Dockerfile @ ROOT", "d/e/Dockerfile @ ROOT"}));
    EXPECT_EQ(find({"."}, "", WorkflowEngine::Podman),
              (Targets{"a/b/Dockerfile @ ROOT/a", "c/Dockerfile @ ROOT", "d/e/Dockerfile @ ROOT/d"}));
    EXPECT_EQ(find({"a/b"}), (Targets{"a/b/Dockerfile @ ROOT/a/b"}));
}

TEST_F(TargetDiscovery, FirstRegistrationOfADockerfileWins) {
    write("Dockerfile");
    write("sub/Dockerfile");
    write("sub/.dockerignore", "");
    EXPECT_EQ(find({"sub/Dockerfile", "."}), (Targets{"Dockerfile @ ROOT", "sub/Dockerfile @ ROOT/sub"}));
    EXPECT_EQ(find({"Dockerfile", "."}, ""), (Targets{"Dockerfile @ ROOT", "sub/Dockerfile @ ROOT/sub"}));
    // The same directory twice: its targets once.
    EXPECT_EQ(find({".", "."}), (Targets{"Dockerfile @ ROOT", "sub/Dockerfile @ ROOT/sub"}));
}

// The run's exclusions leave out what discovery finds (walked files, whole
// directories, wildcard matches, a build definition's Dockerfiles); a path
// named on the command line only with `force`.
TEST_F(TargetDiscovery, ExclusionsLeaveOutWhatIsFoundAndNamedPathsOnlyWhenForced) {
    write("Dockerfile");
    write("vendor/lib/Dockerfile");
    write("services/api/Dockerfile");
    write("services/api/Dockerfile.old");
    write("services/compose.yaml", "services:\n  lib:\n    build: ../vendor/lib\n");
    struct Case {
        std::vector<std::pair<std::string, std::vector<std::string>>> rooted;  // directory below ROOT, patterns
        std::vector<std::string> arguments;
        bool force;
        Targets expected;
    };
    const Targets everything{"Dockerfile @ ROOT", "services/api/Dockerfile @ ROOT",
                             "services/api/Dockerfile.old @ ROOT", "vendor/lib/Dockerfile @ ROOT/vendor/lib"};
    const Case cases[] = {
        // Control: without patterns everything is found.
        {{}, {}, false, everything},
        {{{"", {"vendor/"}}},
         {},
         false,
         {"Dockerfile @ ROOT", "services/api/Dockerfile @ ROOT", "services/api/Dockerfile.old @ ROOT"}},
        // A re-include undoes an earlier pattern of the same list.
        {{{"", {"Dockerfile*", "!services/**"}}},
         {},
         false,
         {"services/api/Dockerfile @ ROOT", "services/api/Dockerfile.old @ ROOT"}},
        // Anchored to its root: only the top Dockerfile.
        {{{"", {"/Dockerfile"}}},
         {},
         false,
         {"services/api/Dockerfile @ ROOT", "services/api/Dockerfile.old @ ROOT",
          "vendor/lib/Dockerfile @ ROOT/vendor/lib"}},
        // Rooted at a subdirectory, as a kilnar.toml there writes it.
        {{{"services", {"/Dockerfile*", "api/*.old"}}},
         {},
         false,
         {"Dockerfile @ ROOT", "services/api/Dockerfile @ ROOT", "vendor/lib/Dockerfile @ ROOT/vendor/lib"}},
        {{{"services", {"/api/"}}}, {}, false, {"Dockerfile @ ROOT", "vendor/lib/Dockerfile @ ROOT/vendor/lib"}},
        // Named paths stay unless forced; under a forced exclusion a parent
        // directory's pattern counts as well.
        {{{"", {"vendor/"}}}, {"vendor/lib/Dockerfile"}, false, {"vendor/lib/Dockerfile @ ROOT/vendor/lib"}},
        {{{"", {"vendor/"}}}, {"vendor/lib/Dockerfile", "Dockerfile"}, true, {"Dockerfile @ ROOT"}},
        {{{"", {"vendor/"}}}, {"vendor/lib"}, false, {"vendor/lib/Dockerfile @ ROOT/vendor/lib"}},
        {{{"", {"vendor/"}}}, {"vendor/lib"}, true, {}},
        {{{"", {"*.old"}}}, {"services/api/Dockerfile.old"}, true, {}},
        // A wildcard's matches were not named one by one.
        {{{"", {"*.old"}}}, {"services/*/*"}, false, {"services/api/Dockerfile @ ROOT/services/api"}},
        // A named build definition's Dockerfiles were not named either.
        {{{"", {"vendor/"}}}, {"services/compose.yaml"}, false, {}},
        {{{"", {"lib"}}}, {"services/compose.yaml"}, false, {}},
    };
    const fs::path real_root = fs::canonical(root());
    for (const Case& test : cases) {
        PathExclusions exclusions;
        for (const auto& [dir, patterns] : test.rooted) exclusions.add(real_root / dir, patterns);
        testing::ScopedCurrentDir in(root());
        WorkerPool workers(2);
        const DiscoveryResult result = discover_repository(test.arguments, WorkflowEngine::Docker, workers,
                                                           {.patterns = &exclusions, .force = test.force});
        EXPECT_EQ(targets_of(result), test.expected)
            << ::testing::PrintToString(test.rooted) << " " << ::testing::PrintToString(test.arguments);
        EXPECT_TRUE(result.warnings.empty()) << ::testing::PrintToString(result.warnings);
        // Only when every named path was left out was nothing asked for.
        EXPECT_EQ(result.all_named_excluded, test.force && test.expected.empty())
            << ::testing::PrintToString(test.arguments);
    }
}

TEST_F(TargetDiscovery, NamedFilesBecomeTargetsWithTheirDirectoryAsContext) {
    write("docker-bake.hcl", "target \"x\" { context = \"https://example.com/x.git\" }\n");
    write("docker-bake.yaml");
    write("compose.yaml", "services: {}\n");
    write("app.kube", "[Kube]\n");
    write("Dockerfile.build");
    EXPECT_EQ(find({"docker-bake.hcl", "docker-bake.yaml", "compose.yaml", "missing/Dockerfile"}),
              (Targets{"docker-bake.yaml @ ROOT", "missing/Dockerfile @ ROOT/missing"}));
    EXPECT_EQ(find({"app.kube", "Dockerfile.build"}), (Targets{"Dockerfile.build @ ROOT", "app.kube @ ROOT"}));
    // Trailing separators and "." pieces are no components: one target each.
    EXPECT_EQ(find({"Dockerfile.build", "Dockerfile.build/", "gone/./x/.", "gone/x"}),
              (Targets{"Dockerfile.build @ ROOT", "gone/./x @ ROOT/gone"}));
    EXPECT_EQ(find({"app.kube", "Dockerfile.build"}, "", WorkflowEngine::Podman), Targets{});
}

TEST_F(TargetDiscovery, AMissingFileIsReportedAsSpelledBelowTheCurrentDirectory) {
    write("a/Dockerfile");
    const DiscoveryResult result = discover({"gone//Dockerfile", "lost/./x/Dockerfile/", "../b/./Dockerfile"}, "a");
    std::vector<std::string> reported;
    for (const LintTarget& target : result.targets) reported.push_back(target.path);
    EXPECT_EQ(reported, (std::vector<std::string>{"../b/./Dockerfile", "gone//Dockerfile", "lost/./x/Dockerfile"}));
}

TEST_F(TargetDiscovery, TargetsOutsideTheCurrentDirectoryAreAbsolute) {
    write("a/Dockerfile");
    write("b/Dockerfile");
    EXPECT_EQ(find({"../b/Dockerfile", "Dockerfile"}, "a"),
              (Targets{"Dockerfile @ ROOT/a", "ROOT/b/Dockerfile @ ROOT/b"}));
}

TEST_F(TargetDiscovery, WalkedSymbolicLinksAreSkippedButNamedOnesAreLinted) {
    write("real/Dockerfile.base");
    symlink(root() / "real/Dockerfile.base", "Dockerfile");
    EXPECT_EQ(find({"."}), (Targets{"real/Dockerfile.base @ ROOT"}));
    EXPECT_EQ(find({"Dockerfile"}), (Targets{"real/Dockerfile.base @ ROOT"}));
}

// Named files resolve through linked directories to where they really
// are; one file named in several spellings is one target.
TEST_F(TargetDiscovery, NamedFilesThroughLinkedDirectories) {
    write("real/app/Dockerfile");
    write("real/other/Dockerfile");
    write("out/Dockerfile");
    symlink(root() / "real", "linked");
    symlink("real/app", "app-link");
    EXPECT_EQ(find({"linked/app/Dockerfile", "real/app/Dockerfile", "./real//app/./Dockerfile",
                    (root() / "linked/app/Dockerfile").string(), "app-link/Dockerfile"}),
              (Targets{"real/app/Dockerfile @ ROOT/real/app"}));
    // ".." leaves the link's target, not the link.
    EXPECT_EQ(find({"linked/app/../other/Dockerfile", "app-link/../other/Dockerfile"}),
              (Targets{"real/other/Dockerfile @ ROOT/real/other"}));
    // From inside a linked directory, files below the real current directory
    // are reported relative to it.
    EXPECT_EQ(find({"app/Dockerfile", "../out/Dockerfile"}, "linked"),
              (Targets{"ROOT/out/Dockerfile @ ROOT/out", "app/Dockerfile @ ROOT/real/app"}));
    // A missing file among them keeps its spelling; a linked file its link's directory as context.
    symlink(root() / "out/Dockerfile", "real/app/Dockerfile.link");
    const DiscoveryResult result =
        discover({"linked/app/Dockerfile.link", "linked/gone/Dockerfile", "real/app/Dockerfile"});
    EXPECT_EQ(targets_of(result), (Targets{"linked/gone/Dockerfile @ ROOT/linked/gone",
                                           "out/Dockerfile @ ROOT/real/app", "real/app/Dockerfile @ ROOT/real/app"}));
}

// Enough arguments to be prepared on several threads: the result is the
// one an argument-by-argument walk gives, first registration winning.
TEST_F(TargetDiscovery, ManyNamedFilesKeepTheirOrderAndDeduplication) {
    constexpr int kFiles = 700;
    std::vector<std::string> arguments;
    Targets expected;
    for (int i = 0; i < kFiles; ++i) {
        const std::string dir = fmt::format("p{:03}", i);
        write(dir + "/Dockerfile");
        arguments.push_back(dir + "/Dockerfile");
        expected.push_back(fmt::format("{0}/Dockerfile @ ROOT/{0}", dir));
    }
    symlink(root() / "p001", "late-link");
    // Repeats late in the list, through a link and spelled otherwise, a
    // missing file, standard input and a directory.
    for (const char* extra :
         {"late-link/Dockerfile", "./p002//Dockerfile", "p003/../p003/Dockerfile", "gone/Dockerfile", "-", "p004"}) {
        arguments.push_back(extra);
    }
    expected.insert(expected.begin(), "gone/Dockerfile @ ROOT/gone");
    expected.push_back("- @ ROOT");
    const DiscoveryResult result = discover(arguments);
    EXPECT_TRUE(result.warnings.empty());
    EXPECT_EQ(targets_of(result), expected);
}

TEST_F(TargetDiscovery, GitignoreHidesOnlyInsideAWorkTree) {
    write("build/Dockerfile");
    write(".gitignore", "build/\n");
    EXPECT_EQ(find({}), (Targets{"build/Dockerfile @ ROOT"}));
    mkdir(".git");
    write(".git/Dockerfile");
    EXPECT_EQ(find({}), Targets{});
    write(".ignore", "!build/\n");
    EXPECT_EQ(find({}), (Targets{"build/Dockerfile @ ROOT"}));
}

TEST_F(TargetDiscovery, WildcardArguments) {
    write("services/web/Dockerfile");
    write("services/api/Dockerfile");
    write("services/api/.dockerignore", "");
    EXPECT_EQ(find({"services/*/Dockerfile"}),
              (Targets{"services/api/Dockerfile @ ROOT/services/api", "services/web/Dockerfile @ ROOT/services/web"}));
    EXPECT_EQ(find({"services/w*"}), (Targets{"services/web/Dockerfile @ ROOT/services/web"}));
    EXPECT_EQ(find({"nothing/*"}), Targets{});
    const DiscoveryResult invalid = discover({"[", "services/web/Dockerfile"});
    EXPECT_EQ(invalid.warnings,
              (std::vector<std::string>{
                  "invalid path pattern [: Pattern syntax error near position 0: invalid range pattern"}));
    EXPECT_EQ(targets_of(invalid), (Targets{"services/web/Dockerfile @ ROOT/services/web"}));
}

// A FIFO, socket or device is read only when named on the command line
// (`kilnar <(cat Dockerfile)`); one a wildcard finds is never a target.
TEST_F(TargetDiscovery, SpecialFilesAreTargetsOnlyWhenNamed) {
    write("services/web/Dockerfile");
    const fs::path fifo = root() / "services/fifo.Dockerfile";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    symlink(fifo, "services/link.Dockerfile");
    symlink("/dev/null", "services/null.Dockerfile");
    EXPECT_EQ(find({"services/*"}), (Targets{"services/web/Dockerfile @ ROOT/services/web"}));
    EXPECT_EQ(find({"services/fifo.Dockerfile"}), (Targets{"services/fifo.Dockerfile @ ROOT/services"}));
}

// A Dockerfile template (`Dockerfile.template` rendered by jq, Jinja, ...)
// is not what the builder reads: a walk passes it by, but a template named
// on the command line is linted.
TEST_F(TargetDiscovery, WalksPassTemplatesByButNamedTemplatesAreLinted) {
    const char* templates[] = {"Dockerfile.template", "Dockerfile.tmpl", "app.Dockerfile.tpl", "Containerfile.j2",
                               "Dockerfile.jinja"};
    for (const char* name : templates) write(std::string("img/") + name);
    write("img/Dockerfile.templates");  // control: only the exact endings are templates
    write("img/Dockerfile");
    EXPECT_EQ(find({"img"}), (Targets{"img/Dockerfile @ ROOT/img", "img/Dockerfile.templates @ ROOT/img"}));
    for (const char* name : templates) {
        const std::string named = std::string("img/") + name;
        EXPECT_EQ(find({named}), (Targets{named + " @ ROOT/img"})) << name;
    }
}

// Preprocessor inputs, documentation and files whose first line a template
// engine reads: a walk passes them by and lists them, a named one is linted.
TEST_F(TargetDiscovery, WalksPassPreprocessedAndTemplatedTextsBy) {
    struct Case {
        const char* name;
        const char* text;
        const char* reason;  // none: linted
    };
    const Case cases[] = {
        {"Containerfile.in", "#include \"base.h\"\nFROM a\n", "its name ends with .in"},
        {"Dockerfile.md", "# Notes\n", "its name ends with .md"},
        {"Dockerfile.template", "FROM a\n", "its name ends with .template"},
        {"Dockerfile.oracle", "\n  \n{{ .Header }}\nFROM a\n", "its first line starts with {{"},
        {"Dockerfile.jinja-like", "{% if x %}\nFROM a\n", "its first line starts with {%"},
        {"cpp.Dockerfile", "\xEF\xBB\xBF#include <x>\n", "its first line starts with #include"},
        // Controls: the markers further down, a comment, a plain Dockerfile.
        {"Dockerfile.later", "FROM a\n{{ x }}\n", nullptr},
        {"Dockerfile.comment", "# include me\nFROM a\n", nullptr},
        {"Dockerfile.inc", "FROM a\n", nullptr},
        {"Dockerfile", "FROM a\n", nullptr},
    };
    Targets linted;
    std::vector<SkippedTemplate> skipped;
    for (const Case& c : cases) {
        write(std::string("img/") + c.name, c.text);
        if (c.reason == nullptr) linted.push_back(std::string("img/") + c.name + " @ ROOT/img");
    }
    std::sort(linted.begin(), linted.end());
    const DiscoveryResult walked = discover({"img"});
    EXPECT_EQ(targets_of(walked), linted);
    for (const Case& c : cases) {
        if (c.reason == nullptr) continue;
        const std::string named = std::string("img/") + c.name;
        EXPECT_NE(std::find(walked.skipped_templates.begin(), walked.skipped_templates.end(),
                            SkippedTemplate{named, c.reason}),
                  walked.skipped_templates.end())
            << c.name;
        EXPECT_EQ(find({named}), (Targets{named + " @ ROOT/img"})) << c.name;
    }
    EXPECT_EQ(walked.skipped_templates.size(), 6u);
    // Named and walked, it is linted and not listed as passed by.
    const DiscoveryResult both = discover({"img/Dockerfile.oracle", "img"});
    EXPECT_EQ(targets_of(both).size(), linted.size() + 1);
    EXPECT_EQ(both.skipped_templates.size(), 5u);
}

TEST_F(TargetDiscovery, ArgumentsThatAreNotUtf8KeepTheirBytesUnlessTheyArePatterns) {
    // Only the wildcard test and the pattern read the text with replacement
    // characters; a plain argument is the path itself, so the file is found.
    write("bad\xff/Dockerfile");
    write("bad\xff.Dockerfile");
    EXPECT_EQ(find({"bad\xff/Dockerfile", "bad\xff.Dockerfile"}),
              (Targets{"bad\xff/Dockerfile @ ROOT/bad\xff", "bad\xff.Dockerfile @ ROOT"}));
    EXPECT_EQ(find({"bad\xff"}), (Targets{"bad\xff/Dockerfile @ ROOT/bad\xff"}));
    // A pattern and the names it is matched against are both read with
    // replacement characters, so the same bytes still match.
    EXPECT_EQ(find({"b*\xff/Dockerfile"}), (Targets{"bad\xff/Dockerfile @ ROOT/bad\xff"}));
}

TEST_F(TargetDiscovery, BuildDefinitionHelpers) {
    write("api/Dockerfile");
    write("web/Containerfile");
    write("web/Dockerfile");
    testing::ScopedCurrentDir in(root());
    DiscoveryState state;
    register_build_file(state, "api/Dockerfile", "api", "Compose", "compose.yaml");
    register_build_file(state, "api/Dockerfile", ".", "Bake", "docker-bake.hcl");
    register_build_file(state, "gone/Dockerfile", ".", "Bake", "docker-bake.hcl");
    EXPECT_EQ(state.warnings, (std::vector<std::string>{
                                  "Bake file 'docker-bake.hcl' references missing Dockerfile 'gone/Dockerfile'"}));
    const std::vector<LintTarget> targets = state.targets.targets();
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0], (LintTarget{"api/Dockerfile", root()}));
    EXPECT_EQ(targets[1], (LintTarget{"api/Dockerfile", root() / "api"}));
    // A walk after the definitions leaves a registered Dockerfile alone.
    walk_repository(".", state);
    const std::vector<LintTarget> walked = state.targets.targets();
    ASSERT_EQ(walked.size(), 4u);
    EXPECT_EQ(walked[2], (LintTarget{"web/Containerfile", root()}));
    EXPECT_EQ(walked[3], (LintTarget{"web/Dockerfile", root()}));
    // Taking the targets moves the same list out.
    EXPECT_EQ(state.targets.take_targets(), walked);
    EXPECT_TRUE(state.targets.targets().empty());

    EXPECT_EQ(find_build_file(root() / "web"), root() / "web/Containerfile");
    EXPECT_EQ(find_build_file(root() / "api"), root() / "api/Dockerfile");
    EXPECT_EQ(find_build_file(root()), std::nullopt);
    EXPECT_EQ(resolve_local_context("/base", "./api"), fs::path("/base/./api"));
    EXPECT_EQ(resolve_local_context("/base", "/abs"), fs::path("/abs"));
    for (const char* remote : {"https://github.com/x/y.git", "git@github.com:x/y.git", "target:base"}) {
        EXPECT_EQ(resolve_local_context("/base", remote), std::nullopt) << remote;
    }
}

TEST(BuildFileNames, Classes) {
    const auto kind = [](const char* name, WorkflowEngine engine = WorkflowEngine::Docker) {
        return classify_build_file(fs::path("dir") / name, engine);
    };
    for (const char* name : {"Dockerfile", "Containerfile", "Dockerfile.alpine", "Containerfile.in", "api.Dockerfile",
                             "web.dockerfile", "Dockerfile.build"}) {
        EXPECT_EQ(kind(name, WorkflowEngine::Podman), BuildFileClass::Dockerfile) << name;
    }
    for (const char* name :
         {"dockerfile", "Dockerfile.", ".dockerfile", "Dockerfile.dockerignore", "Containerfile.dockerignore",
          "app.Containerfile", "bad\xff.Dockerfile", "Dockerfile.template", "Dockerfile.j2"}) {
        EXPECT_EQ(kind(name), BuildFileClass::None) << name;
    }
    for (const char* name :
         {"compose.yml", "compose.yaml", "docker-compose.yml", "compose.override.yml", "docker-compose.prod.yaml"}) {
        EXPECT_EQ(kind(name), BuildFileClass::Compose) << name;
    }
    for (const char* name : {"my-compose.yml", "compose.yml.bak"}) EXPECT_EQ(kind(name), BuildFileClass::None) << name;
    EXPECT_EQ(kind("docker-bake.hcl"), BuildFileClass::Bake);
    EXPECT_EQ(kind("docker-bake.override.json"), BuildFileClass::Bake);
    EXPECT_EQ(kind("docker-bake.yaml"), BuildFileClass::None);
    EXPECT_EQ(kind("web.build"), BuildFileClass::None);
    EXPECT_EQ(kind("web.build", WorkflowEngine::Podman), BuildFileClass::QuadletBuild);
    EXPECT_EQ(kind("web.kube", WorkflowEngine::Podman), BuildFileClass::QuadletKube);
    EXPECT_EQ(kind(".kube", WorkflowEngine::Podman), BuildFileClass::None);
    for (const char* name : {"kube.yml", "kube.yaml", "app.kube.yaml", ".kube.yml"}) {
        EXPECT_EQ(kind(name, WorkflowEngine::Podman), BuildFileClass::KubePlay) << name;
        EXPECT_EQ(kind(name), BuildFileClass::None) << name;
    }
}

TEST(PathOrder, ComponentByComponent) {
    EXPECT_LT(compare_path_components("/a/b", "/a.b"), 0);
    EXPECT_LT(compare_path_components("/z", "-"), 0);
    EXPECT_LT(compare_path_components("/a", "/a/b"), 0);
    EXPECT_EQ(compare_path_components("/a/./b//", "/a/b"), 0);
    EXPECT_LT(compare_path_components("/a/../b", "/a/-"), 0);
    EXPECT_GT(compare_path_components("/a/\xc3\xa9", "/a/z"), 0);
    // "." counts only as the first component of a relative path; empty
    // paths have no component; the order is antisymmetric.
    EXPECT_EQ(compare_path_components("./a", "./a/."), 0);
    EXPECT_LT(compare_path_components("./z", "a"), 0);
    EXPECT_EQ(compare_path_components("a//./b/", "a/b"), 0);
    EXPECT_LT(compare_path_components("", "/"), 0);
    EXPECT_EQ(compare_path_components("", ""), 0);
    EXPECT_LT(compare_path_components("/", "/a"), 0);
    EXPECT_LT(compare_path_components("/", "a"), 0);
    const std::vector<std::string_view> paths = {"", "/", "/a", "/a/b", "a", "./a", "..", "../a", "-", "/a.b"};
    for (const std::string_view a : paths) {
        for (const std::string_view b : paths) {
            EXPECT_EQ(compare_path_components(a, b), -compare_path_components(b, a)) << a << " " << b;
        }
    }
    EXPECT_EQ(path_components("/a/./b//c/"), (std::vector<std::string_view>{"/", "a", "b", "c"}));
    EXPECT_EQ(path_components("./a/."), (std::vector<std::string_view>{".", "a"}));
}

// Paths of plain names are compared and cut as texts; the answers are those
// of the component-by-component reading, for them and for every other
// spelling.
TEST(PathOrder, TextShortcutsAgreeWithComponents) {
    const auto rank = [](std::string_view component) {
        if (component == "/") return 0;
        return component == "." ? 1 : component == ".." ? 2 : 3;
    };
    const auto by_components = [&](std::string_view a, std::string_view b) {
        const auto x = path_components(a);
        const auto y = path_components(b);
        for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
            if (rank(x[i]) != rank(y[i])) return rank(x[i]) < rank(y[i]) ? -1 : 1;
            if (const int order = x[i].compare(y[i]); order != 0) return order < 0 ? -1 : 1;
        }
        return x.size() == y.size() ? 0 : x.size() < y.size() ? -1 : 1;
    };
    // The components of `path` after all of `dir`'s, none without them.
    const auto rest = [](std::string_view path, std::string_view dir) -> std::optional<std::vector<std::string_view>> {
        const auto x = path_components(path);
        const auto y = path_components(dir);
        if (y.size() > x.size() || !std::equal(y.begin(), y.end(), x.begin())) return std::nullopt;
        return std::vector<std::string_view>(x.begin() + static_cast<std::ptrdiff_t>(y.size()), x.end());
    };
    const std::vector<std::string_view> paths = {
        "/a",    "/a/b",   "/a-b",  "/a/b-c", "/a/b/c", "/ab",   "/a.b",  "/a/\xc3\xa9", "/a/z", "/a/\x7f",
        "/a//b", "/a/./b", "/a/b/", "/a/..",  "/",      "",      "a",     "a/b",         "a-b",  "a/b/c",
        "./a/b", ".",      "..",    "../a",   "/a/./c", "./a/c", "a/./b", "a//c",        "./.",  ".//./b"};
    for (const std::string_view a : paths) {
        for (const std::string_view b : paths) {
            EXPECT_EQ(compare_path_components(a, b), by_components(a, b)) << a << " " << b;
            const auto expected = rest(a, b);
            const auto joined = components_below(a, b);
            ASSERT_EQ(joined.has_value(), expected.has_value()) << a << " below " << b;
            if (expected) {
                EXPECT_EQ(*joined, join(*expected, "/")) << a << " below " << b;
            }
            const auto below = path_below(a, b);
            EXPECT_EQ(below.has_value(), expected && !expected->empty() && !b.empty()) << a << " below " << b;
            if (below) {
                EXPECT_EQ(path_components(*below), *expected) << a << " below " << b;
            }
        }
    }
}

}  // namespace
}  // namespace kilnar
