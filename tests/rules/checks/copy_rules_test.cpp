#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "common/finding_cases.hpp"
#include "rules/checks.hpp"

namespace kilnar {
namespace {

using ::testing::ElementsAreArray;
using namespace testing_util;

// Each RuleUnderTest ties a check function to the rule name, severity and gribe text that every
// finding of that rule must carry, so the tables below only state location and message.
const RuleUnderTest kDf006{check_df006, "DF006", Severity::Warning,
                           "Using ADD to copy local files is like taking a helicopter to cross the street. COPY "
                           "exists, it's right there, it's boring and correct \u2014 which is everything you want in "
                           "infrastructure."};
const RuleUnderTest kDf026{check_df026, "DF026", Severity::Warning,
                           "Copying files directly to /? Brave. Reckless. Chaotic. You're one typo away from "
                           "overwriting /bin/sh and creating a container that doesn't even boot. Use a dedicated app "
                           "directory."};
const RuleUnderTest kDf048{check_df048, "DF048", Severity::Error,
                           "COPY with multiple sources and a destination that doesn't end with /? Docker will "
                           "complain. Or worse, silently do something weird. Add a trailing slash to the "
                           "destination."};

// One instruction after "FROM a", judged reported or not.
struct OneLineCase {
    std::string_view line;
    bool reported;
};

// Fits only rules whose message does not depend on the line, since every case shares the one
// message passed in.
void expect_one_line_cases(const RuleUnderTest& rule, std::string_view message, std::span<const OneLineCase> cases) {
    for (const OneLineCase& c : cases) {
        std::vector<ExpectedFinding> expected;
        if (c.reported) expected.push_back({line_only(2), std::string(message)});
        expect_findings(rule, dockerfile({"FROM a", c.line}), expected);
    }
}

// The cases fix the boundaries: a source with "://" or an archive suffix such as .tar, .tar.gz,
// .tgz, .tar.xz or .tar.bz2 is not reported, the suffix match is case-sensitive (data.TAR is
// reported), .zip counts as local, and an ADD without a source, a COPY or an ONBUILD ADD yields
// nothing.
TEST(DF006, AddOfALocalFile) {
    const OneLineCase cases[] = {
        {"ADD app.py /app/", true},
        {"ADD https://example.com/app.py /app/", false},
        {"ADD git@github.com:org/repo.git#main /src", true},  // no "://"
        {"ADD rootfs.tar.gz /", false},
        {"ADD site.tgz /srv", false},
        {"ADD a.tar.xz /srv", false},
        {"ADD a.tar.bz2 /srv", false},
        {"ADD --chown=1:1 data.tar /d", false},
        {"ADD data.TAR /d", true},
        {"ADD data.zip /d", true},
        {"ADD local.txt other.tar /d", true},  // only the first source is judged
        {"ADD . /app", true},
        {"ADD --chown=1 -- x.tar /d", false},  // "--" is skipped like a flag
        {"ADD --chown=1", false},
        {"ADD", false},
        {"ADD [\"app.py\", \"/app/\"]", true},
        {"COPY app.py /app/", false},
        {"ONBUILD ADD app.py /app/", false},
    };
    expect_one_line_cases(kDf006, "ADD used for local file \u2014 prefer COPY", cases);
}

// The builder removes the quotes of a source before it reads it: a quoted
// archive is unpacked and a quoted URL fetched like unquoted ones.
TEST(DF006, QuotedSourcesAreReadWithoutTheirQuotes) {
    // A quote left inside the word would hide the suffix or the "://", so these cases fail if
    // quotes are not removed before judging.
    const OneLineCase cases[] = {
        {"ADD \"vendor/app.tar.gz\" /opt/", false},
        {"ADD 'site.tgz' /srv", false},
        {"ADD --chown=1:1 \"data.tar\" /d", false},
        {"ADD [\"rootfs.tar.xz\", \"/\"]", false},
        {"ADD \"https://example.com/app.py\" /app/", false},
        {"ADD \"app\"'.tar' /d", false},  // quotes removed wherever they stand in the word
        {"ADD \"app.py\" /app/", true},
        {"ADD \"data.tar.gz \" /d", true},  // the blank is part of the name
        {"ADD [\"app.py\", \"/app/\"]", true},
    };
    expect_one_line_cases(kDf006, "ADD used for local file \u2014 prefer COPY", cases);
}

// The ARG and ENV values declared before an ADD are substituted before its
// source is judged; a source that is only an unknown variable is not judged.
TEST(DF006, DeclaredVariablesAreSubstituted) {
    const ExpectedFinding local{line_only(3), "ADD used for local file \u2014 prefer COPY"};
    const FindingCase cases[] = {
        {{"ARG TOOL_URL=https://example.com/t", "FROM a", "ADD $TOOL_URL /usr/local/bin/t"}, {}},
        {{"FROM a", "ENV BASE=https://example.com", "ADD ${BASE}/t.sh /t.sh"}, {}},
        {{"FROM a", "ARG URL=\"https://example.com/t\"", "ADD \"$URL\" /t"}, {}},
        {{"FROM a", "ARG PKG=rootfs.tar.gz", "ADD $PKG /"}, {}},
        {{"FROM a", "ARG SRC", "ADD $SRC /app/"}, {}},
        {{"FROM a", "ARG SRC", "ADD ${SRC} /app/"}, {}},
        {{"FROM a", "ENV FILE=app.py", "ADD $FILE /app/"}, {local}},
        {{"FROM a", "ARG DIR", "ADD $DIR/app.py /app/"}, {local}},
        // A value that names another declared variable is followed.
        {{"ARG HOST=https://example.com", "ARG URL=$HOST/t", "ADD $URL /t"}, {}},
        // ARG without a value keeps the one declared before it.
        {{"ARG FILE=app.py", "FROM a", "ARG FILE", "ADD $FILE /t"},
         {{line_only(4), "ADD used for local file \u2014 prefer COPY"}}},
        // Only declarations before the ADD count.
        {{"FROM a", "ADD $URL /t", "ARG URL=app.py"}, {}},
        {{"FROM a", "ARG FILE=app.py", "ADD $FILE /t", "ARG FILE=https://example.com/t"}, {local}},
    };
    expect_finding_cases(kDf006, cases);
}

TEST(DF007, CopyOfTheWholeContext) {
    // The first text is checked in every field; the loop below then checks severities only.
    const auto findings = run_check(check_df007, dockerfile({"FROM a", "COPY . ."}));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].rule, "DF007");
    EXPECT_EQ(findings[0].severity, Severity::Warning);
    EXPECT_EQ(location_of(findings[0]), line_only(2));
    EXPECT_EQ(findings[0].message, "COPY . copies the entire build context \u2014 consider a .dockerignore file");
    EXPECT_EQ(findings[0].gribe,
              "COPY . \u2014 dumping your entire project including node_modules, .git history, and that .env file "
              "with the production database password into the image. Bold. Reckless. Very DevOps of you.");

