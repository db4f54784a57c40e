#pragma once
// A small shell lexer that finds the first pipe of a script that can hide the
// failure of the command before it: it follows quotes, escapes, comments,
// command separators, `set -o pipefail`, `case` patterns and command
// substitutions, and passes over pipelines known to be harmless (`yes |`,
// `echo ... |`, `| sha256sum`, `pip freeze | grep`, ...).
//
// Offsets are byte offsets into the text that was passed in. One scan is a
// single pass: every "last ... before the pipe" question is answered by
// trackers that only move forward.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kilnar {

// False when every "|" of the script stands in a "||" pair that no byte
// before it can take apart (a backslash could), so no single pipe can be
// found in it whatever the quoting: a cheap screen before the lexer.
bool may_hold_single_pipe(std::string_view script);

// The offset of the first single "|" of `script` that can hide a failure,
// given whether pipefail is on when the script starts; nothing when every
// pipe is harmless, or the script ends (or a comment starts) first.
std::optional<std::size_t> first_unguarded_pipe(std::string_view script, bool pipefail);

// True when the pipe at `pipe` lies inside a match of one of the known
// low-value pipelines (`find | head`, `pip freeze | grep`, ...).
bool in_low_value_pipeline(std::string_view text, std::size_t pipe);

// The "$(" of the innermost command substitution still open at `pipe`, when
// the pipe stands outside that substitution's own quotes; nothing otherwise.
// Parentheses nest as the shell reads them: "$(" outside single quotes opens
// a substitution, "(" outside quotes a group, ")" outside quotes closes the
// innermost, so in `$(uname -m $(x) | tr a b)` the pipe is in `$(uname`.
std::optional<std::size_t> open_substitution_at(std::string_view text, std::size_t pipe);

// The command word of the substitution opening at `dollar` (its "$(") in the
// text before a pipe: the first word without "=" up to the next "&", ";" or
// "|"; nothing when there is none.
std::optional<std::string> substitution_command_word(std::string_view text_before_pipe, std::size_t dollar);

// Whether `open_substitution_at` finds one.
bool pipe_in_open_substitution(std::string_view text, std::size_t pipe);

// The offsets of the single pipes of the text (neither neighbour is "|") that
// stand outside quotes, or inside double quotes where pipe_in_open_substitution
// holds.
std::vector<std::size_t> unquoted_pipe_positions(std::string_view text);

// The first offset of `pipes` whose following word is `word`.
std::optional<std::size_t> find_pipe_followed_by(std::string_view text, const std::vector<std::size_t>& pipes,
                                                 std::string_view word);

// The first white-space separated word after the pipe at `pipe`, once the
// white space and backslashes that follow the pipe are skipped.
std::string_view word_after_pipe(std::string_view text, std::size_t pipe);

// The text without its leading run of white space and backslashes.
std::string_view trim_blanks_and_backslashes(std::string_view text);

// Whether a word names a shell option by the word after it, as `set` and the
// shells read their options: "-o" and "+o", and a cluster of short options
// that holds an "o" (`-eo`, `-euxo`, `+xo`): the shell takes the value of
// "o" from the next word whatever letters stand with it.
inline bool takes_option_name(std::string_view word) {
    return word.size() >= 2 && (word[0] == '-' || word[0] == '+') && word[1] != '-' &&
           word.find('o', 1) != std::string_view::npos;
}

// What the option words `words[first..]` do to pipefail, read in order: the
// first option-name word followed by "pipefail" decides, on for "-", off for
// "+"; every other option name is passed over with its value. Nothing when no
// word decides. `Words` has size() and operator[] giving a string_view.
template <typename Words>
std::optional<bool> pipefail_from_options(const Words& words, std::size_t first) {
    for (std::size_t i = first; i < words.size(); ++i) {
        const std::string_view word = words[i];
        if (!takes_option_name(word)) continue;
        if (i + 1 == words.size()) break;
        if (std::string_view(words[i + 1]) == "pipefail") return word[0] == '-';
        ++i;  // the option's value
    }
    return std::nullopt;
}

// Whether the pipe at `pipe` (a single "|" outside quotes) feeds a test whose
// status is the point of the pipeline: the pipeline it belongs to ends at
// "&&" or "||" and its last command is `grep`, `test` or `[`
// (`ldd x | grep -q 'not found' && exit 1`). The pipeline ends at an unquoted
// ";", "&", "&&", "||", line feed or comment, or at a ")" that closes a
// parenthesis opened before the pipe.
bool pipeline_status_is_tested(std::string_view text, std::size_t pipe);

}  // namespace kilnar
