// Script execution offsets: the single pass against the two execution
// patterns on generated scripts, and the file-name set it searches for.
#include "rules/analysis/script_execution.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "common/corpus.hpp"
#include "rules/analysis/download_scan.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace kilnar {
namespace {

// The single pass over a script must answer exactly as searching each name
// with the two execution patterns does.
class ReferenceExecution {
public:
    explicit ReferenceExecution(std::string_view name)
        : interpreter_(
              R"re((?im)(?:^\s*RUN\s+|[;&|]\s*|\n\s*)(?:sudo(?:\s+-\S+)*\s+)?(?:(?:/usr/bin/)?env(?:\s+(?:-\S+|[A-Za-z_][A-Za-z0-9_]*=\S+))*\s+)?(?:(?:/[^\s]*/)?(?:ba|a|z|fi)?sh|(?:/[^\s]*/)?python(?:[0-9]+(?:\.[0-9]+)?)?|(?:/[^\s]*/)?php(?:[0-9]+(?:\.[0-9]+)?)?|(?:/[^\s]*/)?(?:node|perl|ruby)|\$\{?(?:PYTHON|PYTHON_BIN|PYTHON_EXECUTABLE)\}?)(?:\s+-\S+)*\s+["']?(?:[^\s"']*/)?)re" +
              regex_escape(name) + R"re(["']?)re"),
          direct_(R"re((?im)(?:^\s*RUN\s+|[;&|]\s*|\n\s*)["']?(?:\./|[^\s"']*/))re" + regex_escape(name) +
                  R"re(["']?(?:\s|$))re") {}

    std::optional<std::size_t> offset(std::string_view text) const {
        if (const auto found = interpreter_.find(text)) return found->start;
        for (const RegexMatch& match : direct_.find_all(text)) {
            if (match.text.find("://") == std::string_view::npos) return match.start;
        }
        return std::nullopt;
    }

private:
    Regex interpreter_;
    Regex direct_;
};

// Scripts built of command-like fragments with noise between them.
class ScriptGenerator {
public:
    std::string next() {
        std::string text;
        for (int i = pick(1, 4); i > 0; --i) {
            text += one_of(starts_);
            if (chance(4)) text += one_of(prefixes_);
            text += one_of(heads_);
            for (int options = pick(0, 2); options > 0; --options) text += one_of(options_);
            text += one_of(paths_);
            text += one_of(names_);
            text += one_of(tails_);
            if (chance(3)) text += one_of(noise_);
        }
        return text;
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool chance(int one_in) { return pick(1, one_in) == 1; }
    const std::string& one_of(const std::vector<std::string>& list) {
        return list[static_cast<std::size_t>(pick(0, static_cast<int>(list.size()) - 1))];
    }

    std::mt19937 random_{20240611};
    const std::vector<std::string> starts_ = {"",     ";",    "; ",     "&&",         " && ", "|",  "\n",
                                              "\n  ", "RUN ", "\nrun ", "\n\n RUN\t", " ",    "x;", "\u00A0;\u2003",
                                              ";\n\n"};
    const std::vector<std::string> prefixes_ = {"sudo ",      "sudo -E -u x ", "env A=1 ", "/usr/bin/env -i B=2 ",
                                                "\u017Fudo ", "sudo env ",     "sudo\n"};
    const std::vector<std::string> heads_ = {
        "sh ",   "bash\t", "/bin/sh ", "python3.11 ", "php8 ", "$PYTHON ", "${PYTHON_EXECUTABLE} ",
        "ruby ", "node ",  "\u017Fh ", "zsh\n",       "",      "",         "",
        "shx ",  "\"",     "'"};
    const std::vector<std::string> options_ = {"-x ", "-c ", "-eo;sh ", "- ", "-'q' ", "--rm=1 "};
    const std::vector<std::string> paths_ = {"",           "",     "./",    "/tmp/", "\"/opt/", "'",
                                             "https://h/", "a;b/", "x.sh/", "-x/",   "\"./"};
    const std::vector<std::string> names_ = {"x.sh", "X.SH", "\u212A.sh", "k.sh", "i.sh", "x",
                                             "a",    "é",    "i.sh.orig", "-x",   "sh",   ""};
    const std::vector<std::string> tails_ = {"", " ", "\n", "'", "\" ", "'x", "/y", ".orig", "\\", "\u180E"};
    const std::vector<std::string> noise_ = {" ", "://", "\"", "'", "|", "\n", "RUN", "-", "x.sh", "/"};
};

TEST(ScriptExecutionOffsets, AgreesWithThePatternsOnGeneratedScripts) {
    const std::vector<std::string> names = {"x.sh", "k.sh", "i.sh", "x", "a", "sh", "X.Sh", "i.sh.orig", "-x", "é"};
    std::vector<ReferenceExecution> references;
    for (const std::string& name : names) references.emplace_back(name);
    FileNameSet set;
    for (const std::string& name : names) set.add(name);
    ScriptGenerator generator;
    int executions = 0;
    for (int round = 0; round < 2000; ++round) {
        const std::string text = generator.next();
        const auto offsets = script_execution_offsets(text, set);
        for (std::size_t i = 0; i < names.size(); ++i) {
            const auto found = offsets.find(FileNameSet::key_of(names[i]));
            const std::optional<std::size_t> offset =
                found == offsets.end() ? std::nullopt : std::optional<std::size_t>(found->second);
            ASSERT_EQ(offset, references[i].offset(text)) << "name " << names[i] << " in [" << text << "]";
            if (offset) ++executions;
        }
    }
    // The scripts are built to hold executions, not just to miss them.
    EXPECT_GT(executions, 2000);
}

// With a few names the pass runs only where a copy of a name may be
// executed: the screen must never hide an execution the patterns find.
void expect_screen_agrees(const std::string& text, const std::string& name, int& executions) {
    FileNameSet set;
    set.add(name);
    const auto offsets = script_execution_offsets(text, set);
    const auto found = offsets.find(FileNameSet::key_of(name));
    const std::optional<std::size_t> offset = found == offsets.end() ? std::nullopt
                                                                     : std::optional<std::size_t>(found->second);
    const std::optional<std::size_t> expected = ReferenceExecution(name).offset(text);
    ASSERT_EQ(offset, expected) << "name " << name << " in [" << text << "]";
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (expected) ++executions;
    if (expected && ascii) {
        ASSERT_TRUE(may_execute_plain_name(text, ascii_lower(name))) << "name " << name << " in [" << text << "]";
    }
}

TEST(ScriptExecutionOffsets, ScreenAgreesWithThePatternsOnGeneratedScripts) {
    ScriptGenerator generator;
    int executions = 0;
    for (int round = 0; round < 1500; ++round) {
        const std::string text = generator.next();
        for (const std::string name : {"x.sh", "k.sh", "i.sh.orig", "-x", "sh", "X.Sh"}) {
            expect_screen_agrees(text, name, executions);
        }
    }
    EXPECT_GT(executions, 500);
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
