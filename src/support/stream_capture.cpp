#include "support/stream_capture.hpp"

#include <sys/uio.h>

#include <algorithm>
#include <array>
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

// Pieces per writev call; systems accept at least this many.
constexpr std::size_t kPiecesPerCall = 1024;

// Writes every byte of `batch`; false with errno set when the descriptor
// fails.
bool write_batch(int descriptor, std::span<iovec> batch) {
    while (!batch.empty()) {
        const ssize_t written = ::writev(descriptor, batch.data(), static_cast<int>(batch.size()));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A short write: skip what went out and go on with the rest.
        auto left = static_cast<std::size_t>(written);
        while (!batch.empty() && left >= batch.front().iov_len) {
            left -= batch.front().iov_len;
            batch = batch.subspan(1);
        }
        if (left != 0) {
            batch.front().iov_base = static_cast<char*>(batch.front().iov_base) + left;
            batch.front().iov_len -= left;
        }
    }
    return true;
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

void write_stream_pieces(std::FILE* stream, std::span<const std::string_view> pieces) {
    const int descriptor = ::fileno(stream);
    if ((t_capture != nullptr && (stream == stdout || stream == stderr)) || descriptor < 0) {
        // Held back, or a stream without a descriptor (in memory).
        for (const std::string_view piece : pieces) write_stream(stream, piece);
        return;
    }
    if (stream == stderr) flush_standard_output();
    const bool checked = stream == stdout;
    if (checked && g_output_error.load() != 0) return;
    errno = 0;
    // The bytes stdio holds go first, so that the stream keeps its order.
    if (std::fflush(stream) != 0) {
        if (checked) keep_output_error();
        return;
    }
    std::array<iovec, kPiecesPerCall> batch;  // only the first `count` entries are written and read
    std::size_t next = 0;
    while (next < pieces.size()) {
        std::size_t count = 0;
        for (; next < pieces.size() && count < batch.size(); ++next) {
            if (pieces[next].empty()) continue;
            batch[count++] = {const_cast<char*>(pieces[next].data()), pieces[next].size()};
        }
        if (!write_batch(descriptor, std::span(batch.data(), count))) {
            if (checked) keep_output_error();
            return;
        }
    }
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
