#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/rule_test_util.hpp"
#include "rules/checks.hpp"

namespace kilnar {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace testing_util;

TEST(DF018, ShellFormEntrypoint) {
    const auto findings = run_check(
        check_df018, dockerfile({"FROM a", "ENTRYPOINT app --serve", "ENTRYPOINT   [\"app\"]", "ENTRYPOINT [not json",
                                 "ENTRYPOINT", "CMD run me"}));
    EXPECT_THAT(lines_of(findings), ElementsAre(2, 5));
    EXPECT_EQ(location_of(findings[0]), line_only(2));
    EXPECT_EQ(findings[0].message, "ENTRYPOINT in shell form prevents signal propagation");
    EXPECT_EQ(findings[0].gribe,
              "Shell-form ENTRYPOINT means your app runs as a child of /bin/sh. When Kubernetes sends SIGTERM, your "
              "app doesn't get it \u2014 /bin/sh does, and /bin/sh doesn't care. Use exec form: ENTRYPOINT [\"cmd\", "
              "\"arg\"].");
    EXPECT_EQ(findings[0].severity, Severity::Warning);
}

TEST(DF025, ShellFormCmd) {
    const auto findings =
        run_check(check_df025, dockerfile({"FROM a", "CMD node server.js", "CMD [\"node\"]", "ENTRYPOINT sh"}));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(location_of(findings[0]), line_only(2));
    EXPECT_EQ(findings[0].message, "CMD in shell form \u2014 prefer exec form [\"executable\", \"arg\"]");
    EXPECT_EQ(findings[0].rule, "DF025");
}

TEST(DF019, EveryMaintainer) {
    const auto findings = run_check(check_df019, dockerfile({"FROM a", "MAINTAINER me", "maintainer you"}));
    EXPECT_THAT(lines_of(findings), ElementsAre(2, 3));
    EXPECT_EQ(findings[0].message, "MAINTAINER is deprecated");
    EXPECT_EQ(findings[0].gribe,
              "MAINTAINER has been deprecated since Docker 1.13. That was 2017. Your Dockerfile is old enough to be in "
              "middle school. Use LABEL maintainer=\"...\" like the rest of us.");
}

TEST(DF068, ForbiddenOnbuildTriggers) {
    const auto findings =
        run_check(check_df068, dockerfile({"FROM a", "ONBUILD RUN make", "ONBUILD from alpine", "ONBUILD onbuild RUN x",
                                           "ONBUILD maintainer me", "ONBUILD MAINTAINERS x"}));
    EXPECT_THAT(lines_of(findings), ElementsAre(3, 4, 5));
    EXPECT_THAT(messages_of(findings),
                ElementsAre("ONBUILD FROM is forbidden \u2014 FROM cannot be used as an ONBUILD trigger",
                            "ONBUILD ONBUILD is forbidden \u2014 ONBUILD cannot be used as an ONBUILD trigger",
                            "ONBUILD MAINTAINER is forbidden \u2014 MAINTAINER cannot be used as an ONBUILD trigger"));
    EXPECT_EQ(findings[1].gribe,
              "ONBUILD ONBUILD is explicitly prohibited by Docker. FROM would create a recursive inheritance loop, "
              "ONBUILD ONBUILD is a depth-2 trap nobody asked for, and MAINTAINER is deprecated everywhere, including "
              "here. This fails at build time.");
    EXPECT_EQ(findings[0].severity, Severity::Error);
    EXPECT_EQ(location_of(findings[0]), line_only(3));
    // Full upper-casing: a dotless i upper-cases to I.
    EXPECT_THAT(lines_of(run_check(check_df068, "ONBUILD onbu\u0131ld x\n")), ElementsAre(1));
}

TEST(DF076, KeywordCasing) {
    const auto mismatch = run_check(check_df076, dockerfile({"FROM a", "run x", "COPY . ."}));
    ASSERT_EQ(mismatch.size(), 1u);
    EXPECT_EQ(location_of(mismatch[0]), (Location{2, 1, 2, 4}));
    EXPECT_EQ(mismatch[0].message, "Instruction 'run' does not match the file's instruction casing");
    EXPECT_EQ(mismatch[0].gribe,
              "Your Dockerfile switches typography halfway through the build. Pick one instruction casing and "
              "commit to it.");

    EXPECT_THAT(messages_of(run_check(check_df076, dockerfile({"from a", "RUN x", "run y"}))),
                ElementsAre("Instruction 'RUN' does not match the file's instruction casing"));

    const auto mixed = run_check(check_df076, dockerfile({"From a", "  RUN x", "run y"}));
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[0].message, "Instruction 'From' uses mixed casing");
    EXPECT_EQ(mixed[0].gribe,
              "Pick all-uppercase or all-lowercase Dockerfile instructions so the file stops shouting in two dialects.");
    EXPECT_EQ(location_of(mixed[0]), (Location{1, 1, 1, 5}));
    EXPECT_EQ(mixed[1].message, "Instruction 'run' does not match the file's instruction casing");
    EXPECT_EQ(location_of(mixed[1]), (Location{3, 1, 3, 4}));
    EXPECT_EQ(mixed[1].severity, Severity::Warning);
}

