// Every fast path the program declares (FastPathPair) against the plain form
// it stands for: on the RUN scripts of the corpus, and on texts drawn from
// each pair's own words mixed with separators, quotes, escapes and
// characters outside ASCII.
#include "fast/fast_path.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/corpus.hpp"
#include "common/random_text.hpp"
#include "parser/parser.hpp"
#include "rules/analysis/run_script.hpp"

namespace kilnar {
namespace {

// Follows the chain from FastPathPair::first() through next() until nullptr, then sorts by name.
// The parameterised tests therefore run in one stable order, whatever order the chain holds.
std::vector<const FastPathPair*> all_pairs() {
    std::vector<const FastPathPair*> pairs;
    // A pair reachable twice in the chain would show up below as a duplicate name.
    for (const FastPathPair* pair = FastPathPair::first(); pair != nullptr; pair = pair->next()) pairs.push_back(pair);
    std::sort(pairs.begin(), pairs.end(), [](auto* a, auto* b) { return a->name() < b->name(); });
    return pairs;
}

// Pieces every pair's texts draw from: white space (also outside ASCII),
// separators, command positions, quotes and escapes, letters that fold to
// ASCII ones ("\u017F" to "s", "\u212A" to "k") and one that does not.
const std::vector<std::string> kCommonPieces = {
    " ", "\t",     "\n",     "\v",     "\r",     ";",      "&",      "&&",    "|",     "||",  "(",
    ")", "!",      "'",      "\"",     "\\",     "\\\n",   "$(",     "#",     "=(",    "=",   "-",
    "x", "\u00A0", "\u3000", "\u0085", "\u00E9", "\u017F", "\u212A", "then ", "echo ", "RUN "};

// The fragments of command-like scripts that the execution pairs' earlier
// test built its scripts from.
const std::vector<std::string> kExecutionFragments = {"",
                                                      ";",
                                                      "; ",
                                                      "&&",
                                                      " && ",
                                                      "|",
                                                      "\n",
                                                      "\n  ",
                                                      "RUN ",
                                                      "\nrun ",
                                                      "\n\n RUN\t",
                                                      "x;",
                                                      "\u00A0;\u2003",
                                                      ";\n\n",
                                                      "sudo ",
                                                      "sudo -E -u x ",
                                                      "env A=1 ",
                                                      "/usr/bin/env -i B=2 ",
                                                      "\u017Fudo ",
                                                      "sudo env ",
                                                      "sudo\n",
                                                      "sh ",
                                                      "bash\t",
                                                      "/bin/sh ",
                                                      "python3.11 ",
                                                      "php8 ",
                                                      "$PYTHON ",
                                                      "${PYTHON_EXECUTABLE} ",
                                                      "ruby ",
                                                      "node ",
                                                      "\u017Fh ",
                                                      "zsh\n",
                                                      "shx ",
                                                      "\"",
                                                      "'",
                                                      "-x ",
                                                      "-c ",
                                                      "-eo;sh ",
                                                      "- ",
                                                      "-'q' ",
                                                      "--rm=1 ",
                                                      "./",
                                                      "/tmp/",
                                                      "\"/opt/",
                                                      "https://h/",
                                                      "a;b/",
                                                      "x.sh/",
                                                      "-x/",
                                                      "\"./",
                                                      "x.sh",
                                                      "X.SH",
                                                      "\u212A.sh",
                                                      "k.sh",
                                                      "i.sh",
                                                      "a",
                                                      "\u00e9",
                                                      "i.sh.orig",
                                                      "-x",
                                                      "sh",
                                                      " ",
                                                      "\" ",
                                                      "'x",
                                                      "/y",
                                                      ".orig",
                                                      "\\",
                                                      "\u180E",
                                                      "://",
                                                      "RUN",
                                                      "-",
                                                      "/"};

// Pieces that one pair's earlier test of its own drew from, kept as that
// pair's extra inputs.
const std::map<std::string_view, std::vector<std::string>> kExtraPieces = {
    {"CommandSegmentRanges", {"a", "bc", ")"}},
    {"PlainNameExecutionScreen", kExecutionFragments},
    {"ScriptExecutionOffsets", kExecutionFragments},
    {"ScriptExecutionOffsetsOneName", kExecutionFragments},
    {"Df015Location", {"apt-get install ", "apt-get install ", "&& apt-get install ", "; apt install x "}},
    {"DownloaderOutputs", {"libcurl4 ", "curlx ", "\u017Fcurl ", "\u212A/curl ", "\u00e9curl ", "|", "; ", "&& "}},
    {"HighUidUseradd",
     {"useradd",
      "/usr/sbin/useradd",
      "-u",
      "--uid",
      "100000",
      "5",
      "-u100000",
      "--uid=100000",
      "--uid=1",
      "-l",
      "--no-log-init",
      ";",
      "&&",
      "||",
      "|",
      "app;",
      "x",
      "+100000",
      "-u+200000",
      "-lm"}},
    {"InvocationScreen", {"htop", "\u00e9", "-"}},
    {"MktempExemption",
     {"D=$(mktemp -d) && chmod 777 $D ", "E=\"$(mktemp -d)\"; chmod -R o+w \"$E\" ", "rm -rf $D ", "rm -r ${E} ",
      "DD=$(mktemp -d)", "D=$(mktemp)", "chmod -R o+w", "chmod 0777 x", "$DD", "$D\u00e9", "${E}x", "$DDD", "rm",
      "farm", "rm$D", "$", "${", "}", " "}},
    {"PipeLexer", {"a",    "b",     "cat",  "-o",       "+o",      "pipefail", "-x",   "|",   "|",   "&",
                   ";;",   " ",     "(",    "case ",    "head",    "A=1",      "=x",   "x#y", "if",  "pip freeze",
                   "grep", "ls -v", "tail", "$(uname ", "$(echo ", "\\)",      "\\$(", "')'", "set", "find"}},
    {"UnquotedPipePositions", {"a", "\\|"}},
    {"RemotePowerShellRanges",
     {"| ", "; ", "set -ex ", "invo\u212Ae-", "expre\u017F\u017Fion", "download\u017Ftring", "\u0130ex ", "\u0131ex "}},
    {"RemoteScriptPipelineRanges",
     {"||", "; ", "&& ", "\\\n  ", "nodejs ", "tee ", "\u017Fcurl ", "\u212A/scurl ", "wGeT ", "libcurl4 ", "curlx",
      "xwget", "\u00e9curl "}},
    {"PythonInstallMatches", {"\u0085", "'"}},
    {"QuotedTextCursor", {"pip install ", "\u00e9", "echo "}},
    {"SinglePipeScreen", {"a", "\\||", "\xC3||"}},
    {"ScriptInvokesCommand", {"curl ", "until", "xuntil ", "do", "PKGS=(\n", "\n)", "sudo ", "\\\n", "\r"}},
};

// Texts one pair's earlier test of its own checked, each with why.
const std::map<std::string_view, std::vector<std::string>> kExtraTexts = {
    {"PythonInstallMatches",
     {
         "python -m pip python -m pip; pip install x",  // no python word reaches an install
         "python a\n -m pip install b",                 // the white space before it may begin at the line feed
         "python a; -m pip install b",
         "x python3 -m pip install a python -m pip | uv pip install b && python3.11 -m pip install c",
         "python -m pip in\u017ftall a",  // the caseless install lets a long s through
         // Only the stretch from the separator before the first install to
         // the end of the last one is searched.
         "python -m pip x; a && python3 -m\n\n pip install b | PIP3\u00a0INSTALL c; pipx install d; pip list",
         "pip3install a; pip\u0085install b; pipx\vinstall c",
     }},
};

// Quotes a text through gtest's printer, which escapes unprintable characters, so a failing script
// with tabs, line feeds or other control characters stays readable in the message.
std::string shown(std::string_view text) { return ::testing::PrintToString(std::string(text)); }

// A pair's name is both its test-parameter name and its key in kExtraPieces and kExtraTexts. Two
// pairs sharing a name would collide when instantiated, and a key that names no pair would never
// be read.
TEST(FastPathPairs, EachPairHasOneName) {
    const std::vector<const FastPathPair*> pairs = all_pairs();
    // With no pairs, the parameterised suite below would get no tests at all.
    ASSERT_FALSE(pairs.empty());
    std::set<std::string_view> names;
    // insert's second member is false when the name was already in the set, which marks a
    // duplicate.
    for (const FastPathPair* pair : pairs) EXPECT_TRUE(names.insert(pair->name()).second) << pair->name();
    // A misspelt key is caught here, because the lookups in AgreesOnGeneratedTexts quietly skip
    // names they do not find.
    for (const auto& [name, pieces] : kExtraPieces) EXPECT_TRUE(names.contains(name)) << name << " has no pair";
    for (const auto& [name, texts] : kExtraTexts) EXPECT_TRUE(names.contains(name)) << name << " has no pair";
}

// The RUN scripts of the corpus, read once.
const std::vector<std::string>& corpus_run_scripts() {
    // A function-local static is built on the first call only, and C++ makes that happen once even
    // when several threads call. Every pair therefore reuses one read and parse of the corpus.
    static const std::vector<std::string> scripts = [] {
        std::vector<std::string> found;
        for (const std::filesystem::path& path : testing::corpus_files()) {
            for (const Instruction& instruction : parse_dockerfile_instructions(testing::read_file(path))) {
                // Only RUN instructions count, each taken as the script run_script_text builds for
                // it, in file and instruction order with duplicates kept.
                if (instruction.keyword == "RUN") found.push_back(run_script_text(instruction));
            }
        }
        return found;
    }();
    // The static lives until the program ends, so the returned reference stays valid for every
    // test.
    return scripts;
}

// One test per pair, so that the test shards share them out.
class FastPathPairTest : public ::testing::TestWithParam<const FastPathPair*> {};

TEST_P(FastPathPairTest, AgreesOnTheCorpusRunScripts) {
    // A checkout without the corpus directory skips rather than fails. A present corpus must yield
    // more than 100 scripts, so an empty or barely read corpus cannot pass just by having nothing
    // to compare.
    if (!std::filesystem::is_directory(testing::corpus_directory())) GTEST_SKIP() << "no corpus";
    const FastPathPair& pair = *GetParam();
    ASSERT_GT(corpus_run_scripts().size(), 100u);
    for (const std::string& script : corpus_run_scripts()) {
        // ASSERT stops at the first disagreeing script, so a broken pair reports one example
        // rather than thousands.
        ASSERT_TRUE(pair.compare(script).agrees) << pair.name() << " differs on the corpus script " << shown(script);
    }
}

// The pieces are the pair's own words, then kCommonPieces, then any kExtraPieces under its name.
// Its kExtraTexts are checked before any random text.
TEST_P(FastPathPairTest, AgreesOnGeneratedTexts) {
    // The final check needs found above 400 (20000 / 50), so more than one text in fifty must
    // reach a match.
    constexpr int kRounds = 20000;
    const FastPathPair& pair = *GetParam();
    // pieces is a copy, so appending to it leaves the pair's own words untouched.
    std::vector<std::string> pieces = pair.words();
    pieces.insert(pieces.end(), kCommonPieces.begin(), kCommonPieces.end());
    // A pair without an entry in the map simply draws from its words and the common pieces.
    if (const auto extra = kExtraPieces.find(pair.name()); extra != kExtraPieces.end()) {
        pieces.insert(pieces.end(), extra->second.begin(), extra->second.end());
    }
    if (const auto extra = kExtraTexts.find(pair.name()); extra != kExtraTexts.end()) {
        // These fixed texts are checked first, so a failure on one of them is reported before any
        // random text.
        for (const std::string& text : extra->second) {
            ASSERT_TRUE(pair.compare(text).agrees) << pair.name() << " differs on " << shown(text);
        }
    }
    // A fixed seed gives the same texts on every run, so a reported failing text can be
    // reproduced. Every round draws from this one generator, so each text depends on all earlier
    // draws.
    std::mt19937 random(20261215);
    int found = 0;
    for (int round = 0; round < kRounds; ++round) {
        const std::string text = testing_util::random_text(random, pieces, 1, 20);
        // agrees must hold on every text. found, which says whether the plain form found
        // something, only feeds the count checked after the loop.
        const FastPathPair::Outcome outcome = pair.compare(text);
        ASSERT_TRUE(outcome.agrees) << pair.name() << " differs on " << shown(text);
        found += outcome.found ? 1 : 0;
    }
    // The texts reach what the plain form looks for, not only misses.
    EXPECT_GT(found, kRounds / 50) << pair.name();
}

// Makes one test per pair, named by the pair's name. gtest accepts such a name only when it is
// unique and made of letters, digits and underscores; EachPairHasOneName checks that it is unique.
INSTANTIATE_TEST_SUITE_P(Declared, FastPathPairTest, ::testing::ValuesIn(all_pairs()),
                         [](const ::testing::TestParamInfo<const FastPathPair*>& info) {
                             // The name generator must return std::string, so the string_view name
                             // is copied.
                             return std::string(info.param->name());
                         });

}  // namespace
}  // namespace kilnar
