/*
 * Tests the npm rule DF031, the yarn cache rule DF055 and the gem version rule DF053, each with
 * FindingCase tables that expect_finding_cases runs against a rule bundle. DF031 reports both
 * local and global npm installs with different messages and explanations. It is therefore bundled
 * twice with the same check, and each test uses the bundle whose explanation all of its findings
 * must carry. The local_at, global_at, yarn_at and gem_at helpers pair a location or line with
 * each rule's short message.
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

// kLocalMessage is the short message for a local install; kLocalGribe and kGlobalGribe are the
// explanations for local and global installs.
constexpr std::string_view kLocalMessage = "npm install used \u2014 consider npm ci for reproducible builds";
constexpr std::string_view kLocalGribe =
    "`npm install` in a Dockerfile: non-deterministic, slower than `npm ci`, and potentially installs different "
    "versions than your lockfile specifies. `npm ci` exists specifically for CI/CD and containers. Use it.";
constexpr std::string_view kGlobalGribe =
    "A global npm package without a version means this build installs whatever happens to be latest. Pin it with "
    "package@version.";

// Both DF031 bundles share the check, id and Info severity and differ only in explanation, so a
// table mixing local and global findings would fail its comparison.
const RuleUnderTest kDf031Local{check_df031, "DF031", Severity::Info, kLocalGribe};
const RuleUnderTest kDf031Global{check_df031, "DF031", Severity::Info, kGlobalGribe};
const RuleUnderTest kDf055{check_df055, "DF055", Severity::Info,
                           "yarn install without cleaning the cache. Yarn dutifully stores downloaded packages in a "
                           "cache that you are now shipping to production. Add `&& yarn cache clean` after install."};
const RuleUnderTest kDf053{check_df053, "DF053", Severity::Warning,
                           "gem install with no version. RubyGems will grab whatever's latest today. Next week it "
                           "grabs something else. Your builds are a dice roll. Use gem install name:version."};

// Local findings reuse kLocalMessage; global ones use a literal message written out here.
ExpectedFinding local_at(Location location) { return {location, std::string(kLocalMessage)}; }
ExpectedFinding global_at(Location location) { return {location, "npm global install without version pinning"}; }

// Findings cover the "npm" word, columns 5 to 8 after "RUN ". npm ci, npm i, --production and
// --omit=dev give no finding. -gx is not -g, so that install stays local. When npm install is only
// echoed, the finding covers the whole 20-character instruction, columns 1 to 21.
TEST(DF031, LocalInstalls) {
    const FindingCase cases[] = {
        {{"FROM node:20", "RUN npm install"}, {local_at({2, 5, 2, 8})}},
        {{"FROM node:20", "RUN npm ci"}, {}},
        {{"FROM node:20", "RUN npm install --production"}, {}},
        {{"FROM node:20", "RUN npm install --omit=dev"}, {}},
        {{"FROM node:20", "RUN cd app && npm install"}, {local_at({2, 15, 2, 18})}},
        // The word boundary falls before the hyphen.
        {{"FROM node:20", "RUN npm install-test"}, {local_at({2, 5, 2, 8})}},
        {{"FROM node:20", "RUN npm  install --save-dev x"}, {local_at({2, 5, 2, 8})}},
        {{"FROM node:20", "RUN npm i"}, {}},
        {{"FROM node:20", "RUN npm install -gx typescript"}, {local_at({2, 5, 2, 8})}},
        // Not at a command position: the whole instruction.
        {{"FROM node:20", "RUN echo npm install"}, {local_at({2, 1, 2, 21})}},
        {{"RUN npm install", "RUN npm install"}, {local_at({1, 5, 1, 8}), local_at({2, 5, 2, 8})}},
    };
    // Runs the local cases with the local explanation.
    expect_finding_cases(kDf031Local, cases);
}

// A version after @ exempts a global install, and so does the scoped name @angular/cli. "npm i -g"
// is not reported. In the apt-get case, "RUN apt-get install -y nodejs && " takes 33 columns, so
// npm spans 34 to 37. "npm install -g" with no package gives nothing.
TEST(DF031, GlobalInstalls) {
    const FindingCase cases[] = {
        {{"FROM node:20", "RUN npm install -g typescript"}, {global_at({2, 5, 2, 8})}},
        {{"FROM node:20", "RUN npm install -g typescript@5"}, {}},
        {{"FROM node:20", "RUN npm install --global @angular/cli"}, {}},
        {{"FROM node:20", "RUN npm install -g --unsafe-perm typescript@5 eslint@9"}, {}},
        {{"FROM node:20", "RUN npm i -g typescript"}, {}},
        // The first word "install" may belong to another command.
        {{"FROM node:20", "RUN apt-get install -y nodejs && npm install -g yarn@1"}, {global_at({2, 34, 2, 37})}},
        // A -g word anywhere in the RUN makes the install global; "--production" no longer matters.
        {{"FROM node:20", "RUN npm install --production && git config -g x"}, {global_at({2, 5, 2, 8})}},
        // No word is exactly "install".
        {{"FROM node:20", "RUN npm install-g -g x"}, {}},
        {{"FROM node:20", "RUN npm install -g"}, {}},
    };
    // Runs the global cases with the global explanation.
    expect_finding_cases(kDf031Global, cases);
}

ExpectedFinding yarn_at(std::uint64_t line) {
    return {line_only(line), "yarn install without yarn cache clean \u2014 yarn cache is left in the image"};
}

// Both yarn install and yarn add are reported. A cache-type mount at the default cache path or at
// /home/node/.cache exempts the install, but a bind mount does not. YARN_CACHE_FOLDER exempts it
// only when set in the RUN to a path inside a cache mount's target. /cache/yy is not inside
// /cache/y, and /tmp/yc has no mount. A builder stage whose files are copied with a path gives no
// finding, and neither does a RUN before any FROM.
TEST(DF055, YarnCacheLeftInAnImage) {
    const FindingCase cases[] = {
        {{"FROM node:20", "RUN yarn install"}, {yarn_at(2)}},
        {{"FROM node:20", "RUN yarn add left-pad"}, {yarn_at(2)}},
        {{"FROM node:20", "RUN yarn install && yarn cache clean"}, {}},
        {{"FROM node:20", "RUN --mount=type=cache,target=/usr/local/share/.cache/yarn yarn install"}, {}},
        {{"FROM node:20", "RUN --mount=type=cache,target=/home/node/.cache yarn install"}, {}},
        {{"FROM node:20", "RUN --mount=type=bind,target=/usr/local/share/.cache/yarn yarn install"}, {yarn_at(2)}},
        // A cache folder set in the RUN, under a cache mount.
        {{"FROM node:20", "RUN --mount=type=cache,target=/cache/y YARN_CACHE_FOLDER=/cache/y/store yarn install"}, {}},
        {{"FROM node:20", "RUN --mount=type=cache,target=/cache/y export YARN_CACHE_FOLDER=\"/cache/y\"; yarn install"},
         {}},
        {{"FROM node:20", "RUN --mount=type=cache,target=/cache/y export YARN_CACHE_FOLDER=/cache/y; yarn install"},
         {}},
        {{"FROM node:20", "RUN --mount=type=cache,target=/cache/y YARN_CACHE_FOLDER=/cache/yy yarn install"},
         {yarn_at(2)}},
        {{"FROM node:20", "RUN YARN_CACHE_FOLDER=/tmp/yc yarn install"}, {yarn_at(2)}},
        // A later cleanup leaves the install layer as it was.
        {{"FROM node:20", "RUN yarn install", "RUN yarn cache clean"}, {yarn_at(2)}},
        {{"FROM node:20 AS builder", "RUN yarn install", "FROM nginx", "COPY --from=builder /app/dist /app"}, {}},
        {{"RUN yarn install", "FROM node:20"}, {}},
    };
    expect_finding_cases(kDf055, cases);
}

// Every DF053 expectation is a line-only finding with this message.
ExpectedFinding gem_at(std::uint64_t line) {
    return {line_only(line), "gem install without version pinning \u2014 use gem install <gem>:<version>"};
}

// -v and --version followed by a separate value pin the gem, but -v=7.1.0 does not. "gem update"
// is not reported. Each RUN with an unpinned install gets its own finding.
TEST(DF053, GemInstallWithoutVersion) {
    const FindingCase cases[] = {
        {{"FROM ruby", "RUN gem install rails"}, {gem_at(2)}},
        {{"FROM ruby", "RUN gem install rails -v 7.1.0"}, {}},
        {{"FROM ruby", "RUN gem install rails --version 7.1.0"}, {}},
        {{"FROM ruby", "RUN gem install rails:7.1.0"}, {}},
        // Any colon counts as a version.
        {{"FROM ruby", "RUN gem install rails && echo a:b"}, {}},
        {{"FROM ruby", "RUN gem install rails -v=7.1.0"}, {gem_at(2)}},
        {{"FROM ruby", "RUN gem update --system"}, {}},
        {{"RUN gem install bundler", "RUN gem install rake"}, {gem_at(1), gem_at(2)}},
    };
    expect_finding_cases(kDf053, cases);
}

}  // namespace
}  // namespace kilnar
