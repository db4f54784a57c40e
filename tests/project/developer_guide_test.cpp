// The developer guides cannot go stale silently: every path, identifier and
// make target that CONTRIBUTING.md and src/rules/analysis/README.md name in
// `code spans` exists in the tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/corpus.hpp"
#include "support/text.hpp"

namespace kilnar {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = KILNAR_SOURCE_DIR;

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// The inline code spans of a Markdown text, outside fenced and indented code
// blocks (which hold commands, not names).
std::vector<std::string> code_spans(std::string_view text) {
    std::vector<std::string> spans;
    bool fenced = false;
    for (std::string_view line : split(text, '\n')) {
        if (line.starts_with("```")) {
            fenced = !fenced;
            continue;
        }
        if (fenced || line.starts_with("    ")) continue;
        for (std::size_t open = line.find('`'); open != std::string_view::npos;) {
            const std::size_t close = line.find('`', open + 1);
            if (close == std::string_view::npos) break;
            spans.emplace_back(line.substr(open + 1, close - open - 1));
            open = line.find('`', close + 1);
        }
    }
    return spans;
}

// Every text file of the parts of the tree that names are looked up in, but
// Markdown files (the guides would find their own names) and this file
// (whose control names stale ones).
std::string tree_text() {
    std::string text;
    for (const char* top : {"src", "tests", "bench", "fuzz", "tools", "scripts", "cmake", ".ci"}) {
        for (auto it = fs::recursive_directory_iterator(kSourceDir / top); it != fs::recursive_directory_iterator();
             ++it) {
            if (it->is_directory() && it->path() == testing::test_data_directory()) it.disable_recursion_pending();
            if (!it->is_regular_file() || it->path().extension() == ".md") continue;
            if (it->path().filename() == fs::path(__FILE__).filename()) continue;
            text += testing::read_file(it->path()) + "\n";
        }
    }
    for (const char* file : {"Makefile", "CMakeLists.txt", ".clang-tidy", ".clang-format"}) {
        text += testing::read_file(kSourceDir / file) + "\n";
    }
    return text;
}

bool holds_word(std::string_view text, std::string_view word) {
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        const bool starts = at == 0 || !is_word_char(text[at - 1]);
        const std::size_t end = at + word.size();
        if (starts && (end == text.size() || !is_word_char(text[end]))) return true;
    }
    return false;
}

bool is_identifier(std::string_view span) {
    if (span.empty() || std::isdigit(static_cast<unsigned char>(span[0])) != 0) return false;
    for (std::string_view part : split(span, ':')) {
        if (!part.empty() && !std::all_of(part.begin(), part.end(), is_word_char)) return false;
    }
    return span.find(":::") == std::string_view::npos && !span.starts_with(':') && !span.ends_with(':') &&
           std::any_of(span.begin(), span.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

bool is_path(std::string_view span) {
    if (span.find(' ') != std::string_view::npos || span.find('"') != std::string_view::npos) return false;
    if (span.find('/') != std::string_view::npos) return !span.starts_with("-") && !span.starts_with("/");
    for (std::string_view extension : {".hpp", ".cpp", ".md", ".sh", ".py", ".cmake", ".json"}) {
        if (span.ends_with(extension)) return true;
    }
    return span.starts_with(".") && span.size() > 1 && std::isalpha(static_cast<unsigned char>(span[1])) != 0;
}

// A path exists relative to the repository, to the document's folder, or to
// src/ (as includes name files). Up to its first placeholder (NAME, DFnnn,
// <name>, {a,b}, *), only the folders before it are checked.
bool path_exists(std::string_view span, const fs::path& document_dir) {
    std::string path(span);
    std::size_t placeholder = std::string::npos;
    for (std::string_view mark : {"NAME", "nnn", "<", "{", "*", "\u2026"}) {
        placeholder = std::min(placeholder, path.find(mark));
    }
    if (placeholder != std::string::npos) {
        const std::size_t slash = path.rfind('/', placeholder);
        path = slash == std::string::npos ? "" : path.substr(0, slash);
    }
    while (path.ends_with('/')) path.pop_back();
    // Build outputs are not in the tree.
    if (path.empty() || path.starts_with("build/")) return true;
    const fs::path bases[] = {kSourceDir, document_dir, kSourceDir / "src"};
    return std::any_of(std::begin(bases), std::end(bases),
                       [&](const fs::path& base) { return fs::exists(base / path); });
}

// The names of a document that the tree does not have.
std::vector<std::string> missing_names(std::string_view document, const fs::path& document_dir, std::string_view tree) {
    const std::string makefile = testing::read_file(kSourceDir / "Makefile");
    const std::vector<std::string_view> makefile_lines = split(makefile, '\n');
    std::vector<std::string> missing;
    for (const std::string& span : code_spans(document)) {
        if (span.starts_with("make ")) {
            std::string_view target = std::string_view(span).substr(5);
            target = target.substr(0, target.find(' '));
            if (!std::any_of(makefile_lines.begin(), makefile_lines.end(), [&](std::string_view line) {
                    // A rule's line: its targets, then a colon.
                    const std::size_t colon = line.find(':');
                    if (colon == std::string_view::npos || line.starts_with('\t') || line.starts_with('.'))
                        return false;
                    const std::vector<std::string_view> targets = split(line.substr(0, colon), ' ');
                    return std::find(targets.begin(), targets.end(), target) != targets.end();
                })) {
                missing.push_back(span);
            }
        } else if (is_path(span)) {
            if (!path_exists(span, document_dir)) missing.push_back(span);
        } else if (std::string_view name = span; is_identifier(name.substr(0, name.find("()")))) {
            name = name.substr(0, name.find("()"));
            for (std::string_view part : split(name, ':')) {
                if (!part.empty() && !holds_word(tree, part)) {
                    missing.push_back(span);
                    break;
                }
            }
        }
    }
    return missing;
}

// A control: the names of a stale guide are reported, the live ones are not.
TEST(DeveloperGuide, StaleNamesAreFound) {
    const std::string tree = tree_text();
    const std::string stale =
        "Cut scripts with `shell_text` (`src/rules/analysis/shell_text.hpp`) or `LintScope::memoised`;\n"
        "run `make lint-everything`. Live: `LintScope::shared`, `run_script_text()`, `src/rules/`, `make tidy`,\n"
        "`docs/rules/DFnnn.md`, `fuzz/seeds/NAME_fuzzer/`, `byte_range.hpp`, `records/finding.hpp`, `--only`.\n"
        "```\n`not_checked_in_a_fence`\n```\n    `nor_in_an_indented_block`\n";
    EXPECT_EQ(missing_names(stale, kSourceDir / "src/rules/analysis", tree),
              (std::vector<std::string>{"shell_text", "src/rules/analysis/shell_text.hpp", "LintScope::memoised",
                                        "make lint-everything"}));
}

TEST(DeveloperGuide, EveryNameOfTheGuidesExists) {
    const std::string tree = tree_text();
    for (const fs::path& document : {kSourceDir / "CONTRIBUTING.md", kSourceDir / "src/rules/analysis/README.md"}) {
        ASSERT_TRUE(fs::is_regular_file(document)) << document;
        EXPECT_EQ(missing_names(testing::read_file(document), document.parent_path(), tree), std::vector<std::string>{})
            << document;
    }
}

}  // namespace
}  // namespace kilnar