    // Severities in file order, one per expected finding; an empty list means no finding.
    struct Case {
        std::string text;
        std::vector<Severity> severities;
    };
    // A scratch stage gets Info instead of Warning, but a stage built on its alias is back to
    // Warning, and so is a FROM without an image word after a scratch stage. Only a lone "."
    // source counts: "./", ". " in quotes, a tab-joined word and a --chown flag all give nothing.
    const Case cases[] = {
        {dockerfile({"FROM a", "COPY . /app"}), {Severity::Warning}},
        {dockerfile({"COPY .", "FROM a"}), {Severity::Warning}},
        {dockerfile({"FROM scratch", "COPY . ."}), {Severity::Info}},
        {dockerfile({"FROM Scratch AS s", "COPY . .", "FROM s", "COPY . ."}), {Severity::Info, Severity::Warning}},
        {dockerfile({"FROM scratch", "FROM --platform=x", "COPY . ."}), {Severity::Warning}},
        {dockerfile({"FROM a", "COPY ./ /app"}), {}},
        {dockerfile({"FROM a", "COPY src/ ."}), {}},
        {dockerfile({"FROM a", "COPY --chown=app . ."}), {}},
        {dockerfile({"FROM a", "COPY .\t."}), {}},
        {dockerfile({"FROM a", "ADD . ."}), {}},
        // Quotes are removed as the builder removes them.
        {dockerfile({"FROM a", "COPY \".\" /app"}), {Severity::Warning}},
        {dockerfile({"FROM a", "COPY '.' '.'"}), {Severity::Warning}},
        {dockerfile({"FROM a", "COPY [\".\", \"/app\"]"}), {Severity::Warning}},
        {dockerfile({"FROM a", "COPY \"./\" /app"}), {}},
        {dockerfile({"FROM a", "COPY \". \" /app"}), {}},
    };
    for (const Case& c : cases) {
        std::vector<Severity> severities;
        // Collects severities in output order so ElementsAreArray checks both count and order;
        // streaming c.text names the failing case.
        for (const Finding& finding : run_check(check_df007, c.text)) severities.push_back(finding.severity);
        EXPECT_THAT(severities, ElementsAreArray(c.severities)) << c.text;
    }
}

