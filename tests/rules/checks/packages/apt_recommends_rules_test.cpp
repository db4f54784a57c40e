#include <gtest/gtest.h>

#include "common/finding_cases.hpp"
#include "rules/checks.hpp"

namespace kilnar {
namespace {

using testing_util::dockerfile;
using testing_util::expect_finding_cases;
using testing_util::expect_findings;
using testing_util::ExpectedFinding;
using testing_util::FindingCase;
using testing_util::line_only;
using testing_util::run_check;
using testing_util::RuleUnderTest;

const RuleUnderTest kDf016{check_df016, "DF016", Severity::Info,
                           "Installing without --no-install-recommends? apt is now installing packages you didn't ask "
                           "for, like a waiter who brings you a full bread basket when you said you're gluten-free. "
                           "`--no-install-recommends` is right there."};
const RuleUnderTest kDf052{check_df052, "DF052", Severity::Info,
                           "apk add with no version? You chose Alpine to be minimal and fast, then immediately added "
                           "unpinned packages. Your builds are non-deterministic by design now. Use package=version."};

// Expected DF016 finding with a line and no columns; the line counts FROM x as 1.
ExpectedFinding recommends_at(std::uint64_t line) {
    return {line_only(line), "apt-get install without --no-install-recommends installs extra packages"};
}

// Expected DF052 finding with a line and no columns; its message spells the em dash as an escape.
ExpectedFinding unpinned_apk_at(std::uint64_t line) {
    return {line_only(line), "apk add without version pinning \u2014 use package=version for reproducibility"};
}

TEST(CheckDf016, FindingHasMessageGribeAndOnlyALine) {
    const std::vector<Finding> findings = run_check(check_df016, dockerfile({"FROM x", "RUN apt-get install -y curl"}));
    ASSERT_EQ(findings.size(), 1u);
    // Stops the test before the copy below if no fix was attached.
    ASSERT_TRUE(findings[0].fix);
    Finding expected = Finding::at_line(
        "DF016", Severity::Info, 2, "apt-get install without --no-install-recommends installs extra packages",
        "Installing without --no-install-recommends? apt is now installing packages you didn't "
        "ask for, like a waiter who brings you a full bread basket when you said you're "
        "gluten-free. `--no-install-recommends` is right there.");
    // Takes the fix from the actual finding, so the equality checks every other field but not the
    // fix's content.
    expected.fix = findings[0].fix;
    EXPECT_EQ(findings[0], expected);
}

TEST(CheckDf016, OptionBeforeOrAfterTheInstallSubcommand) {
    // The option counts before or after install, after -o with its value, and on a continuation
    // line. On another command, such as update or an echo, it does not. Matching is caseless, a
    // quoted install still counts, and a --mount path containing apt-get/install is not taken for
    // a command. One unmarked install in a RUN is enough for one finding.
    const std::pair<std::string, bool> cases[] = {
        {"RUN apt-get install -y curl", true},
        {"RUN apt-get install -y --no-install-recommends curl", false},
        {"RUN apt-get --no-install-recommends install -y curl", false},
        {"RUN apt-get -y --no-install-recommends install curl", false},
        {"RUN apt-get update && apt-get install --no-install-recommends -y curl", false},
        {"RUN apt-get install --no-install-recommends a && apt install b", true},
        {"RUN apt-get -o Dpkg::Use-Pty=0 install curl", true},
        {"RUN apt-get -o Dpkg::Use-Pty=0 --no-install-recommends install curl", false},
        {"RUN apt-get --no-install-recommends update && apt-get install curl", true},  // another command's option
        {"RUN APT-GET INSTALL curl", true},
        {"RUN snapt apt-get install curl", true},          // an "ap" inside a word comes first; the search goes on
        {"RUN zapt-get install curl && echo apt", false},  // no word boundary before the first
        {R"(RUN apt-get "install" curl)", true},
        {"RUN apt-cache policy curl", false},
        {"RUN apt-get update", false},
        {"RUN apt-get install -y curl \\\n    --no-install-recommends", false},
        {"RUN apt-get install -y curl \\\n    && echo --no-install-recommends", true},
        {"RUN --mount=type=cache,target=/x/apt-get/install apt-get install --no-install-recommends x", false},
    };
    for (const auto& [run, reported] : cases) {
        expect_findings(kDf016, dockerfile({"FROM x", run}),
                        reported ? std::vector<ExpectedFinding>{recommends_at(2)} : std::vector<ExpectedFinding>{});
    }
    // An install of a here-document body is reported on its own line.
    expect_findings(kDf016, dockerfile({"FROM x", "RUN <<EOF\napt-get install -y curl\nEOF"}),
                    {{{3, 1, 3, 24}, "apt-get install without --no-install-recommends installs extra packages"}});
}

// Compared whole through Finding::at_line, so the finding has a line and no columns.
TEST(CheckDf052, FindingHasMessageGribeAndOnlyALine) {
    const std::vector<Finding> findings = run_check(check_df052, dockerfile({"FROM x", "RUN apk add curl"}));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0],
              Finding::at_line("DF052", Severity::Info, 2,
                               "apk add without version pinning — use package=version for reproducibility",
                               "apk add with no version? You chose Alpine to be minimal and fast, then immediately "
                               "added unpinned packages. Your builds are non-deterministic by design now. Use "
                               "package=version."));
}

