// Display paths and fingerprints: the identity of a finding across runs,
// edits and machines.
#include "output/fingerprint.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "../repository/repository_fixture.hpp"
#include "common/temp_dir.hpp"

namespace kilnar {
namespace {

namespace fs = std::filesystem;

// Builds a Finding in which only the pieces a case varies are given. The rest take fixed values:
// column 1, end column 9, Warning and "gribe".
Finding finding(std::string rule, std::uint64_t line, std::uint64_t end_line, std::string message,
                Severity severity = Severity::Warning, std::string gribe = "gribe", std::uint64_t column = 1) {
    // The arguments are reordered into the aggregate's order: rule, message, gribe, line, column,
    // end line, end column, severity.
    return Finding{std::move(rule), std::move(message), std::move(gribe), line, column, end_line, 9, severity};
}

// The fingerprints of one file's findings, as the reports write them.
std::vector<std::string> fingerprints_of(std::string_view path, std::span<const Finding> findings,
                                         std::string_view text) {
    std::vector<std::string> texts;
    // finding_fingerprints yields one digest per finding, in input order, so texts[i] belongs to
    // findings[i]; the twin and numbering tests rely on that order.
    for (const Sha256Digest& digest : finding_fingerprints(path, findings, text)) {
        texts.push_back(fingerprint_text(digest));
    }
    return texts;
}

std::string fingerprint_of(std::string_view path, const Finding& f, std::string_view text) {
    // Wraps the finding in a one-element span, so it never has an equal finding before it in the
    // file.
    return fingerprints_of(path, std::span(&f, 1), text).at(0);
}

// A backslash is part of a file name on this platform, never a separator.
TEST(DisplayPath, RelativePathsStayAsGiven) {
    struct Case {
        const char* path;
        const char* display;
    };
    const Case cases[] = {
        {"<stdin>", "<stdin>"},
        {"Dockerfile", "Dockerfile"},
        {"back\\slash.Dockerfile", "back\\slash.Dockerfile"},
        {"./Dockerfile", "./Dockerfile"},  // nothing is resolved
        {"../up/Dockerfile", "../up/Dockerfile"},
        {"a//b/", "a//b/"},  // repeated and trailing slashes stay
        {"caf\u00e9/\U0001F433/Dockerfile", "caf\u00e9/\U0001F433/Dockerfile"},
        {"caf\xe9/Dockerfile", "caf\uFFFD/Dockerfile"},  // not UTF-8
    };
    // Streaming the input path makes a failing case name itself.
    for (const Case& c : cases) EXPECT_EQ(display_path(c.path), c.display) << c.path;
}

TEST(DisplayPath, AbsolutePathsBelowTheCurrentDirectoryBecomeRelative) {
    testing::TempDir dir;
    // repo2 sits beside repo, so a path that only shares the text prefix "repo" can be checked
    // against the current directory.
    const fs::path repo = dir.mkdir("repo");
    dir.mkdir("repo2");
    testing::ScopedCurrentDir cwd(repo);
    const std::string root = dir.path().native();
    // Below the current directory, the directory and the separator after it are cut from an
    // absolute path.
    EXPECT_EQ(display_path(root + "/repo/app/Dockerfile"), "app/Dockerfile");
    // Unlike relative paths, absolute ones are normalised before the comparison: the doubled slash
    // and the "." component vanish.
    EXPECT_EQ(display_path(root + "/repo//app/./Dockerfile"), "app/Dockerfile");
    // The current directory itself shows as the empty string.
    EXPECT_EQ(display_path(root + "/repo"), "");
    // Only a shared text prefix: not below.
    EXPECT_EQ(display_path(root + "/repo2/Dockerfile"), root + "/repo2/Dockerfile");
    // An absolute path outside the current directory is shown as given, with its backslash kept.
    EXPECT_EQ(display_path("/elsewhere/a\\b/Dockerfile"), "/elsewhere/a\\b/Dockerfile");
}

TEST(FindingFingerprints, HashTheDocumentedPreimage) {
    // Known answers, computed independently of this code.
    const std::string text = "FROM a\n  RUN x \t y  \r\n";
    // White space appears in both the message and the flagged line: leading blanks, an inner tab
    // and a trailing CR. The move and edit cases show that this kind of white space does not
    // count.
    EXPECT_EQ(fingerprint_of("services/Dockerfile", finding("DF001", 2, 2, "  two \t words\n"), text),
              "sha256:1ef88db3e4a44a3687fa54be08cea4329bd859fa64e7500e37913c4356beb11a");
    // A whole-file finding: an empty piece for its lines.
    EXPECT_EQ(fingerprint_of("<stdin>", finding("DF033", 0, 0, ""), text),
              "sha256:505338957123c05afa839893ceadd645adbe00696c5de0744849dc4709e71f20");
    // Two lines joined, the line number left out of the message, and the
    // second of two findings whose other pieces are equal.
    const std::vector<Finding> twins{finding("DF042", 2, 3, "alias defined on line 9"),
                                     finding("DF042", 2, 3, "alias  defined on line 1")};
    const std::vector<std::string> prints = fingerprints_of("Dockerfile", twins, "FROM a\nRUN a \\\n  && b\n");
    // Only the second twin is checked because it is the one numbered as a repeat.
    EXPECT_EQ(prints.at(1), "sha256:974c391031f8540b9b397e3c856f4c26e914bf9a5a07ecd9a3b646dbb4e01a2d");
    for (const std::string& fingerprint : prints) {
        // The length is 71: seven characters for "sha256:" plus 64 hex digits for a 32-byte
        // digest.
        EXPECT_EQ(fingerprint.size(), 71u);
        // The hex digits are lowercase.
        EXPECT_TRUE(std::none_of(fingerprint.begin(), fingerprint.end(), [](char c) { return std::isupper(c); }));
    }
}

TEST(FindingFingerprints, KeepWhatMovesAndChangeWhatIsEdited) {
    const std::string text = "FROM a\nRUN x\n";
    const Finding base = finding("DF010", 2, 2, "Pin the version");
    struct Case {
        const char* name;
        std::string path;
        std::string text;
        Finding other;
        bool same;
    };
    const Case cases[] = {
        {"moved down by a new line above", "Dockerfile", "# note\nFROM a\nRUN x\n",
         finding("DF010", 3, 3, "Pin the version"), true},
        {"moved up, other lines edited", "Dockerfile", "RUN x\nFROM b\n", finding("DF010", 1, 1, "Pin the version"),
         true},
        {"indented, another column", "Dockerfile", "FROM a\n   RUN\tx\n",
         finding("DF010", 2, 2, "Pin the version", Severity::Warning, "gribe", 4), true},
        {"severity and gribe", "Dockerfile", text, finding("DF010", 2, 2, "Pin the version", Severity::Error, "other"),
         true},
        {"message white space", "Dockerfile", text, finding("DF010", 2, 2, "\tPin  the\u00a0version\u3000"), true},
        {"flagged line edited", "Dockerfile", "FROM a\nRUN y\n", finding("DF010", 2, 2, "Pin the version"), false},
        {"another line covered", "Dockerfile", text, finding("DF010", 1, 1, "Pin the version"), false},
        {"covering one more line", "Dockerfile", "FROM a\nRUN x\nRUN x\n", finding("DF010", 2, 3, "Pin the version"),
         false},
        {"another rule", "Dockerfile", text, finding("DF011", 2, 2, "Pin the version"), false},
        {"another message", "Dockerfile", text, finding("DF010", 2, 2, "Pin the versions"), false},
        // A zero-width space is not white space.
        {"words joined", "Dockerfile", text, finding("DF010", 2, 2, "Pin the\u200bversion"), false},
        {"another file", "api/Dockerfile", text, base, false},
        {"standard input", "<stdin>", text, base, false},
        // About the whole file, not a line.
        {"whole file", "Dockerfile", text, finding("DF010", 0, 0, "Pin the version"), false},
    };
    // Every case is compared against this single print of base over the two-line text.
    const std::string expected = fingerprint_of("Dockerfile", base, text);
    for (const Case& c : cases) {
        // The test checks whether each print equals the expected one against the case's flag, so
        // one loop covers both what must stay and what must change.
        EXPECT_EQ(fingerprint_of(c.path, c.other, c.text) == expected, c.same) << c.name;
    }
}

TEST(FindingFingerprints, WholeFileFindingsAndStandardInputIgnoreTheText) {
    const Finding whole = finding("DF033", 0, 0, "No effective build-context ignore file for '.'");
    EXPECT_EQ(fingerprint_of("Dockerfile", whole, "FROM a\n"), fingerprint_of("Dockerfile", whole, "FROM b\nRUN c\n"));
    EXPECT_EQ(fingerprint_of("<stdin>", whole, ""), fingerprint_of("<stdin>", whole, "FROM a\n"));
    // The path still counts: the same whole-file finding prints differently for "<stdin>" and
    // "Dockerfile".
    EXPECT_NE(fingerprint_of("<stdin>", whole, ""), fingerprint_of("Dockerfile", whole, ""));
    // A line past the end of the text covers nothing, and differs from a
    // whole-file finding.
    EXPECT_NE(fingerprint_of("Dockerfile", finding("DF033", 7, 7, whole.message.str()), "FROM a\n"),
              fingerprint_of("Dockerfile", whole, "FROM a\n"));
}

TEST(FindingFingerprints, EqualFindingsInOneFileAreNumbered) {
    // Two identical flagged lines: two distinct fingerprints. A third one
    // added above keeps the first two and brings one new.
    const std::string two = "FROM a\nRUN x\nRUN x\n";
    const std::string three = "FROM a\nRUN x\nRUN x\nRUN x\n";
    const std::vector<Finding> before{finding("DF010", 2, 2, "m"), finding("DF010", 3, 3, "m")};
    const std::vector<Finding> after{finding("DF010", 2, 2, "m"), finding("DF010", 3, 3, "m"),
                                     finding("DF010", 4, 4, "m")};
    const std::vector<std::string> old_prints = fingerprints_of("Dockerfile", before, two);
    const std::vector<std::string> new_prints = fingerprints_of("Dockerfile", after, three);
    // Identical findings on identical lines still get distinct prints because each is numbered
    // among the equal ones before it.
    EXPECT_NE(old_prints[0], old_prints[1]);
    EXPECT_EQ(old_prints[0], new_prints[0]);
    EXPECT_EQ(old_prints[1], new_prints[1]);
    EXPECT_NE(new_prints[2], new_prints[0]);
    EXPECT_NE(new_prints[2], new_prints[1]);
    // Findings that differ in any piece count apart: each is the first of its kind.
    const std::vector<Finding> mixed{finding("DF010", 2, 2, "m"), finding("DF011", 3, 3, "m"),
                                     finding("DF010", 3, 3, "n"), finding("DF010", 3, 3, "m")};
    const std::vector<std::string> mixed_prints = fingerprints_of("Dockerfile", mixed, two);
    EXPECT_EQ(mixed_prints[0], old_prints[0]);
    EXPECT_EQ(mixed_prints[3], old_prints[1]);
}

TEST(FingerprintMessage, LeavesOutTheLineNumbersItQuotes) {
    struct Case {
        const char* message;
        const char* hashed;
    };
    const Case cases[] = {
        {"FROM alias 'a' is already defined on line 12", "FROM alias 'a' is already defined on line"},
        {"  already\tdefined on Line 3, see above ", "already defined on Line , see above"},
        {"line 4 column 7", "line column 7"},
        {"5 consecutive RUN instructions", "5 consecutive RUN instructions"},
        {"line x 3", "line x 3"},
        {"pipeline 3", "pipeline 3"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(fingerprint_message(c.message), c.hashed) << c.message;
}

}  // namespace
}  // namespace kilnar