TEST(DF026, BroadCopyToTheRoot) {
    const std::string_view message = "Broad COPY to filesystem root may overwrite system files";
    // A single plain file into / is allowed, while globs (* ? and brackets), directories, "." and
    // several sources are reported. The destination must be exactly "/" (a "//" is not reported),
    // a --from flag in any letter case exempts the COPY, and an empty source or a missing one
    // yields nothing.
    const OneLineCase cases[] = {
        {"COPY . /", true},
        {"COPY app.py /", false},
        {"COPY *.py /", true},
        {"COPY conf/ /", true},
        {"COPY a b /", true},
        {"COPY ./ /.", true},
        {"COPY / /", true},
        {"COPY /. /", true},
        {"COPY file?.txt /", true},
        {"COPY [ab].txt /", true},
        {"COPY . /app", false},
        {"COPY . //", false},
        {"COPY --from=build /out /", false},
        {"COPY --FROM=0 . /", false},
        {"COPY [\"a\", \"b\", \"/\"]", true},
        {"COPY [\"app.py\", \"/\"]", false},
        {"COPY \"\" /", false},
        {"COPY /", false},
        {"COPY", false},
        {"ADD . /", false},
    };
    expect_one_line_cases(kDf026, message, cases);
    // The scratch exemption looks at the stage's own FROM only: a stage built on a scratch alias
    // is reported, and so is a COPY before the first FROM.
    const FindingCase stages[] = {
        {{"FROM scratch", "COPY . /"}, {}},
        // Only the stage's own FROM counts.
        {{"FROM scratch AS s", "COPY . /", "FROM s", "COPY . /"}, {{line_only(4), std::string(message)}}},
        {{"COPY . /", "FROM scratch", "COPY . /"}, {{line_only(1), std::string(message)}}},
    };
    expect_finding_cases(kDf026, stages);
}

TEST(DF048, MultipleSourcesNeedADirectoryDestination) {
    // "." and "./" count as directory destinations; "/dest/." and an empty quoted destination do
    // not, and --from does not change the count of sources.
    const OneLineCase cases[] = {
        {"COPY a b /dest", true},
        {"COPY a b /dest/", false},
        {"COPY a b .", false},
        {"COPY a b ./", false},
        {"COPY a /dest", false},
        {"COPY --from=build a b /dest", true},
        {"COPY a b c /dest", true},
        {"COPY a b \"\"", true},
        {"COPY a b /dest/.", true},
        {"COPY [\"a\", \"b\", \"/dest\"]", true},
        {"COPY [\"a\", \"b\", \"/dest/\"]", false},
        {"ADD a b /dest", false},
    };
    expect_one_line_cases(kDf048, "COPY with multiple sources requires the destination to end with /", cases);
}

TEST(DF048, WindowsDirectoriesAndAFromFlagWithoutValue) {
    const ExpectedFinding at2{line_only(2), "COPY with multiple sources requires the destination to end with /"};
    const ExpectedFinding at3{line_only(3), "COPY with multiple sources requires the destination to end with /"};
    // Under the default escape the text carries doubled backslashes; after the "# escape=`" line
    // single backslashes are written. A Windows stage is recognised through its image name, an ARG
    // default or an earlier stage's alias. "--from build" without "=" gives a syntax finding
    // elsewhere, so "build" is not counted as a source: /a /b is one source, /a /b /c is two.
    const FindingCase cases[] = {
        // A Windows stage ends a directory with "\", also through a build
        // argument's default or an earlier stage's alias.
        {{"FROM mcr.microsoft.com/windows/nanoserver:ltsc2022", "COPY a.dll b.dll C:\\\\Windows\\\\System32\\\\"}, {}},
        {{"FROM mcr.microsoft.com/powershell:lts-nanoserver-1809", "COPY a b C:\\\\app\\\\"}, {}},
        {{"ARG BASE=mcr.microsoft.com/windows/servercore:ltsc2022", "FROM ${BASE}", "COPY a b C:\\\\app\\\\"}, {}},
        {{"FROM mcr.microsoft.com/windows/servercore:ltsc2022 AS installer", "FROM installer",
          "COPY a b C:\\\\app\\\\"},
         {}},
        {{"# escape=`", "FROM mcr.microsoft.com/windows/servercore:ltsc2022", "COPY a b C:\\app\\"}, {}},
        // Controls: "\" elsewhere, and a Windows destination without it.
        {{"FROM debian", "COPY a b C:\\\\app\\\\"}, {at2}},
        {{"ARG BASE=debian", "FROM ${BASE}", "COPY a b C:\\\\app\\\\"}, {at3}},
        {{"FROM mcr.microsoft.com/windows/nanoserver:ltsc2022", "COPY a b C:\\\\app"}, {at2}},
        // "--from build" is a syntax finding: "build" is no source.
        {{"FROM debian AS build", "COPY --from build /a /b"}, {}},
        {{"FROM debian AS build", "COPY --from build /a /b /c"}, {at2}},
        {{"FROM debian AS build", "COPY --from=build /a /b /c"}, {at2}},
    };
    expect_finding_cases(kDf048, cases);
}

