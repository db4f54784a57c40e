#include "rules/analysis/quoted_text.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fast/fast_path.hpp"
#include "rules/analysis/command_segments.hpp"
#include "support/text.hpp"

namespace kilnar {

std::size_t ByteSet::next_listed(std::string_view text, std::size_t pos) const {
    switch (count_) {
        case 0: return text.size();
        case 1: {
            const void* found = std::memchr(text.data() + pos, listed_[0], text.size() - pos);
            return found == nullptr ? text.size()
                                    : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        }
        case 2: return next_screened<2>(text, pos);
        case 3: return next_screened<3>(text, pos);
        case 4: return next_screened<4>(text, pos);
        case 5: return next_screened<5>(text, pos);
        default: return next_screened<6>(text, pos);
    }
}

// Fast path kept: the plain form reads the script from its start for each position, quadratic in them.
bool QuotedTextCursor::inert_at(std::size_t position) {
    // Outside quotes, separators, "(", line feeds and "#" matter too; every
    // other byte leaves the scan as it is and is stepped over in a run.
    static constexpr QuoteScanStops kStops("&;|(\n#", "");
    position = std::min(position, script_.size());
    // The search for the next stop ends at the position: a long stretch
    // without one is then read once, not once per position asked.
    const std::string_view ahead = script_.substr(0, position);
    while (scanned_ < position) {
        scanned_ = kStops.next(scan_, ahead, scanned_);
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

namespace {

// The plain form of `inert_at`: every byte read from the script's start for
// each position, the command string's shell found by splitting words.
bool plain_inert_at(std::string_view script, std::size_t position) {
    QuoteScan scan;
    std::size_t command_start = 0;
    std::size_t quote_start = 0;
    for (std::size_t i = 0; i < position; ++i) {
        const char c = script[i];
        if (scan.outside_quotes()) {
            if (is_segment_separator(c) || c == '\n' || c == '(') {
                command_start = i + 1;
            } else if (c == '#' &&
                       (i == 0 || is_ascii_white_space(script[i - 1]) || is_segment_separator(script[i - 1]))) {
                const std::size_t feed = script.find('\n', i);
                if (feed == std::string_view::npos || position < feed) return false;
                i = feed - 1;
                continue;
            }
        }
        const char before = scan.quote;
        scan.step(c);
        if (before == 0 && scan.quote != 0) quote_start = i;
    }
    if (scan.quote == 0) return false;
    // A -c command string: the words before the quote, split at blanks,
    // quotes, brackets and commas, end in a -c cluster after a shell's name.
    const std::string_view before = script.substr(command_start, quote_start - command_start);
    const std::string_view cuts = " \t\n\v\f\r\"',[]";
    if (before.empty() || cuts.find(before.back()) == std::string_view::npos) return true;
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < before.size();) {
        const std::size_t start = before.find_first_not_of(cuts, i);
        if (start == std::string_view::npos) break;
        const std::size_t end = std::min(before.find_first_of(cuts, start), before.size());
        words.push_back(before.substr(start, end - start));
        i = end;
    }
    if (words.empty()) return true;
    const std::string_view option = words.back();
    if (option.size() < 2 || option[0] != '-' || option[1] == '-' || option.find('c') == std::string_view::npos ||
        !std::all_of(option.begin() + 1, option.end(), is_ascii_letter)) {
        return true;
    }
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        const std::size_t slash = words[i].rfind('/');
        const std::string_view name = words[i].substr(slash == std::string_view::npos ? 0 : slash + 1);
        for (const std::string_view shell : {"sh", "bash", "ash", "dash", "zsh", "ksh", "fish"}) {
            if (name == shell) return false;
        }
    }
    return true;
}

// Positions asked in order, a few hundred at most per script.
template <typename InertAt>
std::vector<bool> inert_positions(std::string_view script, InertAt&& inert_at) {
    std::vector<bool> inert;
    const std::size_t step = 1 + script.size() / 256;
    for (std::size_t position = 0; position <= script.size(); position += step) inert.push_back(inert_at(position));
    return inert;
}

const FastPathPair kQuotedTextCursorPair(
    "QuotedTextCursor", FastPathContract::kEqual,
    [] {
        return std::vector<std::string>{"'",   "\"",         "\\",   "\\'",  "#",         "(",        "sh ",
                                        "-c ", "/bin/bash ", "-lc ", "--c ", "[\"sh\", ", "\"-c\", ", ","};
    },
    [](std::string_view script) {
        QuotedTextCursor cursor(script);
        return inert_positions(script, [&](std::size_t position) { return cursor.inert_at(position); });
    },
    [](std::string_view script) {
        return inert_positions(script, [&](std::size_t position) { return plain_inert_at(script, position); });
    });

// With a set of each size the search treats apart, every stop found from
// the text's start and from each position after a stop.
template <typename Next>
std::vector<std::vector<std::size_t>> byte_set_stops(std::string_view text, const Next& next) {
    static constexpr std::array<ByteSet, 8> kSets = {
        ByteSet(""),       ByteSet("'"),        ByteSet("\"\\"),          ByteSet("\"\xC3\xA9"),
        ByteSet("\"'\\|"), ByteSet("\"'\\()$"), ByteSet("\"'\\&;|(\n#)"), ByteSet(" \t\n\v\f\r\"',[]")};
    std::vector<std::vector<std::size_t>> stops;
    for (const ByteSet& set : kSets) {
        std::vector<std::size_t>& found = stops.emplace_back();
        for (std::size_t p = next(set, text, 0); p < text.size(); p = next(set, text, p + 1)) found.push_back(p);
    }
    return stops;
}

const FastPathPair kByteSetSearchPair(
    "ByteSetSearch", FastPathContract::kEqual,
    [] {
        return std::vector<std::string>{"\"",       "'",   "\\", "|",  "&", ";", "(",
                                        ")",        "$",   "#",  "\n", ",", "[", "abcdefghijklmnopqrstuvwxyz",
                                        "\xC3\xA9", "\xC3"};
    },
    [](std::string_view text) {
        return byte_set_stops(
            text, [](const ByteSet& set, std::string_view each, std::size_t p) { return set.next_in(each, p); });
    },
    [](std::string_view text) {
        return byte_set_stops(
            text, [](const ByteSet& set, std::string_view each, std::size_t p) { return set.next_by_bytes(each, p); });
    });

}  // namespace

}  // namespace kilnar
