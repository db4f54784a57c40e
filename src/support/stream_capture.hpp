#pragma once
// Writes to the standard streams that a worker thread can hold back, and
// the failure of standard output.
//
// While a StreamCapture lives on a thread, what that thread writes to
// standard output or standard error through write_stream is kept, in order,
// instead of written; another thread later writes it with replay. So work
// done concurrently prints exactly what it would have printed in sequence.
//
// Every write and flush of standard output is checked: the first failure is
// kept for the program to report (standard_output_error), and later writes
// to standard output are dropped.
//
// Typical use:
//     CapturedOutput output;
//     { StreamCapture capture(output); lint_and_print(target); }
//     ... on the printing thread, in order: replay(output);
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kilnar {

struct CapturedWrite {
    std::FILE* stream = nullptr;  // stdout or stderr
    std::string bytes;
};
using CapturedOutput = std::vector<CapturedWrite>;

class StreamCapture {
public:
    explicit StreamCapture(CapturedOutput& output);
    ~StreamCapture();
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

private:
    CapturedOutput* previous_;
};

// True while a StreamCapture lives on this thread.
bool is_capturing_streams();

// Writes `bytes` to `stream`, or keeps them when this thread captures and the
// stream is standard output or standard error. Before a write to standard
// error, standard output is flushed, so that the two keep their order on a
// shared terminal. Errors of other streams than standard output are
// ignored.
void write_stream(std::FILE* stream, std::string_view bytes);
// The same for a text the caller has no further use for: a captured text is
// kept without a copy.
void write_stream_handing_over(std::FILE* stream, std::string&& bytes);

// Writes `pieces` one after another, as write_stream writes one text. A
// stream that is not held back gets them without a copy: what its buffer
// holds first, then a batch of pieces per system call.
void write_stream_pieces(std::FILE* stream, std::span<const std::string_view> pieces);

// Writes captured output on this thread, in the order it was captured.
void replay(const CapturedOutput& output);

// Flushes standard output, keeping a failure as a write's.
void flush_standard_output();

// The error number of the first write or flush of standard output that
// failed (EPIPE when the reader went away), or 0. Safe from any thread.
int standard_output_error();

}  // namespace kilnar
