/*
 * Table tests for DF030, the check that flags a pip or uv pip install in a RUN that leaves the
 * installer's download cache in an image layer. Every TEST builds an array of FindingCase rows and
 * passes it with kDf030 to expect_finding_cases; a row is a Dockerfile given as lines plus the
 * findings it must produce. pip_at and uv_at turn a Location into the expected finding with the
 * message of the installer being judged, so a row fixes both where the install word sits and which
 * installer was meant.
 */
#include <gtest/gtest.h>

#include "common/finding_cases.hpp"
#include "rules/checks.hpp"

namespace kilnar {
namespace {

using testing_util::ExpectedFinding;
using testing_util::expect_finding_cases;
using testing_util::FindingCase;
using testing_util::Location;
using testing_util::RuleUnderTest;

// check_df030 bound to its rule id, Info severity and long help text; all eight tables below run
// through this one value.
const RuleUnderTest kDf030{check_df030, "DF030", Severity::Info,
                           "pip install without --no-cache-dir? You're carrying around a pip cache in your production "
                           "image like a tourist with a suitcase full of hotel shampoos. You don't need those. Add the "
                           "installer-specific no-cache flag."};

// The message for a plain pip install names --no-cache-dir, the long option pip reads.
ExpectedFinding pip_at(Location location) {
    return {location, "pip install without --no-cache-dir wastes space in the image layer"};
}

// uv has its own message, which names --no-cache. So `uv pip install` is judged as uv, and its
// span covers uv, not pip.
ExpectedFinding uv_at(Location location) {
    return {location, "uv pip install without --no-cache wastes space in the image layer"};
}

const Location kLine2Pip{2, 5, 2, 8};

// A RUN gives at most one finding, on the first install that no option, cleanup or setting covers.
// Each cleanup belongs to its installer: pip cache purge, or removing /root/.cache/pip or all of
// /root/.cache, clears pip; uv cache clean clears uv.
TEST(DF030, InstallsAndTheirOwnOptions) {
    // A span covers the word that starts the install command, so `python3 -m pip` spans columns 5
    // to 12, the whole interpreter word. In `pip install --no-cache-dir a && pip install b`, the
    // second pip starts at column 37, right after `&& `. pip3 and upper-case PIP INSTALL are
    // flagged; pip3.11 and pipx give no finding.
    const FindingCase cases[] = {
        {{"FROM python:3.12", "RUN pip install flask"}, {pip_at(kLine2Pip)}},
        {{"FROM python:3.12", "RUN pip install --no-cache-dir flask"}, {}},
        {{"FROM python:3.12", "RUN pip install flask --no-cache-dir"}, {}},
        {{"FROM python:3.12", "RUN pip install flask && pip cache purge"}, {}},
        // The option counts only after the install, in its own command segment.
        {{"FROM python:3.12", "RUN pip install --no-cache-dir a && pip install b"}, {pip_at({2, 37, 2, 40})}},
        {{"FROM python:3.12", "RUN echo --no-cache-dir && pip install x"}, {pip_at({2, 28, 2, 31})}},
        // A quoted separator does not end the segment.
        {{"FROM python:3.12", "RUN sh -c \"pip install a; pip install --no-cache-dir b\""}, {}},
        // One finding per RUN: the first uncovered install.
        {{"FROM python:3.12", "RUN pip install a; pip install b"}, {pip_at(kLine2Pip)}},
        {{"FROM python:3.12", "RUN python3 -m pip install flask"}, {pip_at({2, 5, 2, 12})}},
        {{"FROM python:3.12", "RUN python3.11 -m pip install flask"}, {pip_at({2, 5, 2, 15})}},
        {{"FROM python:3.12", "RUN pip3 install x"}, {pip_at({2, 5, 2, 9})}},
        {{"FROM python:3.12", "RUN pip3.11 install x"}, {}},
        {{"FROM python:3.12", "RUN PIP INSTALL x"}, {pip_at(kLine2Pip)}},
        {{"FROM python:3.12", "RUN pipx install black"}, {}},
        {{"FROM python:3.12", "RUN uv pip install flask"}, {uv_at({2, 5, 2, 7})}},
        {{"FROM python:3.12", "RUN uv pip install --no-cache flask"}, {}},
        {{"FROM python:3.12", "RUN uv pip install flask && uv cache clean"}, {}},
        // Each installer has its own cleanups.
        {{"FROM python:3.12", "RUN uv pip install a && pip cache purge"}, {uv_at({2, 5, 2, 7})}},
        {{"FROM python:3.12", "RUN pip install a && uv cache clean"}, {pip_at(kLine2Pip)}},
        {{"FROM python:3.12", "RUN pip install a && rm -rf /root/.cache/pip"}, {}},
        {{"FROM python:3.12", "RUN pip install a && rm -rf /root/.cache"}, {}},
    };
    expect_finding_cases(kDf030, cases);
}

// pip takes an unambiguous prefix of a long option.
TEST(DF030, AbbreviatedNoCacheDirCounts) {
    // Accepted forms run from --no-cache up to the full name, before or after the package and
    // inside an sh -c string. One letter shorter, a different last letter or an extra letter keeps
    // the finding.
    const FindingCase cases[] = {
        {{"FROM python:3.12", "RUN pip install --no-cache flask==3.0.3"}, {}},
        {{"FROM python:3.12", "RUN pip install --no-cache-d flask"}, {}},
        {{"FROM python:3.12", "RUN pip3 install flask --no-cache-"}, {}},
        {{"FROM python:3.12", "RUN sh -c 'pip install --no-cache flask'"}, {}},
        // No prefix of --no-cache-dir.
        {{"FROM python:3.12", "RUN pip install --no-cache-x flask"}, {pip_at(kLine2Pip)}},
        {{"FROM python:3.12", "RUN pip install --no-caches flask"}, {pip_at(kLine2Pip)}},
        {{"FROM python:3.12", "RUN pip install --no-cach flask"}, {pip_at(kLine2Pip)}},
    };
    expect_finding_cases(kDf030, cases);
}

// An install named in quoted text installs nothing, unless the quotes hold a
// shell's -c command string.
TEST(DF030, QuotedTextIsNoInstall) {
    // The span points into the quoted command string. In `RUN sh -c "pip install flask"` the
    // opening quote sits at column 11, so pip spans 12 to 15; in the exec form it spans 24 to 27.
    // Quoted install text echoed before a real install leaves only the real one flagged.
    const FindingCase cases[] = {
        {{"FROM python:3.12", "RUN pip --version && echo \"checking pip install ...\""}, {}},
        {{"FROM python:3.12", "RUN Write-Host 'Verifying pip install ...'"}, {}},
        {{"FROM python:3.12", "RUN echo 'pip install x' > notes && pip install y"}, {pip_at({2, 37, 2, 40})}},
        {{"FROM python:3.12", "RUN sh -c \"pip install flask\""}, {pip_at({2, 12, 2, 15})}},
        {{"FROM python:3.12", "RUN bash -lc 'pip install flask'"}, {pip_at({2, 15, 2, 18})}},
        {{"FROM python:3.12", "RUN [\"/bin/sh\", \"-c\", \"pip install flask\"]"}, {pip_at({2, 24, 2, 27})}},
    };
    expect_finding_cases(kDf030, cases);
}

// ENV PIP_NO_CACHE_DIR covers later pip installs in its stage and in stages built FROM it by name.
// Any boolean word pip reads counts, in any case, quoted or not, with = or a space. The last ENV
// decides: 1 then maybe leaves the finding, and an unexpanded $NO_CACHE is not read.
TEST(DF030, SettingsFollowStagesByExactName) {
    const FindingCase cases[] = {
        {{"FROM python", "ENV PIP_NO_CACHE_DIR=1", "RUN pip install x"}, {}},
        {{"FROM python", "ENV PIP_NO_CACHE_DIR=true", "RUN pip install x"}, {}},
        {{"FROM python", "ENV PIP_NO_CACHE_DIR=YES", "RUN pip install x"}, {}},
        {{"FROM python", "ENV PIP_NO_CACHE_DIR On", "RUN pip install x"}, {}},
        // pip turns the cache off for every boolean word it reads, false ones too.
        {{"FROM python", "ENV PIP_NO_CACHE_DIR=0", "RUN pip install x"}, {}},
        {{"FROM python", "ENV PIP_NO_CACHE_DIR=off", "RUN pip install x"}, {}},
        {{"FROM python", "ENV PIP_NO_CACHE_DIR=\"False\"", "RUN pip install x"}, {}},
        {{"FROM python", "ENV PIP_NO_CACHE_DIR n", "RUN pip install x"}, {}},
        // A word pip cannot read, or none, leaves the finding.
        {{"FROM python", "ENV PIP_NO_CACHE_DIR=", "RUN pip install x"}, {pip_at({3, 5, 3, 8})}},
        {{"FROM python", "ENV PIP_NO_CACHE_DIR=disabled", "RUN pip install x"}, {pip_at({3, 5, 3, 8})}},
        {{"FROM python", "ENV PIP_NO_CACHE_DIR=$NO_CACHE", "RUN pip install x"}, {pip_at({3, 5, 3, 8})}},
        {{"FROM python", "ENV PIP_NO_CACHE_DIR=1", "ENV PIP_NO_CACHE_DIR=maybe", "RUN pip install x"},
         {pip_at({4, 5, 4, 8})}},
        // An ARG is no setting for this check.
        {{"FROM python", "ARG PIP_NO_CACHE_DIR=1", "RUN pip install x"}, {pip_at({3, 5, 3, 8})}},
        // The setting does not cover uv.
        {{"FROM python", "ENV PIP_NO_CACHE_DIR=1", "RUN uv pip install x"}, {uv_at({3, 5, 3, 7})}},
        // Carried into a stage built FROM the named stage, as recorded there.
        {{"FROM python AS base", "ENV PIP_NO_CACHE_DIR=1", "FROM base", "RUN pip install x"}, {}},
        {{"FROM python AS base", "ENV PIP_NO_CACHE_DIR=1", "FROM base AS child", "FROM child", "RUN pip install x"},
         {}},
        {{"FROM python AS base", "ENV PIP_NO_CACHE_DIR=1", "FROM python", "RUN pip install x"}, {pip_at({4, 5, 4, 8})}},
        // Names are compared byte for byte here.
        {{"FROM python AS base", "ENV PIP_NO_CACHE_DIR=1", "FROM Base", "RUN pip install x"}, {pip_at({4, 5, 4, 8})}},
        {{"FROM python AS base", "RUN pip install a", "ENV PIP_NO_CACHE_DIR=1", "FROM base", "RUN pip install b"},
         {pip_at({2, 5, 2, 8})}},
        // UV_CACHE_DIR under a cache mount.
        {{"FROM python", "ENV UV_CACHE_DIR=/cache/uv", "RUN --mount=type=cache,target=/cache uv pip install flask"},
         {}},
        {{"FROM python", "ENV UV_CACHE_DIR=\"/cache/uv\"", "RUN --mount=type=cache,target=/cache uv pip install x"},
         {}},
        {{"FROM python AS base", "ENV UV_CACHE_DIR=/cache/uv", "FROM base",
          "RUN --mount=type=cache,target=/cache/uv uv pip install x"},
         {}},
        {{"FROM python", "ENV UV_CACHE_DIR=/cache/uv", "RUN --mount=type=cache,target=/other uv pip install x"},
         {uv_at({3, 38, 3, 40})}},
    };
    expect_finding_cases(kDf030, cases);
}

// PIP_NO_CACHE_DIR set on the command line: before the install's command
// word, or exported by an earlier command of the RUN.
TEST(DF030, SettingOnTheCommandLine) {
    // A setting counts only as a prefix of the install's own command, or through export in an
    // earlier command of the same RUN; it covers pip but not uv. The span moves past the prefix:
    // `PIP_NO_CACHE_DIR=nope` fills columns 5 to 25, so pip sits at 27.
    const FindingCase cases[] = {
        {{"FROM python", "RUN PIP_NO_CACHE_DIR=1 pip install x"}, {}},
        {{"FROM python", "RUN PIP_NO_CACHE_DIR=\"true\" PIP_ROOT_USER_ACTION=ignore pip install x"}, {}},
        {{"FROM python", "RUN export PIP_NO_CACHE_DIR=1 && pip install x"}, {}},
        {{"FROM python", "RUN PIP_NO_CACHE_DIR=off pip install x"}, {}},
        {{"FROM python", "RUN PIP_NO_CACHE_DIR=nope pip install x"}, {pip_at({2, 27, 2, 30})}},
        // A prefix of another command does not reach the install.
        {{"FROM python", "RUN PIP_NO_CACHE_DIR=1 true && pip install x"}, {pip_at({2, 32, 2, 35})}},
        {{"FROM python", "RUN pip install x && PIP_NO_CACHE_DIR=1 pip install y"}, {pip_at(kLine2Pip)}},
        {{"FROM python", "RUN MY_PIP_NO_CACHE_DIR=1 pip install x"}, {pip_at({2, 27, 2, 30})}},
        // The setting does not cover uv.
        {{"FROM python", "RUN PIP_NO_CACHE_DIR=1 uv pip install x"}, {uv_at({2, 24, 2, 26})}},
    };
    expect_finding_cases(kDf030, cases);
}

// A cache mount clears pip when its target is pip's cache directory or a parent of it, and a tmpfs
// mount clears it even at another path; a bind mount does not. uv needs a mount at its own
// directory, so /root/.cache/pip leaves uv flagged.
TEST(DF030, CacheMounts) {
    const FindingCase cases[] = {
        {{"FROM python", "RUN --mount=type=cache,target=/root/.cache/pip pip install flask"}, {}},
        {{"FROM python", "RUN --mount=type=cache,target=/root/.cache pip install flask"}, {}},
        {{"FROM python", "RUN --mount=type=tmpfs,target=/tmp/PIP/ pip install flask"}, {}},
        {{"FROM python", "RUN --mount=type=bind,target=/root/.cache/pip pip install flask"}, {pip_at({2, 47, 2, 50})}},
        {{"FROM python", "RUN --mount=type=cache,target=/root/.cache/pip uv pip install flask"},
         {uv_at({2, 48, 2, 50})}},
        {{"FROM python", "RUN --mount=type=cache,target=/root/.cache/uv uv pip install flask"}, {}},
    };
    expect_finding_cases(kDf030, cases);
}

// Only stages whose files reach the final image count. Copying /app out of builder leaves its
// cache behind, while copying / carries it over. A RUN before any FROM gives no finding, even in a
// file with no FROM at all.
TEST(DF030, OnlyImageReachingStages) {
    const FindingCase cases[] = {
        {{"FROM python AS builder", "RUN pip install x", "FROM python", "COPY --from=builder /app /app"}, {}},
        {{"FROM python AS builder", "RUN pip install x", "FROM python", "COPY --from=builder / /"},
         {pip_at({2, 5, 2, 8})}},
        {{"RUN pip install x", "FROM python"}, {}},
        {{"RUN pip install x"}, {}},
    };
    expect_finding_cases(kDf030, cases);
}

TEST(DF030, InstallSplitOverAContinuation) {
    const FindingCase cases[] = {
        {{"FROM python", "RUN pip \\", "  install x"}, {pip_at({2, 1, 3, 12})}},
        // The span follows the match number into `raw`, where the split install is missing.
        {{"FROM python", "RUN pip \\", "  install x && pip install y"}, {pip_at({3, 16, 3, 19})}},
    };
    expect_finding_cases(kDf030, cases);
}

}  // namespace
}  // namespace kilnar
