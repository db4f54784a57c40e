/*
 * Tests MessageReader, which pulls bytes from a ByteSource callback and splits them into
 * Content-Length framed messages, and frame_message, which builds such frames. bytes_source serves
 * fixed bytes in chunks of a chosen size, and frames turns each Frame up to End into a short tag.
 * Every case is run both whole and one byte a read, and the broken cases check that after a
 * malformed or oversized frame the reader picks up the next good one.
 */
#include "server/message_framing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace kilnar {
namespace {

// A source over fixed bytes, handing out at most `chunk` bytes a read.
ByteSource bytes_source(std::string bytes, std::size_t chunk) {
    // The lambda is not mutable, so its captures are const; the position lives behind a shared
    // pointer so each call can advance it, and copies of the callback share it.
    auto offset = std::make_shared<std::size_t>(0);
    return [bytes = std::move(bytes), chunk, offset](char* buffer, std::size_t size) -> std::ptrdiff_t {
        // Once all bytes are handed out n is 0 and the read returns 0, which ends the frames with
        // End.
        const std::size_t n = std::min({size, chunk, bytes.size() - *offset});
        std::memcpy(buffer, bytes.data() + *offset, n);
        *offset += n;
        return static_cast<std::ptrdiff_t>(n);
    };
}

// Each frame as "M:<content>", "T" (too large), "X" (malformed), up to the end.
std::vector<std::string> frames(const std::string& bytes, std::size_t chunk, FramingLimits limits) {
    MessageReader reader(bytes_source(bytes, chunk), limits);
    std::vector<std::string> seen;
    for (Frame frame = reader.next(); frame.status != FrameStatus::End; frame = reader.next()) {
        if (frame.status == FrameStatus::Message) seen.push_back("M:" + frame.content);
        else seen.push_back(frame.status == FrameStatus::TooLarge ? "T" : "X");
        // Stops a reader that keeps returning broken frames without consuming input after 100
        // frames.
        EXPECT_LT(seen.size(), 100u) << "the reader makes no progress";
        if (seen.size() >= 100) break;
    }
    return seen;
}

struct FramingCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> expected;
};

TEST(MessageFraming, ReadsFramesAndRecoversFromBrokenOnes) {
    const std::string good = frame_message(R"({"a":1})");
    const std::vector<FramingCase> cases = {
        {"two messages", good + frame_message("[]"), {"M:{\"a\":1}", "M:[]"}},
        {"content type and any case",
         "content-length: 2\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n{}",
         {"M:{}"}},
        {"bare line feeds and blanks around the value", "Content-Length:  2 \n\n{}", {"M:{}"}},
        {"line ends left between messages", good + "\r\n" + good, {"M:{\"a\":1}", "M:{\"a\":1}"}},
        {"empty body", "Content-Length: 0\r\n\r\n" + good, {"M:", "M:{\"a\":1}"}},
        {"no length, then a message", "Content-Type: x\r\n\r\n" + good, {"X", "M:{\"a\":1}"}},
        {"a length that is no number", "Content-Length: 2x\r\n\r\n{}" + good, {"X", "M:{\"a\":1}"}},
        {"a negative length", "Content-Length: -2\r\n\r\n" + good, {"X", "M:{\"a\":1}"}},
        {"a length that overflows", "Content-Length: 99999999999999999999999\r\n\r\n" + good, {"X", "M:{\"a\":1}"}},
        {"two different lengths", "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}" + good, {"X", "M:{\"a\":1}"}},
        {"a header line without a colon", "Content-Length: 2\r\nnonsense\r\n\r\n{}" + good, {"X", "M:{\"a\":1}"}},
        // The rest of a body whose length was too short is junk before the next header.
        {"a length too short", "Content-Length: 3\r\n\r\n{\"a\":1}" + good, {"M:{\"a", "X", "M:{\"a\":1}"}},
        {"a length too short, the rest on lines of its own",
         "Content-Length: 1\r\n\r\n[\n1,\n2]\r\n" + good,
         {"M:[", "X", "M:{\"a\":1}"}},
        {"too large, then a message", "Content-Length: 40\r\n\r\n" + std::string(40, 'x') + good, {"T", "M:{\"a\":1}"}},
        {"a header block past its limit", std::string(300, 'h') + "\r\n\r\n" + good, {"X", "M:{\"a\":1}"}},
        {"a body cut short", "Content-Length: 10\r\n\r\n{}", {}},
        {"headers cut short", "Content-Length: 10\r\n", {}},
        {"nothing", "", {}},
    };
    // Small limits make the 40-byte body too large and the 300-byte header line too long, while
    // the good frames still fit.
    FramingLimits limits;
    limits.header_bytes = 200;
    limits.content_bytes = 32;
    for (const FramingCase& c : cases) {
        // Whole, and one byte a read: where reads end changes nothing.
        EXPECT_EQ(frames(c.bytes, 1 << 16, limits), c.expected) << c.name;
        EXPECT_EQ(frames(c.bytes, 1, limits), c.expected) << c.name << " (byte by byte)";
    }
}

TEST(MessageFraming, ReadsABodyLargerThanOneRead) {
    // The body is 300002 bytes, several times one 65536-byte read, and default limits accept it.
    const std::string body = "\"" + std::string(300000, 'y') + "\"";
    EXPECT_EQ(frames(frame_message(body) + frame_message("1"), 1 << 16, {}),
              (std::vector<std::string>{"M:" + body, "M:1"}));
}

TEST(MessageFraming, FramesWithTheBodyLengthInBytes) {
    // "é" is two bytes in UTF-8, so the quoted body is 4 bytes long.
    EXPECT_EQ(frame_message("\"é\""), "Content-Length: 4\r\n\r\n\"é\"");
}

}  // namespace
}  // namespace kilnar
