#include "server/message_framing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "support/text.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

constexpr std::string_view kLengthHeader = "Content-Length";
constexpr std::size_t kReadChunk = std::size_t{64} << 10;
constexpr std::size_t kKeptCapacity = std::size_t{1} << 20;

// A decimal Content-Length value, blanks around it allowed; none when it is
// not one or does not fit.
std::optional<std::size_t> parse_length(std::string_view text) {
    text = trim_ascii_white_space(text);
    if (text.empty() || text.size() > 19) return std::nullopt;  // 19 digits always fit in 64 bits
    std::size_t value = 0;
    for (const char c : text) {
        if (!is_ascii_digit(c)) return std::nullopt;
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    return value;
}

// One header block, parsed from its first line on.
struct HeaderBlock {
    bool complete = false;  // its empty line was found
    std::size_t size = 0;   // its bytes, the empty line included
    std::optional<std::size_t> length;
    std::string problem;  // set: the block is unusable
};

HeaderBlock parse_header_block(std::string_view bytes) {
    HeaderBlock block;
    std::size_t pos = 0;
    bool any_header = false;
    while (true) {
        const std::size_t feed = bytes.find('\n', pos);
        if (feed == std::string_view::npos) return block;
        std::string_view line = bytes.substr(pos, feed - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = feed + 1;
        if (line.empty()) {
            // Line ends left between messages are no block of their own.
            if (!any_header) continue;
            block.complete = true;
            block.size = pos;
            if (block.problem.empty() && !block.length) block.problem = "a header block without Content-Length";
            return block;
        }
        any_header = true;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            if (block.problem.empty())
                block.problem = fmt::format("a header line without a colon: {}", json_quoted(line));
            continue;
        }
        if (!ascii_iequals(trim_ascii_white_space(line.substr(0, colon)), kLengthHeader)) continue;
        const std::optional<std::size_t> length = parse_length(line.substr(colon + 1));
        if (!length || (block.length && *block.length != *length)) {
            if (block.problem.empty()) block.problem = fmt::format("an invalid Content-Length: {}", json_quoted(line));
            continue;
        }
        block.length = length;
    }
}

// Whether `line` reads as a header line: a name of letters, digits and
// dashes, then a colon.
bool is_header_line(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) return false;
    return std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon),
                       [](char c) { return is_ascii_alphanumeric(c) || c == '-'; });
}

// Where the reader starts again after the malformed `block`: at a
// Content-Length header name that junk came before (the rest of a body
// whose length was too short, glued to the next header or on lines of its
// own), else past the block. A block of header lines only is skipped whole.
std::size_t resync_offset(std::string_view block) {
    const std::size_t found = block.find(kLengthHeader, 1);
    if (found == std::string_view::npos) return block.size();
    if (block[found - 1] != '\n') return found;
    std::size_t pos = 0;
    while (pos < found) {
        const std::size_t feed = block.find('\n', pos);
        std::string_view line = block.substr(pos, feed - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && !is_header_line(line)) return found;
        pos = feed + 1;
    }
    return block.size();
}

}  // namespace

MessageReader::MessageReader(ByteSource source, FramingLimits limits) : source_(std::move(source)), limits_(limits) {}

bool MessageReader::fill() {
    if (ended_) return false;
    if (start_ == buffer_.size() && buffer_.capacity() > kKeptCapacity) {
        // After a large message, hand its room back.
        std::string().swap(buffer_);
        start_ = 0;
    }
    if (start_ > 0 && start_ * 2 >= buffer_.size()) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    const std::size_t old_size = buffer_.size();
    buffer_.resize(old_size + kReadChunk);
    const std::ptrdiff_t got = source_(buffer_.data() + old_size, kReadChunk);
    buffer_.resize(old_size + (got > 0 ? static_cast<std::size_t>(got) : 0));
    if (got <= 0) ended_ = true;
    return got > 0;
}

void MessageReader::skip_to_next_header(std::size_t skip) {
    while (true) {
        const std::size_t found = buffer_.find(kLengthHeader, std::min(start_ + skip, buffer_.size()));
        if (found != std::string::npos) {
            start_ = found;
            return;
        }
        // Keep what could be the start of the name, cut by the read.
        const std::size_t keep = kLengthHeader.size() - 1;
        start_ = std::max(start_, buffer_.size() > keep ? buffer_.size() - keep : 0);
        skip = 0;
        if (!fill()) {
            start_ = buffer_.size();
            return;
        }
    }
}

bool MessageReader::discard(std::size_t count) {
    while (true) {
        const std::size_t have = std::min(count, unread().size());
        start_ += have;
        count -= have;
        if (count == 0) return true;
        if (!fill()) return false;
    }
}

Frame MessageReader::next() {
    Frame frame;
    HeaderBlock block;
    while (true) {
        block = parse_header_block(unread());
        if (block.complete) break;
        if (unread().size() > limits_.header_bytes) {
            frame.status = FrameStatus::Malformed;
            frame.problem = fmt::format("a header block longer than {} bytes", limits_.header_bytes);
            skip_to_next_header(1);
            return frame;
        }
        if (!fill()) return frame;  // End: nothing, or a message cut short
    }
    if (block.size > limits_.header_bytes) {
        frame.status = FrameStatus::Malformed;
        frame.problem = fmt::format("a header block longer than {} bytes", limits_.header_bytes);
        start_ += block.size;
        skip_to_next_header(0);
        return frame;
    }
    if (!block.problem.empty()) {
        frame.status = FrameStatus::Malformed;
        frame.problem = std::move(block.problem);
        start_ += resync_offset(unread().substr(0, block.size));
        skip_to_next_header(0);
        return frame;
    }
    start_ += block.size;
    const std::size_t length = *block.length;
    if (length > limits_.content_bytes) {
        if (!discard(length)) return frame;
        frame.status = FrameStatus::TooLarge;
        frame.problem = fmt::format("a message of {} bytes, over the limit of {}", length, limits_.content_bytes);
        return frame;
    }
    while (unread().size() < length) {
        if (!fill()) return frame;
    }
    frame.status = FrameStatus::Message;
    frame.content.assign(buffer_, start_, length);
    start_ += length;
    return frame;
}

namespace {

// The code unit of a `\\uXXXX` escape starting at `pos`, if it is one.
std::optional<unsigned> unicode_escape(std::string_view text, std::size_t pos) {
    if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = pos + 2; i < pos + 6; ++i) {
        const char c = text[i];
        const int digit = is_ascii_digit(c)        ? c - '0'
                          : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                   : -1;
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string repaired_message_text(std::string_view content) {
    const std::string text = to_utf8_lossy(content);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const std::optional<unsigned> unit = unicode_escape(text, i);
        if (!unit || (!is_high_surrogate(*unit) && !is_low_surrogate(*unit))) {
            out.append(text, i, 2);  // any other escape, kept whole
            ++i;
            continue;
        }
        const std::optional<unsigned> next = unicode_escape(text, i + 6);
        if (is_high_surrogate(*unit) && next && is_low_surrogate(*next)) {
            out.append(text, i, 12);
            i += 11;
            continue;
        }
        out += "\\uFFFD";
        i += 5;
    }
    return out;
}

std::string frame_message(std::string_view content) {
    std::string framed = fmt::format("Content-Length: {}\r\n\r\n", content.size());
    framed += content;
    return framed;
}

}  // namespace kilnar
