#include "rules/analysis/quoted_text.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "rules/analysis/command_segments.hpp"
#include "support/text.hpp"

namespace kilnar {

bool QuotedTextCursor::inert_at(std::size_t position) {
    // Outside quotes, separators, "(", line feeds and "#" matter too; every
    // other byte leaves the scan as it is and is stepped over in a run.
    static constexpr QuoteScanStops kStops("&;|(\n#", "");
    position = std::min(position, script_.size());
    while (scanned_ < position) {
        scanned_ = std::min(kStops.next(scan_, script_, scanned_), position);
        if (scanned_ == position) break;
        const char c = script_[scanned_];
        if (scan_.outside_quotes()) {
            if (is_segment_separator(c) || c == '\n' || c == '(') {
                command_start_ = scanned_ + 1;
            } else if (c == '#' && (scanned_ == 0 || is_ascii_white_space(script_[scanned_ - 1]) ||
                                    is_segment_separator(script_[scanned_ - 1]))) {
                const std::size_t comment_end = std::min(script_.find('\n', scanned_), script_.size());
                if (position < comment_end) return false;
                scanned_ = comment_end;
                continue;
            }
        }
        const bool was_quoted = scan_.quote != 0;
        scan_.step(c);
        if (!was_quoted && scan_.quote != 0) {
            quote_start_ = scanned_;
            command_string_.reset();
        }
        ++scanned_;
    }
    if (scan_.quote == 0) return false;
    if (!command_string_) command_string_ = opens_shell_command_string(quote_start_);
    return !*command_string_;
}

bool QuotedTextCursor::opens_shell_command_string(std::size_t quote) const {
    // The words before the quote, in its command: quotes and the exec form's
    // brackets and commas only separate them here.
    static constexpr ByteSet kSeparators(" \t\n\v\f\r\"',[]");
    const std::string_view before = script_.substr(command_start_, quote - command_start_);
    if (before.empty() || !kSeparators.has(before.back())) return false;  // the quote begins no word
    std::vector<std::string_view> words;
    for (std::size_t pos = 0; pos < before.size();) {
        while (pos < before.size() && kSeparators.has(before[pos])) ++pos;
        const std::size_t end = kSeparators.next_in(before, pos);
        if (end > pos) words.push_back(before.substr(pos, end - pos));
        pos = end;
    }
    if (words.empty()) return false;
    const std::string_view option = words.back();
    const bool c_option = option.size() >= 2 && option[0] == '-' && option[1] != '-' &&
                          std::all_of(option.begin() + 1, option.end(), is_ascii_letter) && contains(option, "c");
    if (!c_option) return false;
    static constexpr std::string_view kShells[] = {"sh", "bash", "ash", "dash", "zsh", "ksh", "fish"};
    return std::any_of(words.begin(), words.end() - 1, [](std::string_view word) {
        const std::string_view name = last_path_component(word);
        return std::find(std::begin(kShells), std::end(kShells), name) != std::end(kShells);
    });
}

}  // namespace kilnar
