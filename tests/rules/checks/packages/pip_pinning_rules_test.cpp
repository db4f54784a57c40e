#include <gtest/gtest.h>

#include <string>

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
using testing_util::run_check;

const RuleUnderTest kDf051{check_df051, "DF051", Severity::Warning,
                           "pip install with no version pins. Every build pulls 'latest' and one day something breaks "
                           "and you spend three hours bisecting which transitive dependency changed. Use "
                           "package==version."};
const RuleUnderTest kDf070{check_df070, "DF070", Severity::Warning,
                           "COPY . . before npm/pip install means every code change rebuilds dependencies from "
                           "scratch. Copy just the manifest first (e.g. COPY package.json ./), run the install, then "
                           "COPY . . \u2014 now the install layer is cached between source changes."};

ExpectedFinding unpinned_at(Location location) {
    return {location, "pip install without version pinning \u2014 use package==version for reproducibility"};
}

const Location kPipOnLine2{2, 5, 2, 8};

TEST(DF051, RequirementsWithAndWithoutVersions) {
    const FindingCase cases[] = {
        {{"FROM python", "RUN pip install flask"}, {unpinned_at(kPipOnLine2)}},
        {{"FROM python", "RUN pip install flask==3.0.0"}, {}},
        {{"FROM python", "RUN pip install \"flask>=2\""}, {}},
        {{"FROM python", "RUN pip install 'flask~=2.0'"}, {}},
        // Every version comparison constrains the version.
        {{"FROM python", "RUN pip install flask>2"}, {}},
        {{"FROM python", "RUN pip install \"wheel<0.46\" 'setuptools!=70.0' 'attrs===23.1'"}, {}},
        {{"FROM python", "RUN pip install 'wheel<0.46' flask"}, {unpinned_at(kPipOnLine2)}},
        {{"FROM python", "RUN pip install --upgrade pip"}, {unpinned_at(kPipOnLine2)}},
        // The value of an option is skipped: the index address, then an unpinned name.
        {{"FROM python", "RUN pip install --index-url \"$INDEX_URL\" flask"}, {unpinned_at(kPipOnLine2)}},
        {{"FROM python", "RUN pip install --target /opt/lib flask==1"}, {}},
        {{"FROM python", "RUN pip install --platform linux flask==1"}, {}},
        // git+ requirements need something after their last "@".
        {{"FROM python", "RUN pip install git+https://github.com/org/repo.git@v1.2.0"}, {}},
        {{"FROM python", "RUN pip install git+https://github.com/org/repo.git"}, {unpinned_at(kPipOnLine2)}},
        {{"FROM python", "RUN pip install git+https://github.com/org/repo.git@"}, {unpinned_at(kPipOnLine2)}},
        {{"FROM python", "RUN pip install https://example.com/pkg-1.0.tar.gz"}, {unpinned_at(kPipOnLine2)}},
        {{"FROM python", "RUN pip install https://example.com/pkg-1.0-py3-none-any.whl"}, {}},
        {{"FROM python", "RUN pip install \"pkg[extra]*\""}, {}},
        {{"FROM python", "RUN pip install $PKG==1"}, {}},
    };
    expect_finding_cases(kDf051, cases);
}

// A requirement is one word as the shell makes it, and an option's value is
// no requirement; each pinned form has an unpinned control.
TEST(DF051, ShellWordsAndOptionValues) {
    const FindingCase cases[] = {
        {{"FROM python", "RUN pip install \"beets == $V\""}, {}},
        {{"FROM python", "RUN pip install \"beets == 2.0\" flask"}, {unpinned_at(kPipOnLine2)}},
        {{"FROM python", "RUN pip install \"$PACKAGE\""}, {}},
        {{"FROM python", "RUN pip install --root-user-action ignore flask==3.0"}, {}},
        {{"FROM python", "RUN pip install --root-user-action ignore flask"}, {unpinned_at(kPipOnLine2)}},
        {{"FROM python", "RUN pip install -c https://h/constraints.txt flask"}, {}},
        {{"FROM python", "RUN pip install -c constraints flask==3.0"}, {}},
        {{"FROM python", "RUN pip install -c constraints flask"}, {unpinned_at(kPipOnLine2)}},
        {{"FROM python", "RUN pipx install --python python3.12 black==24.1.0"}, {}},
        {{"FROM python", "RUN pipx install --python python3.12 black"},
         {{{2, 5, 2, 9},
           std::string("pip install without version pinning \u2014 use package==version for reproducibility")}}},
    };
    expect_finding_cases(kDf051, cases);
}