TEST(CheckDf052, PackagesNeedAVersionConstraint) {
    // A pin is an =, > or < constraint on the package, quoted or not. The value of -X or
    // --cache-dir before add, or of --virtual or -t after it, is skipped. So -t .deps gcc reports
    // gcc, while -t .deps alone or a bare apk add names no package and reports nothing. A
    // repository tag like @edge is no pin, only the add subcommand counts, and apk add matches
    // caselessly.
    const std::pair<std::string, bool> cases[] = {
        {"RUN apk add curl", true},
        {"RUN apk add curl=8.5.0-r0", false},
        {R"(RUN apk add "curl>8")", false},
        {"RUN apk add 'curl<9'", false},
        {"RUN apk add --no-cache --virtual .build-deps gcc=13.2.1-r0", false},
        {"RUN apk add -t .deps gcc", true},
        {"RUN apk add -t .deps", false},
        {"RUN apk add curl@edge", true},
        {"RUN apk -X repo add curl=8.5.0-r0", false},
        {"RUN apk --cache-dir /c add curl=1", false},
        {"RUN apk --virtual v add curl", false},  // before add --virtual takes no value: "v" is the subcommand
        {"RUN apk update && apk add curl", true},
        {"RUN apk info curl", false},
        {"RUN APK ADD curl", true},
        {"RUN ap\u212a add curl", true},  // the caseless pattern lets "k" match U+212A KELVIN SIGN
        {"RUN apk add", false},
    };
    for (const auto& [run, reported] : cases) {
        expect_findings(kDf052, dockerfile({"FROM x", run}),
                        reported ? std::vector<ExpectedFinding>{unpinned_apk_at(2)} : std::vector<ExpectedFinding>{});
    }
}

// apk's own constraints and package files pin; each has an unpinned control.
TEST(CheckDf052, ApkPinSyntaxAndPackageFiles) {
    // One unpinned name beside pinned ones, wget or curl here, is enough to report the RUN.
    const std::pair<std::string, bool> cases[] = {
        {"RUN apk add curl~8.9", false},
        {"RUN apk add 'openssl>=3.3'", false},
        {"RUN apk add --allow-untrusted /tmp/tool-1.2.apk", false},
        {"RUN apk add ./tool.apk", false},
        {"RUN apk add curl~8.9 wget", true},
        {"RUN apk add --allow-untrusted /tmp/tool-1.2.apk curl", true},
    };
    for (const auto& [run, reported] : cases) {
        expect_findings(kDf052, dockerfile({"FROM x", run}),
                        reported ? std::vector<ExpectedFinding>{unpinned_apk_at(2)} : std::vector<ExpectedFinding>{});
    }
}

TEST(CheckDf016AndDf052, OneFindingPerRunInInstructionOrder) {
    const std::initializer_list<std::string_view> lines = {"FROM x", "RUN apk add a && apk add b", "RUN echo",
                                                           "RUN apk add c", "RUN apt install a; apt install b"};
    const FindingCase apk[] = {{lines, {unpinned_apk_at(2), unpinned_apk_at(4)}}};
    expect_finding_cases(kDf052, apk);
    const FindingCase apt[] = {{lines, {recommends_at(5)}}};
    expect_finding_cases(kDf016, apt);
}

}  // namespace
}  // namespace kilnar
