#include "support/stream_capture.hpp"

#include <utility>

namespace kilnar {

namespace {

thread_local CapturedOutput* t_capture = nullptr;

void write_now(std::FILE* stream, std::string_view bytes) {
    if (stream == stderr) std::fflush(stdout);
    if (!bytes.empty()) static_cast<void>(std::fwrite(bytes.data(), 1, bytes.size(), stream));
}

}  // namespace

StreamCapture::StreamCapture(CapturedOutput& output) : previous_(t_capture) { t_capture = &output; }

StreamCapture::~StreamCapture() { t_capture = previous_; }

bool is_capturing_streams() { return t_capture != nullptr; }

void write_stream(std::FILE* stream, std::string_view bytes) {
    if (t_capture == nullptr || (stream != stdout && stream != stderr)) {
        write_now(stream, bytes);
        return;
    }
    // Consecutive writes to one stream join, so replay writes as few pieces
    // as the captured text allows.
    if (!t_capture->empty() && t_capture->back().stream == stream) t_capture->back().bytes += bytes;
    else t_capture->push_back({stream, std::string(bytes)});
}

void write_stream_handing_over(std::FILE* stream, std::string&& bytes) {
    if (t_capture == nullptr || (stream != stdout && stream != stderr) ||
        (!t_capture->empty() && t_capture->back().stream == stream)) {
        write_stream(stream, std::string_view(bytes));
        return;
    }
    t_capture->push_back({stream, std::move(bytes)});
}

void replay(const CapturedOutput& output) {
    for (const CapturedWrite& write : output) write_now(write.stream, write.bytes);
}

}  // namespace kilnar
