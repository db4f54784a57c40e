// Script execution offsets: the single pass against the two execution
// patterns on generated scripts, and the file-name set it searches for.
#include "rules/analysis/script_execution.hpp"

#include <gtest/gtest.h>

#include <random>

#include "support/regex.hpp"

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
    const std::vector<std::string> starts_ = {"", ";", "; ", "&&", " && ", "|", "\n", "\n  ", "RUN ", "\nrun ",
                                              "\n\n RUN\t", " ", "x;", "\u00A0;\u2003", ";\n\n"};
    const std::vector<std::string> prefixes_ = {"sudo ", "sudo -E -u x ", "env A=1 ", "/usr/bin/env -i B=2 ",
                                                "\u017Fudo ", "sudo env ", "sudo\n"};
    const std::vector<std::string> heads_ = {"sh ", "bash\t", "/bin/sh ", "python3.11 ", "php8 ", "$PYTHON ",
                                             "${PYTHON_EXECUTABLE} ", "ruby ", "node ", "\u017Fh ", "zsh\n", "",
                                             "", "", "shx ", "\"", "'"};
    const std::vector<std::string> options_ = {"-x ", "-c ", "-eo;sh ", "- ", "-'q' ", "--rm=1 "};
    const std::vector<std::string> paths_ = {"", "", "./", "/tmp/", "\"/opt/", "'", "https://h/", "a;b/",
                                             "x.sh/", "-x/", "\"./"};
    const std::vector<std::string> names_ = {"x.sh", "X.SH", "\u212A.sh", "k.sh", "i.sh", "x", "a", "é",
                                             "i.sh.orig", "-x", "sh", ""};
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
