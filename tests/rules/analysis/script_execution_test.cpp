// Script execution offsets: the screen against the two execution patterns
// with the names the corpus downloads, and the file-name set it searches for.
#include "rules/analysis/script_execution.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/corpus.hpp"
#include "rules/analysis/download_scan.hpp"
#include "support/text.hpp"

namespace kilnar {
namespace {

// With a few names the pass runs only where a copy of a name may be
// executed: the screen must never hide an execution the patterns find.
void expect_screen_agrees(const std::string& text, const std::string& name, int& executions) {
    FileNameSet set;
    set.add(name);
    const auto offsets = script_execution_offsets(text, set);
    const auto found = offsets.find(FileNameSet::key_of(name));
    const std::optional<std::size_t> offset = found == offsets.end() ? std::nullopt
                                                                     : std::optional<std::size_t>(found->second);
    const std::optional<std::size_t> expected = script_execution_offset_by_patterns(text, name);
    ASSERT_EQ(offset, expected) << "name " << name << " in [" << text << "]";
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (expected) ++executions;
    if (expected && ascii) {
        ASSERT_TRUE(may_execute_plain_name(text, ascii_lower(name))) << "name " << name << " in [" << text << "]";
    }
}

TEST(ScriptExecutionOffsets, ScreenAgreesWithThePatternsOnTheCorpus) {
    if (!std::filesystem::is_directory(testing::corpus_directory())) GTEST_SKIP() << "no corpus";
    int executions = 0;
    for (const std::filesystem::path& path : testing::corpus_files()) {
        const std::string text = testing::read_file(path);
        if (!contains(text, "wget") && !contains(text, "curl")) continue;
        for (const DownloadOutput& output : downloader_outputs(text)) {
            const std::string_view name = download_file_name(output.path);
            if (!name.empty()) expect_screen_agrees(text, std::string(name), executions);
        }
    }
    EXPECT_GT(executions, 0);
}

// Copies of the name that no execution shape can take are screened out.
TEST(ScriptExecutionOffsets, ScreenPassesOverUnpackedDownloads) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"wget -O x.tgz https://h/x.tgz && tar --directory /usr/src/python -xf x.tgz", false},
        {"wget https://h/x.tgz; mv x.tgz /opt/x.tgz.bak", false},
        {"wget https://h/x.sh && sudo -E sh x.sh", true},
        {"wget https://h/x.sh && env A=1 python3.11 -u ./x.sh", true},
        {"wget https://h/x.sh && chmod +x x.sh && ./x.sh", true},
        {"wget https://h/x.sh\n  /tmp/x.sh", true},
        {"echo a;-q;sh -c x.sh", true},
    };
    for (const auto& [text, may] : cases) EXPECT_EQ(may_execute_plain_name(text, "x.sh"), may) << text;
}

TEST(FileNameSet, CountsNamesAndIgnoresEmptyOnes) {
    FileNameSet set;
    EXPECT_TRUE(set.empty());
    set.add("");
    EXPECT_TRUE(set.empty());
    set.add("X.sh");
    set.add("x.SH");
    set.add("ü.sh");
    EXPECT_EQ(FileNameSet::key_of("X.sh"), "x.sh");
    EXPECT_EQ(FileNameSet::key_of("Ü.sh"), "Ü.sh");
    set.remove("x.sh");
    EXPECT_EQ(script_execution_offsets("; sh x.sh", set).count("x.sh"), 1u);
    set.remove("X.SH");
    set.remove("ü.sh");
    EXPECT_TRUE(set.empty());
}

}  // namespace
}  // namespace kilnar
