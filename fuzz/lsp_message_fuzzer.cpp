// Reads arbitrary bytes as the language server's input stream. The first
// byte chooses how many bytes each read hands over, so that frames cut at
// every place are met. Asserts that the reader always ends, that no body is
// longer than the limit or than the input, that bodies come out in input
// order without overlapping, and that a body framed again reads back as
// itself; the rest is for the sanitizers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "server/message_framing.hpp"

namespace {

kilnar::ByteSource source_over(std::string_view bytes, std::size_t chunk) {
    return [bytes, chunk, offset = std::size_t{0}](char* buffer, std::size_t size) mutable -> std::ptrdiff_t {
        const std::size_t n = std::min({size, chunk, bytes.size() - offset});
        std::memcpy(buffer, bytes.data() + offset, n);
        offset += n;
        return static_cast<std::ptrdiff_t>(n);
    };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kilnar::fuzzing::fail;
    if (size == 0) return 0;
    const std::size_t chunk = static_cast<std::size_t>(data[0] % 16) + 1;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    kilnar::FramingLimits limits;
    limits.header_bytes = 64;
    limits.content_bytes = 256;
    kilnar::MessageReader reader(source_over(input, chunk), limits);
    std::size_t frames = 0;
    std::size_t search_from = 0;
    for (kilnar::Frame frame = reader.next(); frame.status != kilnar::FrameStatus::End; frame = reader.next()) {
        // Every frame consumes at least a header line.
        if (++frames > input.size()) fail("more frames than input bytes", std::to_string(frames));
        if (frame.status != kilnar::FrameStatus::Message) continue;
        if (frame.content.size() > limits.content_bytes) fail("a body over the limit", frame.content);
        const std::size_t found = input.find(frame.content, search_from);
        if (found == std::string_view::npos) fail("a body that is not in the input, in order", frame.content);
        search_from = found + frame.content.size();
        const std::string framed = kilnar::frame_message(frame.content);
        kilnar::MessageReader again(source_over(framed, chunk), limits);
        const kilnar::Frame reread = again.next();
        if (reread.status != kilnar::FrameStatus::Message || reread.content != frame.content) {
            fail("a framed body does not read back", frame.content);
        }
    }
    return 0;
}
