// pip pinning and install-order checks: Python package installs that name a
// package without a version, and a copy of the whole build context before a
// package install. Installs of local packages only (`pip install .`, a wheel,
// a path) are left alone by both. Text tests are byte for byte and
// case-sensitive.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "rules/analysis/byte_range.hpp"
#include "rules/analysis/command_segments.hpp"
#include "rules/analysis/copy_arguments.hpp"
#include "rules/analysis/package_words.hpp"
#include "rules/analysis/python_installs.hpp"
#include "rules/analysis/quoted_text.hpp"
#include "rules/analysis/shell_words.hpp"
#include "rules/catalogue.hpp"
#include "rules/checks.hpp"
#include "support/occurrence_index.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"

namespace kilnar {

namespace {

constexpr const Rule& kDf051 = catalogue_row("DF051");
constexpr const Rule& kDf070 = catalogue_row("DF070");

constexpr std::array<std::string_view, 3> kPipInstallTexts = {"pip install", "pip3 install", "pipx install"};

bool equals_any(std::string_view text, std::initializer_list<std::string_view> candidates) {
    return std::find(candidates.begin(), candidates.end(), text) != candidates.end();
}

bool holds_pip_install_text(std::string_view text) {
    return std::any_of(kPipInstallTexts.begin(), kPipInstallTexts.end(),
                       [&](std::string_view install) { return contains(text, install); });
}

// The text after the first "pip install", else after the first "pip3 install",
// else after the first "pipx install".
std::optional<std::string_view> pip_install_prefix(std::string_view text) {
    for (const std::string_view install : kPipInstallTexts) {
        const std::size_t found = text.find(install);
        if (found != std::string_view::npos) return text.substr(found + install.size());
    }
    return std::nullopt;
}

// A package argument that names something on disk rather than on an index.
bool is_local_candidate(std::string_view candidate) {
    if (candidate == "." || candidate.starts_with("/") || candidate.starts_with("./") || candidate.starts_with("../") ||
        candidate.starts_with("~/") || candidate.starts_with("file:")) {
        return true;
    }
    if (contains(candidate, "://")) return false;
    return contains(candidate, "/") || contains(candidate, "*") || candidate.ends_with(".whl") ||
           candidate.ends_with(".tar.gz") || candidate.ends_with(".tgz") || candidate.ends_with(".zip");
}

std::string_view without_quotes_and_parentheses(std::string_view word) {
    const std::size_t first = word.find_first_not_of("'\"()");
    if (first == std::string_view::npos) return {};
    return word.substr(first, word.find_last_not_of("'\"()") - first + 1);
}

// True when the package arguments (the words after the install) name only
// local packages, or name nothing but variable references. Stops at the first
// package that is not local.
bool only_local_packages(std::string_view arguments) {
    WhiteSpaceWords words(arguments);
    bool skip_value = false;
    bool variable = false;
    bool candidates = false;
    while (const std::optional<std::string_view> word = words.next()) {
        if (skip_value) {
            skip_value = false;
            continue;
        }
        const std::string_view argument = without_quotes_and_parentheses(*word);
        if (argument == "--editable" || argument == "-e") continue;
        if (argument.starts_with('$') && !contains(argument, "/")) {
            variable = true;
            continue;
        }
        if (argument.starts_with("$(") || argument == "realpath") continue;
        if (equals_any(argument,
                       {"-f", "-i", "--root", "--python", "--target", "--prefix", "--find-links", "--trusted-host"})) {
            skip_value = true;
            continue;
        }
        if (argument == "--index-url" || argument == "--extra-index-url") break;
        if (argument.starts_with('-')) continue;
        if (contains(argument, "=") && !contains(argument, "/")) continue;
        if (!is_local_candidate(argument)) return false;
        candidates = true;
    }
    return candidates || variable;
}

bool scan_pip_arguments(std::string_view text) {
    const std::optional<std::string_view> prefix = pip_install_prefix(text);
    if (!prefix) return false;
    return only_local_packages(prefix->substr(0, std::min(prefix->find_first_of("&|;"), prefix->size())));
}

bool pip_option_takes_value(std::string_view option) {
    static constexpr std::array<std::string_view, 36> kOptions = {"-c",
                                                                  "-C",
                                                                  "--log",
                                                                  "--report",
                                                                  "--python-version",
                                                                  "--config-settings",
                                                                  "--upgrade-strategy",
                                                                  "--root-user-action",
                                                                  "-r",
                                                                  "-i",
                                                                  "-f",
                                                                  "--abi",
                                                                  "--src",
                                                                  "--root",
                                                                  "--cert",
                                                                  "--proxy",
                                                                  "--python",
                                                                  "--target",
                                                                  "--prefix",
                                                                  "--timeout",
                                                                  "--retries",
                                                                  "--platform",
                                                                  "--index-url",
                                                                  "--no-binary",
                                                                  "--cache-dir",
                                                                  "--constraint",
                                                                  "--find-links",
                                                                  "--requirement",
                                                                  "--only-binary",
                                                                  "--client-cert",
                                                                  "--trusted-host",
                                                                  "--progress-bar",
                                                                  "--exists-action",
                                                                  "--implementation",
                                                                  "--extra-index-url"};
    return std::find(kOptions.begin(), kOptions.end(), option) != kOptions.end();
}

// Every version comparison (==, ===, ~=, !=, <=, >=, <, >) holds one of "=<>".
bool is_pinned_requirement(std::string_view word) {
    if (word.find_first_of("=<>") != std::string_view::npos || word == "." || word.starts_with("./") ||
        word.starts_with("../") || word.starts_with("/") || word.ends_with(".whl") || contains(word, "*") ||
        word.starts_with("$")) {
        return true;
    }
    const std::size_t at = word.rfind('@');
    return word.starts_with("git+") && at != std::string_view::npos && at + 1 < word.size();
}

// True at the first requirement without a version. Words are read as the
// shell makes them: `"beets == $V"` is one requirement, and it is pinned.
bool names_unpinned_requirement(std::string_view arguments) {
    bool skip_value = false;
    // Read a word at a time: the arguments can run to the end of a long RUN.
    for (auto range = next_quoted_word_range(arguments, 0); range;
         range = next_quoted_word_range(arguments, range->end)) {
        const std::string_view word = trim_quotes(arguments.substr(range->start, range->end - range->start));
        if (skip_value) {
            skip_value = false;
        } else if (word.starts_with('-')) {
            skip_value = pip_option_takes_value(word);
        } else if (!word.empty() && !is_pinned_requirement(word)) {
            return true;
        }
    }
    return false;
}

// The pip install pieces of one RUN text: the tail of each install match (to
// the end of its command segment) is cut at every "&", "|" and ";" (quoted or
// escaped ones included), and a match is unpinned when one of its pieces is.
// Every tail of a segment ends in the same pieces, so the answer for the
// pieces after each separator is kept, and the range tests go through
// occurrence indexes: a RUN with many installs costs time linear in its length.
class PipInstallPieces {
public:
    explicit PipInstallPieces(std::string_view text)
        : text_(text),
          installs_{OccurrenceIndex(text, kPipInstallTexts[0]), OccurrenceIndex(text, kPipInstallTexts[1]),
                    OccurrenceIndex(text, kPipInstallTexts[2])},
          requirement_files_{OccurrenceIndex(text, "-r "), OccurrenceIndex(text, "--requirement"),
                             OccurrenceIndex(text, ".txt")} {
        // A byte loop: find_first_of would look each byte up in the set with a call.
        for (std::size_t at = 0; at < text.size(); ++at) {
            if (text[at] == '&' || text[at] == '|' || text[at] == ';') separators_.push_back(at);
        }
        after_separator_.assign(separators_.size(), Unknown);
    }