const RuleUnderTest kDf089{check_df089, "DF089", Severity::Warning,
                           "Every cache, compiler, package database and forgotten secret of that stage, now in your "
                           "image, on top of the base image you thought you had. Copy what you built, not where you "
                           "built it."};

TEST(DF089, CopyOfAWholeStageFileSystemOverTheRoot) {
    const ExpectedFinding whole{line_only(4),
                                "COPY --from copies the whole file system of another stage over the root"};
    // Reported when "/" (or "/.", "//") is among the sources, the destination is the root and
    // --from names a stage of this file that changed its files through RUN, COPY or ADD, by alias
    // in any letter case or by index, "+0" included. A stage that only names an image, even with
    // an ENV, does not count, nor do outside images, indexes not yet seen, variables and
    // instructions after the COPY.
    const FindingCase cases[] = {
        {{"FROM golang AS build", "RUN go build ./...", "FROM debian", "COPY --from=build / /"}, {whole}},
        {{"FROM golang AS build", "RUN go build ./...", "FROM debian", "COPY --from=Build /. /."}, {whole}},
        {{"FROM golang AS build", "COPY . .", "FROM debian", "COPY --chown=app --from=0 // /"}, {whole}},
        {{"FROM golang AS build", "ADD a.tar /", "FROM debian", "COPY --from=+0 [\"/\", \"/\"]"}, {whole}},
        {{"FROM golang AS build", "RUN go build ./...", "FROM debian", "COPY --from=build /out/app / /"}, {whole}},
        // Built on a stage of this file that changed its files.
        {{"FROM golang AS build", "RUN make", "FROM build AS out", "FROM debian", "COPY --from=out / /"},
         {{line_only(5), whole.message}}},
        // Part of the file system, or into a directory of its own.
        {{"FROM golang AS build", "RUN go build ./...", "FROM debian", "COPY --from=build /out/ /"}, {}},
        {{"FROM golang AS build", "RUN go build ./...", "FROM debian", "COPY --from=build / /rootfs/"}, {}},
        // The build context is another rule's matter.
        {{"FROM golang AS build", "RUN go build ./...", "FROM debian", "COPY / /"}, {}},
        {{"FROM golang AS build", "RUN go build ./...", "FROM debian", "ADD --from=build / /"}, {}},
        // A tool image laid over the root: a stage that only names an image,
        // an outside image, a stage number not seen yet, a variable.
        {{"FROM tonistiigi/xx AS xx", "ENV A=1", "FROM debian", "COPY --from=xx / /"}, {}},
        {{"FROM tonistiigi/xx AS xx", "FROM xx AS again", "FROM debian", "COPY --from=again / /"}, {}},
        {{"FROM golang AS build", "RUN make", "FROM debian", "COPY --from=tonistiigi/xx / /"}, {}},
        {{"FROM golang AS build", "RUN make", "FROM debian", "COPY --from=5 / /"}, {}},
        {{"FROM golang AS build", "RUN make", "FROM debian", "COPY --from=$STAGE / /"}, {}},
        // The stage's instructions after the COPY do not count for it.
        {{"FROM tonistiigi/xx AS xx", "FROM debian", "COPY --from=xx / /", "FROM xx", "RUN make"}, {}},
    };
    expect_finding_cases(kDf089, cases);
}

}  // namespace
}  // namespace kilnar
