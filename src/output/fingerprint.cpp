#include "output/fingerprint.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

#include "parser/source_lines.hpp"
#include "support/paths.hpp"
#include "support/sha256.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"

namespace kilnar {

namespace {

constexpr std::string_view kDomain = "kilnar-fingerprint-v3";

bool is_line_word(std::string_view word) { return ascii_iequals(word, "line"); }

// Appends the words of `text` joined by single blanks, `*first` telling
// whether a word came before.
void append_words(std::string& out, std::string_view text, bool& first) {
    WhiteSpaceWords words(text);
    while (auto word = words.next()) {
        if (!first) out += ' ';
        out += *word;
        first = false;
    }
}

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
            if (auto rest = relative_path_text(path, cwd)) return slash_path(*rest);
        }
    }
    return slash_path(path);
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
        fmt::format_to(std::back_inserter(preimage), "{}{}", '\0', occurrence);
        fingerprints.push_back(sha256_digest(preimage));
    }
    return fingerprints;
}

}  // namespace kilnar
