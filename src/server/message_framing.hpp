#pragma once
// The Language Server Protocol's base framing: a header block of
// "Name: value" lines ended by an empty line, then exactly Content-Length
// bytes of JSON. The reader takes bytes from any source and is bounded:
// a broken or hostile peer cannot make it hold more than the limits.
//
// Typical use:
//     MessageReader reader(descriptor_source(STDIN_FILENO));
//     for (Frame frame = reader.next(); frame.status != FrameStatus::End; frame = reader.next()) ...
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kilnar {

struct FramingLimits {
    // One header block with its line ends; real clients send under 100 bytes.
    std::size_t header_bytes = 8 * 1024;
    // One message body. A 10 MB Dockerfile sent whole, escaped as JSON,
    // stays well below this.
    std::size_t content_bytes = std::size_t{64} << 20;
};

enum class FrameStatus {
    Message,    // `content` holds the body
    TooLarge,   // the body was longer than the limit; it was read and dropped
    Malformed,  // a header block without a usable Content-Length; skipped up to the next one
    End,        // the source ended (a message cut short ends it too)
};

struct Frame {
    FrameStatus status = FrameStatus::End;
    std::string content;
    std::string problem;  // TooLarge and Malformed: what was wrong, for the log
};

// Reads into `buffer` up to `size` bytes: the count read, 0 at the end of
// the input, negative on an error (which ends it too).
using ByteSource = std::function<std::ptrdiff_t(char* buffer, std::size_t size)>;

class MessageReader {
public:
    explicit MessageReader(ByteSource source, FramingLimits limits = {});

    Frame next();

private:
    // Reads more bytes behind the unread ones; false at the end.
    bool fill();
    std::string_view unread() const { return std::string_view(buffer_).substr(start_); }
    // Drops bytes up to the next "Content-Length" header name at or after
    // the unread byte `skip`, so that a malformed block is followed by the
    // next message rather than by its body read as headers.
    void skip_to_next_header(std::size_t skip);
    // Reads and drops `count` bytes; false when the input ended first.
    bool discard(std::size_t count);

    ByteSource source_;
    FramingLimits limits_;
    std::string buffer_;
    std::size_t start_ = 0;  // the first unread byte of `buffer_`
    bool ended_ = false;
};

// A message body that did not parse as JSON, made parseable where only its
// text was bad: invalid UTF-8 and escapes of lone UTF-16 surrogates become
// U+FFFD. For telling which message was refused, never for acting on it.
std::string repaired_message_text(std::string_view content);

// The frame of one message body: its Content-Length header and the body.
std::string frame_message(std::string_view content);

}  // namespace kilnar
