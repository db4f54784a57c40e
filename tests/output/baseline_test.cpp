// The baseline file: the writer's exact bytes, the lenient reader and every
// error it reports.
#include "output/baseline.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/temp_dir.hpp"
#include "support/files.hpp"

namespace kilnar {
namespace {

namespace fs = std::filesystem;

// Rendered fingerprints: "sha256:" followed by 64 hex digits.
const std::string kA = "sha256:" + std::string(64, 'a');
const std::string kB = "sha256:" + std::string(64, 'b');

// Every read in these tests is expected to succeed.
std::string read_file(const fs::path& path) { return read_file_bytes(path).value(); }

TEST(BaselineWriter, SortsAndDeduplicatesIntoTheFixedLayout) {
    // The writer emits schema version 3. An empty list stays on one line.
    EXPECT_EQ(render_baseline({}), "{\n  \"schema_version\": 3,\n  \"fingerprints\": []\n}\n");
    // The input order kB, kA comes out sorted.
    EXPECT_EQ(render_baseline({kB, kA}),
              "{\n  \"schema_version\": 3,\n  \"fingerprints\": [\n    \"" + kA + "\",\n    \"" + kB + "\"\n  ]\n}\n");

    // The reports' fingerprints, each once; the order of targets does not
    // matter.
    const std::vector<Finding> one{{"DF001", "m", "g", 1, 1, 1, 5, Severity::Info},
                                   {"DF001", "m", "g", 2, 1, 2, 5, Severity::Info}};
    const std::vector<Finding> two{{"DF002", "n", "g", 2, 1, 2, 3, Severity::Warning}};
    Sha256Digest a{};
    Sha256Digest b{};
    a.fill(0xaa);  // kA
    b.fill(0xbb);  // kB
    // Digests arrive out of order within one report, and a appears in both reports, to test
    // sorting and removal of duplicates.
    const std::vector<Sha256Digest> one_prints{b, a};
    const std::vector<Sha256Digest> two_prints{a};
    testing::TempDir dir;
    ASSERT_TRUE(write_baseline(
        dir / "a.json", std::vector<ReportView>{{"Dockerfile", one, one_prints}, {"b/Dockerfile", two, two_prints}}));
    // The same reports in reverse order must give identical bytes.
    ASSERT_TRUE(write_baseline(
        dir / "b.json", std::vector<ReportView>{{"b/Dockerfile", two, two_prints}, {"Dockerfile", one, one_prints}}));
    const std::string written = read_file(dir / "a.json");
    EXPECT_EQ(written, read_file(dir / "b.json"));
    EXPECT_EQ(written, render_baseline({kA, kB}));
    // Reads the version 3 file back to the same set.
    EXPECT_EQ(load_baseline(dir / "a.json").value(), (BaselineSet{kA, kB}));
}

// The document parser accepts schema version 2 here. The version is checked by load_baseline, not
// by parse_baseline_document.
TEST(BaselineReader, AcceptsTheLenientForms) {
    struct Case {
        const char* name;
        std::string text;
        BaselineSet fingerprints;
    };
    // Other forms accepted: a two-element array [version, fingerprints], unknown keys holding any
    // JSON value, and fingerprint strings taken as is.
    const std::vector<Case> cases{
        {"keys in either order", "{\"fingerprints\":[\"" + kB + "\"],\"schema_version\":2}", {kB}},
        {"other keys ignored",
         "{\"schema_version\": 2, \"note\": {\"x\": [1, 2.5e3, null, true, \"\\u00e9\"]},"
         " \"fingerprints\": []}",
         {}},
        {"duplicates collapse", "{\"schema_version\": 2, \"fingerprints\": [\"" + kA + "\", \"" + kA + "\"]}", {kA}},
        {"strings are not checked",
         "{\"schema_version\": 2, \"fingerprints\": [\"SHA256:AB\", \"\"]}",
         {"SHA256:AB", ""}},
        {"array form", "[2, [\"" + kA + "\"]]", {kA}},
        {"white space anywhere", " \r\n\t{ \"schema_version\" :\n2 , \"fingerprints\" : [ ] }\n\n", {}},
    };
    for (const Case& c : cases) {
        auto document = parse_baseline_document(c.text);
        ASSERT_TRUE(document.ok()) << c.name << ": " << document.error().message();
        EXPECT_EQ(document->schema_version, 2u) << c.name;
        EXPECT_EQ(document->fingerprints, c.fingerprints) << c.name;
    }
}

// Positions are counted as in this example. In {"schema_version": 2} the closing brace is
// character 21, which is where the missing field is reported. The version must fit in 32 bits, so
// 4294967296 is rejected.
TEST(BaselineReader, ReportsEveryProblemWithItsPosition) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"not json", "expected ident at line 1 column 2"},
        {"# baseline", "expected value at line 1 column 1"},
        {"{\"schema_version\": 2}", "missing field `fingerprints` at line 1 column 21"},
        {"{\n  \"fingerprints\": []\n}", "missing field `schema_version` at line 3 column 1"},
        {"{\"schema_version\": \"2\", \"fingerprints\": []}",
         "invalid type: string \"2\", expected a 32-bit unsigned integer at line 1 column 22"},
        {"{\"schema_version\": 2.0, \"fingerprints\": []}",
         "invalid type: floating point `2.0`, expected a 32-bit unsigned integer at line 1 column 22"},
        {"{\"schema_version\": -2, \"fingerprints\": []}",
         "invalid value: integer `-2`, expected a 32-bit unsigned integer at line 1 column 21"},
        {"{\"schema_version\": 4294967296, \"fingerprints\": []}",
         "invalid value: integer `4294967296`, expected a 32-bit unsigned integer at line 1 column 29"},
        {"{\"schema_version\": null, \"fingerprints\": []}",
         "invalid type: null, expected a 32-bit unsigned integer at line 1 column 23"},
        {"{\"schema_version\": 2, \"schema_version\": 2, \"fingerprints\": []}",
         "duplicate field `schema_version` at line 1 column 40"},
        {"{\"schema_version\": 2, \"fingerprints\": [], \"fingerprints\": []}",
         "duplicate field `fingerprints` at line 1 column 58"},
        {"{\"schema_version\": 2, \"fingerprints\": \"sha256:x\"}",
         "invalid type: string \"sha256:x\", expected a sequence at line 1 column 48"},
        {"{\"schema_version\": 2, \"fingerprints\": [1]}",
         "invalid type: integer `1`, expected a string at line 1 column 40"},
        {"{\"schema_version\": 2, \"fingerprints\": [],}", "trailing comma at line 1 column 42"},
        {"{\"schema_version\": 2, \"fingerprints\": []", "EOF while parsing an object at line 1 column 40"},
        {"{\"schema_version\": 2, \"fingerprints\": []} x", "trailing characters at line 1 column 43"},
        {"{schema_version: 2}", "key must be a string at line 1 column 2"},
        {"[2]", "invalid length 1, expected an array of two elements at line 1 column 3"},
        {"[2, [], 3]", "invalid length 3, expected an array of two elements at line 1 column 10"},
        {"\"baseline\"", "invalid type: string \"baseline\", expected a baseline object at line 1 column 10"},
    };
    for (const Case& c : cases) {
        auto document = parse_baseline_document(c.text);
        ASSERT_FALSE(document.ok()) << c.text;
        EXPECT_EQ(document.error().message(), c.error) << c.text;
    }
}

