// Display paths and fingerprints: the identity of a finding across runs.
#include "output/fingerprint.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "common/temp_dir.hpp"
#include "../repository/repository_fixture.hpp"

namespace kilnar {
namespace {

namespace fs = std::filesystem;

Finding finding(std::string rule, std::uint64_t line, std::uint64_t column, std::uint64_t end_line,
                std::uint64_t end_column, std::string message, Severity severity = Severity::Warning,
                std::string gribe = "gribe") {
    return Finding{std::move(rule), std::move(message), std::move(gribe), line, column, end_line, end_column, severity};
}

TEST(DisplayPath, RelativePathsOnlyChangeTheirSeparators) {
    struct Case {
        const char* path;
        const char* display;
    };
    const Case cases[] = {
        {"<stdin>", "<stdin>"},
        {"Dockerfile", "Dockerfile"},
        {"sub\\Dockerfile", "sub/Dockerfile"},
        {"./Dockerfile", "./Dockerfile"},    // nothing is resolved
        {"../up/Dockerfile", "../up/Dockerfile"},
        {"a//b/", "a//b/"},                   // repeated and trailing slashes stay
        {"caf\u00e9/\U0001F433/Dockerfile", "caf\u00e9/\U0001F433/Dockerfile"},
        {"caf\xe9/Dockerfile", "caf\uFFFD/Dockerfile"},  // not UTF-8
    };
    for (const Case& c : cases) EXPECT_EQ(display_path(c.path), c.display) << c.path;
}

TEST(DisplayPath, AbsolutePathsBelowTheCurrentDirectoryBecomeRelative) {
    testing::TempDir dir;
    const fs::path repo = dir.mkdir("repo");
    dir.mkdir("repo2");
    testing::ScopedCurrentDir cwd(repo);
    const std::string root = dir.path().native();
    EXPECT_EQ(display_path(root + "/repo/app/Dockerfile"), "app/Dockerfile");
    EXPECT_EQ(display_path(root + "/repo//app/./Dockerfile"), "app/Dockerfile");
    EXPECT_EQ(display_path(root + "/repo"), "");
    // Only a shared text prefix: not below.
    EXPECT_EQ(display_path(root + "/repo2/Dockerfile"), root + "/repo2/Dockerfile");
    EXPECT_EQ(display_path("/elsewhere/a\\b/Dockerfile"), "/elsewhere/a/b/Dockerfile");
}

TEST(FindingFingerprint, HashesTheDocumentedPreimage) {
    // Known answers, computed independently of this code.
    EXPECT_EQ(finding_fingerprint("Dockerfile", finding("DF001", 3, 1, 3, 20, "  two \t words\n")),
              "sha256:5f9d6f0b630063543d41dca8fe2a9b1ea8afa068d4cb1c74c73d17cae766aab8");
    // An empty message leaves the preimage ending with the NUL before it.
    EXPECT_EQ(finding_fingerprint("<stdin>", finding("SC2086", 0, 0, 0, 0, "")),
              "sha256:c2b4adbaa33958e6650543d8e0734d7a9733447137db17cc8c5f4b64455dd650");
    EXPECT_EQ(finding_fingerprint("sub\\Dockerfile", finding("DF014", 5, 1, 5, 12, "Use WORKDIR")),
              "sha256:d0563071840bfb0c9b464838c55db4c4bb07b4442d1aa4f1a390d81fc82bea10");
}

TEST(FindingFingerprint, IgnoresSeverityGribeAndWhiteSpaceButNothingElse) {
    const Finding base = finding("DF010", 4, 3, 4, 9, "Pin the version");
    const std::string expected = finding_fingerprint("Dockerfile", base);
    const Finding same[] = {
        finding("DF010", 4, 3, 4, 9, "Pin the version", Severity::Error),
        finding("DF010", 4, 3, 4, 9, "Pin the version", Severity::Warning, "another gribe"),
        finding("DF010", 4, 3, 4, 9, "\tPin  the\u00a0version\u3000"),
        finding("DF010", 4, 3, 4, 9, "Pin\u2028the\u0085version"),
    };
    for (const Finding& f : same) EXPECT_EQ(finding_fingerprint("Dockerfile", f), expected) << f.message;
    const Finding other[] = {
        finding("DF011", 4, 3, 4, 9, "Pin the version"),
        finding("DF010", 5, 3, 4, 9, "Pin the version"),
        finding("DF010", 4, 4, 4, 9, "Pin the version"),
        finding("DF010", 4, 3, 0, 9, "Pin the version"),
        finding("DF010", 4, 3, 4, 0, "Pin the version"),
        finding("DF010", 4, 3, 4, 9, "Pin the versions"),
        finding("DF010", 4, 3, 4, 9, "Pin theversion"),
        // A zero-width space is not white space.
        finding("DF010", 4, 3, 4, 9, "Pin the\u200bversion"),
    };
    for (const Finding& f : other) EXPECT_NE(finding_fingerprint("Dockerfile", f), expected) << f.message;
    EXPECT_NE(finding_fingerprint("api/Dockerfile", base), expected);
    // "Dockerfile" and "./Dockerfile" are different display paths.
    EXPECT_NE(finding_fingerprint("./Dockerfile", base), expected);
}

TEST(FindingFingerprint, AnAbsoluteNameDependsOnTheCurrentDirectory) {
    testing::TempDir dir;
    const fs::path app = dir.mkdir("repo/app");
    const std::string file = (app / "Dockerfile").native();
    const Finding f = finding("DF001", 1, 1, 1, 5, "m");
    std::string from_repo, from_app;
    {
        testing::ScopedCurrentDir cwd(dir / "repo");
        from_repo = finding_fingerprint(file, f);
        EXPECT_EQ(from_repo, finding_fingerprint("app/Dockerfile", f));
    }
    {
        testing::ScopedCurrentDir cwd(app);
        from_app = finding_fingerprint(file, f);
        EXPECT_EQ(from_app, finding_fingerprint("Dockerfile", f));
    }
    EXPECT_NE(from_repo, from_app);
    for (const std::string& fingerprint : {from_repo, from_app}) {
        EXPECT_EQ(fingerprint.size(), 71u);
        EXPECT_TRUE(fingerprint.starts_with("sha256:"));
        EXPECT_TRUE(std::none_of(fingerprint.begin(), fingerprint.end(), [](char c) { return std::isupper(c); }));
    }
}

}  // namespace
}  // namespace kilnar
