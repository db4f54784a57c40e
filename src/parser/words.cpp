#include "parser/words.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fast/byte_screen.hpp"
#include "fast/fast_path.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

bool is_name_char(char c) { return is_ascii_alphanumeric(c) || c == '_'; }

// What a byte means to the scanners below, one bit per question: the bytes a
// sixteen-byte screen picks are each decided with one table lookup.
enum ByteClass : std::uint8_t {
    kEndsDoubleRun = 2,        // inside double quotes: '"' or the escape character
    kMattersToReferences = 4,  // '"', '\'', the escape character or '$'
    kMattersToBraces = 8,      // '{', '}' or a backslash
};

class ByteClasses {
public:
    explicit constexpr ByteClasses(char escape) {
        add('"', kEndsDoubleRun);
        add(escape, kEndsDoubleRun);
        for (const char c : {'"', '\'', '$', escape}) add(c, kMattersToReferences);
        for (const char c : {'{', '}', '\\'}) add(c, kMattersToBraces);
    }
    std::uint8_t operator[](char c) const { return table_[static_cast<unsigned char>(c)]; }

private:
    constexpr void add(char c, std::uint8_t bits) { table_[static_cast<unsigned char>(c)] |= bits; }
    std::array<std::uint8_t, 256> table_{};
};

constexpr ByteClasses kBackslashClasses('\\');
constexpr ByteClasses kBacktickClasses('`');

// The table for `escape`: one of the two the parser accepts, or one built in `other`.
const ByteClasses& classes_for(char escape, std::optional<ByteClasses>& other) {
    if (escape == '\\') return kBackslashClasses;
    if (escape == '`') return kBacktickClasses;
    return other.emplace(escape);
}

// The first position in [p, end) whose byte has one of `bits` in `classes`,
// screened sixteen bytes at a time by `screen`.
template <typename Screen>
std::size_t find_class(std::string_view text, std::size_t p, std::size_t end, const ByteClasses& classes,
                       std::uint8_t bits, const Screen& screen) {
    return find_screened_byte(text, p, end, screen, [&](char c) { return (classes[c] & bits) != 0; });
}

// The screens for the classes the scanners look for, with escape character
// `escape`: each holds for every byte of its class.
inline auto brace_screen() {
    return [](const Bytes16& block) { return (block == '{') | (block == '}') | (block == '\\'); };
}
inline auto reference_screen(char escape) {
    return [escape](const Bytes16& block) {
        return (block == '"') | (block == '\'') | (block == '$') | (block == static_cast<unsigned char>(escape));
    };
}
inline auto double_run_screen(char escape) {
    return [escape](const Bytes16& block) { return (block == '"') | (block == static_cast<unsigned char>(escape)); };
}

// With each escape character and each class and its screen, every position
// of a byte of the class, found with `find` (find_class or a byte loop).
template <typename Find>
std::vector<std::vector<std::size_t>> class_positions(std::string_view text, const Find& find) {
    std::vector<std::vector<std::size_t>> positions;
    const auto add = [&](const ByteClasses& classes, std::uint8_t bits, const auto& screen) {
        std::vector<std::size_t>& found = positions.emplace_back();
        for (std::size_t p = find(text, 0, classes, bits, screen); p < text.size();
             p = find(text, p + 1, classes, bits, screen)) {
            found.push_back(p);
        }
    };
    for (const char escape : {'\\', '`'}) {
        const ByteClasses& classes = escape == '`' ? kBacktickClasses : kBackslashClasses;
        add(classes, kMattersToBraces, brace_screen());
        add(classes, kMattersToReferences, reference_screen(escape));
        add(classes, kEndsDoubleRun, double_run_screen(escape));
    }
    return positions;
}

