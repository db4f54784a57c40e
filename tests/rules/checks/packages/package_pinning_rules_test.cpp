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

struct PinCase {
    const char* name;
    std::string run;  // one RUN instruction
    std::vector<std::string> messages;
};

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
        {"a file name is a package", "RUN apt-get install -y ./local.deb", {apt}},
        {"reported once per RUN", "RUN apt-get update && apt-get install -y a=1 && apt-get install -y b", {apt}},
        {"apt front end", "RUN apt install curl", {apt}},
        {"nothing after install", "RUN apt-get install", {}},
        {"words before install are not packages", "RUN apt-get -o x=y --quiet install", {}},
        {"yum suffix version", "RUN yum install -y nginx-1.20.1", {"yum install without pinned package versions"}},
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