TEST(DF082, LegacyKeyValueSyntax) {
    const auto findings = run_check(
        check_df082, dockerfile({"FROM a", "LABEL maintainer me", "LABEL a=b", "ENV A B=C", "ENV A=B C", "ENV A",
                                 "LABEL \"A=B\" c", "ENV  X  y"}));
    EXPECT_THAT(messages_of(findings), ElementsAre("LABEL uses legacy space-separated key/value syntax",
                                                   "ENV uses legacy space-separated key/value syntax",
                                                   "ENV uses legacy space-separated key/value syntax"));
    EXPECT_EQ(location_of(findings[0]), (Location{2, 7, 2, 17}));
    EXPECT_EQ(location_of(findings[2]), (Location{8, 6, 8, 7}));
    EXPECT_EQ(findings[0].severity, Severity::Info);
    EXPECT_EQ(findings[0].gribe,
              "Space-separated ENV and LABEL values are vintage Dockerfile syntax. Use key=value before it starts "
              "growing sideburns.");
}

TEST(DF040, PortsOutOfRange) {
    const auto findings = run_check(
        check_df040, dockerfile({"FROM a", "EXPOSE 70000/tcp 80", "EXPOSE 65535 0 +65535", "EXPOSE 8000-90000",
                                 "EXPOSE ${PORT} -70000 + - /udp", "EXPOSE 4294967295 +070000 065536"}));
    EXPECT_THAT(messages_of(findings), ElementsAre("EXPOSE port 70000 is out of valid range (0-65535)",
                                                   "EXPOSE port 4294967295 is out of valid range (0-65535)",
                                                   "EXPOSE port 70000 is out of valid range (0-65535)",
                                                   "EXPOSE port 65536 is out of valid range (0-65535)"));
    EXPECT_THAT(lines_of(findings), ElementsAre(2, 6, 6, 6));
    EXPECT_EQ(location_of(findings[0]), line_only(2));
    EXPECT_EQ(findings[0].gribe,
              "Port 70000? That's not a port, that's a zip code. Valid UNIX ports are 0-65535. Pick a real one.");
    EXPECT_EQ(findings[0].severity, Severity::Error);
}

TEST(DF040, PortsBeyondThirtyTwoBitsAreStillOutOfRange) {
    const auto findings = run_check(check_df040, "EXPOSE 99999999999 +4294967296/udp 000123456789012345678901234\n");
    EXPECT_THAT(messages_of(findings), ElementsAre("EXPOSE port 99999999999 is out of valid range (0-65535)",
                                                   "EXPOSE port 4294967296 is out of valid range (0-65535)",
                                                   "EXPOSE port 123456789012345678901234 is out of valid range (0-65535)"));
    EXPECT_EQ(findings[0].gribe,
              "Port 99999999999? That's not a port, that's a zip code. Valid UNIX ports are 0-65535. Pick a real one.");
}

TEST(DF078, LowercaseProtocols) {
    const auto findings = run_check(
        check_df078, dockerfile({"FROM a", "EXPOSE 53/UDP 80/tcp", "EXPOSE 80/Tcp", "EXPOSE 80 80/", "EXPOSE 80/tcp/UDP"}));
    EXPECT_THAT(messages_of(findings), ElementsAre("EXPOSE protocol 'UDP' should be lowercase",
                                                   "EXPOSE protocol 'Tcp' should be lowercase",
                                                   "EXPOSE protocol 'UDP' should be lowercase"));
    EXPECT_EQ(location_of(findings[0]), (Location{2, 8, 2, 14}));
    EXPECT_EQ(findings[0].gribe, "TCP and UDP are protocols, not acronyms in a ransom note. Use lowercase in EXPOSE.");
    EXPECT_EQ(findings[0].severity, Severity::Warning);
}

}  // namespace
}  // namespace kilnar
