/*
 * Tests Quadlet unit handling. unit_values and unit_has_section parse systemd-style unit text. The
 * QuadletBuildUnit fixture writes units/app.build and runs discovery with the Podman engine. Its
 * table shows how File, SetWorkingDirectory and the Service WorkingDirectory pick the build file
 * and its context, and which values give a warning instead of a target.
 */
#include "repository/quadlet_units.hpp"

#include <gtest/gtest.h>

#include "repository_fixture.hpp"

namespace kilnar {
namespace {

using testing::Targets;
using Warnings = std::vector<std::string>;

TEST(QuadletUnitText, SectionsKeysAndValues) {
    // The text expects these rules. Keys before any section are ignored. Section names are trimmed
    // and compared without case ("[ build ]"). Keys compare without case ("FILE"). Values lose
    // surrounding spaces and the "\r". Only the first "=" splits a line. Lines starting with "#"
    // or ";" are comments. Lines without "=" are skipped. "[]" is a section with an empty name.
    const std::string unit =
        "Image=before-any-section\n"
        "[Build]\n"
        "  file = one  \r\n"
        "# File=commented\n"
        "; File=commented\n"
        "File=two=with=equals\n"
        "no equals here\n"
        "[ build ]\n"
        "FILE=three\n"
        "[Service]\n"
        "File=other-section\n"
        "[]\n";
    EXPECT_EQ(unit_values(unit, "Build", "File"), (std::vector<std::string>{"one", "two=with=equals", "three"}));
    EXPECT_EQ(unit_values(unit, "Build", "Image"), std::vector<std::string>{});
    EXPECT_TRUE(unit_has_section(unit, "BUILD"));
    EXPECT_TRUE(unit_has_section(unit, "service"));
    EXPECT_TRUE(unit_has_section(unit, ""));
    EXPECT_FALSE(unit_has_section(unit, "Kube"));
    // A header must be one whole bracketed line: "Build]" and "[Build" on separate lines make no
    // section.
    EXPECT_FALSE(unit_has_section("Build]\n[Build\n", "Build"));
}

class QuadletBuildUnit : public testing::DiscoveryTest {
protected:
    // Each call overwrites units/app.build, so every table row runs against the same tree.
    std::pair<Targets, Warnings> read(std::string_view unit) {
        write("units/app.build", unit);
        const DiscoveryResult result = discover({"units/app.build"}, "", WorkflowEngine::Podman);
        return {targets_of(result), warnings_of(result)};
    }
};

TEST_F(QuadletBuildUnit, TheWorkingDirectoryRuleChoosesTheContext) {
    write("units/Containerfile");
    write("units/build/Containerfile");
    write("srv/app/Dockerfile");
    write("opt/src/Containerfile");
    // Absolute directories for use as working directory values, since the rows also test paths
    // outside the unit's folder.
    const std::string srv = (root() / "srv/app").string();
    const std::string opt = (root() / "opt/src").string();
    struct Case {
        std::string unit;
        std::pair<Targets, Warnings> expected;
    };
    // By default the file's own directory is the context, and File resolves against the unit's
    // directory. "unit" moves the context to the unit's directory. With no File, the working
    // directory's Containerfile or Dockerfile is taken. ".." in a path is resolved before the
    // lookup. URLs and git remotes count as non-local. "File=-" means stdin.
    const Case cases[] = {
        {"[Build]\nFile=Containerfile\n", {{"units/Containerfile @ ROOT/units"}, {}}},
        {"[Build]\nFile=build/Containerfile\n", {{"units/build/Containerfile @ ROOT/units/build"}, {}}},
        {"[Build]\nFile=build/Containerfile\nSetWorkingDirectory=unit\n",
         {{"units/build/Containerfile @ ROOT/units"}, {}}},
        {"[Build]\nSetWorkingDirectory=" + srv + "\n", {{"srv/app/Dockerfile @ ROOT/srv/app"}, {}}},
        {"[Service]\nWorkingDirectory=" + opt + "\n[Build]\n", {{"opt/src/Containerfile @ ROOT/opt/src"}, {}}},
        // SetWorkingDirectory wins wherever it stands; of several values the last counts.
        {"[Build]\nSetWorkingDirectory=" + opt + "\nSetWorkingDirectory=" + srv +
             "\n[Service]\nWorkingDirectory=" + opt + "\n",
         {{"srv/app/Dockerfile @ ROOT/srv/app"}, {}}},
        {"[Build]\nImageTag=x\n", {{}, {"Quadlet build unit 'units/app.build' has no local build context"}}},
        {"[Build]\nSetWorkingDirectory=" + (root() / "units/build").string() + "/..\n",
         {{"units/Containerfile @ ROOT/units"}, {}}},
        {"[Build]\nSetWorkingDirectory=" + (root() / "empty").string() + "\n",
         {{}, {"Quadlet build unit 'units/app.build' has no Containerfile or Dockerfile in 'ROOT/empty'"}}},
        {"[Build]\nSetWorkingDirectory=https://example.com/repo.git\n",
         {{}, {"Quadlet build unit 'units/app.build' has no local build context"}}},
        {"[Build]\nFile=-\n",
         {{}, {"Quadlet build unit 'units/app.build' reads its Containerfile from stdin and cannot be discovered"}}},
        {"[Build]\nFile=https://example.com/Containerfile\n",
         {{},
          {"Quadlet build unit 'units/app.build' references a non-local Containerfile "
           "'https://example.com/Containerfile'"}}},
        {"[Build]\nFile=Containerfile\nSetWorkingDirectory=git@example.com:x/y.git\n",
         {{}, {"Quadlet build unit 'units/app.build' has a non-local build context"}}},
        {"[Build]\nFile=Missingfile\n",
         {{}, {"Quadlet build file 'units/app.build' references missing Dockerfile 'units/Missingfile'"}}},
        {"File=Containerfile\n", {{}, {}}},  // no [Build] section: nothing at all
    };
    // The unit text is printed when a row fails, so it is clear which row broke.
    for (const Case& c : cases) EXPECT_EQ(read(c.unit), c.expected) << c.unit;
}

TEST_F(QuadletBuildUnit, OnlyThePodmanEngineReadsUnits) {
    write("units/Containerfile");
    write("units/app.build", "[Build]\nFile=Containerfile\n");
    // With a directory argument under Podman, only the Containerfile is found; app.build is not a
    // target of its own.
    EXPECT_EQ(find({"units"}, "", WorkflowEngine::Podman), (Targets{"units/Containerfile @ ROOT/units"}));
    // Under the default Docker engine, the .build file itself is taken as a Dockerfile, with its
    // directory as context.
    EXPECT_EQ(find({"units/app.build"}), (Targets{"units/app.build @ ROOT/units"}));
}

}  // namespace
}  // namespace kilnar