// An install named in quoted text installs nothing, unless the quotes hold a
// shell's -c command string.
TEST(DF051, QuotedTextIsNoInstall) {
    const FindingCase cases[] = {
        {{"FROM python", "RUN pip --version && echo \"checking pip install ...\""}, {}},
        {{"FROM python", "RUN Write-Host 'Verifying pip install ...'; pip --version"}, {}},
        {{"FROM python", "RUN sh -c \"pip install flask\""}, {unpinned_at({2, 12, 2, 15})}},
        {{"FROM python", "RUN bash -o pipefail -lc 'pip install flask'"}, {unpinned_at({2, 27, 2, 30})}},
    };
    expect_finding_cases(kDf051, cases);
}

TEST(DF051, RequirementFilesAndLocalPackagesAreLeftAlone) {
    const FindingCase cases[] = {
        {{"FROM python", "RUN pip install -r requirements.txt"}, {}},
        {{"FROM python", "RUN pip install --requirement reqs flask"}, {}},
        {{"FROM python", "RUN pip install -c constraints.txt flask"}, {}},
        {{"FROM python", "RUN pip install ."}, {}},
        {{"FROM python", "RUN pip install -e ."}, {}},
        {{"FROM python", "RUN pip install --editable ./src"}, {}},
        {{"FROM python", "RUN pip install ./dist/app-1.0-py3-none-any.whl"}, {}},
        {{"FROM python", "RUN pip install dist/*.whl"}, {}},
        {{"FROM python", "RUN pip install $PACKAGES"}, {}},
        {{"FROM python", "RUN pip install \"$(realpath ./pkg)\""}, {}},
        {{"FROM python", "RUN pip install file:///src/pkg"}, {}},
        {{"FROM python", "RUN pip install flask $EXTRA"}, {unpinned_at(kPipOnLine2)}},
        // A local path with an option value in front: the value is skipped by both scans.
        {{"FROM python", "RUN pip install -f /wheels ./app"}, {}},
        {{"FROM python", "RUN pip install --find-links /wheels app"}, {unpinned_at(kPipOnLine2)}},
    };
    expect_finding_cases(kDf051, cases);
}

TEST(DF051, OneFindingPerUnpinnedInstall) {
    const FindingCase cases[] = {
        {{"FROM python", "RUN pip install flask; pip install django"},
         {unpinned_at(kPipOnLine2), unpinned_at({2, 24, 2, 27})}},
        {{"FROM python", "RUN pip install flask && pip install requests==2.0"}, {unpinned_at(kPipOnLine2)}},
        {{"FROM python", "RUN pip install flask==1 && pip install requests"}, {unpinned_at({2, 29, 2, 32})}},
        {{"FROM python", "RUN pipx install black"}, {unpinned_at({2, 5, 2, 9})}},
        {{"FROM python", "RUN pip3 install black"}, {unpinned_at({2, 5, 2, 9})}},
        {{"FROM python", "RUN python -m pip install flask"}, {unpinned_at({2, 5, 2, 11})}},
        {{"FROM python", "RUN uv pip install flask"}, {unpinned_at({2, 5, 2, 7})}},
        // The expression ignores case, the piece test does not.
        {{"FROM python", "RUN PIP INSTALL flask"}, {}},
        // A quoted separator cuts the tail into pieces; the later piece decides.
        {{"FROM python", "RUN sh -c \"pip install -r a.txt; pip install flask\""},
         {unpinned_at({2, 12, 2, 15}), unpinned_at({2, 34, 2, 37})}},
        // The tail of the first install ends at its segment's end.
        {{"FROM python", "RUN pip install -r a.txt && pip install flask"}, {unpinned_at({2, 29, 2, 32})}},
        // Every stage counts, and so does a RUN before the first FROM.
        {{"RUN pip install flask", "FROM a AS b", "RUN pip install flask"},
         {unpinned_at({1, 5, 1, 8}), unpinned_at({3, 5, 3, 8})}},
        // Split over a continuation: the match is found in `arguments` only.
        {{"FROM python", "RUN pip \\", "  install flask"}, {unpinned_at({2, 1, 3, 16})}},
    };
    expect_finding_cases(kDf051, cases);
}

