#include "output/json_text.hpp"

#include <fmt/format.h>

#include "support/utf8.hpp"

namespace kilnar {

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Copy the run of bytes that need no attention in one go.
        std::size_t end = pos;
        while (end < text.size()) {
            const auto c = static_cast<unsigned char>(text[end]);
            if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
            ++end;
        }
        out.append(text, pos, end - pos);
        pos = end;
        if (pos == text.size()) break;
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c >= 0x80) {
            const DecodedChar decoded = decode_utf8(text, pos);
            if (decoded.code_point == 0xFFFD && decoded.length == 1) out += "\uFFFD";
            else out.append(text, pos, decoded.length);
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

PrettyJson PrettyJson::array_elements(std::string& out, std::size_t depth) {
    PrettyJson json(out);
    // Only the innermost level's kind and the number of levels matter.
    json.levels_.assign(depth, Level{true, false});
    return json;
}

void PrettyJson::elements(std::string_view written) {
    if (written.empty()) return;
    if (levels_.back().has_members) out_ += ',';
    out_ += written;
    levels_.back().has_members = true;
}

void PrettyJson::elements(std::string_view written, std::span<const JsonHole> holes,
                          const std::function<std::uint64_t(std::uint32_t)>& fill) {
    if (written.empty()) return;
    if (levels_.back().has_members) out_ += ',';
    std::size_t done = 0;
    for (const JsonHole& hole : holes) {
        out_.append(written, done, hole.offset - done);
        fmt::format_to(std::back_inserter(out_), "{}", fill(hole.key));
        done = hole.offset;
    }
    out_.append(written, done);
    levels_.back().has_members = true;
}

void PrettyJson::indent() { out_.append(2 * levels_.size(), ' '); }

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
    out_ += levels_.back().has_members ? ",\n" : "\n";
    levels_.back().has_members = true;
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
    fmt::format_to(std::back_inserter(out_), "{}", value);
}

JsonHole PrettyJson::hole(std::uint32_t key) {
    value_prefix();
    return {out_.size(), key};
}

void PrettyJson::boolean(bool value) {
    value_prefix();
    out_ += value ? "true" : "false";
}

}  // namespace kilnar
