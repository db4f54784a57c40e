#include "output/json_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fast/byte_screen.hpp"
#include "fast/fast_path.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

// A byte a JSON string cannot take as it stands: a control character, the
// quotation mark, the backslash, or a byte outside ASCII (checked as UTF-8).
bool needs_attention(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || c == '"' || c == '\\' || byte >= 0x7f;
}

// The first byte from `pos` on that needs attention, sixteen at a time: read
// as signed, controls and bytes outside ASCII are all below the space (DEL
// is compared apart). The text's size when there is none.
std::size_t next_attention_byte(std::string_view text, std::size_t pos) {
    const auto screen = [](const Bytes16& block) {
        return ((SignedBytes16)block < ' ') | (block == '"') | (block == '\\') | (block == 0x7f);
    };
    return find_screened_byte(text, pos, text.size(), screen, needs_attention);
}

const FastPathPair kJsonAttentionPair(
    "JsonStringAttention", FastPathContract::kEqual,
    [] {
        return std::vector<std::string>{
            "\"", "\\",   "\n",       "\t",   std::string(1, '\0'), "\x1f",       " ", "!", "#", "[",
            "]",  "\x7f", "\xc3\xa9", "\xff", "\xe2\x80\xa8",       "plain words"};
    },
    [](std::string_view text) {
        return every_position(text, [](std::string_view t, std::size_t p) { return next_attention_byte(t, p); });
    },
    [](std::string_view text) {
        // The plain form: one byte at a time.
        return every_position(text, [](std::string_view t, std::size_t p) {
            while (p < t.size() && !needs_attention(t[p])) ++p;
            return p;
        });
    });

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Copy the run of bytes that need no attention in one go.
        const std::size_t end = next_attention_byte(text, pos);
        out.append(text, pos, end - pos);
        pos = end;
        if (pos == text.size()) break;
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c >= 0x80) {
            const DecodedChar decoded = decode_utf8(text, pos);
            if (decoded.code_point == 0xFFFD && decoded.length == 1) {
                out += "\uFFFD";
            } else if (decoded.code_point <= 0x9f) {
                // The C1 controls are escaped as the C0 ones are: a report holds no control character.
                out += "\\u00";
                out += kHex[decoded.code_point >> 4];
                out += kHex[decoded.code_point & 0x0f];
            } else {
                out.append(text, pos, decoded.length);
            }
            pos += decoded.length;
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0x0f];
        }
        ++pos;
    }
    out += '"';
}

namespace {

// Bytes copied, and pieces gathered, before they go out.
constexpr std::size_t kGatheredCopies = std::size_t{1} << 16;
constexpr std::size_t kGatheredPieces = 1024;

// A scratch text above this capacity is given back after use: a part that
// large is rare, and every thread would keep its own.
constexpr std::size_t kScratchKeptCapacity = std::size_t{4} << 20;

// Indents are written from here, in one piece.
constexpr std::string_view kSpaces = "                                                                ";

}  // namespace

namespace json_text_detail {

std::string& cleared_scratch() {
    thread_local std::string scratch;
    scratch.clear();
    return scratch;
}

void trim_scratch(std::string& scratch) {
    if (scratch.capacity() > kScratchKeptCapacity) std::string().swap(scratch);
}

}  // namespace json_text_detail

PrettyJson PrettyJson::array_elements(std::string& out, std::size_t depth) {
    PrettyJson json(out);
    // Only the innermost level's kind and the number of levels matter.
    json.levels_.assign(depth, Level{true, false});
    return json;
}

GatheredOutput::GatheredOutput(std::FILE* stream) : stream_(stream) {
    copies_.reserve(kGatheredCopies);
    pieces_.reserve(kGatheredPieces);
}

