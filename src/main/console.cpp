/*
 * Builds the run's marked lines (the marker, a space, the text, then a newline) and sends them, or
 * plain text, to standard output or standard error through write_stream. Error and warning lines
 * go to standard error and success lines to standard output. Flushing is skipped while the streams
 * are being captured.
 */
#include "main/console.hpp"

#include <cstdio>
#include <string>

#include "output/style.hpp"
#include "support/stream_capture.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

// For a marker "x" and the text "bad file", this returns "x bad file" followed by a newline.
std::string marked(const std::string& marker, std::string_view text) {
    std::string line = marker;
    line += ' ';
    line += text;
    line += '\n';
    return line;
}

}  // namespace

void write_stdout(std::string_view text) { write_stream(stdout, text); }

void write_stderr(std::string_view text) { write_stream(stderr, text); }

void print_error_line(std::string_view text) { write_stderr(marked(error_marker(), text)); }

void print_error_line(const Error& error) {
    std::string lines = marked(error_marker(), error.message());
    // The causes are joined with ": ", so two causes give "  Caused by: first: second"; with no
    // causes only the marked line is written, and both lines go out in one write.
    if (!error.causes().empty()) lines += "  Caused by: " + join(error.causes(), ": ") + "\n";
    write_stderr(lines);
}

void print_warning_line(std::string_view text) { write_stderr(marked(warning_marker(), text)); }

void print_success_line(std::string_view text) { write_stdout(marked(success_marker(), text)); }

void flush_streams() {
    // Captured output is flushed by the thread that replays it.
    if (is_capturing_streams()) return;
    std::fflush(stdout);
    std::fflush(stderr);
}

}  // namespace kilnar
