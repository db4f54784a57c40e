/*
 * ASCII case helpers, substring searches, trimming, splitting, joining and quoting of texts. Both
 * searches run through screened_find: it loads sixteen starts per vector, keeps only the starts
 * whose first and last bytes match, and compares just those whole. ascii_ifind is its caseless
 * face and find_screened its exact one. kScreenedFindPair pairs them with std::string_view::find
 * and a plain caseless byte loop over the same needles. The other helpers are byte loops that
 * return views into their argument or build new strings, as the JSON and display quoting do.
 */
#include "support/text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fast/byte_screen.hpp"
#include "fast/fast_path.hpp"
#include "support/unicode.hpp"
#include "support/utf8.hpp"

namespace kilnar {

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower_char(c);
    return out;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_upper_char(c);
    return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    // Sizes are compared first, so that the loop can index both texts with the same position.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower_char(a[i]) != ascii_lower_char(b[i])) return false;
    }
    return true;
}

bool ascii_istarts_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && ascii_iequals(text.substr(0, prefix.size()), prefix);
}

bool ascii_iends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && ascii_iequals(text.substr(text.size() - suffix.size()), suffix);
}

namespace {

// A needle byte as a comparison: ignoring ASCII case, a letter matches
// `byte | 0x20` against its lower case (only its two cases give that);
// anything else, and every byte when case counts, matches itself.
struct FoldedByte {
    // 0x20 for a letter compared ignoring case, else 0: OR-ing it into a text byte maps both cases
    // of that letter to the lower one.
    unsigned char fold;
    unsigned char target;