const FastPathPair kByteClassScreensPair(
    "ByteClassScreens", FastPathContract::kEqual,
    [] {
        return std::vector<std::string>{"abcdefghijklmnop", "{",    "}", "${x}", "$", "`", "\x01", "\x1c", "\x7f",
                                        "\u00A0",           "\xFF", "[", "|",    "<", "@", "^",    "~"};
    },
    [](std::string_view text) {
        return class_positions(
            text, [](std::string_view each, std::size_t p, const ByteClasses& classes, std::uint8_t bits,
                     const auto& screen) { return find_class(each, p, each.size(), classes, bits, screen); });
    },
    [](std::string_view text) {
        return class_positions(text, [](std::string_view each, std::size_t p, const ByteClasses& classes,
                                        std::uint8_t bits, const auto& /*screen*/) {
            while (p < each.size() && (classes[each[p]] & bits) == 0) ++p;
            return p;
        });
    });

// For every '{' the position of the '}' that closes it (npos when none); a
// backslash makes the next byte count as neither. One pass keeps the scan
// linear even for texts full of unclosed braces; only braces are kept.
class BraceMatches {
public:
    BraceMatches(std::string_view text, const ByteClasses& classes) {
        pairs_.reserve(8);
        // The open braces form a stack threaded through the list: each
        // brace records the one that was open when it opened.
        std::size_t top = kNone;
        for (std::size_t i = 0; i < text.size(); ++i) {
            i = find_class(text, i, text.size(), classes, kMattersToBraces, brace_screen());
            if (i == text.size()) break;
            const char c = text[i];
            if (c == '\\') {
                ++i;
            } else if (c == '{') {
                pairs_.push_back({i, std::string_view::npos, top});
                top = pairs_.size() - 1;
            } else if (top != kNone) {
                pairs_[top].close = i;
                top = pairs_[top].enclosing;
            }
        }
    }

    // The closing position for the '{' at `position`, which the scan counted.
    std::size_t close_of(std::size_t position) const {
        const auto found = std::lower_bound(pairs_.begin(), pairs_.end(), position,
                                            [](const Pair& pair, std::size_t value) { return pair.open < value; });
        return found != pairs_.end() && found->open == position ? found->close : std::string_view::npos;
    }

private:
    static constexpr std::size_t kNone = std::string_view::npos;
    struct Pair {
        std::size_t open;
        std::size_t close;
        std::size_t enclosing;  // index of the brace open around this one, kNone at the outside
    };
    std::vector<Pair> pairs_;  // in text order
};

// A reference as positions in the scanned text: `$` at `start`, the name at
// [name, name + name_length), and for the braced form the modifier up to the
// closing brace at `end - 1`.
struct ReferenceAt {
    std::size_t start;
    std::size_t end;
    std::size_t name;
    std::size_t name_length;
    bool braced;
};

// Calls `found(ReferenceAt)` for each reference in `text`, in order.
template <typename Found>
void find_references(std::string_view text, std::size_t last_dollar, char escape, const ByteClasses& classes,
                     std::optional<BraceMatches>& braces, const Found& found) {
    enum class Quote { None, Double, Single } state = Quote::None;
    std::size_t i = 0;
    while (true) {
        if (state == Quote::Single) {
            i = text.find('\'', i);
            if (i == std::string_view::npos) return;
            state = Quote::None;
            ++i;
            continue;
        }
        i = find_class(text, i, last_dollar + 1, classes, kMattersToReferences, reference_screen(escape));
        if (i > last_dollar) return;
        const char c = text[i];
        if (c == '"') {
            state = state == Quote::None ? Quote::Double : Quote::None;
            ++i;
            continue;
        }
        if (c == '\'') {
            state = Quote::Single;
            ++i;
            continue;
        }
        if (c == escape) {
            i += 2;
            continue;
        }
        if (i + 1 >= text.size()) return;
        const char next = text[i + 1];
        if (next == '{') {
            if (i + 2 >= text.size()) return;
            if (!braces) braces.emplace(text, classes);
            const std::size_t close = braces->close_of(i + 1);
            if (close == std::string_view::npos) {
                ++i;
                continue;
            }
            std::size_t name_end = i + 2;
            while (name_end < close && is_name_char(text[name_end])) ++name_end;
            if (name_end > i + 2) found(ReferenceAt{i, close + 1, i + 2, name_end - (i + 2), true});
            i = close + 1;
            continue;
        }
        if (is_ascii_letter(next) || next == '_') {
            std::size_t end = i + 2;
            while (end < text.size() && is_name_char(text[end])) ++end;
            found(ReferenceAt{i, end, i + 1, end - (i + 1), false});
            i = end;
            continue;
        }
        ++i;
    }
}

