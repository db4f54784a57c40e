// Changing the default shell by replacing /bin/sh.
#include <algorithm>

#include "rules/analysis/command_segments.hpp"
#include "rules/analysis/instruction_index.hpp"
#include "rules/analysis/run_script.hpp"
#include "rules/analysis/shell_words.hpp"
#include "rules/catalogue.hpp"
#include "rules/checks.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

constexpr const Rule& kDf090 = catalogue_row("DF090");

// Whether a command's words run `ln` (directly or through sudo) with /bin/sh
// as the link it makes: the last word.
bool links_over_bin_sh(const std::vector<std::string_view>& words) {
    auto word = words.begin();
    if (word != words.end() && *word == "sudo") ++word;
    if (word == words.end() || (*word != "ln" && *word != "/bin/ln" && *word != "/usr/bin/ln")) return false;
    return words.end() - word > 2 && words.back() == "/bin/sh";
}

bool segment_links_over_bin_sh(std::string_view segment) {
    std::vector<std::string_view> words;
    for (const ByteRange range : quoted_word_ranges(segment)) {
        words.push_back(trim_quotes(segment.substr(range.start, range.end - range.start)));
    }
    return links_over_bin_sh(words);
}

bool replaces_bin_sh(const Instruction& run) {
    if (run.exec_form.is_json()) {
        const std::vector<std::string_view> words(run.exec_form.json.begin(), run.exec_form.json.end());
        return links_over_bin_sh(words);
    }
    const RunScriptView script(run);
    const std::string_view text = script.text();
    if (!contains(text, "/bin/sh") || !contains(text, "ln")) return false;
    const std::vector<ByteRange> segments = command_segment_ranges(text);
    // A line feed ends a command too (here-document scripts).
    return std::any_of(segments.begin(), segments.end(), [&](const ByteRange segment) {
        const std::vector<std::string_view> lines =
            split(text.substr(segment.start, segment.end - segment.start), '\n');
        return std::any_of(lines.begin(), lines.end(), segment_links_over_bin_sh);
    });
}

}  // namespace

// DF090: RUN ln ... /bin/sh, which changes the shell of everything in the
// image where SHELL would change only the instructions'.
std::vector<Finding> check_df090(const std::vector<Instruction>& instructions, std::string_view) {
    std::vector<Finding> findings;
    for (const Instruction* run : instructions_with_keyword(instructions, "RUN")) {
        if (!replaces_bin_sh(*run)) continue;
        findings.push_back(kDf090.finding_at_line(
            run->line, "RUN replaces /bin/sh with ln; use SHELL to change the shell of the instructions",
            "Swapping /bin/sh under the whole image to get bash in your RUN lines: every script in the image now "
            "runs under a shell it was not written for. SHELL exists for exactly this."));
    }
    return findings;
}

}  // namespace kilnar