    FoldedByte(char c, bool caseless)
        : fold(caseless && is_ascii_letter(c) ? 0x20 : 0),
          target(static_cast<unsigned char>(caseless ? ascii_lower_char(c) : c)) {}
    // For 'A' ignoring case, fold is 0x20 and target 0x61: 'A' (0x41) | 0x20 and 'a' (0x61) | 0x20
    // both give 0x61, and no other byte does.
    bool matches(char c) const { return (static_cast<unsigned char>(c) | fold) == target; }
};

// Candidates are the starts whose first and last bytes match; sixty-four
// starts are screened at a time and only candidates are compared whole.
// Fast path kept: with std::string_view::find and a byte loop ignoring case a corpus run costs 46% more.
std::size_t screened_find(std::string_view text, std::string_view needle, std::size_t from, bool caseless) {
    // An empty needle is found at `from` itself whenever `from` is within the text, its end
    // included, as std::string_view::find reports it.
    if (needle.empty()) return from <= text.size() ? from : std::string_view::npos;
    // The needle fits in the text at this point, so the subtraction cannot wrap; a `from` past the
    // last start finds nothing.
    if (needle.size() > text.size() || from > text.size() - needle.size()) return std::string_view::npos;
    const auto equal = [&](std::size_t at) {
        const std::string_view candidate = text.substr(at, needle.size());
        return caseless ? ascii_iequals(candidate, needle) : candidate == needle;
    };
    // The last start at which the needle still fits: a text of 10 bytes and a needle of 3 give 7.
    const std::size_t last_start = text.size() - needle.size();
    const FoldedByte first(needle.front(), caseless);
    const FoldedByte last(needle.back(), caseless);
    const char* data = text.data();
    // 0xff in each byte whose start at `at + k` is a candidate.
    const auto candidates = [&](std::size_t at) {
        // Each lane k tests start at + k: one load holds the first bytes and one the last bytes of
        // sixteen starts. The reads reach at + 15 + needle.size() - 1, which stays inside the text
        // while at <= last_start - 15.
        return ((load16(data + at) | first.fold) == first.target) &
               ((load16(data + at + needle.size() - 1) | last.fold) == last.target);
    };
    // The first candidate of block `hits` (starting at `at`) that is a match
    // and not before `from`; npos when none.
    const auto match_in = [&](const auto& hits, std::size_t at) {
        std::uint64_t halves[2];
        static_assert(sizeof hits == sizeof halves);
        std::memcpy(halves, &hits, sizeof halves);
        for (std::size_t half = 0; half < 2; ++half) {
            for (std::uint64_t bits = halves[half]; bits != 0;) {
                // countr_zero gives the lowest set bit, and clearing its low three bits rounds it
                // down to the first bit of its lane: bits 0x0000ff0000000000 give shift 40, so
                // lane 5.
                const int shift = std::countr_zero(bits) & ~7;
                const std::size_t start = at + half * 8 + static_cast<std::size_t>(shift) / 8;
                // The tail block may begin before `from`, so its earlier starts are passed over
                // here.
                if (start >= from && equal(start)) return start;
                // The whole lane is cleared, so the next candidate in the block comes next.
                bits &= ~(std::uint64_t{0xff} << shift);
            }
        }
        return std::string_view::npos;
    };
    const auto any = [](const auto& hits) {
        std::uint64_t halves[2];
        std::memcpy(halves, &hits, sizeof halves);
        return (halves[0] | halves[1]) != 0;
    };
    std::size_t i = from;
    // Whole blocks of sixty-four starts run while the last of them, i + 63, is still a valid
    // start; the four loads cover i to i + 15, i + 16 to i + 31, and so on.
    for (; i + 63 <= last_start; i += 64) {
        const auto hits0 = candidates(i);
        const auto hits1 = candidates(i + 16);
        const auto hits2 = candidates(i + 32);
        const auto hits3 = candidates(i + 48);
        // One OR over all four blocks passes over a block of sixty-four starts with no candidate;
        // otherwise the blocks are searched in order, so the earliest match is returned.
        if (!any((hits0 | hits1) | (hits2 | hits3))) continue;
        if (const std::size_t found = match_in(hits0, i); found != std::string_view::npos) return found;
        if (const std::size_t found = match_in(hits1, i + 16); found != std::string_view::npos) return found;
        if (const std::size_t found = match_in(hits2, i + 32); found != std::string_view::npos) return found;
        if (const std::size_t found = match_in(hits3, i + 48); found != std::string_view::npos) return found;
    }
    // The rest: whole blocks, the last one reaching back over starts already
    // screened (skipped by their position), or bytes one by one in a text
    // shorter than a block.
    if (last_start >= 15) {
        while (i <= last_start) {
            // The last block is pulled back to end at last_start: with last_start 40 and i 32, at
            // is 25 and screens starts 25 to 40. Starts 25 to 31 were screened before and held no
            // match, so meeting them again finds none.
            const std::size_t at = std::min(i, last_start - 15);
            const auto hits = candidates(at);
            if (any(hits)) {
                if (const std::size_t found = match_in(hits, at); found != std::string_view::npos) return found;
            }
            // After a block that was pulled back, at + 16 exceeds last_start and ends the loop.
            i = at + 16;
        }
        return std::string_view::npos;
    }
    // A last start below 15 cannot fill a sixteen-byte load, so each start is tested byte by byte
    // with the same folded comparison before the whole compare.
    for (; i <= last_start; ++i) {
        if (first.matches(data[i]) && last.matches(data[i + needle.size() - 1]) && equal(i)) return i;
    }
    return std::string_view::npos;
}

}  // namespace

std::size_t ascii_ifind(std::string_view text, std::string_view needle, std::size_t from) {
    return screened_find(text, needle, from, true);
}

std::size_t find_screened(std::string_view text, std::string_view needle, std::size_t from) {
    return screened_find(text, needle, from, false);
}