// Appends the references in `text` to `references`.
void scan_references(std::string_view text, const LogicalText& logical, std::size_t base, char escape,
                     const ByteClasses& classes, std::vector<VariableReference>& references) {
    // An empty view may have no data pointer, which memrchr must not get.
    if (text.empty()) return;
    // Nothing after the last '$' can start a reference (memrchr: rfind
    // looks at one byte at a time, and most words have no '$').
    const void* last = memrchr(text.data(), '$', text.size());
    if (last == nullptr) return;
    const std::size_t last_dollar = static_cast<std::size_t>(static_cast<const char*>(last) - text.data());
    std::optional<BraceMatches> braces;  // computed on the first braced candidate
    find_references(text, last_dollar, escape, classes, braces, [&](const ReferenceAt& at) {
        VariableReference& reference = references.emplace_back();
        reference.name = text.substr(at.name, at.name_length);
        const std::size_t name_end = at.name + at.name_length;
        if (at.braced && name_end + 1 < at.end) reference.modifier = text.substr(name_end, at.end - 1 - name_end);
        reference.braced = at.braced;
        reference.span = logical.span(base + at.start, base + at.end);
    });
}

// The end of the run of ordinary unquoted bytes from `p`: bytes that are
// neither white space, a quote nor the escape character. A multi-byte
// character is ordinary unless it is white space.
std::size_t plain_run_end(std::string_view text, std::size_t p, char escape) {
    while (p < text.size()) {
        const char c = text[p];
        if (c == ' ' || (c >= '\t' && c <= '\r') || c == '"' || c == '\'' || c == escape) return p;
        if (static_cast<unsigned char>(c) < 0x80) {
            ++p;
        } else if (white_space_length_at(text, p) > 0) {
            return p;
        } else {
            p += utf8_char_length(text, p);
        }
    }
    return p;
}

enum class Quote : std::uint8_t { None, Double, Single };

struct WordScan {
    std::size_t end = 0;
    Quote open = Quote::None;  // the quote the text ended in
    bool plain = true;         // no quote or escape: the value is the text as written
    bool unquoted = false, single = false, dbl = false;
    // Whether the value is one stretch of the text, [value_start, value_end)
    // (a word in one pair of quotes): then it needs no copy.
    bool contiguous = true;
    std::size_t value_start = 0, value_end = 0;
};

// Reads the word that starts at `p` (not white space), appending its value
// (quotes removed, escapes applied) to `value` when one is given.
WordScan read_word(std::string_view text, std::size_t p, const ByteClasses& classes, char escape, std::string* value) {
    WordScan scan;
    bool taken = false;
    const auto take = [&](std::string_view piece) {
        if (value != nullptr) value->append(piece);
        if (piece.empty()) return;
        const std::size_t start = static_cast<std::size_t>(piece.data() - text.data());
        if (!taken) scan.value_start = start, scan.value_end = start, taken = true;
        if (start != scan.value_end) scan.contiguous = false;
        scan.value_end = start + piece.size();
    };
    Quote state = Quote::None;
    while (p < text.size()) {
        const char c = text[p];
        if (state == Quote::None) {
            const std::size_t end = plain_run_end(text, p, escape);
            if (end > p) {
                take(text.substr(p, end - p));
                p = end;
                scan.unquoted = true;
                continue;
            }
            if (white_space_length_at(text, p) > 0) break;
            scan.plain = false;
            if (c == '"') {
                state = Quote::Double;
                ++p;
            } else if (c == '\'') {
                state = Quote::Single;
                ++p;
            } else if (c == escape && p + 1 < text.size()) {
                const std::size_t length = utf8_char_length(text, p + 1);
                take(text.substr(p + 1, length));
                p += 1 + length;
                scan.unquoted = true;
            } else {
                // The escape character as the last byte.
                take(text.substr(p, 1));
                ++p;
                scan.unquoted = true;
            }
        } else if (state == Quote::Double) {
            const std::size_t end =
                find_class(text, p, text.size(), classes, kEndsDoubleRun, double_run_screen(escape));
            if (end > p) {
                take(text.substr(p, end - p));
                p = end;
                continue;
            }
            if (c == '"') {
                state = Quote::None;
                scan.dbl = true;
                ++p;
            } else if (c == escape && p + 1 < text.size()) {
                const std::size_t length = utf8_char_length(text, p + 1);
                take(text.substr(p + 1, length));
                p += 1 + length;
            } else {
                take(text.substr(p, 1));
                ++p;
            }
        } else {
            const std::size_t close = std::min(text.find('\'', p), text.size());
            take(text.substr(p, close - p));
            p = close;
            if (p < text.size()) {
                state = Quote::None;
                scan.single = true;
                ++p;
            }
        }
    }
    scan.end = p;
    scan.open = state;
    return scan;
}

