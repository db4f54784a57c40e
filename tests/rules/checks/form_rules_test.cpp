/*
 * Table tests for Dockerfile checks on instruction form and syntax, from shell-form commands and
 * keyword casing to EXPOSE ports and label keys. Each test uses a small lambda that fixes a rule's
 * message text, lists Dockerfile lines together with the findings they must yield, and passes both
 * to a shared helper along with the rule's check function, ID, severity and gribe. Where a gribe
 * changes from finding to finding, DF068 puts it in each expectation and DF040 checks it in a loop
 * after the table run.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/finding_cases.hpp"
#include "rules/checks.hpp"

namespace kilnar {
namespace {

using namespace testing_util;

TEST(DF018, ShellFormEntrypoint) {
    // Every DF018 finding carries one message and only a line number, so a case names only the
    // line where it expects a finding.
    const auto at = [](std::uint64_t line) {
        return ExpectedFinding{line_only(line), "ENTRYPOINT in shell form prevents signal propagation"};
    };
    const FindingCase cases[] = {
        {{"FROM a", "ENTRYPOINT app --serve", "ENTRYPOINT   [\"app\"]", "ENTRYPOINT [not json", "ENTRYPOINT",
          "CMD run me"},
         {at(2), at(5)}},
    };
    expect_finding_cases({check_df018, "DF018", Severity::Warning,
                          "Shell-form ENTRYPOINT means your app runs as a child of /bin/sh. When Kubernetes sends "
                          "SIGTERM, your app doesn't get it \u2014 /bin/sh does, and /bin/sh doesn't care. Use exec "
                          "form: ENTRYPOINT [\"cmd\", \"arg\"]."},
                         cases);
}

TEST(DF025, ShellFormCmd) {
    const FindingCase cases[] = {
        {{"FROM a", "CMD node server.js", "CMD [\"node\"]", "ENTRYPOINT sh"},
         {{line_only(2), "CMD in shell form \u2014 prefer exec form [\"executable\", \"arg\"]"}}},
    };
    expect_finding_cases({check_df025, "DF025", Severity::Warning, {}}, cases);
}

// Both the upper-case and the lower-case MAINTAINER are reported, which shows that the keyword is
// matched without regard to case.
TEST(DF019, EveryMaintainer) {
    const auto at = [](std::uint64_t line) { return ExpectedFinding{line_only(line), "MAINTAINER is deprecated"}; };
    const FindingCase cases[] = {
        {{"FROM a", "MAINTAINER me", "maintainer you"}, {at(2), at(3)}},
    };
    expect_finding_cases({check_df019, "DF019", Severity::Warning,
                          "MAINTAINER has been deprecated since Docker 1.13. That was 2017. Your Dockerfile is old "
                          "enough to be in middle school. Use LABEL maintainer=\"...\" like the rest of us."},
                         cases);
}

// The gribe names the forbidden trigger.
TEST(DF068, ForbiddenOnbuildTriggers) {
    // The message and the gribe both name the keyword in upper case, whatever its casing in the
    // source; "{0}" repeats the same argument in the message.
    const auto forbidden = [](std::uint64_t line, std::string_view keyword) {
        return ExpectedFinding{
            line_only(line),
            fmt::format("ONBUILD {0} is forbidden \u2014 {0} cannot be used as an ONBUILD trigger", keyword),
            std::nullopt,
            fmt::format("ONBUILD {} is explicitly prohibited by Docker. FROM would create a recursive inheritance "
                        "loop, ONBUILD ONBUILD is a depth-2 trap nobody asked for, and MAINTAINER is deprecated "
                        "everywhere, including here. This fails at build time.",
                        keyword)};
    };
    const FindingCase cases[] = {
        {{"FROM a", "ONBUILD RUN make", "ONBUILD from alpine", "ONBUILD onbuild RUN x", "ONBUILD maintainer me",
          "ONBUILD MAINTAINERS x"},
         {forbidden(3, "FROM"), forbidden(4, "ONBUILD"), forbidden(5, "MAINTAINER")}},
        // Full upper-casing: a dotless i upper-cases to I.
        {{"ONBUILD onbu\u0131ld x"}, {forbidden(1, "ONBUILD")}},
    };
    // A forbidden trigger fails the build, so DF068 is an Error, while the other rules in this
    // file are Warning or Info.
    expect_finding_cases({check_df068, "DF068", Severity::Error, {}}, cases);
}

TEST(DF076, KeywordCasing) {
    const auto mismatch = [](Location at, std::string_view keyword) {
        return ExpectedFinding{at,
                               fmt::format("Instruction '{}' does not match the file's instruction casing", keyword)};
    };
    // Each table row computes its expectations from the assembled text, so a case can find a
    // keyword's location in that text rather than writing the columns by hand.
    const TextFindingCase cases[] = {
        {"a lower-case keyword among upper-case ones", dockerfile({"FROM a", "run x", "COPY . ."}),
         [&](std::string_view) {
             return std::vector<ExpectedFinding>{mismatch({2, 1, 2, 4}, "run")};
         }},
        {"the majority decides", dockerfile({"from a", "RUN x", "run y"}),
         [&](std::string_view text) {
             // Two lower-case keywords outweigh one upper-case keyword, so the upper-case RUN is
             // the mismatch.
             return std::vector<ExpectedFinding>{mismatch(location_in(text, "RUN"), "RUN")};
         }},
    };
    expect_finding_table(check_df076, "DF076", Severity::Warning,
                         "Your Dockerfile switches typography halfway through the build. Pick one instruction casing "
                         "and commit to it.",
                         {std::begin(cases), std::end(cases)});

    // A mixed-case keyword has a gribe of its own.
    const auto mixed = run_check(check_df076, dockerfile({"From a", "  RUN x", "run y"}));
    // "From" is neither all upper nor all lower case and gets the mixed-casing finding. Of the
    // other two keywords, the lower-case "run" is reported and the indented "RUN" is not, so
    // leading blanks do not stop a keyword from counting.
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[0].message, "Instruction 'From' uses mixed casing");
    EXPECT_EQ(
        mixed[0].gribe,
        "Pick all-uppercase or all-lowercase Dockerfile instructions so the file stops shouting in two dialects.");
    EXPECT_EQ(location_of(mixed[0]), (Location{1, 1, 1, 5}));
    EXPECT_EQ(mixed[1].message, "Instruction 'run' does not match the file's instruction casing");
    EXPECT_EQ(location_of(mixed[1]), (Location{3, 1, 3, 4}));
    // Only the mismatch finding's severity is checked here; the mixed-casing finding's severity is
    // left unchecked.
    EXPECT_EQ(mixed[1].severity, Severity::Warning);
}

// A finding spans the first key. In "LABEL maintainer me", the six bytes "LABEL " put "maintainer"
// at columns 7 to 16, giving {2, 7, 2, 17}.
TEST(DF082, LegacyKeyValueSyntax) {
    const auto legacy = [](Location at, std::string_view keyword) {
        return ExpectedFinding{at, fmt::format("{} uses legacy space-separated key/value syntax", keyword)};
    };
    const FindingCase cases[] = {
        {{"FROM a", "LABEL maintainer me", "LABEL a=b", "ENV A B=C", "ENV A=B C", "ENV A", "LABEL \"A=B\" c",
          "ENV  X  y"},
         {legacy({2, 7, 2, 17}, "LABEL"), legacy({4, 5, 4, 6}, "ENV"), legacy({8, 6, 8, 7}, "ENV")}},
    };
    expect_finding_cases({check_df082, "DF082", Severity::Info,
                          "Space-separated ENV and LABEL values are vintage Dockerfile syntax. Use key=value before it "
                          "starts growing sideburns."},
                         cases);
}

// The gribe quotes the port, so each finding's gribe is checked here.
TEST(DF040, PortsOutOfRange) {
    // The port in the message is written as a plain number. "+070000" is reported as "70000" and
    // "065536" as "65536", with the sign and leading zeros dropped.
    const auto out_of_range = [](std::uint64_t line, std::string_view port) {
        return ExpectedFinding{line_only(line), fmt::format("EXPOSE port {} is out of valid range (0-65535)", port)};
    };
    // 65535, 0 and "+65535" are in range. A port range ("8000-90000"), a variable, a negative
    // number, a bare sign and a lone "/udp" are not reported. Out-of-range ports are reported one
    // finding each, in their order on the line.
    const FindingCase cases[] = {
        {{"FROM a", "EXPOSE 70000/tcp 80", "EXPOSE 65535 0 +65535", "EXPOSE 8000-90000",
          "EXPOSE ${PORT} -70000 + - /udp", "EXPOSE 4294967295 +070000 065536"},
         {out_of_range(2, "70000"), out_of_range(6, "4294967295"), out_of_range(6, "70000"), out_of_range(6, "65536")}},
        // Beyond thirty-two and sixty-four bits still out of range.
        {{"EXPOSE 99999999999 +4294967296/udp 000123456789012345678901234"},
         {out_of_range(1, "99999999999"), out_of_range(1, "4294967296"), out_of_range(1, "123456789012345678901234")}},
    };
    // The table helper is given no gribe, so the gribe, which quotes the port, is checked per
    // finding in the loop below.
    expect_finding_cases({check_df040, "DF040", Severity::Error, {}}, cases);
    for (const FindingCase& c : cases) {
        for (const Finding& finding : run_check(check_df040, dockerfile(c.lines))) {
            // "EXPOSE port " is 12 bytes long, so the port starts at offset 12. For "EXPOSE port
            // 70000 is out…", " is out" starts at 17, which takes 5 bytes and gives "70000".
            const std::string port = finding.message.str().substr(12, finding.message.str().find(" is out") - 12);
            EXPECT_EQ(finding.gribe, fmt::format("Port {}? That's not a port, that's a zip code. Valid UNIX ports are "
                                                 "0-65535. Pick a real one.",
                                                 port));
        }
    }
}

TEST(DF078, LowercaseProtocols) {
    // The location spans the whole port token, not only the protocol. "53/UDP" follows the seven
    // bytes "EXPOSE " and takes columns 8 to 13, giving {2, 8, 2, 14}.
    const auto upper = [](Location at, std::string_view protocol) {
        return ExpectedFinding{at, fmt::format("EXPOSE protocol '{}' should be lowercase", protocol)};
    };
    // "80/" with an empty protocol gives nothing. For "80/tcp/UDP" the reported protocol is "UDP",
    // the part after the second slash, and the span covers all ten bytes of the token, from column
    // 8 to 18.
    const FindingCase cases[] = {
        {{"FROM a", "EXPOSE 53/UDP 80/tcp", "EXPOSE 80/Tcp", "EXPOSE 80 80/", "EXPOSE 80/tcp/UDP"},
         {upper({2, 8, 2, 14}, "UDP"), upper({3, 8, 3, 14}, "Tcp"), upper({5, 8, 5, 18}, "UDP")}},
    };
    expect_finding_cases({check_df078, "DF078", Severity::Warning,
                          "TCP and UDP are protocols, not acronyms in a ransom note. Use lowercase in EXPOSE."},
                         cases);
}

// Kept at namespace scope and passed whole to the table helper, unlike the other rules here, which
// are built inline.
const RuleUnderTest kDf088{check_df088, "DF088", Severity::Info,
                           "Label readers look keys up letter for letter. Version, version and VERSION are three "
                           "different labels, and only one of them is the one the registry was told to find."};

TEST(DF088, LabelKeysOutsideDockersFormat) {
    // The message is "Label key '<key>' " followed by the problem text, so each case states only
    // the key and which rule of the key format it breaks.
    const auto bad = [](Location location, std::string_view key, std::string_view problem) {
        return ExpectedFinding{location, fmt::format("Label key '{}' {}", key, problem)};
    };
    // A location spans the whole key=value pair, quotes included, while the message names the
    // unquoted key. In "build_date=1" the twelve bytes run from column 7 to column 18, giving an
    // end of 19.
    const FindingCase cases[] = {
        {{"FROM a", "LABEL org.opencontainers.image.version=1 maintainer=me com.example.build-date=x v2=y"}, {}},
        {{"FROM a", "LABEL Version=1"},
         {bad({2, 7, 2, 16}, "Version", "may hold only lower-case letters, digits, periods and hyphens")}},
        {{"FROM a", "LABEL build_date=1 \"com.docker.x\"=2"},
         {bad({2, 7, 2, 19}, "build_date", "may hold only lower-case letters, digits, periods and hyphens"),
          bad({2, 20, 2, 36}, "com.docker.x", "uses a namespace Docker reserves")}},
        {{"FROM a", "LABEL 1st=x -a=y a.=z"},
         {bad({2, 7, 2, 12}, "1st", "must begin with a lower-case letter"),
          bad({2, 13, 2, 17}, "-a", "must begin with a lower-case letter"),
          bad({2, 18, 2, 22}, "a.", "must end with a lower-case letter or a digit")}},
        {{"FROM a", "LABEL a..b=1 a-.b=2"},
         {bad({2, 7, 2, 13}, "a..b", "must not hold two periods or hyphens in a row"),
          bad({2, 14, 2, 20}, "a-.b", "must not hold two periods or hyphens in a row")}},
        // `_` in the name below another vendor's reverse-DNS domain is that vendor's key; upper case, the
        // reserved and the hyphenated shared namespaces and doubled separators are still reported.
        {{"FROM a", "LABEL com.redhat.license_terms=x io.openshift.s2i.scripts_url=y"}, {}},
        {{"FROM a", "LABEL com.redhat.License_terms=x"},
         {bad({2, 7, 2, 33}, "com.redhat.License_terms",
              "may hold only lower-case letters, digits, periods and hyphens")}},
        {{"FROM a", "LABEL com.docker.license_terms=x"},
         {bad({2, 7, 2, 33}, "com.docker.license_terms", "uses a namespace Docker reserves")}},
        {{"FROM a", "LABEL org.opencontainers.image.build_date=x org.label-schema.build_date=y"},
         {bad({2, 7, 2, 44}, "org.opencontainers.image.build_date",
              "may hold only lower-case letters, digits, periods and hyphens"),
          bad({2, 45, 2, 74}, "org.label-schema.build_date",
              "may hold only lower-case letters, digits, periods and hyphens")}},
        {{"FROM a", "LABEL com.redhat.license__terms=x com.redhat._x=y com.redhat.x_=z"},
         {bad({2, 7, 2, 34}, "com.redhat.license__terms", "must not hold two periods or hyphens in a row"),
          bad({2, 35, 2, 50}, "com.redhat._x", "must not hold two periods or hyphens in a row"),
          bad({2, 51, 2, 66}, "com.redhat.x_", "must end with a lower-case letter or a digit")}},
        // `_` in the domain itself, or in a key without one, is no vendor's name.
        {{"FROM a", "LABEL com.red_hat.x=1 my_app.version=2"},
         {bad({2, 7, 2, 22}, "com.red_hat.x", "may hold only lower-case letters, digits, periods and hyphens"),
          bad({2, 23, 2, 39}, "my_app.version", "may hold only lower-case letters, digits, periods and hyphens")}},
        // The legacy "LABEL key value" form names one key.
        {{"FROM a", "LABEL Owner team"},
         {bad({2, 13, 2, 17}, "Owner", "may hold only lower-case letters, digits, periods and hyphens")}},
        // A key from a variable is not known here.
        {{"FROM a", "ARG NS", "LABEL ${NS}.Version=1 $KEY=2"}, {}},
        // Label values and other instructions are no keys.
        {{"FROM a", "LABEL a=Value_X", "ENV Build_Date=1"}, {}},
    };
    // Severity Info and the shared gribe apply to every finding in every case above.
    expect_finding_cases(kDf088, cases);
}

}  // namespace
}  // namespace kilnar