namespace {

// Needles of every length the searches meet: one byte, short words, and
// longer than a sixteen-byte block; with bytes that differ from a letter
// only by the case bit ("@" and "`", "\r" and "-", "[" and "{").
constexpr std::string_view kScreenedNeedles[] = {"x",        "go",      "pip",   "-pin",
                                                 " install", "@latest", "[`a`]", "0123456789abcdefghij"};

// Every position of each needle: as it stands, then ignoring ASCII case.
template <typename Find, typename FindIgnoringCase>
std::vector<std::vector<std::size_t>> needle_positions(std::string_view text, const Find& find,
                                                       const FindIgnoringCase& find_ignoring_case) {
    // Sixteen lists: each of the eight needles found as it stands, then each ignoring case, every
    // list holding the starts found from 0 onward.
    std::vector<std::vector<std::size_t>> positions;
    // Unary + turns each captureless lambda into a function pointer, so the two share one type in
    // the initializer list.
    for (const auto& search : {+find, +find_ignoring_case}) {
        for (const std::string_view needle : kScreenedNeedles) {
            std::vector<std::size_t>& found = positions.emplace_back();
            // Each search restarts one past the last hit, so overlapping matches all count: "pp"
            // in "ppp" gives 0 and 1.
            for (std::size_t at = search(text, needle, 0); at != std::string_view::npos;
                 at = search(text, needle, at + 1)) {
                found.push_back(at);
                if (found.size() > 1 && at <= found[found.size() - 2]) break;  // a search that went back: no hang
            }
        }
    }
    return positions;
}

// The first lambda gives the words, the second the positions from the screened searches, and the
// third the positions from std::string_view::find and a plain caseless loop; kEqual names the
// contract between the two results.
const FastPathPair kScreenedFindPair(
    "ScreenedFind", FastPathContract::kEqual,
    [] {
        std::vector<std::string> words(std::begin(kScreenedNeedles), std::end(kScreenedNeedles));
        // Besides the needles: their other cases, the lone bytes that differ from a letter only by
        // the case bit, and two non-ASCII bytes. Forty-eight 'p's make every start a
        // first-and-last candidate for "pip" that fails the whole compare.
        words.insert(words.end(), {"X", "GO", "Pip", "-PIN", " INSTALL", "@LATEST", "{`A`}", "\r", "@", "`", "[", "{",
                                   "0123456789ABCDEFGHIJ", std::string(48, 'p'), "\xE9", "\xC9"});
        return words;
    },
    [](std::string_view text) {
        return needle_positions(
            text,
            [](std::string_view each, std::string_view needle, std::size_t from) {
                return find_screened(each, needle, from);
            },
            [](std::string_view each, std::string_view needle, std::size_t from) {
                return ascii_ifind(each, needle, from);
            });
    },
    [](std::string_view text) {
        return needle_positions(
            text,
            [](std::string_view each, std::string_view needle, std::size_t from) { return each.find(needle, from); },
            [](std::string_view each, std::string_view needle, std::size_t from) {
                // A start is tried while the needle still fits; an empty needle gives `from` when
                // it is within the text, as screened_find does.
                for (std::size_t at = from; at + needle.size() <= each.size(); ++at) {
                    if (ascii_iequals(each.substr(at, needle.size()), needle)) return at;
                }
                return std::string_view::npos;
            });
    });

}  // namespace

bool ascii_icontains(std::string_view text, std::string_view needle) {
    return ascii_ifind(text, needle) != std::string_view::npos;
}

std::string_view trim_ascii_white_space_start(std::string_view text) {
    // A text that is all white space gives an empty view at its end.
    std::size_t start = 0;
    while (start < text.size() && is_ascii_white_space(text[start])) ++start;
    return text.substr(start);
}

std::string_view trim_ascii_white_space_end(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && is_ascii_white_space(text[end - 1])) --end;
    return text.substr(0, end);
}

std::string_view trim_ascii_white_space(std::string_view text) {
    return trim_ascii_white_space_end(trim_ascii_white_space_start(text));
}

// Byte loops below: find_first_of and its kin look each byte up in the set
// with a call, and these run on every word of many scripts.
std::string_view trim_quotes(std::string_view text) {
    // Quotes are stripped from each end independently and are never paired: "'a" gives a, "a'
    // gives a, and a text of quotes only gives an empty view.
    const auto is_quote = [](char c) { return c == '\'' || c == '"'; };
    std::size_t first = 0;
    while (first < text.size() && is_quote(text[first])) ++first;
    std::size_t end = text.size();
    while (end > first && is_quote(text[end - 1])) --end;
    return text.substr(first, end - first);
}

// What follows the last '/' or '\' once the quotes are trimmed: "/usr/bin/pip" gives pip. A word
// ending in a separator gives an empty view.
std::string_view unquoted_base_name(std::string_view word) {
    const std::string_view path = trim_quotes(word);
    std::size_t start = path.size();
    while (start > 0 && path[start - 1] != '/' && path[start - 1] != '\\') --start;
    return path.substr(start);
}