void GatheredOutput::copy(std::string_view text) {
    if (text.empty()) return;
    if (text.size() > kGatheredCopies) {
        // Too long to copy: it goes out at once, after what is gathered.
        flush();
        write_text(stream_, text);
        return;
    }
    if (copies_.size() + text.size() > copies_.capacity() || pieces_.size() == kGatheredPieces) flush();
    // A copy right after the previous one joins its piece.
    const bool joins = !pieces_.empty() && !copies_.empty() &&
                       pieces_.back().data() + pieces_.back().size() == copies_.data() + copies_.size();
    const std::size_t start = copies_.size();
    copies_ += text;
    const std::string_view copied(copies_.data() + start, text.size());
    if (joins) pieces_.back() = std::string_view(pieces_.back().data(), pieces_.back().size() + text.size());
    else pieces_.push_back(copied);
}

void GatheredOutput::refer(std::string_view text) {
    if (text.empty()) return;
    if (pieces_.size() == kGatheredPieces) flush();
    pieces_.push_back(text);
}

void GatheredOutput::flush() {
    write_stream_pieces(stream_, pieces_);
    pieces_.clear();
    copies_.clear();
}

void PrettyJson::elements(std::string_view written) {
    if (written.empty()) return;
    if (levels_.back().has_members) out_ += ',';
    levels_.back().has_members = true;
    if (output_ == nullptr) {
        out_ += written;
        return;
    }
    output_->copy(out_);
    out_.clear();
    output_->refer(written);
}

void PrettyJson::indent() {
    std::size_t width = 2 * levels_.size();
    while (width > kSpaces.size()) {
        out_ += kSpaces;
        width -= kSpaces.size();
    }
    out_.append(kSpaces.data(), width);
}

void PrettyJson::value_prefix() {
    if (levels_.empty() || !levels_.back().is_array) return;
    out_ += levels_.back().has_members ? ",\n" : "\n";
    levels_.back().has_members = true;
    indent();
}

void PrettyJson::begin_object() {
    value_prefix();
    out_ += '{';
    levels_.push_back({false, false});
}

void PrettyJson::begin_array() {
    value_prefix();
    out_ += '[';
    levels_.push_back({true, false});
}

void PrettyJson::end_object() {
    const bool had_members = levels_.back().has_members;
    levels_.pop_back();
    if (had_members) {
        out_ += '\n';
        indent();
    }
    out_ += '}';
}

void PrettyJson::end_array() {
    const bool had_members = levels_.back().has_members;
    levels_.pop_back();
    if (had_members) {
        out_ += '\n';
        indent();
    }
    out_ += ']';
}

void PrettyJson::key(std::string_view name) {
    const bool first = !levels_.back().has_members;
    levels_.back().has_members = true;
    const std::size_t width = 2 * levels_.size();
    // A report writes a key for every member of every row: the usual one, a
    // short plain name at a modest depth, goes out in one piece.
    constexpr std::size_t kShortName = 32;
    if (width <= kSpaces.size() && name.size() <= kShortName && next_attention_byte(name, 0) == name.size()) {
        char piece[2 + kSpaces.size() + 1 + kShortName + 3];
        char* end = piece;
        if (!first) *end++ = ',';
        *end++ = '\n';
        end = std::copy_n(kSpaces.data(), width, end);
        *end++ = '"';
        end = std::copy_n(name.data(), name.size(), end);
        *end++ = '"';
        *end++ = ':';
        *end++ = ' ';
        out_.append(piece, static_cast<std::size_t>(end - piece));
        return;
    }
    out_ += first ? "\n" : ",\n";
    indent();
    append_json_string(out_, name);
    out_ += ": ";
}

void PrettyJson::string(std::string_view value) {
    value_prefix();
    append_json_string(out_, value);
}

void PrettyJson::number(std::uint64_t value) {
    value_prefix();
    const fmt::format_int text(value);
    out_.append(text.data(), text.size());
}

void PrettyJson::boolean(bool value) {
    value_prefix();
    out_ += value ? "true" : "false";
}

}  // namespace kilnar