    // True when some piece of the tail [start, end) names an unpinned package.
    bool tail_unpinned(std::size_t start, std::size_t end) {
        const std::size_t separator = std::lower_bound(separators_.begin(), separators_.end(), start) -
                                      separators_.begin();
        const std::size_t first_end = piece_end(separator, end);
        if (piece_unpinned(start, first_end)) return true;
        return first_end < end && pieces_after_unpinned(separator, end);
    }

private:
    enum Answer : std::int8_t { Unknown, No, Yes };

    // The end of the piece that the separator numbered `separator` (or the tail's end) closes.
    std::size_t piece_end(std::size_t separator, std::size_t end) const {
        return separator < separators_.size() && separators_[separator] < end ? separators_[separator] : end;
    }

    // Whether a piece after separator `separator` (up to `end`) is unpinned.
    bool pieces_after_unpinned(std::size_t separator, std::size_t end) {
        std::vector<std::size_t> visited;
        Answer answer = No;
        for (std::size_t current = separator;; ++current) {
            if (after_separator_[current] != Unknown) {
                answer = after_separator_[current];
                break;
            }
            visited.push_back(current);
            const std::size_t start = separators_[current] + 1;
            const std::size_t stop = piece_end(current + 1, end);
            if (piece_unpinned(start, stop)) {
                answer = Yes;
                break;
            }
            if (stop == end) break;
        }
        for (const std::size_t separator_visited : visited) after_separator_[separator_visited] = answer;
        return answer == Yes;
    }

