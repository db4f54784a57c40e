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

// The gribe depends on the package manager; the first test checks two of them.
const RuleUnderTest kDf005{check_df005, "DF005", Severity::Info, {}};

TEST(CheckDf005, FindingsCarryTheManagerNameAndOnlyALine) {
    const std::vector<Finding> findings =
        run_check(check_df005, dockerfile({"FROM x", "RUN apt-get install -y curl && yum install -y wget"}));
    // ASSERT_EQ ends the test when the count differs, so findings[1] is read only when two
    // findings exist.
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0],
              Finding::at_line("DF005", Severity::Info, 2, "apt-get install without pinned package versions",
                               "Unpinned packages: a bold way to ensure your build is different every "
                               "single time. 'It worked on my machine' is a lifestyle choice, not a "
                               "deployment strategy."));
    EXPECT_EQ(findings[1], Finding::at_line("DF005", Severity::Info, 2, "yum install without pinned package versions",
                                            "Your yum packages are pinned to 'whatever yum feels like today'. "
                                            "Reproducibility called — it's going to voicemail."));
}

// One table row for DF005: the name for SCOPED_TRACE, the text of the RUN instruction, and the
// short messages expected in order, with an empty list meaning no finding.
struct PinCase {
    const char* name;
    std::string run;  // one RUN instruction
    std::vector<std::string> messages;
};

// A version after = pins an apt package. Values of -t and -o are skipped. Words before install are
// not packages. Each manager is reported at most once per RUN. apt is reported with the apt-get
// message, and exec form and echoed commands give nothing. The fixed-order case shows the findings
// come out as apt-get, yum, dnf, microdnf, zypper, whatever order the commands have in the RUN.
TEST(CheckDf005, PinnedAndUnpinnedPackages) {
    const std::string apt = "apt-get install without pinned package versions";
    const PinCase cases[] = {
        {"apt unpinned", "RUN apt-get install -y curl", {apt}},
        {"apt pinned", "RUN apt-get install -y curl=7.88.1-10", {}},
        {"value of -t skipped", "RUN apt-get install -y -t bookworm-backports curl=7.88.1-10", {}},
        {"value of -o skipped, package unpinned",
         "RUN apt-get install -y -o Dpkg::Options::=--force-confnew curl",
         {apt}},
        {"--only-upgrade", "RUN apt-get install --only-upgrade curl", {}},
        {"reported once per RUN", "RUN apt-get update && apt-get install -y a=1 && apt-get install -y b", {apt}},
        {"apt front end", "RUN apt install curl", {apt}},
        {"nothing after install", "RUN apt-get install", {}},
        {"words before install are not packages", "RUN apt-get -o x=y --quiet install", {}},
        {"dnf", "RUN dnf install -y nodejs-18", {"dnf install without pinned package versions"}},
        {"dnf module", "RUN dnf install @nodejs:18", {}},
        {"zypper in pinned", "RUN zypper in curl=8.0", {}},
        {"zypper quoted constraint", R"(RUN zypper install "curl>=8")", {}},
        {"microdnf is not dnf", "RUN microdnf install tar", {"microdnf install without pinned package versions"}},
        {"sudo dnf", "RUN sudo dnf install x", {"dnf install without pinned package versions"}},
        {"yum with nothing after install", "RUN yum -y install", {}},
        {"install-tools is no install", "RUN yum info install-tools", {}},
        {"manager as the last word", "RUN echo yum; yum", {}},
        {"later segment of the same manager",
         "RUN dnf install a=1 && dnf install b",
         {"dnf install without pinned package versions"}},
        {"managers in fixed order",
         "RUN zypper in z; microdnf install m; dnf install d; yum install y; apt-get install a",
         {apt, "yum install without pinned package versions", "dnf install without pinned package versions",
          "microdnf install without pinned package versions", "zypper install without pinned package versions"}},
        {"exec form", R"(RUN ["apt-get", "install", "curl"])", {}},
        {"an echoed apt install", "RUN echo apt-get install curl", {}},
        {"an apt word after a flag", "RUN --mount=type=cache,target=/var/cache/apt apt-get install -y curl", {apt}},
    };
    for (const PinCase& c : cases) {
        // SCOPED_TRACE adds the case name to any failure inside this iteration, so a failing row
        // can be identified.
        SCOPED_TRACE(c.name);
        std::vector<ExpectedFinding> expected;
        for (const std::string& message : c.messages) expected.push_back({line_only(2), message});
        expect_findings(kDf005, dockerfile({"FROM x", c.run}), expected);
    }
}

