#include "support/stream_capture.hpp"

#include <atomic>
#include <cerrno>
#include <utility>

namespace kilnar {

namespace {

thread_local CapturedOutput* t_capture = nullptr;

std::atomic<int> g_output_error{0};

// Keeps the error of a failed write or flush of standard output, the first only.
void keep_output_error() {
    int none = 0;
    g_output_error.compare_exchange_strong(none, errno != 0 ? errno : EIO);
}

void write_now(std::FILE* stream, std::string_view bytes) {
    if (stream == stderr) flush_standard_output();
    if (bytes.empty()) return;
    if (stream != stdout) {
        static_cast<void>(std::fwrite(bytes.data(), 1, bytes.size(), stream));
        return;
    }
    if (g_output_error.load() != 0) return;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) keep_output_error();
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

void flush_standard_output() {
    if (g_output_error.load() != 0) return;
    errno = 0;
    if (std::fflush(stdout) != 0) keep_output_error();
}

int standard_output_error() { return g_output_error.load(); }

}  // namespace kilnar