WordQuoting quoting_of(const WordScan& scan) {
    if (scan.unquoted) return (scan.single || scan.dbl) ? WordQuoting::Mixed : WordQuoting::Unquoted;
    if (scan.single && !scan.dbl) return WordQuoting::Single;
    if (scan.dbl && !scan.single) return WordQuoting::Double;
    return WordQuoting::Mixed;
}

}  // namespace

RecordList<VariableReference> scan_variable_references(std::string_view text, const LogicalText& logical,
                                                       std::size_t base, char escape, ParseStorage& storage) {
    std::optional<ByteClasses> other;
    std::vector<VariableReference> references;
    scan_references(text, logical, base, escape, classes_for(escape, other), references);
    return storage.keep_list(references);
}

// A detail's value when it is a stretch of the logical text.
constexpr std::size_t kValueIsView = std::string_view::npos;

// A word that is not unquoted and plain, or holds references: its value's
// place in values_, or the stretch of the logical text that is its value,
// and its references' place in references_.
struct WordSplitter::Detail {
    std::string_view view;
    std::size_t value = kValueIsView;
    std::size_t value_length = 0;
    std::size_t references = 0;
    std::size_t reference_count = 0;
    WordQuoting quoting = WordQuoting::Unquoted;
};

// Room for the words, values and references of most instructions, taken
// once per parse rather than grown instruction by instruction.
WordSplitter::WordSplitter() {
    constexpr std::size_t kCommonWords = 256;
    constexpr std::size_t kCommonDetails = 32;
    constexpr std::size_t kCommonValueBytes = 512;
    words_.reserve(kCommonWords);
    details_.reserve(kCommonDetails);
    kept_details_.reserve(kCommonDetails);
    references_.reserve(kCommonDetails);
    values_.reserve(kCommonValueBytes);
}
WordSplitter::~WordSplitter() = default;

std::size_t WordSplitter::start_of(std::size_t index) const { return kept_words_[index].start; }