    // One piece [start, end), which holds no separator character.
    bool piece_unpinned(std::size_t start, std::size_t end) const {
        std::optional<std::size_t> arguments;  // where pip_install_prefix of the piece starts
        for (std::size_t i = 0; i < installs_.size() && !arguments; ++i) {
            const std::optional<std::size_t> found = installs_[i].first_within(start, end);
            if (found) arguments = *found + kPipInstallTexts[i].size();
        }
        if (!arguments) return false;
        for (const OccurrenceIndex& requirement_file : requirement_files_) {
            if (requirement_file.occurs_within(start, end)) return false;  // requirement files are not inspected
        }
        const std::string_view words = text_.substr(*arguments, end - *arguments);
        return !only_local_packages(words) && names_unpinned_requirement(words);
    }

    std::string_view text_;
    std::array<OccurrenceIndex, 3> installs_;
    std::array<OccurrenceIndex, 3> requirement_files_;
    std::vector<std::size_t> separators_;  // every "&", "|" and ";" of the text
    std::vector<Answer> after_separator_;
};

void add_unpinned_installs(const Instruction& run, std::string_view source, std::vector<Finding>& findings) {
    const std::string_view text = run.arguments;
    if (!holds_pip_install_text(text)) return;  // every piece must hold one of them
    const Regex& expression = python_install_expression(PipxInstalls::Included);
    const std::vector<PythonInstallMatch> matches = python_install_matches(expression, text);
    if (matches.empty()) return;
    SegmentCursor segments(text);
    QuotedTextCursor quoted(text);
    PipInstallPieces pieces(text);
    std::vector<Span> spans;  // located in `raw` at the first finding
    for (std::size_t number = 0; number < matches.size(); ++number) {
        const std::size_t start = matches[number].start;
        const std::optional<ByteRange> segment = segments.segment_at(start);
        // The quoting last: only an unpinned install needs it.
        if (!segment || !pieces.tail_unpinned(start, segment->end) || quoted.inert_at(start)) continue;
        if (spans.empty()) spans = install_match_spans(source, run, expression);
        findings.push_back(kDf051.finding(
            number < spans.size() ? spans[number] : run.span,
            "pip install without version pinning \u2014 use package==version for reproducibility",
            "pip install with no version pins. Every build pulls 'latest' and one day something breaks and you spend "
            "three hours bisecting which transitive dependency changed. Use package==version."));
    }
}

// A COPY of the whole context: its first source (after "--" options) is "."
// or ends with "/.", and a destination follows. Quotes are removed as the
// builder removes them, so COPY "." /app is broad too.
bool is_broad_copy(const Instruction& copy) {
    std::vector<std::string_view> words = copy_arguments(copy);
    std::erase_if(words, [](std::string_view word) { return word.starts_with("--"); });
    return words.size() >= 2 && (words.front() == "." || words.front().ends_with("/."));
}

bool installs_packages(std::string_view text) {
    static constexpr std::array<std::string_view, 10> kInstalls = {
        "npm install", "npm ci",         "pip install",      "pip3 install", "yarn install",
        "yarn add",    "bundle install", "composer install", "pnpm install", "bun install"};
    return std::any_of(kInstalls.begin(), kInstalls.end(),
                       [&](std::string_view install) { return contains(text, install); });
}

}  // namespace

// DF051: pip installs of packages without a version.
std::vector<Finding> check_df051(const std::vector<Instruction>& instructions, std::string_view source) {
    std::vector<Finding> findings;
    const std::shared_ptr<const PackageWords> words = run_package_words(instructions);
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword == "RUN" && words->may_hold(instruction, PackageWord::kPip)) {
            add_unpinned_installs(instruction, source, findings);
        }
    }
    return findings;
}

// DF070: a broad COPY that comes before a package install of the same stage.
// Reported on the line of the broad COPY; a local-only pip install keeps it pending.
std::vector<Finding> check_df070(const std::vector<Instruction>& instructions, std::string_view) {
    std::vector<Finding> findings;
    const Instruction* pending_copy = nullptr;
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword == "FROM") {
            pending_copy = nullptr;
        } else if (instruction.keyword == "COPY") {
            if (is_broad_copy(instruction)) pending_copy = &instruction;
        } else if (instruction.keyword == "RUN" && pending_copy) {
            if (!installs_packages(instruction.arguments) || scan_pip_arguments(instruction.arguments)) continue;
            findings.push_back(kDf070.finding_at_line(
                pending_copy->line,
                "COPY . before package install \u2014 invalidates Docker layer cache on every source change",
                "COPY . . before npm/pip install means every code change rebuilds dependencies from scratch. Copy "
                "just the manifest first (e.g. COPY package.json ./), run the install, then COPY . . \u2014 now the "
                "install layer is cached between source changes."));
            pending_copy = nullptr;
        }
    }
    return findings;
}

}  // namespace kilnar