// Each manager's own pin syntax, package files, groups and option values;
// every pinned form has an unpinned control beside it.
TEST(CheckDf005, ThePackageManagersOwnPinSyntax) {
    const std::string apt = "apt-get install without pinned package versions";
    const std::string yum = "yum install without pinned package versions";
    const std::string dnf = "dnf install without pinned package versions";
    const std::string zypper = "zypper install without pinned package versions";
    // A hyphen followed by a version pins yum and dnf packages, as in httpd-2.4.6, but
    // gcc-toolset-12 and java-11-openjdk are not pinned. Module streams, groups, @groups, zypper
    // comparisons, zypper patterns, package files and URLs all count as pinned, as do test
    // transactions and --assumeno. A ${V} or $V version after the hyphen pins, while a bare
    // variable or a trailing "-$" does not.
    const PinCase cases[] = {
        {"yum name-version", "RUN yum install -y httpd-2.4.6", {}},
        {"yum name-version-release", "RUN yum install -y mod_ssl-2.4.6-97.el7", {}},
        {"dnf name-version-release", "RUN dnf install -y nodejs-18.17.1-1.module+el8", {}},
        {"control: a name ending in a number", "RUN dnf install -y gcc-toolset-12", {dnf}},
        {"control: a number inside the name", "RUN yum install -y java-11-openjdk", {yum}},
        {"dnf module stream", "RUN dnf module install -y nodejs:18", {}},
        {"control: dnf module without a stream", "RUN dnf module install -y nodejs", {dnf}},
        {"dnf group", R"(RUN dnf group install -y "Development Tools")", {}},
        {"dnf groups", "RUN dnf groups install -y base", {}},
        {"an @group", "RUN yum install -y @development", {}},
        {"zypper =", "RUN zypper install -y curl=8.0", {}},
        {"zypper >=", "RUN zypper install -y 'curl>=8.0'", {}},
        {"zypper <", "RUN zypper install -y 'curl<9'", {}},
        {"zypper patterns are no packages", "RUN zypper install -y -t pattern devel_basis", {}},
        {"zypper repository value", "RUN zypper install -y -r oss curl=8.0", {}},
        {"control: zypper package type", "RUN zypper install -y -t package curl", {zypper}},
        {"apt local file", "RUN apt-get install -y ./tool.deb", {}},
        {"apt file in a directory", "RUN apt-get install -y /tmp/tool_1.2.3_amd64.deb", {}},
        {"yum rpm file", "RUN yum install -y tool-latest.noarch.rpm", {}},
        {"dnf rpm from a URL", "RUN dnf install -y https://h/epel-release-8.noarch.rpm", {}},
        {"control: a file beside an unpinned package", "RUN apt-get install -y ./tool.deb curl", {apt}},
        {"dnf option value", "RUN dnf install -y --enablerepo epel htop-3.2.1", {}},
        {"control: dnf option value and an unpinned package", "RUN dnf install -y --enablerepo epel htop", {dnf}},
        {"dnf --assumeno installs nothing", "RUN dnf install --assumeno curl", {}},
        {"yum test transaction", "RUN yum install -y --setopt=tsflags=test curl", {}},
        {"yum test transaction as a value", "RUN yum install -y --setopt tsflags=test curl", {}},
        {"control: another setopt", "RUN yum install -y --setopt=tsflags=nodocs curl", {yum}},
        // A version from a build argument, as `name=$V` is for apt.
        {"microdnf name-$V", R"(RUN microdnf install -y "nginx-$NGINX_VERSION")", {}},
        {"yum name-${V}", "RUN yum install -y nginx-${NGINX_VERSION}", {}},
        {"dnf name-${V}-${R}", "RUN dnf install -y nginx-${V}-${R}", {}},
        {"dnf name-${V}-1", "RUN dnf install -y nginx-${V}-1", {}},
        {"control: a variable as the whole name", "RUN yum install -y $PKG nginx", {yum}},
        {"control: a name ending in a dollar sign", "RUN yum install -y nginx-$", {yum}},
    };
    for (const PinCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ExpectedFinding> expected;
        for (const std::string& message : c.messages) expected.push_back({line_only(2), message});
        expect_findings(kDf005, dockerfile({"FROM x", c.run}), expected);
    }
}

TEST(CheckDf005, FindingsFollowTheInstructions) {
    const FindingCase cases[] = {
        {{"FROM x", "RUN yum install a", "RUN apt-get install -y b=1", "RUN apt install c"},
         {{line_only(2), "yum install without pinned package versions"},
          {line_only(4), "apt-get install without pinned package versions"}}},
    };
    expect_finding_cases(kDf005, cases);
}

}  // namespace
}  // namespace kilnar
