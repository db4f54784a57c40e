#include "output/fingerprint.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

#include "fast/byte_screen.hpp"
#include "fast/fast_path.hpp"
#include "parser/source_lines.hpp"
#include "support/paths.hpp"
#include "support/sha256.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

constexpr std::string_view kDomain = "kilnar-fingerprint-v3";

bool is_line_word(std::string_view word) { return ascii_iequals(word, "line"); }

// Appends the words of `text` joined by single blanks, `*first` telling
// whether a word came before; the plain form, a word at a time.
void append_words_plainly(std::string& out, std::string_view text, bool& first) {
    WhiteSpaceWords words(text);
    while (auto word = words.next()) {
        if (!first) out += ' ';
        out += *word;
        first = false;
    }
}

// A byte that can stand inside a stretch as it is: ASCII, printable, no
// blank.
bool is_plain_byte(unsigned char byte) { return byte > ' ' && byte < 0x80; }

// The end of the stretch of words from `pos` (no white space) that are
// already parted by single blanks: the first white space other than a blank
// between plain bytes, or the end of the text. Sixteen bytes at a time: a
// byte is taken as it is when plain, or a blank before a plain byte; the
// rest (controls, bytes above ASCII, other blanks) are looked at one by one.
std::size_t plain_stretch_end(std::string_view text, std::size_t pos) {
    const std::size_t size = text.size();
    while (pos < size) {
        if constexpr (std::endian::native == std::endian::little) {
            if (pos + sizeof(Bytes16) + 1 <= size) {
                const Bytes16 block = load16(text.data() + pos);
                const Bytes16 next = load16(text.data() + pos + 1);
                const auto taken = ((SignedBytes16)block > ' ') | ((block == ' ') & ((SignedBytes16)next > ' '));
                const std::size_t lane = first_lane_holding(~taken);
                pos += lane;
                if (lane == sizeof(Bytes16)) continue;
            }
        }
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (is_plain_byte(byte)) {
            ++pos;
        } else if (byte == ' ' && pos + 1 < size && is_plain_byte(static_cast<unsigned char>(text[pos + 1]))) {
            pos += 2;
        } else if (byte >= 0x80) {
            if (non_ascii_white_space_length_at(text, pos) > 0) return pos;
            pos += std::max<std::size_t>(1, utf8_char_length(text, pos));
        } else if (is_white_space(byte)) {
            return pos;
        } else {
            ++pos;  // a control character that is no white space
        }
    }
    return size;
}

// The same as append_words_plainly: what lies between white space is
// copied a stretch at a time, not a word at a time (a covered RUN
// instruction is mostly words parted by single blanks).
// Fast path kept: a word at a time makes a corpus run with -f gitlab cost 4% more.
void append_words(std::string& out, std::string_view text, bool& first) {
    std::size_t pos = 0;
    while (true) {
        while (const std::size_t space = white_space_length_at(text, pos)) pos += space;
        if (pos >= text.size()) return;
        if (!first) out += ' ';
        first = false;
        const std::size_t end = plain_stretch_end(text, pos);
        out.append(text, pos, end - pos);
        pos = end;
    }
}

const FastPathPair kFingerprintWordsPair(
    "FingerprintWords", FastPathContract::kEqual,
    [] {
        return std::vector<std::string>{" ",    "  ",   "\t",   "\n",       "\r\n",         std::string(1, '\x01'),
                                        "\x1f", "\x7f", "\xff", "\xc2\xa0", "\xe3\x80\x80", "\xc3\xa9",
                                        "run",  "&&"};
    },
    [](std::string_view text) {
        std::string out;
        bool first = true;
        append_words(out, text, first);
        return out;
    },
    [](std::string_view text) {
        std::string out;
        bool first = true;
        append_words_plainly(out, text, first);
        return out;
    });

// The digests of the covered lines of one file, each range hashed once.
class CoveredLines {
public:
    explicit CoveredLines(std::string_view text) : text_(text) {}

    const std::string& digest(std::uint64_t line, std::uint64_t end_line) {
        const std::pair<std::uint64_t, std::uint64_t> range{line, std::max(line, end_line)};
        auto [entry, added] = digests_.try_emplace(range);
        if (!added) return entry->second;
        if (!lines_) lines_.emplace(text_);
        std::string words;
        bool first = true;
        const std::uint64_t last = std::min<std::uint64_t>(range.second, lines_->size());
        for (std::uint64_t number = range.first; number <= last; ++number) {
            append_words(words, lines_->content(number - 1), first);
        }
        entry->second = sha256_hex(words);
        return entry->second;
    }

private:
    struct RangeHash {
        std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& range) const {
            return std::hash<std::uint64_t>()(range.first * 0x9E3779B97F4A7C15ULL ^ range.second);
        }
    };

    std::string_view text_;
    std::optional<SourceLines> lines_;  // built for the first finding with a line
    std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, std::string, RangeHash> digests_;
};

}  // namespace

std::string display_path(const std::filesystem::path& path) {
    if (path.is_absolute()) {
        std::error_code error;
        const std::filesystem::path cwd = std::filesystem::current_path(error);
        if (!error) {
            if (auto rest = relative_path_text(path, cwd)) return path_text(*rest);
        }
    }
    return path_text(path);
}

std::string fingerprint_message(std::string_view message) {
    std::string out;
    out.reserve(message.size());
    WhiteSpaceWords words(message);
    bool first = true;
    bool after_line = false;
    while (auto word = words.next()) {
        std::string_view kept = *word;
        if (after_line) {
            std::size_t digits = 0;
            while (digits < kept.size() && is_ascii_digit(kept[digits])) ++digits;
            kept.remove_prefix(digits);
        }
        after_line = is_line_word(*word);
        if (kept.empty()) continue;
        if (!first) out += ' ';
        out += kept;
        first = false;
    }
    return out;
}

std::string fingerprint_text(const Sha256Digest& digest) { return "sha256:" + sha256_hex(digest); }

std::vector<Sha256Digest> finding_fingerprints(std::string_view path, std::span<const Finding> findings,
                                               std::string_view text) {
    std::vector<Sha256Digest> fingerprints;
    fingerprints.reserve(findings.size());
    CoveredLines covered(text);
    std::unordered_map<std::string, std::uint64_t> occurrences;
    std::string preimage;
    for (const Finding& finding : findings) {
        preimage.assign(kDomain);
        const auto piece = [&preimage](std::string_view value) {
            preimage += '\0';
            preimage += value;
        };
        piece(finding.rule);
        piece(fingerprint_message(finding.message));
        piece(path);
        piece(finding.line != 0 ? std::string_view(covered.digest(finding.line, finding.end_line))
                                : std::string_view());
        const std::uint64_t occurrence = ++occurrences[preimage];
        preimage += '\0';
        const fmt::format_int number(occurrence);
        preimage.append(number.data(), number.size());
        fingerprints.push_back(sha256_digest(preimage));
    }
    return fingerprints;
}

}  // namespace kilnar