// Only '/' separates here, and quotes stay: "a/b/" gives an empty view, and "b" gives itself.
std::string_view last_path_component(std::string_view word) {
    const std::size_t slash = word.rfind('/');
    return slash == std::string_view::npos ? word : word.substr(slash + 1);
}

// Runs of white space separate words, and no empty piece is made at either end: "  a  b " gives a
// and b, and an empty text gives no pieces.
std::vector<std::string_view> split_ascii_white_space(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && is_ascii_white_space(text[pos])) ++pos;
        const std::size_t start = pos;
        while (pos < text.size() && !is_ascii_white_space(text[pos])) ++pos;
        if (pos > start) pieces.push_back(text.substr(start, pos - start));
    }
    return pieces;
}

// Every separator splits, so empty pieces are kept: "a,,b" gives a, an empty piece and b, and an
// empty text gives one empty piece.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t pos = text.find(separator, start);
        if (pos == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

template <typename Parts>
static std::string join_parts(const Parts& parts, std::string_view separator) {
    std::string out;
    // Reserved once, for the separators between the parts plus the parts' sizes: three parts of 2
    // bytes joined by ", " need 2 * 2 + 6 = 10.
    std::size_t size = parts.empty() ? 0 : separator.size() * (parts.size() - 1);
    for (const auto& part : parts) size += part.size();
    out.reserve(size);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    return join_parts(parts, separator);
}

std::string join(const std::vector<std::string_view>& parts, std::string_view separator) {
    return join_parts(parts, separator);
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    // An empty `from` would be found at every position without moving on, so the loop would never
    // end; the text is returned unchanged instead.
    if (from.empty()) return std::string(text);
    std::string out;
    std::size_t start = 0;
    while (true) {
        const std::size_t pos = text.find(from, start);
        if (pos == std::string_view::npos) break;
        out.append(text.substr(start, pos - start));
        out.append(to);
        // The search resumes after the replaced text, so a replacement is never scanned again: "a"
        // replaced by "aa" in "aa" gives "aaaa".
        start = pos + from.size();
    }
    out.append(text.substr(start));
    return out;
}

std::string json_quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (byte < 0x20 || byte == 0x7f) out += fmt::format("\\u{:04x}", byte);
                else out += c;
        }
    }
    return out + "\"";
}

std::string quoted_form(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    std::size_t pos = 0;
    while (pos < text.size()) {
        const DecodedChar decoded = decode_utf8(text, pos);
        const char32_t c = decoded.code_point;
        pos += decoded.length;
        // Each decoded character moves pos past its own length, so the escapes below apply to
        // whole code points rather than to bytes.
        switch (c) {
            case '\t': out += "\\t"; continue;
            case '\r': out += "\\r"; continue;
            case '\n': out += "\\n"; continue;
            case '\\': out += "\\\\"; continue;
            case '"': out += "\\\""; continue;
            case '\0': out += "\\0"; continue;
            default: break;
        }
        if (is_grapheme_extend(c) || !is_printable(c)) {
            out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
            append_utf8(out, c);
        }
    }
    out.push_back('"');
    return out;
}

std::string display_float(double value) {
    if (std::isnan(value)) return "NaN";
    char buffer[512];  // the longest fixed form of a double is 300-odd digits
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    // A failed conversion leaves the text empty.
    std::string text(buffer, ec == std::errc() ? end : buffer);
    // Whole numbers get ".0" so that they read as floats: 3 gives "3.0", while infinities stay as
    // to_chars writes them.
    if (std::isfinite(value) && text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string byte_count_text(std::size_t bytes) {
    constexpr std::size_t kKiB = 1024;
    constexpr std::size_t kMiB = kKiB * kKiB;
    // Only exact multiples take a unit: 2097152 gives "2 MiB", 2048 gives "2 KiB", 1536 gives
    // "1536 bytes", and zero gives "0 bytes".
    if (bytes != 0 && bytes % kMiB == 0) return fmt::format("{} MiB", bytes / kMiB);
    if (bytes != 0 && bytes % kKiB == 0) return fmt::format("{} KiB", bytes / kKiB);
    return fmt::format("{} bytes", bytes);
}

}  // namespace kilnar