// 100000 nested arrays inside an ignored key. The parser must stop with a recursion-limit error
// rather than exhaust the stack.
TEST(BaselineReader, DeepNestingInAnIgnoredKeyIsAnErrorNotACrash) {
    const std::string deep = "{\"x\": " + std::string(100000, '[') + std::string(100000, ']') +
                             ", \"schema_version\": 2, \"fingerprints\": []}";
    auto document = parse_baseline_document(deep);
    ASSERT_FALSE(document.ok());
    EXPECT_TRUE(document.error().message().starts_with("recursion limit exceeded at line 1"))
        << document.error().message();
}

// Errors quote the path as passed, so the test runs from the temporary directory.
TEST(LoadBaseline, WrapsEachErrorWithThePathAsWritten) {
    testing::TempDir dir;
    dir.write("v1.json", "{\"schema_version\": 1, \"fingerprints\": []}");
    dir.write("v2.json", "{\"schema_version\": 2, \"fingerprints\": []}");
    dir.write("bad.json", "{\"schema_version\": 2}");
    // These bytes are not valid UTF-8, so loading fails at the read, not at the JSON parse.
    dir.write("binary.json", "\xe9t\xe9");
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.path());
    auto v1 = load_baseline("v1.json");
    auto v2 = load_baseline("v2.json");
    auto bad = load_baseline("bad.json");
    auto missing = load_baseline("missing.json");
    auto binary = load_baseline("./binary.json");
    // The working directory is restored before any ASSERT, which could return early and leave it
    // changed.
    fs::current_path(cwd);

    // Only version 3 loads. Version 1 is rejected as unsupported, and version 2 gets its own
    // message pointing to --write-baseline.
    ASSERT_FALSE(v1.ok());
    EXPECT_EQ(v1.error(), Error("Baseline 'v1.json' uses unsupported schema version 1"));
    // Its fingerprints can no longer match: the message says how to move on.
    ASSERT_FALSE(v2.ok());
    EXPECT_EQ(v2.error(), Error("Baseline 'v2.json' uses schema version 2, whose fingerprints this kilnar no longer "
                                "computes; rewrite it with --write-baseline"));
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(),
              Error("Baseline 'bad.json' is not valid JSON", {"missing field `fingerprints` at line 1 column 21"}));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), Error("Failed to read baseline 'missing.json'", {"No such file or directory"}));
    ASSERT_FALSE(binary.ok());
    EXPECT_EQ(binary.error(), Error("Failed to read baseline './binary.json'", {"stream did not contain valid UTF-8"}));
}