WordSplit WordSplitter::split(const LogicalText& logical, std::size_t start, char escape, ParseStorage& storage) {
    std::optional<ByteClasses> other;
    const ByteClasses& classes = classes_for(escape, other);
    const std::string_view text = logical.text().substr(start);
    words_.clear();
    details_.clear();
    values_.clear();
    references_.clear();
    kept_words_ = {};
    // Room for the most words the text can hold (a byte and a blank each):
    // the list then never moves while it grows, and room it does not fill
    // is never touched.
    words_.reserve(text.size() / 2 + 1);
    WordSplit result;
    // Most instructions have no '$' at all.
    const bool may_reference = text.find('$') != std::string_view::npos;
    std::size_t p = 0;
    while (true) {
        while (std::size_t space = white_space_length_at(text, p)) p += space;
        if (p >= text.size()) break;
        // Most words are one run of plain bytes up to white space or the end.
        const std::size_t run_end = plain_run_end(text, p, escape);
        WordScan scan;
        std::optional<Detail> detail;
        if (run_end > p && (run_end == text.size() || white_space_length_at(text, run_end) > 0)) {
            scan.end = run_end;
            scan.unquoted = true;
        } else {
            // Its value is kept from this one reading, not read again.
            const std::size_t value = values_.size();
            scan = read_word(text, p, classes, escape, &values_);
            if (!scan.plain && !scan.contiguous) {
                detail = Detail{{}, value, values_.size() - value, 0, 0, quoting_of(scan)};
            } else {
                values_.resize(value);
                // One stretch between quotes is viewed, not copied; a plain
                // word's value is its raw text.
                const std::string_view stretch = text.substr(scan.value_start, scan.value_end - scan.value_start);
                if (!scan.plain) detail = Detail{stretch, kValueIsView, 0, 0, 0, quoting_of(scan)};
            }
        }
        const std::string_view raw = text.substr(p, scan.end - p);
        if (may_reference && std::memchr(raw.data(), '$', raw.size()) != nullptr) {
            const std::size_t first = references_.size();
            scan_references(raw, logical, start + p, escape, classes, references_);
            if (references_.size() > first) {
                if (!detail) detail = Detail{raw, kValueIsView, 0, 0, 0, quoting_of(scan)};
                detail->references = first;
                detail->reference_count = references_.size() - first;
            }
        }
        std::uint32_t detail_number = 0;
        if (detail) {
            details_.push_back(*detail);
            detail_number = static_cast<std::uint32_t>(details_.size());
        }
        words_.push_back(
            {static_cast<std::uint32_t>(start + p), static_cast<std::uint32_t>(start + scan.end), detail_number});
        if (scan.open != Quote::None) {
            result.open_quote = scan.open == Quote::Single ? "single" : "double";
            result.open_quote_span = logical.span(start + p, start + scan.end);
        }
        p = scan.end;
    }
    if (words_.empty()) return result;

    // The values and references are kept once all are known; a plain
    // word's value is its raw text.
    const std::string_view values = storage.keep_text(values_);
    const std::span<const VariableReference> references = storage.keep_list(references_);
    kept_details_.clear();
    kept_details_.reserve(details_.size());
    for (const Detail& detail : details_) {
        word_storage::WordDetail& kept = kept_details_.emplace_back();
        kept.value = detail.value == kValueIsView ? detail.view : values.substr(detail.value, detail.value_length);
        kept.variables = references.subspan(detail.references, detail.reference_count);
        kept.quoting = detail.quoting;
    }
    word_storage::WordTable& table = storage.make<word_storage::WordTable>();
    kept_words_ = storage.keep_list(words_);
    table.words = kept_words_.data();
    table.count = static_cast<std::uint32_t>(kept_words_.size());
    table.details = storage.keep_list(kept_details_).data();
    table.logical = logical.text().data();
    const std::span<const LogicalText::Piece> pieces = storage.copy_list(logical.pieces());
    table.pieces = pieces.data();
    table.piece_count = static_cast<std::uint32_t>(pieces.size());
    result.words = WordList(&table);
    return result;
}

RecordList<InstructionFlag> take_flags(const WordList& words, std::size_t& first_argument, ParseStorage& storage) {
    std::vector<InstructionFlag> flags;
    first_argument = 0;
    for (; first_argument < words.size(); ++first_argument) {
        const ArgumentWord word = words[first_argument];
        const std::string_view value = word.value;
        if (value.size() <= 2 || !value.starts_with("--")) break;
        const std::size_t equals = value.find('=', 2);
        if (equals == 2) break;  // "--=..." has no name
        InstructionFlag flag;
        const std::string_view name =
            value.substr(2, equals == std::string_view::npos ? std::string_view::npos : equals - 2);
        // Copied only when lower-casing changes it.
        const bool has_upper = std::any_of(name.begin(), name.end(), [](char c) { return ascii_lower_char(c) != c; });
        flag.name = has_upper ? storage.copy_text(ascii_lower(name)) : name;
        flag.raw = word.raw;
        if (equals != std::string_view::npos) flag.value = value.substr(equals + 1);
        flag.span = word.span;
        flags.push_back(flag);
    }
    return storage.keep_list(flags);
}

}  // namespace kilnar