// A long RUN of many installs in one segment (quoted separators) stays linear.
TEST(DF051, ManyInstallsInOneSegment) {
    std::string run = "FROM python\nRUN sh -c \"";
    for (int i = 0; i < 20000; ++i) run += "pip install -r r.txt; ";
    run += "pip install flask\"\n";
    EXPECT_EQ(run_check(check_df051, run).size(), 20001u);
    // No separator at all: each install's piece runs to the end of the RUN.
    std::string one_piece = "FROM python\nRUN ";
    for (int i = 0; i < 20000; ++i) one_piece += "pip install a==1 pip3 install b==1 ";
    EXPECT_EQ(run_check(check_df051, one_piece).size(), 39999u);  // the last install is pinned
}

ExpectedFinding broad_copy_at(std::uint64_t line) {
    return {line_only(line),
            "COPY . before package install \u2014 invalidates Docker layer cache on every source change"};
}

TEST(DF070, BroadCopyBeforeInstall) {
    const FindingCase cases[] = {
        {{"FROM node:20", "COPY . .", "RUN npm install"}, {broad_copy_at(2)}},
        {{"FROM node:20", "COPY package.json ./", "RUN npm ci", "COPY . ."}, {}},
        // A local-only pip install keeps the copy pending.
        {{"FROM python", "COPY . .", "RUN pip install .", "RUN npm install"}, {broad_copy_at(2)}},
        {{"FROM python", "COPY . .", "RUN pip install -r requirements.txt"}, {broad_copy_at(2)}},
        {{"FROM python", "COPY . .", "RUN pip install . && npm install"}, {}},
        {{"FROM node:20", "COPY . .", "FROM alpine", "RUN npm install"}, {}},
        {{"FROM node:20", "COPY --chown=app:app . /app", "RUN yarn install"}, {broad_copy_at(2)}},
        {{"FROM node:20", "COPY src/. /app/", "RUN bun install"}, {broad_copy_at(2)}},
        {{"FROM node:20", "COPY ./ /app", "RUN npm install"}, {}},
        {{"FROM node:20", "ADD . .", "RUN npm install"}, {}},
        {{"FROM node:20", "COPY .", "RUN npm install"}, {}},
        // Other RUNs keep it pending; a later broad copy moves the line; one finding per copy.
        {{"FROM node:20", "COPY . .", "RUN make", "COPY . /src", "RUN composer install", "RUN npm ci"},
         {broad_copy_at(4)}},
        {{"FROM node:20", "COPY --from=build . .", "RUN pnpm install", "COPY . .", "RUN bundle install"},
         {broad_copy_at(2), broad_copy_at(4)}},
        {{"COPY . .", "RUN npm install"}, {broad_copy_at(1)}},
    };
    expect_finding_cases(kDf070, cases);
}

// The builder removes the quotes of a source before it reads the path: a
// quoted "." or a JSON array copies the whole context all the same.
TEST(DF070, QuotedSourcesAreReadWithoutTheirQuotes) {
    const FindingCase cases[] = {
        {{"FROM node:20", "COPY \".\" /app", "RUN npm install"}, {broad_copy_at(2)}},
        {{"FROM node:20", "COPY 'src/.' /app/", "RUN npm install"}, {broad_copy_at(2)}},
        {{"FROM node:20", "COPY [\".\", \"/app\"]", "RUN npm install"}, {broad_copy_at(2)}},
        {{"FROM node:20", "COPY \"package.json\" ./", "RUN npm install"}, {}},
    };
    expect_finding_cases(kDf070, cases);
}

}  // namespace
}  // namespace kilnar