TEST(WriteBaseline, NamesThePathInItsError) {
    testing::TempDir dir;
    // Missing parent directories are not created, and the OS message is kept as the cause.
    const Status status = write_baseline(dir / "no/such/b.json", {});
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), Error("Failed to write baseline '" + (dir / "no/such/b.json").string() + "'",
                                    {"No such file or directory"}));
}

TEST(WriteBaseline, ReplacesOnlyAnAbsentPathOrABaselineFile) {
    testing::TempDir dir;
    const std::string written = render_baseline({kA});
    const std::string dockerfile = "FROM debian:12\nRUN apt-get install curl\n";
    struct Case {
        const char* name;
        std::string old;  // empty: no file at all
        bool replaced;
    };
    const Case cases[] = {
        {"absent.json", "", true},
        {"empty.json", "\n", true},
        {"current.json", render_baseline({kB}), true},
        {"array-form.json", "[2, []]", true},
        // Another version, or a later layout, is still somebody's baseline.
        {"version-1.json", "{\"schema_version\": 1, \"fingerprints\": []}", true},
        {"later.json", "{\"schema_version\": 3, \"fingerprints\": {\"a\": 1}, \"tool\": \"x\"}", true},
        // A slip of the user: data that must survive.
        {"Dockerfile", dockerfile, false},
        {"settings.json", "{\"schema_version\": 2}", false},
        {"binary",
         std::string("\x7f"
                     "ELF\0\xff",
                     6),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty old value means no file is created before the write.
        if (!c.old.empty()) dir.write(c.name, c.old);
        const Status status = write_baseline_fingerprints(dir / c.name, {kA});
        if (c.replaced) {
            EXPECT_TRUE(status.ok()) << status.error().chain_text();
            EXPECT_EQ(read_file(dir / c.name), written);
        } else {
            const std::string shown = (dir / c.name).string();
            EXPECT_EQ(status.error(),
                      Error("Failed to write baseline '" + shown + "'",
                            {"'" + shown + "' exists and is not a baseline file; it was left unchanged"}));
            EXPECT_EQ(read_file(dir / c.name), c.old);
        }
    }
    // A committed link is never written through, whatever it names.
    fs::create_symlink("current.json", dir / "link.json");
    const std::string shown = (dir / "link.json").string();
    EXPECT_EQ(write_baseline_fingerprints(dir / "link.json", {kB}).error(),
              Error("Failed to write baseline '" + shown + "'",
                    {"'" + shown + "' is a symbolic link; it was left unchanged"}));
    EXPECT_TRUE(fs::is_symlink(dir / "link.json"));
    // current.json still holds the kA baseline written in the loop.
    EXPECT_EQ(read_file(dir / "current.json"), written);
}

TEST(WriteBaseline, RefusesAFifoAndADirectoryAndReadsAFifoWithoutWaiting) {
    testing::TempDir dir;
    const fs::path fifo = dir / "baseline.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // With no reader at the other end, a write or read that opened it would
    // block forever.
    EXPECT_EQ(write_baseline_fingerprints(fifo, {kA}).error().causes(),
              std::vector<std::string>{"'" + fifo.string() + "' is not a regular file; it was left unchanged"});
    EXPECT_EQ(load_baseline(fifo).error().causes(),
              std::vector<std::string>{"'" + fifo.string() + "' is not a regular file; it is not read"});
    struct stat info {};
    // lstat confirms the FIFO was not replaced.
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    // A directory is refused with the same not-a-regular-file cause.
    EXPECT_EQ(write_baseline_fingerprints(dir.path(), {kA}).error().causes(),
              std::vector<std::string>{"'" + dir.path().string() + "' is not a regular file; it was left unchanged"});
    // Nothing else was made beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace kilnar
