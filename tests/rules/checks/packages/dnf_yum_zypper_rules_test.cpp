/*
 * Tests the yum, dnf, microdnf, tdnf and zypper rules DF027 and DF043 to DF047. Each test feeds
 * its check short Dockerfiles, given as lists of lines, and compares the findings with the
 * expected locations and messages. A FindingCase pairs the lines of one Dockerfile with the
 * findings expected from it. A RuleUnderTest bundles the check function with the rule id, severity
 * and explanation text that every finding is compared against. The small helper functions build
 * the expected finding for a line or a Location, so that each rule's short message is written only
 * once.
 */
#include <gtest/gtest.h>

#include "common/finding_cases.hpp"
#include "rules/checks.hpp"

namespace kilnar {
namespace {

using testing_util::ExpectedFinding;
using testing_util::expect_finding_cases;
using testing_util::FindingCase;
using testing_util::line_only;
using testing_util::Location;
using testing_util::RuleUnderTest;

// DF027 is the only rule here with Error severity; the zypper prompt rule DF043 reports the same
// kind of hang as a Warning.
const RuleUnderTest kDf027{check_df027, "DF027", Severity::Error,
                           "yum install without -y. Your build will hang indefinitely, waiting for input in a "
                           "non-interactive environment. It's not coming. Add -y and move on."};
const RuleUnderTest kDf043{check_df043, "DF043", Severity::Warning,
                           "zypper install without -y in a container build? It'll wait for input that will never "
                           "arrive, like a chatbot asking for emotional validation."};
const RuleUnderTest kDf044{check_df044, "DF044", Severity::Warning,
                           "zypper dist-upgrade: the 'nuke everything and hope for the best' approach to package "
                           "management. Your image will be different every single build. Congrats."};
const RuleUnderTest kDf045{check_df045, "DF045", Severity::Info,
                           "zypper install without `zypper clean --all` afterwards. You're hoarding package metadata "
                           "in your image. Clean it up."};
// DF046 and DF047 share their explanation apart from the cache they name, because each reports an
// RPM-family cache left in a layer of the final image.
const RuleUnderTest kDf046{check_df046, "DF046", Severity::Warning,
                           "The RPM package cache reaches the final image. Clean it in the install layer, or before "
                           "copying a stage filesystem snapshot."};
const RuleUnderTest kDf047{check_df047, "DF047", Severity::Warning,
                           "The Yum cache reaches the final image. Clean it in the install layer, or before copying a "
                           "stage filesystem snapshot."};

// Most DF027 cases only need the line, so this helper pairs line_only with the short message; the
// here-document case spells out a full Location instead.
ExpectedFinding df027_at(std::uint64_t line) {
    return {line_only(line), "yum/dnf install without -y flag will hang waiting for user input"};
}

TEST(DF027, InstallWithoutAssumeYes) {
    const FindingCase cases[] = {
        {{"FROM centos", "RUN yum install nginx"}, {df027_at(2)}},
        {{"FROM fedora", "RUN dnf install curl"}, {df027_at(2)}},
        {{"FROM ubi", "RUN microdnf install curl"}, {df027_at(2)}},
        {{"FROM photon", "RUN tdnf install curl"}, {df027_at(2)}},
        {{"FROM centos", "RUN yum install -y nginx"}, {}},
        {{"FROM centos", "RUN yum --assumeyes install nginx"}, {}},
        // Only the install's own option words confirm: not a package name
        // holding "-y", not another command's -y.
        {{"FROM centos", "RUN yum install python3-yaml"}, {df027_at(2)}},
        {{"FROM centos", "RUN yum install curl && grep -y x f"}, {df027_at(2)}},
        {{"FROM centos", "RUN yum install -y a && yum install b"}, {df027_at(2)}},
        {{"FROM centos", "RUN yum install -qy nginx && grep -y x f"}, {}},
        {{"FROM centos", "RUN yum install -y a; dnf install --assumeyes b"}, {}},
        {{"FROM centos", "RUN yum -q install nginx"}, {}},
        // --assumeno answers the prompt, and a test transaction installs nothing.
        {{"FROM centos", "RUN yum install --assumeno nginx"}, {}},
        {{"FROM fedora", "RUN dnf install --setopt=tsflags=test nginx"}, {}},
        {{"FROM centos", "RUN YUM INSTALL nginx"}, {}},
        // Here-document bodies are part of the text; the finding spans the install's line.
        {{"FROM centos", "RUN <<EOF", "yum install nginx", "EOF"},
         {{Location{3, 1, 3, 18}, "yum/dnf install without -y flag will hang waiting for user input"}}},
        // No stage needed.
        {{"RUN yum install nginx"}, {df027_at(1)}},
        {{"FROM centos", "RUN yum update", "RUN dnf install a && yum install b", "CMD yum install x"}, {df027_at(3)}},
    };
    // Runs check_df027 on every case and compares the findings with the expected list, location
    // and message included.
    expect_finding_cases(kDf027, cases);
}

// Each DF043 expectation in this test is a line-only finding with this message.
ExpectedFinding df043_at(std::uint64_t line) {
    return {line_only(line), "zypper install without non-interactive flag (-y) will hang in a build"};
}

// The cases show that "install-new-recommends" is still flagged, so the long word install needs no
// blank after it. This differs from the short form in. A trailing " -n" counts only when a line
// feed follows it, so the one-line RUN ending in -n is still reported.
TEST(DF043, ZypperInstallWithoutNonInteractiveFlag) {
    const FindingCase cases[] = {
        {{"FROM opensuse", "RUN zypper install curl"}, {df043_at(2)}},
        {{"FROM opensuse", "RUN zypper in curl"}, {df043_at(2)}},
        {{"FROM opensuse", "RUN zypper -n install curl"}, {}},
        {{"FROM opensuse", "RUN zypper install -y curl"}, {}},
        {{"FROM opensuse", "RUN zypper --non-interactive install curl"}, {}},
        {{"FROM opensuse", "RUN zypper -n in curl"}, {}},
        // The short form needs a blank after it.
        {{"FROM opensuse", "RUN zypper in\tcurl"}, {}},
        {{"FROM opensuse", "RUN zypper install-new-recommends"}, {df043_at(2)}},
        // " -n" then a line feed (a here-document body), or "-n " at the very start.
        {{"FROM opensuse", "RUN <<EOF", "zypper install curl -n", "EOF"}, {}},
        {{"FROM opensuse", "RUN -n zypper install curl"}, {}},
        {{"FROM opensuse", "RUN zypper install curl -n"}, {df043_at(2)}},
        {{"FROM opensuse", "RUN zypper update"}, {}},
    };
    expect_finding_cases(kDf043, cases);
}

ExpectedFinding df044_at(std::uint64_t line) {
    return {line_only(line), "zypper dist-upgrade upgrades all packages unpredictably \u2014 avoid in Dockerfiles"};
}

// -y after dup does not exempt it, but -n before dup does. The last case has no FROM, and each of
// its RUN lines still gets its own finding, including the dup that follows a refresh.
TEST(DF044, ZypperDistUpgrade) {
    const FindingCase cases[] = {
        {{"FROM opensuse", "RUN zypper dup"}, {df044_at(2)}},
        {{"FROM opensuse", "RUN zypper dist-upgrade -y"}, {df044_at(2)}},
        {{"FROM opensuse", "RUN zypper -n dup"}, {}},
        {{"FROM opensuse", "RUN zypper update"}, {}},
        {{"RUN zypper dup", "RUN zypper refresh && zypper dup"}, {df044_at(1), df044_at(2)}},
    };
    expect_finding_cases(kDf044, cases);
}

ExpectedFinding df045_at(std::uint64_t line) {
    return {line_only(line), "zypper cache not cleaned after install \u2014 adds unnecessary image bloat"};
}

TEST(DF045, ZypperCacheLeftInAnImage) {
    const FindingCase cases[] = {
        {{"FROM opensuse", "RUN zypper -n install curl"}, {df045_at(2)}},
        {{"FROM opensuse", "RUN zypper -n install curl && zypper clean --all"}, {}},
        {{"FROM opensuse", "RUN zypper -n install curl && zypper cc -a"}, {}},
        {{"FROM opensuse", "RUN zypper -n install curl && rm -rf /var/cache/zypp/*"}, {}},
        {{"FROM opensuse", "RUN zypper -n install curl; rm -rf /var/cache/zypper"}, {}},
        // The final stage counts only a cleanup in the installing RUN.
        {{"FROM opensuse", "RUN zypper -n install curl", "RUN zypper clean -a"}, {df045_at(2)}},
        // A cache mount keeps the cache out of the layer, as for the other managers.
        {{"FROM opensuse", "RUN --mount=type=cache,target=/var/cache/zypp zypper -n install curl"}, {}},
        {{"FROM opensuse", "RUN --mount=type=cache,target=/var/cache zypper -n install curl"}, {}},
        {{"FROM opensuse", "RUN --mount=type=cache,target=/var/cache/apt zypper -n install curl"}, {df045_at(2)}},
        {{"FROM opensuse", "RUN --mount=type=bind,target=/var/cache/zypp zypper -n install curl"}, {df045_at(2)}},
        // A stage that only supplies files does not reach an image.
        {{"FROM opensuse AS build", "RUN zypper -n install gcc", "FROM scratch", "COPY --from=build /out /out"}, {}},
        // A whole-file-system copy reaches an image; a later cleanup in that stage counts.
        {{"FROM opensuse AS build", "RUN zypper -n install gcc", "RUN zypper clean", "FROM scratch",
          "COPY --from=build / /"},
         {}},
        {{"FROM opensuse AS build", "RUN zypper -n install gcc", "FROM scratch", "COPY --from=build / /"},
         {df045_at(2)}},
        {{"RUN zypper -n install curl"}, {}},
    };
    // Same table runner as the other tests, here with the DF045 rule bundle.
    expect_finding_cases(kDf045, cases);
}

// The manager name appears twice, as written in the Dockerfile; for "tdnf" the message is "tdnf
// clean all missing after tdnf install — RPM cache bloats the image".
std::string dnf_message(std::string_view manager) {
    return std::string(manager) + " clean all missing after " + std::string(manager) +
           " install \u2014 RPM cache bloats the image";
}

// The manager defaults to "dnf", so only the MicroDNF and tdnf cases pass it.
ExpectedFinding df046_at(Location location, std::string_view manager = "dnf") {
    return {location, dnf_message(manager)};
}

// DF046 locations cover only the install word, with an end column one past its last character. In
// "RUN dnf install -y curl", "RUN dnf " takes 8 columns, so install spans columns 9 to 16. In "RUN
// dnf -y install curl" it starts at column 12. Values after -c and --releasever are skipped when
// the subcommand is searched for. "dnf5", "module install" and "makecache" give no finding, while
// MicroDNF and INSTALL in capitals still match.
TEST(DF046, DnfInstallWords) {
    const FindingCase cases[] = {
        {{"FROM fedora", "RUN dnf install -y curl"}, {df046_at({2, 9, 2, 16})}},
        {{"FROM fedora", "RUN dnf -y install curl"}, {df046_at({2, 12, 2, 19})}},
        // Options written with "=" take no separate value.
        {{"FROM fedora", "RUN dnf --setopt=tsflags=nodocs install curl"}, {df046_at({2, 33, 2, 40})}},
        {{"FROM fedora", "RUN dnf -c /etc/dnf/dnf.conf install curl"}, {df046_at({2, 30, 2, 37})}},
        {{"FROM fedora", "RUN dnf --releasever 9 install curl"}, {df046_at({2, 24, 2, 31})}},
        // A skipped value may look like anything, even "install".
        {{"FROM fedora", "RUN dnf --exclude install makecache"}, {}},
        {{"FROM fedora", "RUN dnf module install nodejs"}, {}},
        {{"FROM fedora", "RUN dnf makecache"}, {}},
        {{"FROM fedora", "RUN dnf5 install curl"}, {}},
        // The second command is the install; the first match yields nothing.
        {{"FROM fedora", "RUN dnf makecache && dnf install -y curl"}, {df046_at({2, 26, 2, 33})}},
        {{"FROM ubi", "RUN MicroDNF install -y x"}, {df046_at({2, 14, 2, 21}, "MicroDNF")}},
        {{"FROM photon", "RUN tdnf INSTALL -y x"}, {df046_at({2, 10, 2, 17}, "tdnf")}},
        // Quotes stay inside the word's range; an empty word ends the command.
        {{"FROM fedora", "RUN dnf \"install\" -y x"}, {df046_at({2, 9, 2, 18})}},
        {{"FROM fedora", "RUN dnf '' install -y x"}, {}},
        {{"FROM fedora", "RUN dnf --setopt \"a b\" install x"}, {df046_at({2, 24, 2, 31})}},
        {{"FROM fedora", "RUN dnf --setopt \"a\\\" b\" install x"}, {df046_at({2, 26, 2, 33})}},
        {{"FROM fedora", "RUN echo dnf; install x"}, {}},
    };
    // Runs every DF046 case with the same rule bundle.
    expect_finding_cases(kDf046, cases);
}

TEST(DF046, CleanupsMountsAndStages) {
    const FindingCase cases[] = {
        {{"FROM fedora", "RUN dnf install -y curl && dnf clean all"}, {}},
        {{"FROM fedora", "RUN dnf install -y curl && rm -rf /var/cache/dnf"}, {}},
        {{"FROM fedora", "RUN dnf install -y curl && microdnf clean all"}, {}},
        {{"FROM fedora", "RUN dnf install -y curl && rm -rf /var/cache/yum/*"}, {}},
        {{"FROM fedora", "RUN --mount=type=cache,target=/var/cache/dnf dnf install -y curl"}, {}},
        {{"FROM fedora", "RUN --mount=type=cache,target=/var/cache dnf install -y curl"}, {}},
        // A bind mount exempts nothing...
        {{"FROM fedora", "RUN --mount=type=bind,target=/var/cache dnf install -y curl"}, {df046_at({2, 45, 2, 52})}},
        // ...but a flag that mentions dnf opens a match whose body swallows the command itself.
        {{"FROM fedora", "RUN --mount=type=bind,target=/var/cache/dnf dnf install -y curl"}, {}},
        // The cleanup expression is case-sensitive.
        {{"FROM fedora", "RUN dnf install -y curl && DNF clean all"}, {df046_at({2, 9, 2, 16})}},
        // A cleanup in another command segment does not count; in the same one it does.
        {{"FROM fedora", "RUN dnf install -y curl && echo clean"}, {df046_at({2, 9, 2, 16})}},
        {{"FROM rockylinux:9 AS build", "RUN dnf install -y gcc", "FROM scratch", "COPY --from=build /out /out"}, {}},
        {{"FROM rockylinux:9 AS build", "RUN dnf install -y gcc", "RUN dnf clean all", "FROM scratch",
          "COPY --from=build / /"},
         {}},
        {{"FROM fedora", "RUN dnf install -y gcc", "RUN dnf clean all"}, {df046_at({2, 9, 2, 16})}},
        {{"RUN dnf install -y gcc"}, {}},
    };
    // Same runner as the other DF046 tests.
    expect_finding_cases(kDf046, cases);
}

TEST(DF046, CommandSplitOverAContinuationSpansTheInstruction) {
    const FindingCase cases[] = {
        {{"FROM fedora", "RUN dnf \\", "  install -y x"}, {df046_at({2, 1, 3, 15})}},
        // The message keeps the manager of the `arguments` text.
        {{"FROM fedora", "RUN dnf \\", "  install -y x && DNF install y"}, {df046_at({3, 23, 3, 30})}},
    };
    expect_finding_cases(kDf046, cases);
}

// Every DF047 case expects this one message, with a location that varies.
ExpectedFinding df047_at(Location location) {
    return {location, "yum clean all missing after yum install \u2014 cache stays in the image"};
}

TEST(DF047, YumCacheLeftInAnImage) {
    const FindingCase cases[] = {
        {{"FROM centos", "RUN yum install -y nginx"}, {df047_at({2, 5, 2, 16})}},
        {{"FROM centos", "RUN yum install -y nginx && yum clean all"}, {}},
        {{"FROM centos", "RUN yum install -y nginx && rm -rf /var/cache/yum"}, {}},
        {{"FROM centos", "RUN --mount=type=cache,target=/var/cache/yum yum install -y nginx"}, {}},
        {{"FROM centos", "RUN --mount=type=cache,target=/var/cache yum install -y nginx"}, {}},
        {{"FROM centos", "RUN --mount=type=cache,target=/var/cache/dnf yum install -y nginx"},
         {df047_at({2, 46, 2, 57})}},
        {{"FROM centos", "RUN yum -y install nginx"}, {}},
        {{"FROM centos", "RUN yum install -y nginx", "RUN yum clean all"}, {df047_at({2, 5, 2, 16})}},
        // Split over a continuation line: the whole instruction.
        {{"FROM centos", "RUN yum \\", " install -y nginx"}, {df047_at({2, 1, 3, 18})}},
        {{"FROM centos", "RUN echo yum install && \\", "  yum install -y nginx"}, {df047_at({2, 10, 2, 21})}},
        {{"FROM centos", "RUN <<EOF", "yum install -y nginx", "EOF"}, {df047_at({3, 1, 3, 12})}},
        {{"FROM centos AS build", "RUN yum install -y gcc", "FROM scratch", "COPY --from=build /out /out"}, {}},
    };
    // Runs the DF047 table.
    expect_finding_cases(kDf047, cases);
}

}  // namespace
}  // namespace kilnar
