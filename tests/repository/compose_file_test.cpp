/*
 * Checks how Compose files lead discovery to Dockerfiles. For each service, a build text or a
 * build section with context and dockerfile is interpolated, resolved against the Compose file's
 * directory and registered as a target printed as "Dockerfile @ context". Repeated targets appear
 * once, and remote or non-path contexts are passed over silently. Unresolved values, missing or
 * out-of-repository Dockerfiles, and unreadable or unparsable files become warnings, and the walk
 * goes on past them.
 */
#include "repository/compose_file.hpp"

#include <gtest/gtest.h>

#include "repository_fixture.hpp"

namespace kilnar {
namespace {

using testing::Targets;
using Warnings = std::vector<std::string>;

// Each read writes the Compose text under a name and runs discovery on that one path, returning
// the formatted targets and the warnings.
class ComposeFile : public testing::DiscoveryTest {
protected:
    std::pair<Targets, Warnings> read(std::string_view compose, std::string_view name = "compose.yaml") {
        write(name, compose);
        const DiscoveryResult result = discover({std::string(name)});
        return {targets_of(result), warnings_of(result)};
    }
};

// A context with a relative dockerfile resolves the dockerfile inside the context. A dockerfile
// without a context resolves from the Compose file's directory. An absolute dockerfile is shown
// relative to the root. twin duplicates root and is listed once. The image-only, list, URL, ssh
// and target: services add neither targets nor warnings.
TEST_F(ComposeFile, BuildTextsAndSectionsRegisterTheirDockerfiles) {
    write("Dockerfile");
    write("api/Containerfile.prod");
    write("docker/app.Dockerfile");
    write("abs/Dockerfile.abs");
    const std::string absolute = (root() / "abs/Dockerfile.abs").string();
    EXPECT_EQ(read("services:\n"
                   "  root:\n    build: .\n"
                   "  api:\n    build:\n      context: ./api\n      dockerfile: Containerfile.prod\n"
                   "  app:\n    build:\n      dockerfile: docker/app.Dockerfile\n"
                   "  abs:\n    build:\n      context: .\n      dockerfile: " +
                   absolute +
                   "\n"
                   "  twin:\n    build: .\n"
                   "  image-only:\n    image: nginx\n"
                   "  odd:\n    build: [1, 2]\n"
                   "  inline:\n    build:\n      dockerfile: Dockerfile\n      dockerfile_inline: FROM x\n"
                   "  remote:\n    build: https://github.com/x/y.git\n"
                   "  ssh:\n    build:\n      context: git@github.com:x/y.git\n"
                   "  other:\n    build:\n      context: target:base\n"),
              (std::pair<Targets, Warnings>{{"Dockerfile @ ROOT", "abs/Dockerfile.abs @ ROOT",
                                             "api/Containerfile.prod @ ROOT/api", "docker/app.Dockerfile @ ROOT"},
                                            {}}));
}

// The ${APP_DIR:-./app} default applies while the variable is unset. A .env beside the Compose
// file overrides the default, and the process environment overrides .env.
TEST_F(ComposeFile, InterpolationUsesDotenvAndTheEnvironment) {
    write("app/Dockerfile");
    write("services/web/Dockerfile");
    write("env/Dockerfile");
    const std::string compose = "services:\n  web:\n    build:\n      context: ${APP_DIR:-./app}\n";
    // Each ScopedEnv restores the variable when the test ends, so the cases do not leak into
    // others.
    testing::ScopedEnv unset("APP_DIR", std::nullopt);
    EXPECT_EQ(read(compose).first, (Targets{"app/Dockerfile @ ROOT/app"}));
    write(".env", "# settings\nAPP_DIR=services/web\n");
    EXPECT_EQ(read(compose).first, (Targets{"services/web/Dockerfile @ ROOT/services/web"}));
    testing::ScopedEnv set("APP_DIR", "env");
    EXPECT_EQ(read(compose).first, (Targets{"env/Dockerfile @ ROOT/env"}));
}

// An unset ${DOCKERFILE} and a failing ":?" each warn and name the service. "$$HOME" becomes the
// literal directory "$HOME", whose Dockerfile is missing. The "? [1]" service still builds ".",
// which gives the one target.
TEST_F(ComposeFile, UnresolvedValuesWarnAndNameTheService) {
    write("Dockerfile");
    testing::ScopedEnv unset("DOCKERFILE", std::nullopt);
    testing::ScopedEnv unset_context("NO_CONTEXT", std::nullopt);
    EXPECT_EQ(read("services:\n"
                   "  web:\n    build:\n      dockerfile: ${DOCKERFILE}\n"
                   "  ctx:\n    build: ${NO_CONTEXT:?needed}\n"
                   "  dollar:\n    build: $$HOME\n"
                   "  ? [1]\n  : build: .\n"
                   "  123:\n    build: ${NO_CONTEXT}\n"),  // keys that are not texts: <unnamed>
              (std::pair<Targets, Warnings>{
                  {"Dockerfile @ ROOT"},
                  {"Compose service web in 'compose.yaml' has an unresolved Dockerfile path",
                   "Compose service ctx in 'compose.yaml' has an unresolved build context",
                   "Compose file 'compose.yaml' references missing Dockerfile '$HOME/Dockerfile'",
                   "Compose service <unnamed> in 'compose.yaml' has an unresolved build context"}}));
}

// A definition cannot make the run read a file outside its repository: the
// nearest directory holding `.git` at or above the walked directory (the
// current directory for a definition named alone), or else that directory
// itself. Links are followed to the real path, and no warning tells whether
// an outside file exists.
TEST_F(ComposeFile, DockerfilesOutsideTheRepositoryAreRefused) {
    // secret lies outside repo, and repo/.git marks repo as the repository. The link inside app
    // points at the secret Dockerfile.
    write("secret/Dockerfile");
    write("repo/Dockerfile.base");
    mkdir("repo/.git");
    symlink(root() / "secret/Dockerfile", "repo/app/linked.Dockerfile");
    write("repo/app/compose.yaml",
          "services:\n"
          "  base:\n    build:\n      context: .\n      dockerfile: ../Dockerfile.base\n"
          "  environ:\n    build:\n      context: .\n      dockerfile: /proc/self/environ\n"
          "  up:\n    build: ../../secret\n"
          "  gone:\n    build: ../../nowhere\n"
          "  link:\n    build:\n      context: .\n      dockerfile: linked.Dockerfile\n");
    // Only base stays inside repo. The absolute path, the two ".." contexts and the link resolved
    // to its real path are all refused, including nowhere, which does not exist.
    const Warnings refused{
        "Compose file 'repo/app/compose.yaml' references Dockerfile '/proc/self/environ' outside the repository; "
        "not linted",
        "Compose file 'repo/app/compose.yaml' references Dockerfile 'secret/Dockerfile' outside the "
        "repository; not linted",
        "Compose file 'repo/app/compose.yaml' references Dockerfile 'nowhere/Dockerfile' outside the "
        "repository; not linted",
        "Compose file 'repo/app/compose.yaml' references Dockerfile 'repo/app/linked.Dockerfile' outside the "
        "repository; not linted"};
    // Walking repo/app searches upward and finds repo/.git, so repo is the limit.
    const DiscoveryResult walked = discover({"repo/app"});
    EXPECT_EQ(targets_of(walked), (Targets{"repo/Dockerfile.base @ ROOT/repo/app"}));
    EXPECT_EQ(warnings_of(walked), refused);
    // Named alone, from inside the repository or from outside it.
    const DiscoveryResult named = discover({"app/compose.yaml"}, "repo");
    EXPECT_EQ(targets_of(named), (Targets{"Dockerfile.base @ ROOT/repo/app"}));
    EXPECT_EQ(warnings_of(named).size(), 4u);
    const DiscoveryResult named_from_above = discover({"repo/app/compose.yaml"});
    EXPECT_EQ(targets_of(named_from_above), (Targets{"repo/Dockerfile.base @ ROOT/repo/app"}));
    EXPECT_EQ(warnings_of(named_from_above), refused);
    // Without a repository the walked directory is the limit.
    std::filesystem::remove(root() / "repo/.git");
    const DiscoveryResult result = discover({"repo/app"});
    EXPECT_EQ(targets_of(result), Targets{});
    ASSERT_EQ(result.warnings.size(), 5u);
    EXPECT_EQ(warnings_of(result)[0],
              "Compose file 'repo/app/compose.yaml' references Dockerfile 'repo/Dockerfile.base' outside the "
              "repository; not linted");
}

TEST_F(ComposeFile, TildeExpandsToHome) {
    write("home/src/app/Dockerfile");
    // HOME points inside the temporary root, so the expanded path lands on a written Dockerfile.
    testing::ScopedEnv home("HOME", (root() / "home").string());
    EXPECT_EQ(read("services:\n  app:\n    build: ~/src/app\n").first,
              (Targets{"home/src/app/Dockerfile @ ROOT/home/src/app"}));
}

// Each file fails differently: a has two YAML documents, b has an unclosed list, c is not valid
// UTF-8 and gives a "cannot read" warning, and e has an alias inside its own anchor. d has no
// services and stays silent.
TEST_F(ComposeFile, BrokenFilesWarnAndTheWalkGoesOn) {
    write("Dockerfile");
    write("a/compose.yaml", "services:\n  web:\n    build: .\n---\nservices: {}\n");
    write("b/compose.yaml", "services: [\n");
    write("c/compose.yaml", "services:\n  x:\n    build: \"\xff\"\n");
    write("d/compose.yaml", "version: '3'\n");  // no services: nothing
    write("e/compose.yaml", "services:\n  web: &a\n    build: *a\n");
    const DiscoveryResult result = discover({"."});
    EXPECT_EQ(targets_of(result), (Targets{"Dockerfile @ ROOT"}));
    const Warnings warnings = warnings_of(result);
    // Warnings come in directory order a, b, c, e, and only the root Dockerfile becomes a target.
    ASSERT_EQ(warnings.size(), 4u) << ::testing::PrintToString(warnings);
    EXPECT_EQ(warnings[0],
              "cannot parse Compose file 'a/compose.yaml': deserializing from YAML containing more than one document "
              "is not supported");
    EXPECT_TRUE(warnings[1].starts_with("cannot parse Compose file 'b/compose.yaml': ")) << warnings[1];
    EXPECT_EQ(warnings[2], "cannot read Compose file 'c/compose.yaml': stream did not contain valid UTF-8");
    EXPECT_TRUE(warnings[3].starts_with("cannot parse Compose file 'e/compose.yaml': ")) << warnings[3];
}

// Anchors a through k each list ten aliases of the previous one, so a full expansion of k would
// hold ten to the eleventh power of scalars. The parser stops, and the file yields one parse
// warning and no targets, even though its services section is valid.
TEST_F(ComposeFile, AliasBombsStopAtTheLimit) {
    std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
    for (char c = 'b'; c <= 'k'; ++c) {
        bomb += std::string(1, c) + ": &" + c + " [";
        // The first alias has no comma, and c - 1 names the previous anchor.
        for (int i = 0; i < 10; ++i) bomb += std::string(i ? ", *" : "*") + static_cast<char>(c - 1);
        bomb += "]\n";
    }
    bomb += "services:\n  web:\n    build: .\n";
    write("Dockerfile");
    const auto [targets, warnings] = read(bomb);
    EXPECT_EQ(targets, Targets{});
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("cannot parse Compose file 'compose.yaml': ")) << warnings[0];
}

}  // namespace
}  // namespace kilnar
